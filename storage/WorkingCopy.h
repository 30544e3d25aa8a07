#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "storage/Exceptions.h"
#include "storage/FileFingerprint.h"
#include "storage/SafeFile.h"
#include "storage/SaveLock.h"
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

// Thrown when a save cannot be replaced because its backup cannot be kept;
// cause says why.
class EBackupError : public Exception {
public:
    EBackupError(const std::string& target, const std::string& cause)
        : Exception("Cannot keep a backup of " + target + " before replacing it, so it was not replaced.\r" + cause) {}
};

// Thrown when a save changed on disk since this session read or wrote it,
// found when the writer's turn came or just before its rename (the commit
// point): nothing was written. Now is the save as it is now (nothing when it
// is gone), for a writer that is told to replace it all the same.
class EChangedOnDisk : public Exception {
public:
    EChangedOnDisk(const std::string& target, std::optional<TFileFingerprint> now)
        : Exception("Cannot write " + target + "\r" + target +
                    " was changed by another program since it was read here; nothing was written."),
          Now(now) {}
    std::optional<TFileFingerprint> Now;
};

// Whether a save moved on since a working copy beside it was made from it.
enum class TSourceState {
    Unchanged,  // the save is the version the copy was made from
    Changed,    // another program wrote the save since (or it is gone)
    Unknown,    // the copy does not say what it was made from
};

// The name under which the backup of save waits, complete and flushed, for
// the rename that gives save the new version newSave; and whether a file name
// is such a waiting backup's.
[[nodiscard]] std::string PendingBackupName(const std::string& save, const TFileFingerprint& newSave);
[[nodiscard]] bool IsPendingBackupName(std::string_view name);

// Thrown when a target is a save that a running editor holds open: that
// editor's next Save would undo whatever is written now.
class EHeldByEditor : public Exception {
public:
    using Exception::Exception;
};

