#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "storage/Exceptions.h"
#include "storage/USrchFileStream.h"
#include "storage/ZLibEx2.h"

namespace q4 {

// Called from the codec while it works: bytes of the input done so far and
// the input's size. Returning false cancels the run, which then throws EAbort.
using TProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// Whose file the working copy is, which decides whether it may be deleted.
enum class TCopyOrigin {
    None,       // no save is open
    Made,       // this session decompressed it: deleted on Close
    Recovered,  // it was there before, and the user chose to open it: kept
    Direct,     // the player opened it (an uncompressed save): kept
};

// What lies at a compressed save's working-copy name before it is opened.
enum class TExistingCopy {
    None,     // nothing: a fresh copy can be made
    Ours,     // a copy this session made and still owns
    Foreign,  // a file this session did not make (another run's unsaved edits?)
    InUse,    // a file another program holds open for writing: never touched
};

// Thrown when a save cannot be replaced because its backup cannot be kept.
class EBackupError : public Exception {
public:
    using Exception::Exception;
};

// The life of the working copy, in one place: the open name and the working
// copy's name, whose file it is, its read/write stream, and how a target is
// written from it (backup first, then a temporary sibling that replaces the
// target only once it is complete). It answers "may this be deleted?" for
// every file the editor touches: only a copy it made itself, never one
// that another program holds.
class TWorkingCopy {
public:
    // The codec is the session's: its time stamp carries from a
    // decompression to the next compression.
    TWorkingCopy(TgZip& codec, bool backup);
    ~TWorkingCopy();
    TWorkingCopy(const TWorkingCopy&) = delete;
    TWorkingCopy& operator=(const TWorkingCopy&) = delete;

    // ---- names ----------------------------------------------------------
    // A ".q4s" save, in any letter case, is compressed.
    [[nodiscard]] static bool IsCompressedName(const std::string& name);
    // The working copy of a save: a ".tmp" name (any case) is its own,
    // anything else gets its extension replaced by ".tmp".
    [[nodiscard]] static std::string WorkingNameOf(const std::string& openName);
    // Where a save is written back: a ".q4s" name as the player gave it,
    // anything else with its extension replaced by ".q4s".
    [[nodiscard]] static std::string CompressedNameOf(const std::string& openName);

    // ---- opening ----------------------------------------------------------
    [[nodiscard]] TExistingCopy Inspect(const std::string& workingName) const;
    // Decompresses save into workingName. The copy is written beside it and
    // replaces an existing file only once complete and accepted (accept may
    // be empty), so a failure, a cancellation or content that is no save
    // leaves whatever was there. False when accept refused the content.
    // Throws on failure.
    using TAccept = std::function<bool(TStream& content)>;
    bool MakeFrom(const std::string& save, const std::string& workingName, const TProgress& progress,
                  const TAccept& accept);
    // Opens workingName read/write as the stream of the save openName.
    // Throws EFOpenError.
    void Attach(const std::string& openName, const std::string& workingName, TCopyOrigin origin);
    // Undoes a failed open: releases the stream and deletes the copy only
    // when this session made it.
    void Abandon();
    // Releases the stream and deletes the copy when this session made it.
    // Returns the open name (empty when nothing was open).
    std::string Close();

    // ---- while open ---------------------------------------------------------
    [[nodiscard]] bool IsOpen() const { return !openName_.empty(); }
    [[nodiscard]] const std::string& OpenName() const { return openName_; }
    [[nodiscard]] const std::string& Name() const { return workingName_; }
    [[nodiscard]] TCopyOrigin Origin() const { return origin_; }
    [[nodiscard]] TSrchFileStream* Stream() const { return stream_.get(); }
    // The save is known under another name from now on (Save of a ".tmp");
    // the working copy stays the same file.
    void Rename(const std::string& openName) { openName_ = openName; }
    [[nodiscard]] bool MayDelete() const;

    // Releases the stream, so that the working copy is complete on disk,
    // and writes its content to target (compressed or as it is) with the
    // backup rule. Throws EBackupError when the backup cannot be kept,
    // EAbort when progress cancels, another Exception when the target cannot
    // be written; the previous target is then as it was. The stream stays
    // released: the caller reopens it, whatever happened.
    void WriteTarget(const std::string& target, bool compressed, const TProgress& progress);
    // Opens the stream on the working copy again. Throws EFOpenError.
    void Reopen();

private:
    void ReleaseStream() { stream_.reset(); }
    void KeepBackupOf(const std::string& target);

    TgZip& codec_;
    bool backup_;
    std::string openName_;
    std::string workingName_;
    TCopyOrigin origin_ = TCopyOrigin::None;
    std::unique_ptr<TSrchFileStream> stream_;
    std::set<std::string> made_;      // expanded names of copies this session made
    std::set<std::string> backedUp_;  // expanded names of targets already kept as ".bak"
};

}  // namespace q4
