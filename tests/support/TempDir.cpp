/*
 * Gives tests a scratch folder of their own and whole-file byte access; names are UTF-8 strings,
 * converted to filesystem paths at each call.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "storage/Platform.h"

namespace q4::test {

TTempDir::TTempDir() {
    std::random_device random;
    // create_directory returns false when the name is already taken, so a folder that exists is
    // never adopted and another number is tried; other errors throw at once.
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("q4test-" + std::to_string(random() % 1000000000u));
        if (std::filesystem::create_directory(path)) path_ = platform::Utf8FromPath(path);
    }
    if (path_.empty()) throw std::runtime_error("cannot make a temporary folder");
}

TTempDir::~TTempDir() {
    // With an error code remove_all reports failure instead of throwing, which would end the
    // program from a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(platform::PathFromUtf8(path_), ignored);
}

std::string TTempDir::File(const std::string& name) const { return path_ + "/" + name; }

std::vector<unsigned char> ReadFileBytes(const std::string& name) {
    std::ifstream in(platform::PathFromUtf8(name), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + name);
    // Stream buffer iterators skip no whitespace, so every byte arrives unchanged; an empty file
    // gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& name, const std::vector<unsigned char>& bytes) {
    std::ofstream out(platform::PathFromUtf8(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + name);
}

// True for a folder too, not just a regular file.
bool FileExists(const std::string& name) { return std::filesystem::exists(platform::PathFromUtf8(name)); }

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(platform::PathFromUtf8(folder)))
        names.push_back(platform::Utf8FromPath(entry.path().filename()));
    // Directory iteration has no specified order; sorting lets callers compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace q4::test
