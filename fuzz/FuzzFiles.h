#pragma once

// A scratch file per fuzzing process, rewritten for every input.
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz/FuzzCheck.h"

namespace q4::fuzz {

// The scratch file's name: in TMPDIR (or /tmp), unique to this process.
inline const std::string& ScratchName(const char* tag) {
    static const std::string name = [tag] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/q4fuzz-" + tag + "-" +
               std::to_string(::getpid());
    }();
    return name;
}

inline void WriteScratch(const std::string& name, const unsigned char* data, std::size_t size) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(fd >= 0);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        FUZZ_CHECK(n > 0);
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

inline std::vector<unsigned char> ReadScratch(const std::string& name) {
    std::vector<unsigned char> bytes;
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    unsigned char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        FUZZ_CHECK(n >= 0);
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    return bytes;
}

// Removes the scratch file when the fuzzing process ends normally.
struct TScratchCleanup {
    std::string name;
    ~TScratchCleanup() { ::unlink(name.c_str()); }
};

}  // namespace q4::fuzz
