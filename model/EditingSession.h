#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/HeroRecord.h"
#include "model/HeroScan.h"
#include "model/SaveChanges.h"
#include "model/SaveDiff.h"
#include "model/SaveHeader.h"
#include "model/SpellCatalogue.h"
#include "model/UserPrompts.h"
#include "storage/CodecRun.h"
#include "storage/USrchFileStream.h"
#include "storage/WorkingCopy.h"

namespace q4 {

struct TSessionOptions {
    // Keep the file a save replaces as "<name>.bak" the first time this
    // session replaces it.
    bool Backup = true;
    // Keep what Changes needs: the saved file's fields, read at every open
    // and kept up to date by every store and save (the editor's Changes view).
    bool TrackChanges = false;
};

// How Open, Find Hero and loading a listed hero ended. Converts to true only
// for Loaded, so that callers that ask "did it work?" keep reading plainly.
// A result is a value only: every failure has been told once, through the
// session's prompts, by the time it returns (the editor shows it, q4edit
// prints it with its exit code).
enum class TLoadOutcome { Loaded, NotFound, Cancelled, Failed };
struct TLoadResult {
    TLoadOutcome Outcome = TLoadOutcome::Failed;
    TLoadResult(TLoadOutcome outcome) : Outcome(outcome) {}  // NOLINT: a result is its outcome
    operator bool() const { return Outcome == TLoadOutcome::Loaded; }  // NOLINT
    bool operator==(TLoadOutcome other) const { return Outcome == other; }
};

// What failed in a save, which decides the message's prefix.
// Compression: the codec failed ("gZip Error :"). File: the compressed
// target's file could not be created, written or renamed into place (its own
// text and cause, no codec prefix). Copy: the same for an uncompressed target.
// Target: the target was refused before it was written (a name that is
// no compressed save, a save another editor holds open, a target that a
// rename must not replace: a folder, a read-only file, one with hard links).
enum class TSaveFailure { None, Store, Backup, Compression, File, Copy, Target };

// How a save ended: Saved (everything is in the file), Refused (a field was
// refused; Save writes the rest, Save As and WriteTo stop), Failed (the old
// file is as it was; Failure says what failed), Cancelled (through
// OnProgress; nothing changed). As with TLoadResult, what went wrong has
// been told through the prompts.
enum class TSaveOutcome { Saved, Refused, Failed, Cancelled };
struct TSaveResult {
    TSaveOutcome Outcome = TSaveOutcome::Failed;
    TSaveFailure Failure = TSaveFailure::None;
    // Saved: the file that now holds the version this save replaced
    // ("<target>.bak"), empty when none was kept (this session wrote that
    // version itself, or there was none).
    std::string Backup;
    TSaveResult(TSaveOutcome outcome, TSaveFailure failure = TSaveFailure::None)  // NOLINT: a result is its outcome
        : Outcome(outcome), Failure(failure) {}
    operator bool() const { return Outcome == TSaveOutcome::Saved; }  // NOLINT
    bool operator==(TSaveOutcome other) const { return Outcome == other; }
};

// The save pipeline's account of one run; nothing of it has been shown yet.
struct TSaveReport {
    TSaveOutcome Outcome = TSaveOutcome::Saved;
    std::vector<std::string> Refusals;  // fields that were not stored
    TSaveFailure Failure = TSaveFailure::None;
    std::string Cause;                  // the failure's own message
    std::string BackupFailure;          // saved, but the replaced version was not kept
    std::string Backup;                 // saved, and the replaced version kept under this name
};

// The one text that tells the user why a save failed (CodecFailureText for a
// failure of the codec, else the cause itself).
[[nodiscard]] std::string SaveFailureText(const TSaveReport& report);

// One open save at a time and everything about it that the pages show: the
// current hero and its page values, the spell catalogue in display order,
// and the unsaved-changes state. The working copy's life (names, whose file
// it is, its stream, how targets are written) belongs to TWorkingCopy.
//
// Every save runs through one pipeline: store the hero, release the stream,
// write the target through a temporary sibling (backup first), open the
// stream again. Save, Save As and WriteTo only report its outcome.
class TEditingSession {
public:
    explicit TEditingSession(TUserPrompts& prompts, TSessionOptions options = {});
    ~TEditingSession();  // closes the open save (deletes a working copy it made)
    TEditingSession(const TEditingSession&) = delete;
    TEditingSession& operator=(const TEditingSession&) = delete;

