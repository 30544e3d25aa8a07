#pragma once

// The operating system's file calls, behind one interface that the rest of
// the core uses for every file it opens, writes, replaces or removes. One
// source per platform implements it (PlatformPosix.cpp, PlatformWindows.cpp;
// the build picks one). File names are UTF-8 everywhere; on Windows the
// implementation converts them and calls the wide functions, so a name
// outside the ANSI code page keeps its meaning.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace q4::platform {

// A file descriptor on POSIX, a HANDLE on Windows.
using TNativeHandle = std::intptr_t;
inline constexpr TNativeHandle kNoHandle = -1;

// The three ways the editor opens a file. Sharing is what the file-stream
// modes name: on Windows these are share modes; on POSIX, where sharing is
// advisory, a read takes a shared flock(2) lock and the other two an
// exclusive one, so two editors never write one working copy while readers
// that do not lock (gzip, a file manager) still can read it.
enum class TOpenMode {
    ReadDenyWrite,       // read; others may read, not write; the file must exist
    ReadWriteDenyWrite,  // read and write; others may read; the file must exist
    Create,              // read and write; no sharing; emptied or created
    // Read a file this program does not own (a save): others may go on
    // reading, writing, renaming and deleting it meanwhile (the game takes no
    // lock and must never be blocked by us), and no lock is taken. A change
    // made meanwhile is seen through the file's fingerprint.
    ReadShared,
    // Read and write a file that only carries a lock (TryLockForWriting):
    // created when missing, never emptied, shared with everybody, and
    // locked by nothing but that call.
    Turn,
};

// Opens a file, always in binary mode; kNoHandle when it cannot be opened
// (missing, refused, or held by another writer). Only a regular file is
// opened, in every mode: a folder, a pipe or a device is refused without
// waiting on it (a pipe's open would block until a writer came), with a
// code that CauseText names ("It is a folder.", "It is not a regular
// file."). A created file is emptied only once it is held, so a file another
// editor holds is never truncated under it.
[[nodiscard]] TNativeHandle OpenFile(const std::string& name, TOpenMode mode);
void CloseFile(TNativeHandle handle);

// Reads up to count bytes at a 64-bit offset; the number read (0 at the end),
// or -1 on an error (LastErrorText() tells which).
[[nodiscard]] std::int64_t ReadFileAt(TNativeHandle handle, void* buffer, std::size_t count, std::int64_t offset);

// The file's size in bytes, or -1 when the system cannot tell.
[[nodiscard]] std::int64_t FileSize(TNativeHandle handle);

// A file's last modification time in the system's own units (nanoseconds on
// POSIX, 100-ns FILETIME ticks on Windows), of an open file or by name; 0
// when it cannot be had. Both forms give the same number for one file.
[[nodiscard]] std::int64_t FileModifiedTime(TNativeHandle handle);
[[nodiscard]] std::int64_t FileModifiedTime(const std::string& name);

// An exclusive lock on an open file that only this program's own calls
// respect: its writers' turn on a save is such a lock on a file of its own
// (storage/SaveLock.h), invisible to every other program. POSIX: an
// flock(2); Windows: a byte-range lock far beyond any file's end. Released
// when the handle is closed, also by a killed process. False when another
// holder has it (or the system refuses a lock).
[[nodiscard]] bool TryLockForWriting(TNativeHandle handle);

// True when name still names the file open as handle: not renamed over or
// deleted since it was opened.
[[nodiscard]] bool NamesOpenFile(const std::string& name, TNativeHandle handle);

// A name in the form in which two names of one file on this system compare
// equal: as it is on POSIX, in upper case on Windows (where "Save.q4s" and
// "SAVE.Q4S" are one file).
[[nodiscard]] std::string FoldedName(std::string_view name);

// Whether name begins with prefix as the file system compares names: exactly
// on POSIX, ignoring letter case on Windows (where "Save.q4s" and
// "SAVE.Q4S" are one file).
[[nodiscard]] bool NameStartsWith(std::string_view name, std::string_view prefix);

// Asks the system to start writing the given range of a file to the disk now,
// without waiting for it, so that a later flush of the whole file finds most
// of it already there. Only a hint: where the system has no such call it does
// nothing, and a failure is ignored (the flush reports what matters).
void StartWriteBack(TNativeHandle handle, std::int64_t offset, std::int64_t length);

// How many processors this process may run on: those its affinity mask
// allows (a process started with taskset, start /affinity or in a container
// limited to some cores), not all the machine has; at least 1. More threads
// than this only take turns on the same cores.
[[nodiscard]] unsigned UsableCores();

// The text of the last failed call of this thread, for messages.
[[nodiscard]] std::string LastErrorText();

// The system's code of the last failed call of this thread (errno, or
// GetLastError on Windows), and why such a call failed in words the player
// can act on: the disk is full, no permission, in use by another program,
// the name is too long, a folder or something other than a regular file is
// in the way. Empty for any other failure.
[[nodiscard]] int LastErrorCode();
[[nodiscard]] std::string CauseText(int code);

// Why a replacement failed, so that the user can be told what to do.
enum class TReplaceResult {
    Done = 0,
    Failed,          // any other failure
    TargetInUse,     // another program holds the target open
    TargetReadOnly,  // the target is marked read-only
    TargetExists,    // a rename that must not replace found something there
};

