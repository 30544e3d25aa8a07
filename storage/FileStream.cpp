#include "storage/FileStream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/Exceptions.h"

namespace q4 {

namespace {

bool IsDirectory(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

TFileStream::TFileStream(const std::string& fileName, std::uint16_t mode) : fileName_(fileName) {
    const bool create = mode == fmCreate;
    int flags = O_CLOEXEC;
    if (create) {
        flags |= O_RDWR | O_CREAT;
    } else {
        flags |= (mode & 0x3) == fmOpenReadWrite ? O_RDWR : O_RDONLY;
    }
    fd_ = ::open(fileName.c_str(), flags, 0666);
    if (fd_ < 0 || IsDirectory(fd_)) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (create) throw EFCreateError(fileName);
        throw EFOpenError(fileName);
    }
    const bool exclusive = create || (mode & 0x3) == fmOpenReadWrite;
    if (::flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        ::close(fd_);
        fd_ = -1;
        if (create) throw EFCreateError(fileName);
        throw EFOpenError(fileName);
    }
    // Emptying happens only once the lock is ours, so a file another editor
    // holds is never truncated under it.
    if (create && ::ftruncate(fd_, 0) != 0) {
        ::close(fd_);
        fd_ = -1;
        throw EFCreateError(fileName);
    }
}

TFileStream::~TFileStream() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd_, out + done, count - done, pos_ + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EReadError("Read error on file " + fileName_ + ": " + std::strerror(errno));
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    pos_ += static_cast<std::int64_t>(done);
    return done;
}

std::size_t TFileStream::Write(const void* buffer, std::size_t count) {
    const auto* in = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(fd_, in + done, count - done, pos_ + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    pos_ += static_cast<std::int64_t>(done);
    return done;
}

void TFileStream::Seek(std::int64_t offset) { pos_ = offset < 0 ? 0 : offset; }

std::int64_t TFileStream::Size() const {
    struct stat st {};
    // A size that cannot be had is a read error, not an empty file: 0 would
    // read as "no hero here" or "runs past the end".
    if (::fstat(fd_, &st) != 0) throw EReadError("Read error on file " + fileName_ + ": " + std::strerror(errno));
    return static_cast<std::int64_t>(st.st_size);
}

bool TFileStream::Flush() { return ::fsync(fd_) == 0; }

}  // namespace q4