    // ---- file commands --------------------------------------------------
    // Opens name, then closes the save that was open. Failed: reported
    // through the prompts (OpenFailureText, NotASaveText, a working copy in
    // use by another program); the save that was open stays open as it was,
    // unless name is that save itself (reopening it leaves it first).
    // Cancelled: the user cancelled the question about an existing working
    // copy, or OnProgress cancelled; no message, and the save that was open
    // stays open as it was.
    TLoadResult Open(const std::string& name);
    // Saves into the compressed name of the open save, after asking when
    // another program changed that file since (Cancelled unless the player
    // chooses to replace it). The unsaved state stays set unless Saved.
    TSaveResult Save();
    // Compresses into target and opens it (no hero loaded afterwards). On
    // anything but Saved the old save stays open. A target that is no
    // compressed save name, or a save another editor holds, is refused before
    // anything is written.
    TSaveResult SaveAs(const std::string& target);
    // Releases the stream, deletes the working copy this session made, unloads
    // the hero. Discards unsaved changes: callers ask first. Returns the name
    // that was open (empty when none), for the recent-files list.
    std::string Close();
    // Ends the session for a later recovery, when the editor is ended from
    // outside (a signal, the end of the system's session): stores the hero
    // quietly, releases the stream and leaves the working copy on disk,
    // whoever made it, so that the next Open of the save offers to recover
    // it. Asks nothing. Returns the name that was open (empty when none).
    std::string CloseForRecovery();

    // ---- hero commands ----------------------------------------------------
    // Stores and closes the current hero, then looks up typedName (raw
    // single-byte text) and loads it. NotFound and Failed are reported; when
    // the current hero cannot be stored it stays loaded and nothing else
    // happens. The unsaved state is as it was before the call.
    TLoadResult FindHero(const std::string& typedName);
    // Stores and closes the current hero, then loads the record that
    // ScanHeroes listed (by its offset, so that two heroes of one name can
    // both be reached), as FindHero loads a hit.
    TLoadResult LoadHeroAt(const THeroRecordInfo& record);
    // Stores the hero's page values into the working copy, then unloads it;
    // when they cannot be stored, the hero stays loaded.
    void CloseHero();
    // Writes the hero's page values into the working copy (nothing when no
    // hero is loaded). Fields whose text is refused are reported and skipped:
    // Refused with their lines; Failed (Store) when something could not be
    // written, with its cause.
    TSaveResult StoreHero();
    // Writes the page values whose text is valid and the spells into the
    // working copy, as StoreHero does but showing nothing and leaving the
    // page texts as typed: a field still being typed is refused and simply
    // waits for a later store. Called after every edit, so that a killed
    // editor leaves its edits in the working copy. Refused or Failed (Store)
    // are returned, never shown: a quiet store has nobody to tell.
    TSaveResult StoreHeroQuietly();

    // ---- the pages' values ------------------------------------------------
    [[nodiscard]] THeroValues& Values() { return values_; }
    [[nodiscard]] const THeroValues& Values() const { return values_; }
    [[nodiscard]] const TLoadedHero& LoadedHero() const { return loaded_; }
    [[nodiscard]] const TSpellList& Spells() const { return spells_; }
    // Spells are named by their numbers (0 to 191); where a spell stands in
    // the displayed order is the view's business.
    [[nodiscard]] bool SpellKnown(int number) const;
    // Sets whether the hero knows the spell, every spell, or the given spells,
    // and marks unsaved, even when nothing changed. Numbers outside the
    // catalogue are ignored.
    void SetSpellKnown(int number, bool known);
    void CheckAllSpells(bool checked);
    void SetSpellsKnown(const std::vector<int>& numbers, bool known);
    // Sorts the catalogue by mode (-1 .. 3) from its present order; never
    // marks unsaved. The mode is kept for the next hero load.
    void SetSortMode(int mode);
    [[nodiscard]] int SortMode() const { return sortMode_; }

