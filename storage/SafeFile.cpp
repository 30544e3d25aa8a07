#include "storage/SafeFile.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/Exceptions.h"

namespace q4 {

namespace {

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A rename is durable only once the directory entry itself is on disk.
void SyncDirectory(const std::string& path) {
    const int fd = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

// Removes the temporary siblings "<target>.part-XXXXXX" that runs killed
// before they could commit or clean up have left behind. A sibling that
// another writer is still filling is locked (its stream holds an exclusive
// lock), so only unlocked ones go. Failures are ignored: this is tidying.
void RemoveStaleSiblings(const std::string& target) {
    const auto slash = target.find_last_of('/');
    const std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + ".part-";
    constexpr std::size_t kUniqueLength = 6;  // mkstemp's XXXXXX
    std::error_code ec;
    for (std::filesystem::directory_iterator it(DirectoryOf(target), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + kUniqueLength || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string path = it->path().string();
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.c_str());
        ::close(fd);
    }
}

}  // namespace

TSafeFile::TSafeFile(std::string target) : target_(std::move(target)) {
    // mkstemp reserves a unique name next to the target (same file system, so
    // the final rename is atomic); the stream then opens it by name.
    std::string pattern = target_ + ".part-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw EFCreateError(target_);
    // mkstemp makes the file private (0600); give it the mode the target has,
    // or the one a plainly created file would get.
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0) {
        (void)::fchmod(fd, st.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        (void)::fchmod(fd, 0666 & ~mask);
    }
    ::close(fd);
    tempName_ = pattern;
    try {
        stream_ = std::make_unique<TFileStream>(tempName_, fmCreate);
    } catch (const Exception&) {
        ::unlink(tempName_.c_str());
        throw EFCreateError(target_);
    }
}

TSafeFile::~TSafeFile() {
    stream_.reset();
    if (!committed_) ::unlink(tempName_.c_str());
}

void TSafeFile::Commit() {
    const bool flushed = stream_->Flush();
    stream_.reset();
    if (!flushed || ::rename(tempName_.c_str(), target_.c_str()) != 0) {
        ::unlink(tempName_.c_str());
        committed_ = true;  // nothing left to remove
        throw EFCreateError(target_);
    }
    committed_ = true;
    SyncDirectory(target_);
    RemoveStaleSiblings(target_);
}

void CopyFileSafely(const std::string& source, const std::string& target) {
    TFileStream in(source, fmOpenRead | fmShareDenyWrite);
    TSafeFile out(target);
    std::array<unsigned char, 65536> buffer{};
    for (;;) {
        const std::size_t n = in.Read(buffer.data(), buffer.size());
        if (n == 0) break;
        if (out.Stream().Write(buffer.data(), n) != n) throw EFCreateError(target);
    }
    out.Commit();
}

}  // namespace q4
