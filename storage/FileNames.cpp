#include "storage/FileNames.h"

#include <filesystem>
#include <sys/stat.h>

namespace q4 {

namespace {

// Position of the extension's dot in name, or npos.
std::size_t ExtensionDot(std::string_view name) {
    const std::size_t dot = name.find_last_of('.');
    const std::size_t slash = name.find_last_of('/');
    if (dot == std::string_view::npos) return std::string_view::npos;
    if (slash != std::string_view::npos && dot < slash) return std::string_view::npos;
    return dot;
}

}  // namespace

std::string ExtractFileExt(std::string_view name) {
    const std::size_t dot = ExtensionDot(name);
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

std::string ChangeFileExt(std::string_view name, std::string_view ext) {
    const std::size_t dot = ExtensionDot(name);
    std::string result(dot == std::string_view::npos ? name : name.substr(0, dot));
    result += ext;
    return result;
}

std::string ExtractFileName(std::string_view name) {
    const std::size_t slash = name.find_last_of('/');
    return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

std::string ExpandFileName(std::string_view name) {
    std::error_code ignored;
    std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(name), ignored);
    return path.lexically_normal().string();
}

std::string AsciiLower(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return result;
}

bool SameFileName(std::string_view a, std::string_view b) {
    return AsciiLower(ExpandFileName(a)) == AsciiLower(ExpandFileName(b));
}

bool IsSameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace q4