    // ---- state ------------------------------------------------------------
    [[nodiscard]] bool IsOpen() const { return copy_.IsOpen(); }
    [[nodiscard]] bool StreamAvailable() const { return copy_.Stream() != nullptr; }
    [[nodiscard]] bool HeroLoaded() const { return anchors_.HeroPos != 0; }
    [[nodiscard]] const std::string& OpenName() const { return copy_.OpenName(); }
    [[nodiscard]] const std::string& WorkingCopyName() const { return copy_.Name(); }
    [[nodiscard]] const TWorkingCopy& WorkingCopy() const { return copy_; }
    [[nodiscard]] std::string CompressedName() const { return TWorkingCopy::CompressedNameOf(OpenName()); }
    [[nodiscard]] const std::optional<TSaveHeader>& Header() const { return header_; }
    [[nodiscard]] const THeroAnchors& Anchors() const { return anchors_; }
    [[nodiscard]] bool Unsaved() const { return unsaved_; }
    void MarkUnsaved();
    // Clears the unsaved state when the edits have been undone back to the
    // saved file: every hero loaded since the save (or the open) is as the
    // saved file holds it, the loaded one in its page values and spells, the
    // others in their records in the working copy, and nothing else reached
    // the working copy. The working copy then gets the loaded hero's record
    // back at once. True when it cleared the state.
    bool ClearUnsavedIfAsSaved();
    // Changes whenever the open save is left or another one is opened (Open,
    // Save As, Close), never by Save: what belongs to one open save, such as
    // its edit history, ends there.
    [[nodiscard]] std::uint64_t OpenSerial() const { return openSerial_; }
    // Every field that differs between the saved file (as last written or
    // opened) and what Save would write now: the working copy with the
    // loaded hero's page values stored as Save would store them (a refused
    // number keeps the value stored), in memory. A the saved file, B the working copy, as
    // `q4edit diff` of the two compares them; nothing is written. nullopt
    // without TrackChanges, with no save open, and when the saved file is not
    // known (the save of a recovered working copy could not be read).
    [[nodiscard]] std::optional<TSaveFieldsDiff> Changes();
    // The hero records of the open save (empty when none is open).
    [[nodiscard]] std::vector<THeroRecordInfo> ScanHeroes();

    // Called after every change of state that a view shows (open name,
    // unsaved flag, hero loaded or unloaded, spell list order or checks).
    std::function<void()> OnChanged;
    // Called by Close with the name that was open, for the recent-files list
    // (also when Open or Save As close a save on their way).
    std::function<void(const std::string&)> OnClosed;
    // Called while Open decompresses and while a save compresses, with the
    // bytes of the input done and its size; returning false cancels.
    TProgress OnProgress;

    // ---- building blocks for the command-line tool --------------------------
    // They ask nothing and show no failure: each returns its outcome with the
    // failure's text in Message, and the caller reports it.
    //
    // Opens an uncompressed save that the caller owns as the working copy
    // (never deleted by this session); displayName becomes the open name.
    // With ReadOnly the file is only read: nothing may be stored or saved
    // from it. Failed with "Invalid file format" for a file that is no save,
    // or with the cause when it cannot be read.
    [[nodiscard]] TLoadResult OpenWorkingCopy(const std::string& workingCopy, const std::string& displayName,
                                              TWorkingCopy::TAccess access = TWorkingCopy::TAccess::Edit);
    // Decompresses source into target, a private scratch file that no later
    // run looks at (so it is not flushed to the disk), through the session's
    // codec (which keeps the gzip time stamp for the next compression). Failed with
    // CodecFailureText for a codec failure, the cause for a file failure;
    // Cancelled through OnProgress.
    [[nodiscard]] TLoadResult DecompressFile(const std::string& source, const std::string& target);
    // Takes the writer's turn on save before a command reads it to write it
    // back (see TWorkingCopy::HoldForWriting): held until the session goes.
    // While another writer has it, the prompts are told once. Failed with
    // the cause when the turn never comes.
    [[nodiscard]] TLoadResult HoldForWriting(const std::string& save);
    // Copies an uncompressed save as it is into a private scratch file,
    // remembering it as read (like DecompressFile). Failed with the cause.
    [[nodiscard]] TLoadResult CopyFile(const std::string& source, const std::string& scratch);
    // The open working copy's stream, for read-only passes over it (nullptr
    // when none is open). Valid until the next call that saves or closes.
    [[nodiscard]] TSrchFileStream* WorkingCopyStream() { return copy_.Stream(); }
    // The save pipeline to target, compressed or as it is, stopping at a
    // refused field; the working copy stays open. Failed keeps what failed
    // and SaveFailureText, Refused the refusals' lines; a backup that could
    // not be kept after writing is told as a note, and the result is Saved.
    // A save that another program changed since it was decompressed here is
    // replaced only when the prompts answer Replace (Cancelled otherwise).
    [[nodiscard]] TSaveResult WriteTo(const std::string& target, bool compressed);

private:
    // Who opens: the player's command, or Save As once its target is written
    // (no cancellation then, and a failure leaves the old save open).
    enum class TOpenStart { Command, AfterSaveAs };
    enum class TOnRefusal { WriteTheRest, Stop };

