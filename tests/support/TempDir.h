#pragma once

#include <string>
#include <vector>

namespace q4::test {

// A fresh directory under the system's temporary folder, removed with its
// content when the object goes out of scope.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    [[nodiscard]] const std::string& Path() const { return path_; }
    // Path() + "/" + name.
    [[nodiscard]] std::string File(const std::string& name) const;

private:
    std::string path_;
};

// The former name, for tests written before the rename.
using TempDir = TTempDir;

[[nodiscard]] std::vector<unsigned char> ReadFileBytes(const std::string& name);
void WriteFileBytes(const std::string& name, const std::vector<unsigned char>& bytes);
[[nodiscard]] bool FileExists(const std::string& name);
// The names in a folder (UTF-8), sorted.
[[nodiscard]] std::vector<std::string> FolderEntries(const std::string& folder);

}  // namespace q4::test
