/*
 * Splits, rebuilds and compares file names. The extension and last-component functions search the
 * text alone, while expansion needs the current folder and goes through std::filesystem. Comparing
 * by name builds on that expansion, whereas the test for one existing file is left to the platform
 * layer.
 */
#include "storage/FileNames.h"

#include <filesystem>

#include "storage/Platform.h"

namespace q4 {

namespace {

// Position of the extension's dot in name, or npos. The file-name part
// starts after the last path delimiter ("\", "/" or ":" on Windows).
std::size_t ExtensionDot(std::string_view name) {
    const std::size_t dot = name.find_last_of('.');
    const std::size_t slash = name.find_last_of(platform::PathDelimiters());
    if (dot == std::string_view::npos) return std::string_view::npos;
    // A dot before the last delimiter belongs to a folder: "old.d/hero" has no extension.
    if (slash != std::string_view::npos && dot < slash) return std::string_view::npos;
    return dot;
}

}  // namespace

std::string ExtractFileExt(std::string_view name) {
    const std::size_t dot = ExtensionDot(name);
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

// ext is appended as given, so it must bring its own dot: "hero.q4s" with ".tmp" becomes
// "hero.tmp".
std::string ChangeFileExt(std::string_view name, std::string_view ext) {
    const std::size_t dot = ExtensionDot(name);
    std::string result(dot == std::string_view::npos ? name : name.substr(0, dot));
    result += ext;
    return result;
}

std::string ExtractFileName(std::string_view name) {
    const std::size_t slash = name.find_last_of(platform::PathDelimiters());
    return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

std::string ExpandFileName(std::string_view name) {
    std::error_code ignored;
    // With an error code passed, a failure gives an empty path, and so an empty result, instead of
    // an exception.
    std::filesystem::path path = std::filesystem::absolute(platform::PathFromUtf8(name), ignored);
    return platform::Utf8FromPath(path.lexically_normal());
}

std::string AsciiLower(std::string_view text) {
    std::string result(text);
    // Bytes of multi-byte UTF-8 characters lie outside A to Z, so they pass through unchanged.
    for (char& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return result;
}

bool SameFileName(std::string_view a, std::string_view b) {
    return AsciiLower(ExpandFileName(a)) == AsciiLower(ExpandFileName(b));
}

bool IsSameFile(const std::string& a, const std::string& b) { return platform::IsSameFile(a, b); }

}  // namespace q4
