// The file layer on POSIX systems.

#include "storage/Platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>  // renameat2
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/Exceptions.h"

namespace q4::platform {

namespace {

int Fd(TNativeHandle handle) { return static_cast<int>(handle); }

// Not a regular file: the code CauseText names for what is there instead.
// ENXIO is what open() itself gives for a pipe, socket or device it cannot
// use, so it already means "something other than a file" to the system.
constexpr int kNotRegularCode = ENXIO;

// 0 for a regular file; otherwise why it cannot be used as one.
int IrregularCode(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    if (S_ISREG(st.st_mode)) return 0;
    return S_ISDIR(st.st_mode) ? EISDIR : kNotRegularCode;
}

// Opens without waiting: a pipe's open() would block until its other end
// is opened. Regular files are then read and written in the normal
// blocking way.
int OpenNonBlocking(const char* name, int flags, mode_t mode = 0) {
    const int fd = ::open(name, flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd >= 0) {
        const int status = ::fcntl(fd, F_GETFL);
        if (status != -1) (void)::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    }
    return fd;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Whether path can be locked exclusively right now, which means no live
// writer holds it.
bool Unheld(const std::string& path, int extraFlags) {
    const int fd = OpenNonBlocking(path.c_str(), O_RDONLY | O_NOFOLLOW | extraFlags);
    if (fd < 0) return false;
    const bool unheld = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return unheld;
}

}  // namespace

TNativeHandle OpenFile(const std::string& name, TOpenMode mode) {
    const bool create = mode == TOpenMode::Create;
    const bool write = mode == TOpenMode::ReadWriteDenyWrite || create || mode == TOpenMode::Turn;
    const int flags = (write ? O_RDWR : O_RDONLY) | (create || mode == TOpenMode::Turn ? O_CREAT : 0);
    const int fd = OpenNonBlocking(name.c_str(), flags, 0666);
    if (fd < 0) return kNoHandle;
    const int irregular = IrregularCode(fd);
    if (irregular != 0) errno = irregular;
    // A file this program does not own is read without a lock: its owner
    // (the game) takes none, and our writers' turns use their own lock.
    const bool locks = mode != TOpenMode::ReadShared && mode != TOpenMode::Turn;
    if (irregular != 0 || (locks && ::flock(fd, (write ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) ||
        (create && ::ftruncate(fd, 0) != 0)) {
        const int failure = errno;  // for LastErrorCode, whatever close does
        ::close(fd);
        errno = failure;
        return kNoHandle;
    }
    return fd;
}

void CloseFile(TNativeHandle handle) {
    if (handle != kNoHandle) ::close(Fd(handle));
}

std::int64_t ReadFileAt(TNativeHandle handle, void* buffer, std::size_t count, std::int64_t offset) {
    for (;;) {
        const ssize_t n = ::pread(Fd(handle), buffer, count, static_cast<off_t>(offset));
        if (n >= 0 || errno != EINTR) return n;
    }
}

void StartWriteBack(TNativeHandle handle, std::int64_t offset, std::int64_t length) {
#ifdef SYNC_FILE_RANGE_WRITE
    (void)::sync_file_range(static_cast<int>(handle), offset, length, SYNC_FILE_RANGE_WRITE);
#else
    (void)handle, (void)offset, (void)length;
#endif
}

unsigned UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1u;
}

std::int64_t FileSize(TNativeHandle handle) {
    struct stat st {};
    if (::fstat(Fd(handle), &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

std::int64_t FileModifiedTime(TNativeHandle handle) {
    struct stat st {};
    if (::fstat(Fd(handle), &st) != 0) return 0;
    return std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
}

std::int64_t FileModifiedTime(const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) return 0;
    return std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
}

// flock, not fcntl: an fcntl lock is dropped when any descriptor of the file
// in this process closes (a fingerprint read would let it go), and it needs
// the file open for writing.
bool TryLockForWriting(TNativeHandle handle) { return ::flock(Fd(handle), LOCK_EX | LOCK_NB) == 0; }

bool NamesOpenFile(const std::string& name, TNativeHandle handle) {
    struct stat open {}, named {};
    return ::fstat(Fd(handle), &open) == 0 && ::stat(name.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

bool NameStartsWith(std::string_view name, std::string_view prefix) { return name.starts_with(prefix); }

std::string FoldedName(std::string_view name) { return std::string(name); }

std::string LastErrorText() { return std::strerror(errno); }

int LastErrorCode() { return errno; }

std::string CauseText(int code) {
    switch (code) {
        case ENOSPC:
        case EDQUOT: return "The disk is full.";
        case EACCES:
        case EPERM:
        case EROFS: return "There is no permission to write there.";
        case EWOULDBLOCK:
        case EBUSY:
        case ETXTBSY: return "It is in use by another program.";
        case ENAMETOOLONG: return "The name is too long.";
        case EISDIR: return "It is a folder.";
        case kNotRegularCode: return "It is not a regular file.";
        default: return {};
    }
}

// A rename is durable only once the directory entry itself is on disk.
TNativeHandle OpenFolderOf(const std::string& file) {
    const int fd = ::open(FolderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd < 0 ? kNoHandle : fd;
}

std::string FinalLinkTarget(const std::string& name) {
    // As many links as the system itself follows before it gives up (ELOOP).
    constexpr int kMaxLinks = 40;
    std::string current = name;
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return name;
        target.resize(static_cast<std::size_t>(n));
        // A relative link is read from the folder the link stands in.
        const auto slash = current.find_last_of('/');
        if (!target.starts_with('/') && slash != std::string::npos) target = current.substr(0, slash + 1) + target;
        current = std::move(target);
    }
    return name;  // a loop: opening it tells the user
}

TFileFacts FactsOf(const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) return {};
    TFileFacts facts;
    facts.Kind = S_ISREG(st.st_mode)   ? TFileKind::Regular
                 : S_ISDIR(st.st_mode) ? TFileKind::Folder
                                       : TFileKind::Other;
    facts.ReadOnly = (st.st_mode & S_IWUSR) == 0;
    facts.NameCount = static_cast<std::uint32_t>(st.st_nlink);
    return facts;
}

bool IsSameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string CreateTempSibling(const std::string& target) {
    std::string pattern = target + std::string(kTempSiblingInfix) + "XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return {};
    // mkstemp makes the file private (0600); give it the mode the target has,
    // or the one a plainly created file would get.
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        (void)::fchmod(fd, st.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        (void)::fchmod(fd, 0666 & ~mask);
    }
    ::close(fd);
    return pattern;
}

void RemoveUnheldTempSiblings(const std::string& target) {
    const auto slash = target.find_last_of('/');
    const std::string prefix =
        (slash == std::string::npos ? target : target.substr(slash + 1)) + std::string(kTempSiblingInfix);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(FolderOf(target), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + kTempSiblingUniqueLength || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string path = it->path().string();
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && Unheld(path, 0)) ::unlink(path.c_str());
    }
}

bool RemoveFile(const std::string& name) { return ::unlink(name.c_str()) == 0; }

bool FileExists(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0;
}

// The probe asks for what a writer holds, an exclusive lock, so it finds
// every holder: an editor's working copy and a file being read or written
// for a moment alike.
TPresence PresenceOf(const std::string& name) {
    const int fd = OpenNonBlocking(name.c_str(), O_RDONLY);
    if (fd < 0) return errno == ENOENT ? TPresence::Missing : TPresence::Free;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held ? TPresence::Held : TPresence::Free;
}

std::string_view PathDelimiters() { return "/"; }

std::filesystem::path PathFromUtf8(std::string_view name) { return std::filesystem::path(name); }

std::string Utf8FromPath(const std::filesystem::path& path) { return path.string(); }

// The private folder is held by an exclusive flock on the folder itself.
// Making and locking it, and tidying, happen under a lock on the temporary
// folder, so no run can find another's folder unlocked. Other runs hold that
// lock for moments only; when it cannot be had within a few seconds, this run
// tidies nothing rather than wait.
TPrivateFolder::TPrivateFolder(std::string_view prefix) {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
    int baseLock = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int attempt = 0; baseLock >= 0 && ::flock(baseLock, LOCK_EX | LOCK_NB) != 0; ++attempt) {
        if (attempt == 300) {
            ::close(baseLock);
            baseLock = -1;
            break;
        }
        ::usleep(10000);
    }
    if (::mkdtemp(pattern.data()) != nullptr) {
        path_ = pattern;
        const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            (void)::flock(fd, LOCK_EX);
            hold_ = fd;
        }
        if (baseLock >= 0) {
            constexpr std::size_t kUniqueLength = 6;  // mkdtemp's XXXXXX
            for (std::filesystem::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
                const std::string name = it->path().filename().string();
                if (name.size() != prefix.size() + kUniqueLength || !name.starts_with(prefix)) continue;
                if (Unheld(it->path().string(), O_DIRECTORY)) {
                    std::error_code ignored;
                    std::filesystem::remove_all(it->path(), ignored);
                }
            }
        }
    }
    if (baseLock >= 0) ::close(baseLock);
    if (path_.empty()) throw EFCreateError(pattern);
}

TPrivateFolder::~TPrivateFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    CloseFile(hold_);
}

}  // namespace q4::platform

std::int64_t q4_platform_write(const char* /*name*/, q4::platform::TNativeHandle handle, const void* buffer,
                               std::size_t count, std::int64_t offset) {
    for (;;) {
        const ssize_t n = ::pwrite(static_cast<int>(handle), buffer, count, static_cast<off_t>(offset));
        if (n >= 0 || errno != EINTR) return n;
    }
}

int q4_platform_flush(const char* /*name*/, q4::platform::TNativeHandle handle) {
    return ::fsync(static_cast<int>(handle)) == 0 ? 0 : -1;
}

int q4_platform_replace(const char* source, const char* target) {
    using q4::platform::TReplaceResult;
    if (::rename(source, target) == 0) return static_cast<int>(TReplaceResult::Done);
    return static_cast<int>(TReplaceResult::Failed);
}

int q4_platform_rename_new(const char* source, const char* target) {
    using q4::platform::TReplaceResult;
    if (::renameat2(AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
        return static_cast<int>(TReplaceResult::Done);
    if (errno == EEXIST) return static_cast<int>(TReplaceResult::TargetExists);
    if (errno != EINVAL && errno != ENOSYS) return static_cast<int>(TReplaceResult::Failed);
    // A file system without the flag: a hard link is created only where no
    // name is, and the source's name then goes.
    if (::link(source, target) != 0)
        return static_cast<int>(errno == EEXIST ? TReplaceResult::TargetExists : TReplaceResult::Failed);
    (void)::unlink(source);
    return static_cast<int>(TReplaceResult::Done);
}
