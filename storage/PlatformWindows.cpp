// The file layer on Windows: wide calls throughout, UTF-8 names at the
// interface. Sharing is what the open modes name, enforced by the system for
// every program, so no locks of our own are needed.

#include "storage/Platform.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <utility>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "storage/Exceptions.h"

namespace q4::platform {

namespace {

// Positional reads and writes take a 32-bit count.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

HANDLE Win(TNativeHandle handle) { return reinterpret_cast<HANDLE>(handle); }
TNativeHandle Native(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? kNoHandle : reinterpret_cast<TNativeHandle>(handle);
}

std::wstring Wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string Utf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                        nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

OVERLAPPED At(std::int64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return at;
}

// Six characters for a unique name, as mkstemp would give.
std::string UniqueSuffix() {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string suffix;
    for (std::size_t i = 0; i < kTempSiblingUniqueLength; ++i) suffix += kChars[random() % (sizeof kChars - 1)];
    return suffix;
}

// The folder part of name, delimiter included; "." when there is none.
std::string FolderOf(const std::string& name) {
    const auto end = name.find_last_of(PathDelimiters());
    return end == std::string::npos ? std::string(".") : name.substr(0, end + 1);
}

std::string NamePart(const std::string& name) {
    const auto end = name.find_last_of(PathDelimiters());
    return end == std::string::npos ? name : name.substr(end + 1);
}

// Opens a folder itself. Without FILE_SHARE_DELETE in share, nobody can
// delete or rename it while the handle is open.
HANDLE OpenFolder(const std::wstring& folder, DWORD access, DWORD share) {
    return ::CreateFileW(folder.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The code CauseText names for something other than a file on disk (a
// pipe, a console, a device) under a file's name.
constexpr DWORD kNotRegularCode = ERROR_BAD_FILE_TYPE;

// A folder cannot be opened as a file: the system says "access denied",
// which is no matter of permission. The last error then says what is there.
void NameFolderInTheWay(const std::wstring& name) {
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    ::SetLastError(folder ? ERROR_DIRECTORY : error);
}

// Another handle's share mode or byte-range lock refused the call. A bare
// ERROR_ACCESS_DENIED is not counted: a folder, a read-only file, a file
// whose deletion is pending and a missing permission all give it too.
bool IsSharingFailure(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

// Full sharing: opening this way blocks nobody.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Where the writer lock of a save lies: one byte far beyond the end of any
// save. A byte-range lock on Windows refuses reads and writes inside its
// range only, so the game never meets it; below 2^63, as servers that map
// the lock to a signed POSIX offset need.
constexpr std::int64_t kWriterLockOffset = 0x7FFF'FFFF'0000'0000;

// A file's identity: its volume and its index on that volume.
struct TFileId {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    bool operator==(const TFileId&) const = default;
};

std::optional<TFileId> FileIdOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) return std::nullopt;
    return TFileId{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// Of the file or folder that has the name now, opened with no access and
// full sharing, so that neither its holders nor the share modes they chose
// stand in the way.
std::optional<TFileId> FileIdOf(const std::wstring& name) {
    const HANDLE file =
        ::CreateFileW(name.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    const auto id = FileIdOf(file);
    ::CloseHandle(file);
    return id;
}

std::int64_t Ticks(const FILETIME& time) {
    return static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
}

// Whether name begins with prefix, letter case ignored as NTFS ignores it
// (an ordinal comparison of upper-cased UTF-16 units, not a linguistic one).
bool StartsWithIgnoringCase(std::wstring_view name, std::wstring_view prefix) {
    if (prefix.size() > name.size()) return false;
    if (prefix.empty()) return true;
    return ::CompareStringOrdinal(name.data(), static_cast<int>(prefix.size()), prefix.data(),
                                  static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
}

// Why a rename over target was refused with error: whether waiting may help
// (another program has the target, or the source, open for a moment), or the
// target itself is in the way.
enum class TRefusal { InUse, ReadOnly, Folder, Other };

TRefusal RefusalOf(DWORD error, const std::wstring& target) {
    if (IsSharingFailure(error)) return TRefusal::InUse;
    if (error != ERROR_ACCESS_DENIED) return TRefusal::Other;
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return TRefusal::Folder;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return TRefusal::ReadOnly;
    if (attributes == INVALID_FILE_ATTRIBUTES) return TRefusal::Other;
    // A plain file that we may delete, or that someone holds without letting
    // it be deleted, is refused as a target only because it is open (a
    // handle that shares deletion still stops a rename over its file).
    const HANDLE probe = ::CreateFileW(target.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return IsSharingFailure(::GetLastError()) ? TRefusal::InUse : TRefusal::Other;
    ::CloseHandle(probe);
    return TRefusal::InUse;
}

}  // namespace

TNativeHandle OpenFile(const std::string& name, TOpenMode mode) {
    DWORD access = GENERIC_READ | GENERIC_WRITE;
    DWORD share = FILE_SHARE_READ;
    DWORD disposition = OPEN_EXISTING;
    switch (mode) {
        case TOpenMode::ReadDenyWrite: access = GENERIC_READ; break;
        case TOpenMode::ReadShared:
            // Whoever opens the file after us, for writing, renaming or
            // deleting it, is not refused for our sake.
            access = GENERIC_READ;
            share = kShareAll;
            break;
        case TOpenMode::ReadWriteDenyWrite: break;
        case TOpenMode::Turn:
            share = kShareAll;
            disposition = OPEN_ALWAYS;  // never emptied: it only carries a lock
            break;
        case TOpenMode::Create:
            share = 0;
            disposition = OPEN_ALWAYS;  // emptied below, once it is ours
            break;
    }
    const std::wstring wide = Wide(name);
    const HANDLE file = ::CreateFileW(wide.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        NameFolderInTheWay(wide);
        return kNoHandle;
    }
    // A pipe or a device under the name is no save, and reading one could
    // wait for ever.
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        ::SetLastError(kNotRegularCode);
        return kNoHandle;
    }
    if (mode == TOpenMode::Create) {
        LARGE_INTEGER start{};
        if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !::SetEndOfFile(file)) {
            ::CloseHandle(file);
            return kNoHandle;
        }
    }
    return Native(file);
}

void CloseFile(TNativeHandle handle) {
    if (handle != kNoHandle) ::CloseHandle(Win(handle));
}

std::int64_t ReadFileAt(TNativeHandle handle, void* buffer, std::size_t count, std::int64_t offset) {
    OVERLAPPED at = At(offset);
    DWORD read = 0;
    if (::ReadFile(Win(handle), buffer, static_cast<DWORD>(std::min(count, kMaxTransfer)), &read, &at)) return read;
    return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

// Windows writes a file's dirty pages back on its own schedule and has no
// call to start it for a range; FlushFileBuffers does it all at the flush.
void StartWriteBack(TNativeHandle /*handle*/, std::int64_t /*offset*/, std::int64_t /*length*/) {}

unsigned UsableCores() {
    DWORD_PTR process = 0, system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
        unsigned count = 0;
        for (; process != 0; process &= process - 1) ++count;
        return count;
    }
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    return std::max<unsigned>(1, info.dwNumberOfProcessors);
}

std::int64_t FileSize(TNativeHandle handle) {
    LARGE_INTEGER size{};
    return ::GetFileSizeEx(Win(handle), &size) ? static_cast<std::int64_t>(size.QuadPart) : -1;
}

std::int64_t FileModifiedTime(TNativeHandle handle) {
    FILETIME written{};
    return ::GetFileTime(Win(handle), nullptr, nullptr, &written) ? Ticks(written) : 0;
}

// From the folder's view of the file, without a handle that could refuse
// anyone anything.
std::int64_t FileModifiedTime(const std::string& name) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return ::GetFileAttributesExW(Wide(name).c_str(), GetFileExInfoStandard, &data) ? Ticks(data.ftLastWriteTime) : 0;
}

// GENERIC_READ is enough for a lock. Locks are owned by the handle: a second
// handle, in this process or another, is refused.
bool TryLockForWriting(TNativeHandle handle) {
    OVERLAPPED at = At(kWriterLockOffset);
    return ::LockFileEx(Win(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

bool NamesOpenFile(const std::string& name, TNativeHandle handle) {
    const auto open = FileIdOf(Win(handle));
    const auto named = FileIdOf(Wide(name));
    return open && named && *open == *named;
}

std::string FoldedName(std::string_view name) {
    std::wstring wide = Wide(name);
    if (!wide.empty()) ::CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return Utf8(wide);
}

bool NameStartsWith(std::string_view name, std::string_view prefix) {
    return StartsWithIgnoringCase(Wide(name), Wide(prefix));
}

std::string LastErrorText() {
    const DWORD error = ::GetLastError();
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = n == 0 ? "error " + std::to_string(error) : Utf8(std::wstring_view(text, n));
    if (text != nullptr) ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

int LastErrorCode() { return static_cast<int>(::GetLastError()); }

std::string CauseText(int code) {
    switch (static_cast<DWORD>(code)) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return "The disk is full.";
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT: return "There is no permission to write there.";
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return "It is in use by another program.";
        case ERROR_FILENAME_EXCED_RANGE: return "The name is too long.";
        case ERROR_DIRECTORY: return "It is a folder.";
        case kNotRegularCode: return "It is not a regular file.";
        default: return {};
    }
}

// What Windows promises about a rename: NTFS journals its metadata, so after
// a crash a rename has happened or not, never half; but a rename on one
// volume need not be on disk when MoveFileExW returns, MOVEFILE_WRITE_THROUGH
// or not (that flag waits for a move done as a copy across volumes). Only a
// flush of the whole volume, which needs administrator rights, would
// promise it. What a user may do is done: the folder is opened for writing,
// so that q4_platform_flush flushes it and the renamed file. Neither flush
// is documented to put the rename on disk; a folder that cannot be opened so
// or flushed (some file systems refuse) leaves the rename to the system's
// own schedule, as it does under Wine when both flushes succeed.
TNativeHandle OpenFolderOf(const std::string& file) {
    return Native(OpenFolder(Wide(FolderOf(file)), GENERIC_WRITE, kShareAll));
}

// Links to files need rights to make on Windows and are rare; the name is
// used as it is.
std::string FinalLinkTarget(const std::string& name) { return name; }

TFileFacts FactsOf(const std::string& name) {
    const HANDLE file = OpenFolder(Wide(name), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (file == INVALID_HANDLE_VALUE) return {};
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(file, &info) != 0;
    const DWORD type = ::GetFileType(file);
    ::CloseHandle(file);
    if (!known) return {TFileKind::Other, false, 1};
    TFileFacts facts;
    facts.Kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? TFileKind::Folder
                 : type == FILE_TYPE_DISK                               ? TFileKind::Regular
                                                                        : TFileKind::Other;
    facts.ReadOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    facts.NameCount = info.nNumberOfLinks;
    return facts;
}

bool IsSameFile(const std::string& a, const std::string& b) {
    const auto ia = FileIdOf(Wide(a));
    const auto ib = FileIdOf(Wide(b));
    return ia && ib && *ia == *ib;
}

std::string CreateTempSibling(const std::string& target) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = target + std::string(kTempSiblingInfix) + UniqueSuffix();
        const HANDLE file = ::CreateFileW(Wide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            ::CloseHandle(file);
            return name;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS) return {};
    }
    return {};
}

// A writer holds its temporary sibling open without sharing, so the system
// refuses to delete exactly the ones still in use. The target may be named
// in another letter case than the run that left them named it.
void RemoveUnheldTempSiblings(const std::string& target) {
    const std::string folder = FolderOf(target);
    const std::wstring prefix = Wide(NamePart(target) + std::string(kTempSiblingInfix));
    std::error_code ec;
    for (std::filesystem::directory_iterator it(PathFromUtf8(folder), ec), end; !ec && it != end; it.increment(ec)) {
        const std::wstring name = it->path().filename().native();
        if (name.size() != prefix.size() + kTempSiblingUniqueLength || !StartsWithIgnoringCase(name, prefix))
            continue;
        std::error_code ignored;
        if (it->is_regular_file(ignored)) ::DeleteFileW(it->path().c_str());
    }
}

bool RemoveFile(const std::string& name) { return ::DeleteFileW(Wide(name).c_str()) != 0; }

bool FileExists(const std::string& name) {
    return ::GetFileAttributesW(Wide(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

TPresence PresenceOf(const std::string& name) {
    // Asking to read while letting nobody else write fails with a sharing
    // violation exactly when another program has the file open for writing.
    // A folder, a file whose deletion is pending and a file we may not read
    // are refused as access denied: present, and held by no writer.
    const HANDLE file = ::CreateFileW(Wide(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return TPresence::Missing;
        return IsSharingFailure(error) ? TPresence::Held : TPresence::Free;
    }
    ::CloseHandle(file);
    return TPresence::Free;
}

std::string_view PathDelimiters() { return "\\/:"; }

std::filesystem::path PathFromUtf8(std::string_view name) { return std::filesystem::path(Wide(name)); }

std::string Utf8FromPath(const std::filesystem::path& path) { return Utf8(path.native()); }

// The run holds its folder open without FILE_SHARE_DELETE; a folder that can
// be opened for deletion belongs to no live run. A folder another run has
// just made and not yet opened may be taken for a leftover and removed; that
// run then makes another.
TPrivateFolder::TPrivateFolder(std::string_view prefix) {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = std::filesystem::current_path(ec);
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const std::filesystem::path folder = base / PathFromUtf8(std::string(prefix) + UniqueSuffix());
        if (!::CreateDirectoryW(folder.c_str(), nullptr)) {
            if (::GetLastError() == ERROR_ALREADY_EXISTS) continue;
            break;
        }
        const HANDLE hold = OpenFolder(folder.native(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE);
        if (hold == INVALID_HANDLE_VALUE) continue;
        hold_ = Native(hold);
        path_ = Utf8FromPath(folder);
    }
    if (path_.empty()) throw EFCreateError(Utf8FromPath(base / PathFromUtf8(std::string(prefix) + "XXXXXX")));

    for (std::filesystem::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = Utf8FromPath(it->path().filename());
        if (name.size() != prefix.size() + kTempSiblingUniqueLength || !name.starts_with(prefix)) continue;
        const HANDLE probe =
            OpenFolder(it->path().native(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        if (probe == INVALID_HANDLE_VALUE) continue;
        ::CloseHandle(probe);
        std::error_code ignored;
        std::filesystem::remove_all(it->path(), ignored);
    }
}

TPrivateFolder::~TPrivateFolder() {
    CloseFile(hold_);  // first: a held folder cannot be deleted
    std::error_code ec;
    std::filesystem::remove_all(PathFromUtf8(path_), ec);
}

}  // namespace q4::platform

using q4::platform::TNativeHandle;
using q4::platform::TReplaceResult;

std::int64_t q4_platform_write(const char* /*name*/, TNativeHandle handle, const void* buffer, std::size_t count,
                               std::int64_t offset) {
    OVERLAPPED at = q4::platform::At(offset);
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min(count, q4::platform::kMaxTransfer));
    if (!::WriteFile(q4::platform::Win(handle), buffer, chunk, &written, &at)) return -1;
    return written;
}

// For a folder (OpenFolderOf), the file named is flushed as well, through a
// handle of its own, open for that flush only (see OpenFolderOf for what
// this does not promise).
int q4_platform_flush(const char* name, TNativeHandle handle) {
    const HANDLE file = q4::platform::Win(handle);
    DWORD failure = ::FlushFileBuffers(file) ? ERROR_SUCCESS : ::GetLastError();
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(file, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        const HANDLE named = ::CreateFileW(q4::platform::Wide(name).c_str(), GENERIC_WRITE, q4::platform::kShareAll,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (named != INVALID_HANDLE_VALUE) {
            if (!::FlushFileBuffers(named) && failure == ERROR_SUCCESS) failure = ::GetLastError();
            ::CloseHandle(named);
        }
    }
    if (failure == ERROR_SUCCESS) return 0;
    ::SetLastError(failure);
    return -1;
}

namespace {

// MoveFileExW, with a short retry while the refusal may pass: a virus
// scanner or an indexer may hold the source or the target for a moment. The
// refusal that remains is returned.
std::pair<bool, q4::platform::TRefusal> MoveWithRetry(const std::wstring& from, const std::wstring& to, DWORD flags) {
    using q4::platform::TRefusal;
    constexpr int kAttempts = 10;
    constexpr DWORD kPauseMs = 50;
    for (int attempt = 0;; ++attempt) {
        if (::MoveFileExW(from.c_str(), to.c_str(), flags | MOVEFILE_WRITE_THROUGH)) return {true, TRefusal::Other};
        const DWORD error = ::GetLastError();
        // Something has the name already: no wait makes room for it.
        const TRefusal refusal = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS
                                     ? TRefusal::Other
                                     : q4::platform::RefusalOf(error, to);
        // The last error stays the rename's own, for the message's cause.
        ::SetLastError(error);
        if (refusal != TRefusal::InUse || attempt + 1 == kAttempts) return {false, refusal};
        ::Sleep(kPauseMs);
    }
}

}  // namespace

// A program that keeps the target open, or a read-only target, is reported
// after the retry; a folder in the way is no matter of permission (as on
// POSIX). MOVEFILE_WRITE_THROUGH is kept for a move across volumes; for what
// a rename on one volume promises, see OpenFolderOf.
int q4_platform_replace(const char* source, const char* target) {
    using q4::platform::TRefusal;
    const std::wstring to = q4::platform::Wide(target);
    const auto [moved, refusal] = MoveWithRetry(q4::platform::Wide(source), to, MOVEFILE_REPLACE_EXISTING);
    if (moved) return static_cast<int>(TReplaceResult::Done);
    switch (refusal) {
        case TRefusal::InUse: return static_cast<int>(TReplaceResult::TargetInUse);
        case TRefusal::ReadOnly: return static_cast<int>(TReplaceResult::TargetReadOnly);
        case TRefusal::Folder: ::SetLastError(ERROR_DIRECTORY); return static_cast<int>(TReplaceResult::Failed);
        case TRefusal::Other: break;
    }
    // Some file systems report a folder or a read-only target otherwise.
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(to.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        ::SetLastError(ERROR_DIRECTORY);
        return static_cast<int>(TReplaceResult::Failed);
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return static_cast<int>(TReplaceResult::TargetReadOnly);
    ::SetLastError(error);
    return static_cast<int>(TReplaceResult::Failed);
}

// Without MOVEFILE_REPLACE_EXISTING the system refuses an existing target in
// the same call that renames, so no other program can slip in between.
int q4_platform_rename_new(const char* source, const char* target) {
    if (MoveWithRetry(q4::platform::Wide(source), q4::platform::Wide(target), /*flags=*/0).first)
        return static_cast<int>(TReplaceResult::Done);
    const DWORD error = ::GetLastError();
    return static_cast<int>(error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? TReplaceResult::TargetExists
                                                                                        : TReplaceResult::Failed);
}
