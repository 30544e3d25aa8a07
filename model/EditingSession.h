#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/HeroRecord.h"
#include "model/HeroScan.h"
#include "model/SaveHeader.h"
#include "model/SpellCatalogue.h"
#include "model/UserPrompts.h"
#include "storage/USrchFileStream.h"
#include "storage/ZLibEx2.h"

namespace q4 {

struct TSessionOptions {
    // Keep the file a save replaces as "<name>.bak" the first time this
    // session replaces it.
    bool Backup = true;
};

// One open save at a time and everything about it: the open name, the working
// copy and its read/write stream, the codec instance, the current hero and its
// page values, the spell catalogue in display order, and the unsaved-changes
// state. The GUI and the command-line tool drive it; it decides and writes.
//
// Working copy rules: opening "X.q4s" decompresses it into "X.tmp" beside it;
// any other name opens its ".tmp" sibling directly (for "X.tmp", the file
// itself). Saving stores the hero, compresses the working copy into a
// temporary sibling of the target, flushes it and renames it over the target,
// so a failure never destroys the previous save.
class TEditingSession {
public:
    explicit TEditingSession(TUserPrompts& prompts, TSessionOptions options = {});
    ~TEditingSession();  // closes the open save (deletes a working copy it made)
    TEditingSession(const TEditingSession&) = delete;
    TEditingSession& operator=(const TEditingSession&) = delete;

    // ---- file commands --------------------------------------------------
    // Closes the open save, then opens name. Reports failures through the
    // prompts ("Cannot open File ...", "Invalid file format") and returns
    // false; returns false without a message when the user cancels the
    // question about an existing working copy.
    bool Open(const std::string& name);
    // Saves into the compressed name of the open save. False on failure
    // (reported); the unsaved state stays set then.
    bool Save();
    // Compresses into target and opens it (no hero loaded afterwards). False
    // on failure (reported); the old save stays open.
    bool SaveAs(const std::string& target);
    // Releases the stream, deletes the working copy this session made, unloads
    // the hero. Discards unsaved changes: callers ask first. Returns the name
    // that was open (empty when none), for the recent-files list.
    std::string Close();

    // ---- hero commands ----------------------------------------------------
    // Stores and closes the current hero, then looks up typedName (raw
    // single-byte text) and loads it. False when not found (reported) or on a
    // failure (reported); the unsaved state is as it was before the call.
    bool FindHero(const std::string& typedName);
    // Stores and closes the current hero, then loads the record that
    // ScanHeroes listed (by its offset, so that two heroes of one name can
    // both be reached), as FindHero loads a hit. False on a failure (reported).
    bool LoadHeroAt(const THeroRecordInfo& record);
    // Stores the hero's page values into the working copy, then unloads it.
    void CloseHero();
    // Writes the hero's page values into the working copy (nothing when no
    // hero is loaded). Fields whose text is refused are reported and skipped.
    // False when something could not be written.
    bool StoreHero();

    // ---- the pages' values ------------------------------------------------
    [[nodiscard]] THeroValues& Values() { return values_; }
    [[nodiscard]] const THeroValues& Values() const { return values_; }
    [[nodiscard]] const TLoadedHero& LoadedHero() const { return loaded_; }
    [[nodiscard]] const TSpellList& Spells() const { return spells_; }
    // Flips Checked of the spell at display position pos and marks unsaved.
    void ToggleSpell(int pos);
    // Sets Checked of every spell, or of the spells at the given display
    // positions, and marks unsaved, even when nothing changed.
    void CheckAllSpells(bool checked);
    void CheckSpells(bool checked, const std::vector<int>& positions);
    // Sorts the catalogue by mode (-1 .. 3) from its present order; never
    // marks unsaved. The mode is kept for the next hero load.
    void SetSortMode(int mode);
    [[nodiscard]] int SortMode() const { return sortMode_; }

    // ---- state ------------------------------------------------------------
    [[nodiscard]] bool IsOpen() const { return !openName_.empty(); }
    [[nodiscard]] bool StreamAvailable() const { return saveStream_ != nullptr; }
    [[nodiscard]] bool HeroLoaded() const { return anchors_.HeroPos != 0; }
    [[nodiscard]] const std::string& OpenName() const { return openName_; }
    [[nodiscard]] const std::string& WorkingCopyName() const { return workingCopy_; }
    [[nodiscard]] std::string CompressedName() const;
    [[nodiscard]] const std::optional<TSaveHeader>& Header() const { return header_; }
    [[nodiscard]] const THeroAnchors& Anchors() const { return anchors_; }
    [[nodiscard]] bool Unsaved() const { return unsaved_; }
    void MarkUnsaved();
    // The hero records of the open save (empty when none is open).
    [[nodiscard]] std::vector<THeroRecordInfo> ScanHeroes();

    // Called after every change of state that a view shows (open name,
    // unsaved flag, hero loaded or unloaded, spell list order or checks).
    std::function<void()> OnChanged;
    // Called by Close with the name that was open, for the recent-files list
    // (also when Open or Save As close a save on their way).
    std::function<void(const std::string&)> OnClosed;

    // ---- building blocks for the command-line tool --------------------------
    // Opens an uncompressed save that the caller owns as the working copy
    // (never deleted by this session); displayName becomes the open name.
    bool OpenWorkingCopy(const std::string& workingCopy, const std::string& displayName);
    // Decompresses source into target through the session's codec (which keeps
    // the gzip time stamp for the next compression). Throws on failure.
    void DecompressFile(const std::string& source, const std::string& target);
    // Stores the hero, then writes the working copy's content to target,
    // compressed or as it is, safely (temporary sibling, flush, rename), with
    // the backup rule. Throws on failure; the working copy stays open.
    void WriteTo(const std::string& target, bool compressed);

private:
    void Notify();
    void ReleaseStream();
    void OpenSaveStream(const std::string& name);
    void UnloadHero();
    [[nodiscard]] bool RequireStream();
    void BackupBeforeReplacing(const std::string& target);
    void CompressInto(const std::string& source, const std::string& target);
    // 0 on success, -1 on failure (reported). Sets storeRefused_ when a field
    // of the hero was refused, so its edit is still unsaved.
    int SaveCompressed(const std::string& source, const std::string& target);
    enum class TStoreOutcome { Stored, Refused, Failed };
    TStoreOutcome StoreHeroReporting();
    bool OpenHeader();
    // FindHero's steps with the lookup given: locate returns the record's
    // offset (-1: not found) and may rewrite the name it is given.
    bool LoadHeroWith(const std::string& typedName,
                      const std::function<std::int32_t(std::string&)>& locate);
    void DeleteWorkingCopyIfOurs();

    TUserPrompts& prompts_;
    TSessionOptions options_;
    TgZip gZip1_;
    std::string openName_;
    std::string workingCopy_;         // the file saveStream_ is open on
    std::set<std::string> madeWorkingCopies_;  // expanded names this session created
    std::unique_ptr<TSrchFileStream> saveStream_;
    bool workingCopyIsOurs_ = false;  // made by decompression: deleted on Close
    std::set<std::string> backedUp_;
    std::optional<TSaveHeader> header_;
    THeroAnchors anchors_;
    THeroValues values_;
    TLoadedHero loaded_;
    TSpellList spells_;
    int sortMode_ = -1;
    bool unsaved_ = false;
    bool storeRefused_ = false;
};

}  // namespace q4
