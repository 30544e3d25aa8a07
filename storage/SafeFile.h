#pragma once

#include <memory>
#include <string>

#include "storage/FileStream.h"

namespace q4 {

// How much a file's commit guarantees. A Durable file is on the disk before
// it takes its name, so that a power failure leaves the old or the new file,
// never a name on missing content. A Scratch file (a private copy that the
// next run makes again) only needs to be complete under its name while this
// run lives, and skips the flushes that cost most of a commit's time.
enum class TDurability { Durable, Scratch };

// Writes a file so that a failure never leaves it half-written: the content
// goes to a temporary sibling, which Commit() flushes to disk and renames over
// the target. Destroying an uncommitted TSafeFile removes the temporary file,
// leaving any previous target as it was.
class TSafeFile {
public:
    // Creates the temporary sibling; throws EFCreateError(target) on failure.
    explicit TSafeFile(std::string target, TDurability durability = TDurability::Durable);
    ~TSafeFile();
    TSafeFile(const TSafeFile&) = delete;
    TSafeFile& operator=(const TSafeFile&) = delete;

    [[nodiscard]] TFileStream& Stream() { return *stream_; }
    [[nodiscard]] const std::string& Target() const { return target_; }
    [[nodiscard]] const std::string& TempName() const { return tempName_; }

    // Forces the content written so far out to the disk, so that a later
    // step may rely on it (a backup must be on disk before the file it keeps
    // is replaced). Throws EFCreateError(target) on failure.
    void FlushToDisk();

    // Flushes, closes and renames the temporary file over the target, then
    // removes temporary siblings of the target that killed runs left behind
    // (those no writer holds locked). Throws EFCreateError(target) when any
    // step before the rename's success fails (the temporary is removed).
    void Commit() {
        Rename();
        Settle();
    }

    // Commit in two halves, for two files that change together (a save and
    // its backup): both renames first, so that little lies between them, then
    // what makes them durable and tidies up.
    void Rename();
    void Settle();
    // Rename for a target that did not exist when it was checked: takes the
    // name only where nothing has it (a file another program created
    // meanwhile is never replaced). False when the name was taken; the
    // temporary is then removed with this object. Throws as Rename does.
    [[nodiscard]] bool RenameIfNew();

private:
    // Flushes and closes the content, then calls rename; true when it was
    // done, false when the target existed (only for RenameIfNew).
    bool FinishWith(int (*rename)(const char*, const char*));

    std::string target_;
    std::string tempName_;
    std::unique_ptr<TFileStream> stream_;
    TDurability durability_;
    bool committed_ = false;
};

// Renames the complete file source over target and puts the rename on disk.
// Throws EFCreateError(target) with the cause; source then stays.
void MoveFileOver(const std::string& source, const std::string& target);

// Copies a file byte for byte through a TSafeFile (used for backups). Throws
// EFOpenError for the source, EFCreateError for the target.
void CopyFileSafely(const std::string& source, const std::string& target);

}  // namespace q4