// The folder that holds file, opened so that q4_platform_flush can put a
// rename into it on disk; kNoHandle where the replacement itself writes
// through (Windows) or the folder cannot be opened. Close it with CloseFile.
[[nodiscard]] TNativeHandle OpenFolderOf(const std::string& file);

// True when both names refer to one existing file.
[[nodiscard]] bool IsSameFile(const std::string& a, const std::string& b);

// The name of the file that name reaches when its last part is a symbolic
// link (a chain of them followed to its end; a relative link read from the
// link's folder), so that a save reached through a link is replaced, held
// and backed up where the file itself lies rather than turned into a
// regular file in the link's place. A link to nothing gives the name it
// points to, where the file is to be made; a name that is no link, and a
// chain that loops, are given back as they are. Windows: the name as it is
// (links to files are rare there and need rights to make).
[[nodiscard]] std::string FinalLinkTarget(const std::string& name);

// What stands under a name, links followed: enough to tell whether a rename
// may replace it.
enum class TFileKind { Missing, Regular, Folder, Other };
struct TFileFacts {
    TFileKind Kind = TFileKind::Missing;
    bool ReadOnly = false;          // marked read-only (POSIX: no write bit for its owner)
    std::uint32_t NameCount = 0;    // its names (hard links); a rename over one splits them
};
[[nodiscard]] TFileFacts FactsOf(const std::string& name);

// Creates an empty, unique file "<target>.part-XXXXXX" beside target (same
// folder, so that the replacement is a rename) with the permissions target
// has, or those a newly created file would get. Returns its name; empty on
// failure.
[[nodiscard]] std::string CreateTempSibling(const std::string& target);
inline constexpr std::string_view kTempSiblingInfix = ".part-";
inline constexpr std::size_t kTempSiblingUniqueLength = 6;

// Removes the temporary siblings of target that runs killed before they
// could finish left behind: those that no live writer holds open. Failures
// are ignored; this is tidying.
void RemoveUnheldTempSiblings(const std::string& target);

// Deletes a file; false when it could not be deleted (or did not exist).
bool RemoveFile(const std::string& name);

// True when something exists under name.
[[nodiscard]] bool FileExists(const std::string& name);

// Whether a file exists and whether a live writer holds it (as every editor
// holds its open working copy): Free when it exists and nobody writes it.
enum class TPresence { Missing, Free, Held };
[[nodiscard]] TPresence PresenceOf(const std::string& name);

// The characters that end a folder part in a file name: "/" on POSIX; "\",
// "/" and the drive's ":" on Windows.
[[nodiscard]] std::string_view PathDelimiters();

// UTF-8 names to and from the standard library's paths (whose narrow
// strings are the ANSI code page on Windows, not UTF-8).
[[nodiscard]] std::filesystem::path PathFromUtf8(std::string_view name);
[[nodiscard]] std::string Utf8FromPath(const std::filesystem::path& path);

// A folder of this run's own under the system's temporary folder, named
// prefix + 6 unique characters and removed with its content when the object
// goes. The run holds it while it lives; folders of killed runs, which no
// live run holds, are removed when the next run makes its own. Throws
// EFCreateError when no folder can be made.
class TPrivateFolder {
public:
    explicit TPrivateFolder(std::string_view prefix);
    ~TPrivateFolder();
    TPrivateFolder(const TPrivateFolder&) = delete;
    TPrivateFolder& operator=(const TPrivateFolder&) = delete;

    [[nodiscard]] const std::string& Path() const { return path_; }

private:
    std::string path_;
    TNativeHandle hold_ = kNoHandle;  // the folder, open and held
};

}  // namespace q4::platform

// The calls through which every open, read, write, flush to disk, replacement
// and deletion of the core's file streams and safe files passes. They are plain C functions so that test executables can wrap
// them at link time (ld --wrap) to inject failures on both platforms; the
// production code carries no test hook. Each takes the file's name as it was
// opened, so that a test can pick the files it fails.
extern "C" {
// Opens a file in a q4::platform::TOpenMode (OpenFile); kNoHandle on failure.
q4::platform::TNativeHandle q4_platform_open(const char* name, int mode);
// Reads up to count bytes at offset (ReadFileAt); name is the file's.
std::int64_t q4_platform_read(const char* name, q4::platform::TNativeHandle handle, void* buffer, std::size_t count,
                              std::int64_t offset);
// Deletes a file (RemoveFile); 0 when it was deleted.
int q4_platform_remove(const char* name);
// Writes up to count bytes at offset; the number written, or -1 on failure.
std::int64_t q4_platform_write(const char* name, q4::platform::TNativeHandle handle, const void* buffer,
                               std::size_t count, std::int64_t offset);
// Forces what was written to the file out to the disk; 0 on success. For a
// folder (OpenFolderOf), name is that of the file whose entry is flushed.
int q4_platform_flush(const char* name, q4::platform::TNativeHandle handle);
// Replaces target by the complete file source (renamed over it); a
// q4::platform::TReplaceResult.
int q4_platform_replace(const char* source, const char* target);
// Gives the complete file source the name target only when nothing has that
// name (atomically where the system can: renameat2 RENAME_NOREPLACE, or
// MoveFileEx without replacing); TargetExists when something has.
int q4_platform_rename_new(const char* source, const char* target);
}