// The life of the working copy, in one place: the open name and the working
// copy's name, whose file it is, its read/write stream, and how a target is
// written from it. It answers "may this be deleted?" for every file the
// editor touches: only a copy it made itself, never one that another program
// holds.
//
// The stream holds the working copy exclusively from Attach to Close, through
// every save: that hold is how other editors and q4edit see that the save is
// open, so it is never let go while the save is open.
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
    // A copy beside the save is Durable; a private one that no later run
    // looks at may be Scratch. Throws on failure.
    using TAccept = std::function<bool(TStream& content)>;
    bool MakeFrom(const std::string& save, const std::string& workingName, const TProgress& progress,
                  const TAccept& accept, TDurability durability = TDurability::Durable);
    // Copies an uncompressed save as it is into scratch, a private copy that
    // needs none of a save's care (q4edit's), and remembers the save as read,
    // so that a later write of it sees another program's change. Throws on
    // failure.
    void CopyFrom(const std::string& save, const std::string& scratch);
    // Opens workingName as the stream of the save openName: read/write and
    // held, or only read (a command that changes nothing takes no hold and
    // needs no write access). Throws EFOpenError.
    enum class TAccess { Edit, ReadOnly };
    void Attach(const std::string& openName, const std::string& workingName, TCopyOrigin origin,
                TAccess access = TAccess::Edit);
    // Undoes a failed open: releases the stream and deletes the copy only
    // when this session made it.
    void Abandon();
    // Releases the stream and deletes the copy when this session made it.
    // Returns the open name (empty when nothing was open).
    std::string Close();
    // Releases the stream and leaves the copy on disk whoever made it, no
    // longer this session's own: the next Open of the save finds it as
    // Foreign and offers to recover it. Only for an editor that is ended
    // from outside (a signal, the end of the system's session). Returns the
    // open name (empty when nothing was open).
    std::string CloseKeepingCopy();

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

    // Writes the working copy's content to target (compressed or as it is)
    // and keeps the content it replaces as "<target>.bak" when this session
    // did not write that content itself. In steps:
    //   1. take the writer's turn on target (or use the one HoldForWriting
    //      took), finish what a killed run left, and check target against
    //      what this session saw of it (EChangedOnDisk);
    //   2. write the new content beside it and flush it to disk;
    //   3. open target again and copy it to a pending backup that names the
    //      new content, and flush it (no handle of ours stays on target
    //      while compressing: Windows would refuse the game's own save);
    //   4. check again that target is still the file copied and the version
    //      checked (or still absent), then rename the new content over it:
    //      the commit point;
    //   5. rename the pending backup to "<target>.bak" (a run killed before
    //      that leaves it to FinishInterruptedSave).
    // Before the commit point every failure and cancellation leaves target
    // and its backup as they were: EHeldByEditor when another editor holds
    // target open, EChangedOnDisk when another program wrote it, EBackupError
    // when the backup cannot be written (or is read-only), EAbort when
    // progress cancels, another Exception when the target cannot be written.
    // Returns what went wrong with the backup after the commit (empty when
    // nothing did): target is then saved, and the backup waits under its
    // pending name for the next run.
    [[nodiscard]] std::string WriteTarget(const std::string& target, bool compressed, const TProgress& progress);
    // The backup that the last WriteTarget that committed kept under its name
    // ("<target>.bak"); empty when it kept none (the content replaced was
    // written here, or its backup waits under its pending name).
    [[nodiscard]] const std::string& LastBackup() const { return lastBackup_; }

    // Finishes what a run killed during a save of save left: a backup that
    // waits under its pending name becomes "<save>.bak" when the save's
    // rename happened (save holds the new content it names), and is dropped
    // when it did not and no run is writing save. Called before a save is
    // read and after it is written; failures are left for a later call.
    static void FinishInterruptedSave(const std::string& save);

    // What target is now when it changed on disk since this session opened
    // or last wrote it (nothing when it did not, when it was never seen
    // here, or is gone). Throws when target is there but cannot be read:
    // then nobody can tell.
    [[nodiscard]] std::optional<TFileFingerprint> ChangedOnDisk(const std::string& target) const;
    // The player chose to replace the version of target that is there now
    // (EChangedOnDisk's Now): the next write checks against that one.
    void AcceptVersion(const std::string& target, const std::optional<TFileFingerprint>& now);
    // Takes the writer's turn on save before it is read (q4edit's set and
    // apply), and keeps it until this object goes: nobody of ours writes it
    // between that read and this run's write. onWait is told when another
    // writer has the turn. Throws EFCreateError when the turn never comes.
    void HoldForWriting(const std::string& save, const std::function<void()>& onWait);

    // ---- recovery -----------------------------------------------------------
    // A working copy beside its save remembers which version of the save it
    // was made from (or last saved into), so that a copy recovered after a
    // kill knows whether the save moved on since.
    [[nodiscard]] static TSourceState SourceStateOf(const std::string& save, const std::string& workingName);
    // The recovered copy's save is remembered as the version the copy came
    // from, so that Save asks before replacing a newer one (and a copy that
    // does not say counts as from an unknown version: Save asks).
    void AdoptRecoveredSource(const std::string& save, const std::string& workingName);
    // An open that read the save (MakeFrom, AdoptRecoveredSource) failed
    // afterwards: what this session knew of the save before that read holds
    // again (the read was never used).
    void ForgetLastRead();
    // Whether a running editor other than this session holds the save
    // name open (its working copy is held).
    [[nodiscard]] bool HeldByAnotherEditor(const std::string& name) const;
    // The working copy's content is now in its compressed save: a recovered
    // copy has done its job and becomes this session's own, deleted on
    // Close like one it made.
    void ContentSaved();

private:
    void ReleaseStream() { stream_.reset(); }
    [[nodiscard]] bool IsOwnWorkingCopy(const std::string& name) const;
    // Records print beside the working copy as the save it holds.
    void RecordSource(const std::string& workingName, const TFileFingerprint& print) const;
    // now, when target (as now) differs from what this session saw of it.
    [[nodiscard]] std::optional<TFileFingerprint> ChangedFromSeen(const std::string& target,
                                                                  const std::optional<TFileFingerprint>& now) const;
    // Records what a read saw of save, keeping what it replaces for
    // ForgetLastRead.
    void SeenByRead(const std::string& save, const TFileFingerprint& seen);

    TgZip& codec_;
    bool backup_;
    std::string lastBackup_;
    std::string openName_;
    std::string workingName_;
    TCopyOrigin origin_ = TCopyOrigin::None;
    std::unique_ptr<TSrchFileStream> stream_;
    std::set<std::string> made_;  // expanded names of copies this session made
    // By expanded name: what this session last saw of a save it read or wrote.
    std::map<std::string, TFileFingerprint> seen_;
    // By expanded name: the version of a save this session wrote last. A
    // save that is still that version holds nothing the backup must keep,
    // however the session has seen it since (a recovery that cannot tell
    // which version its copy came from does not make it foreign).
    std::map<std::string, TFileFingerprint> written_;
    std::unique_ptr<TSaveLock> hold_;  // the turn HoldForWriting took
    // The record of a save before the last read changed it, for ForgetLastRead.
    std::optional<std::pair<std::string, std::optional<TFileFingerprint>>> beforeLastRead_;
};

}  // namespace q4