    void Notify();
    TLoadResult OpenSave(const std::string& name, TOpenStart start, const std::string& savedAs);
    // The working copy holds the saved file from now on (Changes' base).
    void TakeSavedFields();
    // A recovered working copy: the saved file is the compressed save.
    void TakeSavedFieldsFrom(const std::string& compressed);
    // The working copy was just written as the saved file.
    void SavedFieldsWritten();
    // StoreHero into the working copy, recording where it wrote.
    std::vector<std::string> WriteHero();
    void LeavePrevious(TOpenStart start, const std::string& savedAs);
    void UnloadHero();
    // What every way of closing does once the working copy is let go.
    std::string EndSave(const std::string& closed);
    [[nodiscard]] bool RequireStream();
    [[nodiscard]] std::string StreamMissingText() const;
    // Tells text as an error and returns Failed.
    TLoadResult Failed(const std::string& text);
    void ShowError(const std::string& text);
    // Writes the page values into the working copy; returns the refusals.
    // Throws when a write fails.
    std::vector<std::string> StoreIntoWorkingCopy();
    // The saved file's content is the working copy's from now on (after a
    // save, or an open): no hero differs from it.
    void ForgetHeroesAsSaved(bool copyAsSaved);
    // The loaded hero's record in the working copy is what the saved file
    // holds, unless a hero's record there was stored since: the point
    // ClearUnsavedIfAsSaved compares with.
    void RememberHeroAsSaved();
    // Before target is replaced: when another program changed it since this
    // session read or wrote it, the player is asked, and the default keeps
    // both versions. Empty to go on; otherwise how the save ends: Cancelled
    // when the answer was no, Failed when target cannot be read to tell.
    // Message says why.
    std::optional<TSaveResult> CheckBeforeReplacing(const std::string& target);
    TSaveReport RunSavePipeline(const std::string& target, bool compressed, TOnRefusal onRefusal);
    void ShowSaveReport(const TSaveReport& report);
    // FindHero's steps with the lookup given: locate returns the record's
    // offset (-1: not found) and may rewrite the name it is given.
    TLoadResult LoadHeroWith(const std::string& typedName,
                             const std::function<std::int32_t(std::string&)>& locate);

    TUserPrompts& prompts_;
    TgZip gZip1_;
    TWorkingCopy copy_;  // after gZip1_, which it uses
    std::optional<TSaveHeader> header_;
    THeroAnchors anchors_;
    THeroValues values_;
    TLoadedHero loaded_;
    TSpellList spells_;
    int sortMode_ = -1;
    bool unsaved_ = false;
    // The working copy holds what the saved file holds, but for the records
    // of the heroes loaded since, whose saved states are heroesAsSaved_ (by
    // offset, with the anchors that read them): stores write the heroes'
    // edits there while they can still be undone.
    bool copyAsSaved_ = false;
    struct THeroAsSaved {
        THeroAnchors Anchors;
        TLoadedHero Hero;
    };
    std::map<std::int32_t, THeroAsSaved> heroesAsSaved_;
    std::uint64_t openSerial_ = 0;
    bool trackChanges_ = false;
    TChangeTracker changes_;
};

}  // namespace q4
