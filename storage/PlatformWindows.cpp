// The file layer on Windows: wide calls throughout, UTF-8 names at the
// interface. Sharing is what the open modes name, enforced by the system for
// every program, so no locks of our own are needed.

#include "storage/Platform.h"

#include <algorithm>
#include <filesystem>
#include <random>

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

bool IsSharingFailure(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

}  // namespace

TNativeHandle OpenFile(const std::string& name, TOpenMode mode) {
    DWORD access = GENERIC_READ | GENERIC_WRITE;
    DWORD share = FILE_SHARE_READ;
    DWORD disposition = OPEN_EXISTING;
    switch (mode) {
        case TOpenMode::ReadDenyWrite: access = GENERIC_READ; break;
        case TOpenMode::ReadWriteDenyWrite: break;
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

std::int64_t FileSize(TNativeHandle handle) {
    LARGE_INTEGER size{};
    return ::GetFileSizeEx(Win(handle), &size) ? static_cast<std::int64_t>(size.QuadPart) : -1;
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

// MoveFileExW with MOVEFILE_WRITE_THROUGH returns only once the rename is on
// disk: there is no folder to flush.
TNativeHandle OpenFolderOf(const std::string& /*file*/) { return kNoHandle; }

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
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    const auto info = [](const std::string& name, BY_HANDLE_FILE_INFORMATION& out) {
        const HANDLE file = OpenFolder(Wide(name), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        if (file == INVALID_HANDLE_VALUE) return false;
        const bool ok = ::GetFileInformationByHandle(file, &out) != 0;
        ::CloseHandle(file);
        return ok;
    };
    return info(a, ia) && info(b, ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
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
// refuses to delete exactly the ones still in use.
void RemoveUnheldTempSiblings(const std::string& target) {
    const std::string folder = FolderOf(target);
    const std::string prefix = NamePart(target) + std::string(kTempSiblingInfix);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(PathFromUtf8(folder), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = Utf8FromPath(it->path().filename());
        if (name.size() != prefix.size() + kTempSiblingUniqueLength || name.compare(0, prefix.size(), prefix) != 0)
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

int q4_platform_flush(const char* /*name*/, TNativeHandle handle) {
    return ::FlushFileBuffers(q4::platform::Win(handle)) ? 0 : -1;
}

// A virus scanner or an indexer may hold the target for a moment; a program
// that keeps it open, or a read-only target, is reported after a short retry.
int q4_platform_replace(const char* source, const char* target) {
    constexpr int kAttempts = 10;
    constexpr DWORD kPauseMs = 50;
    const std::wstring from = q4::platform::Wide(source);
    const std::wstring to = q4::platform::Wide(target);
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return static_cast<int>(TReplaceResult::Done);
        error = ::GetLastError();
        if (!q4::platform::IsSharingFailure(error)) break;
        ::Sleep(kPauseMs);
    }
    const DWORD attributes = ::GetFileAttributesW(to.c_str());
    // The last error stays the replacement's own, for the message's cause; a
    // folder in the way is no matter of permission (as on POSIX).
    ::SetLastError(error);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        ::SetLastError(ERROR_DIRECTORY);
        return static_cast<int>(TReplaceResult::Failed);
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return static_cast<int>(TReplaceResult::TargetReadOnly);
    if (q4::platform::IsSharingFailure(error)) return static_cast<int>(TReplaceResult::TargetInUse);
    return static_cast<int>(TReplaceResult::Failed);
}
