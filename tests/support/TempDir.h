#pragma once

#include <string>
#include <vector>

namespace q4::test {

// A fresh directory under the system's temporary folder, removed with its
// content when the object goes out of scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::string& Path() const { return path_; }
    // Path() + "/" + name.
    [[nodiscard]] std::string File(const std::string& name) const;

private:
    std::string path_;
};

[[nodiscard]] std::vector<unsigned char> ReadFileBytes(const std::string& name);
void WriteFileBytes(const std::string& name, const std::vector<unsigned char>& bytes);
[[nodiscard]] bool FileExists(const std::string& name);

}  // namespace q4::test
