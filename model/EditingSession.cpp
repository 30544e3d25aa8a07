#include "model/EditingSession.h"

#include <cstdio>
#include <exception>

#include "storage/Exceptions.h"
#include "storage/FileNames.h"
#include "storage/Platform.h"
#include "storage/SafeFile.h"

namespace q4 {

namespace {

constexpr std::uint16_t kModeReadShared = fmOpenRead | fmShareDenyWrite;        // 0x20
constexpr std::uint16_t kModeReadWriteShared = fmOpenReadWrite | fmShareDenyWrite;  // 0x22

bool FileExists(const std::string& name) { return platform::FileExists(name); }

std::string ExistingWorkingCopyQuestion(const std::string& workingCopy, const std::string& save) {
    return "The working file " + workingCopy + " already exists and was not made by this editor session." +
           "\rIt may hold edits that were never saved." +
           "\r\rReplace it with a fresh copy of " + save + ", open it to recover its edits, or cancel?";
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty()) text += '\r';
        text += line;
    }
    return text;
}

// The codec keeps references to the caller's streams after a run; they must
// not outlive the streams, so every run clears them on the way out.
class TCodecStreams {
public:
    TCodecStreams(TgZip& codec, TStream& in, TStream& out) : codec_(codec) {
        codec_.InStream = &in;
        codec_.OutStream = &out;
    }
    ~TCodecStreams() {
        codec_.InStream = nullptr;
        codec_.OutStream = nullptr;
    }
    TCodecStreams(const TCodecStreams&) = delete;
    TCodecStreams& operator=(const TCodecStreams&) = delete;

private:
    TgZip& codec_;
};

}  // namespace

TEditingSession::TEditingSession(TUserPrompts& prompts, TSessionOptions options)
    : prompts_(prompts), options_(options) {
    BuildSpellCatalogue(spells_);
}

TEditingSession::~TEditingSession() {
    // The views that listen may be gone already: tell nobody.
    OnChanged = nullptr;
    OnClosed = nullptr;
    try {
        Close();
    } catch (...) {
        // Destruction must not throw; a working copy that could not be
        // deleted stays on disk, which loses nothing.
    }
}

std::string TEditingSession::CompressedName() const { return ChangeFileExt(openName_, ".q4s"); }

void TEditingSession::Notify() {
    if (OnChanged) OnChanged();
}

void TEditingSession::MarkUnsaved() {
    if (unsaved_) return;
    unsaved_ = true;
    Notify();
}

void TEditingSession::ReleaseStream() { saveStream_.reset(); }

void TEditingSession::OpenSaveStream(const std::string& name) {
    saveStream_ = std::make_unique<TSrchFileStream>(name, kModeReadWriteShared);
}

bool TEditingSession::RequireStream() {
    if (saveStream_) return true;
    prompts_.Message("The working copy " + workingCopy_ +
                         " is not open, so nothing can be read or changed.\rClose the save and open it again.",
                     TMsgKind::Error, {TMsgButton::Ok});
    return false;
}

void TEditingSession::DeleteWorkingCopyIfOurs() {
    if (!workingCopyIsOurs_ || workingCopy_.empty()) return;
    if (platform::RemoveFile(workingCopy_) || !FileExists(workingCopy_))
        madeWorkingCopies_.erase(ExpandFileName(workingCopy_));
    workingCopyIsOurs_ = false;
}

void TEditingSession::UnloadHero() {
    anchors_ = THeroAnchors{};
    // The skill boxes go back to their first item; the other page values stay
    // visible on the disabled pages until the next hero is loaded.
    for (auto& item : values_.SkillItems) item = 0;
}

bool TEditingSession::OpenHeader() {
    header_ = LoadSaveHeader(*saveStream_);
    return header_.has_value();
}

// ---- file commands ----------------------------------------------------------

bool TEditingSession::Open(const std::string& name) {
    Close();
    openName_ = name;
    workingCopy_ = ChangeFileExt(name, ".tmp");
    const bool compressed = AsciiLower(ExtractFileExt(name)) == ".q4s";
    bool decompressedNow = false;
    bool recovered = false;

    auto fail = [&] {
        ReleaseStream();
        // A working copy made for this attempt holds nothing worth keeping.
        if (decompressedNow) {
            workingCopyIsOurs_ = true;
            DeleteWorkingCopyIfOurs();
        }
        workingCopyIsOurs_ = false;
        openName_.clear();
        workingCopy_.clear();
        header_.reset();
        Notify();
        return false;
    };

    if (compressed && FileExists(workingCopy_) && !madeWorkingCopies_.contains(ExpandFileName(workingCopy_))) {
        const TMsgButton answer = prompts_.Message(ExistingWorkingCopyQuestion(workingCopy_, name), TMsgKind::Confirm,
                                                   {TMsgButton::Replace, TMsgButton::Recover, TMsgButton::Cancel});
        if (answer == TMsgButton::Cancel) return fail();
        recovered = answer == TMsgButton::Recover;
    }

    try {
        if (compressed && !recovered) {
            decompressedNow = true;
            madeWorkingCopies_.insert(ExpandFileName(workingCopy_));
            DecompressFile(name, workingCopy_);
        }
        OpenSaveStream(workingCopy_);
        if (!OpenHeader()) {
            prompts_.Message("Invalid file format", TMsgKind::Error, {TMsgButton::Ok});
            return fail();
        }
    } catch (const std::exception& e) {
        ReleaseStream();
        prompts_.Message("Cannot open File " + workingCopy_ + "\r" + e.what(), TMsgKind::Error, {TMsgButton::Ok});
        return fail();
    }

    // A recovered working copy becomes this session's own: it is deleted on
    // Close like any other, and its edits count as unsaved until saved.
    workingCopyIsOurs_ = compressed;
    if (compressed) madeWorkingCopies_.insert(ExpandFileName(workingCopy_));
    anchors_ = THeroAnchors{};
    unsaved_ = recovered;
    Notify();
    return true;
}

std::string TEditingSession::Close() {
    ReleaseStream();
    const std::string closed = openName_;
    if (!openName_.empty()) DeleteWorkingCopyIfOurs();
    UnloadHero();
    header_.reset();
    unsaved_ = false;
    workingCopyIsOurs_ = false;
    openName_.clear();
    workingCopy_.clear();
    if (!closed.empty() && OnClosed) OnClosed(closed);
    Notify();
    return closed;
}

void TEditingSession::DecompressFile(const std::string& source, const std::string& target) {
    TFileStream in(source, kModeReadShared);
    TFileStream out(target, fmCreate);
    TCodecStreams streams(gZip1_, in, out);
    gZip1_.Decompress();
}

void TEditingSession::CompressInto(const std::string& source, const std::string& target) {
    // The working copy is held open for reading while it is compressed, so it
    // can never be its own target (the rename would replace it).
    if (IsSameFile(source, target) || ExpandFileName(source) == ExpandFileName(target)) throw EFCreateError(target);
    TFileStream in(source, kModeReadShared);
    TSafeFile out(target);
    {
        TCodecStreams streams(gZip1_, in, out.Stream());
        gZip1_.Compress();
    }
    out.Commit();
}

void TEditingSession::BackupBeforeReplacing(const std::string& target) {
    if (!options_.Backup) return;
    const std::string key = ExpandFileName(target);
    if (backedUp_.contains(key) || !FileExists(target)) return;
    try {
        CopyFileSafely(target, target + ".bak");
    } catch (const std::exception& e) {
        throw Exception("Cannot keep a backup of " + target + " before replacing it, so it was not replaced.\r" +
                        e.what());
    }
    backedUp_.insert(key);
}

TEditingSession::TStoreOutcome TEditingSession::StoreHeroReporting() {
    if (!HeroLoaded()) return TStoreOutcome::Stored;
    if (!RequireStream()) return TStoreOutcome::Failed;
    try {
        const std::vector<std::string> refusals = q4::StoreHero(*saveStream_, anchors_, values_, spells_);
        // What was stored is shown as the field holds it now (decimal).
        for (auto [edit, text] : {std::pair{"Hero1Level", &values_.Level},
                                  std::pair{"Hero1Experience", &values_.Experience},
                                  std::pair{"Hero2SpellPoints", &values_.SpellPoints}}) {
            if (!CheckEditField(edit, *text))
                if (auto shown = LoadEditField(*saveStream_, anchors_, edit)) *text = *shown;
        }
        if (!refusals.empty()) {
            prompts_.Message(JoinLines(refusals), TMsgKind::Error, {TMsgButton::Ok});
            return TStoreOutcome::Refused;
        }
        return TStoreOutcome::Stored;
    } catch (const std::exception& e) {
        prompts_.Message(e.what(), TMsgKind::Error, {TMsgButton::Ok});
        return TStoreOutcome::Failed;
    }
}

bool TEditingSession::StoreHero() { return StoreHeroReporting() == TStoreOutcome::Stored; }

int TEditingSession::SaveCompressed(const std::string& source, const std::string& target) {
    // Edits that could not reach the working copy must not be reported as
    // saved; refused fields were reported and the rest is written.
    const TStoreOutcome stored = StoreHeroReporting();
    if (stored == TStoreOutcome::Failed) return -1;
    storeRefused_ = stored == TStoreOutcome::Refused;
    ReleaseStream();
    try {
        BackupBeforeReplacing(target);
    } catch (const std::exception& e) {
        prompts_.Message(e.what(), TMsgKind::Error, {TMsgButton::Ok});
        return -1;
    }
    try {
        CompressInto(source, target);
    } catch (const std::exception& e) {
        prompts_.Message(std::string("gZip Error :") + e.what(), TMsgKind::Error, {TMsgButton::Ok});
        return -1;
    }
    backedUp_.insert(ExpandFileName(target));
    return 0;
}

bool TEditingSession::Save() {
    if (!IsOpen() || !RequireStream()) return false;
    const std::string target = CompressedName();
    const int r = SaveCompressed(workingCopy_, target);
    // A refused field's edit is not in the file: it stays unsaved.
    if (r == 0) unsaved_ = storeRefused_;
    // From now on the save is known by its compressed name; its working copy
    // is the same file as before.
    openName_ = target;
    try {
        OpenSaveStream(workingCopy_);
    } catch (const std::exception& e) {
        prompts_.Message(e.what(), TMsgKind::Error, {TMsgButton::Ok});
    }
    Notify();
    return r == 0;
}

bool TEditingSession::SaveAs(const std::string& target) {
    if (!IsOpen() || !RequireStream()) return false;
    const std::string source = workingCopy_;
    if (SaveCompressed(source, target) != 0) {
        try {
            OpenSaveStream(source);
        } catch (const std::exception& e) {
            prompts_.Message(e.what(), TMsgKind::Error, {TMsgButton::Ok});
        }
        Notify();
        return false;
    }
    // The new file holds everything; the old working copy can go.
    DeleteWorkingCopyIfOurs();
    unsaved_ = false;
    openName_ = target;
    workingCopy_ = ChangeFileExt(target, ".tmp");
    return Open(target);
}

// ---- hero commands ------------------------------------------------------------

bool TEditingSession::FindHero(const std::string& typedName) {
    return LoadHeroWith(typedName, [this](std::string& name) { return FindHeroRecord(*saveStream_, name); });
}

bool TEditingSession::LoadHeroAt(const THeroRecordInfo& record) {
    return LoadHeroWith(record.Name, [&record](std::string& name) {
        name = record.Name;
        return record.Offset;
    });
}

bool TEditingSession::LoadHeroWith(const std::string& typedName,
                                   const std::function<std::int32_t(std::string&)>& locate) {
    if (!IsOpen() || !RequireStream()) return false;
    const bool wasUnsaved = unsaved_;
    StoreHeroReporting();
    UnloadHero();
    std::string name = typedName;
    try {
        const std::int32_t pos = locate(name);
        if (pos == -1) {
            unsaved_ = wasUnsaved;
            Notify();
            prompts_.Message(HeroNotFoundMessage(typedName), TMsgKind::Error, {TMsgButton::Cancel});
            return false;
        }
        anchors_.CurHeroName = name;
        loaded_ = LoadHero(*saveStream_, anchors_, pos);
        if (loaded_.Layout == TSpellLayout::Unknown)
            prompts_.Message(LayoutWarningMessage(anchors_.CurHeroName), TMsgKind::Warning, {TMsgButton::Ok});
        values_ = loaded_.Values;
        UnpackSpellBitmap(spells_, loaded_.SpellBitmap);
        SortSpells(spells_, sortMode_, 0, 191);
    } catch (const std::exception& e) {
        UnloadHero();
        unsaved_ = wasUnsaved;
        Notify();
        prompts_.Message(e.what(), TMsgKind::Error, {TMsgButton::Ok});
        return false;
    }
    unsaved_ = wasUnsaved;
    Notify();
    return true;
}

void TEditingSession::CloseHero() {
    // The hero's edits go into the working copy first; without a stream they
    // could not, so the hero stays loaded rather than losing them.
    if (HeroLoaded() && StoreHeroReporting() == TStoreOutcome::Failed && !saveStream_) return;
    UnloadHero();
    Notify();
}

// ---- page values -----------------------------------------------------------------

void TEditingSession::ToggleSpell(int pos) {
    if (pos < 0 || pos >= static_cast<int>(spells_.size())) return;
    spells_[static_cast<std::size_t>(pos)].Checked ^= 1;
    unsaved_ = true;
    Notify();
}

void TEditingSession::CheckAllSpells(bool checked) {
    for (auto& spell : spells_) spell.Checked = checked ? 1 : 0;
    unsaved_ = true;
    Notify();
}

void TEditingSession::CheckSpells(bool checked, const std::vector<int>& positions) {
    for (const int pos : positions)
        if (pos >= 0 && pos < static_cast<int>(spells_.size()))
            spells_[static_cast<std::size_t>(pos)].Checked = checked ? 1 : 0;
    unsaved_ = true;
    Notify();
}

void TEditingSession::SetSortMode(int mode) {
    sortMode_ = mode;
    SortSpells(spells_, mode, 0, 191);
    Notify();
}

std::vector<THeroRecordInfo> TEditingSession::ScanHeroes() {
    if (!saveStream_) return {};
    return ScanHeroRecords(*saveStream_);
}

// ---- building blocks for the command-line tool ---------------------------------------

bool TEditingSession::OpenWorkingCopy(const std::string& workingCopy, const std::string& displayName) {
    Close();
    OpenSaveStream(workingCopy);
    openName_ = displayName;
    workingCopy_ = workingCopy;
    workingCopyIsOurs_ = false;
    if (!OpenHeader()) {
        ReleaseStream();
        openName_.clear();
        workingCopy_.clear();
        throw Exception("Invalid file format");
    }
    anchors_ = THeroAnchors{};
    unsaved_ = false;
    Notify();
    return true;
}

void TEditingSession::WriteTo(const std::string& target, bool compressed) {
    if (!saveStream_) throw Exception("The working copy " + workingCopy_ + " is not open");
    if (HeroLoaded()) {
        const std::vector<std::string> refusals = q4::StoreHero(*saveStream_, anchors_, values_, spells_);
        if (!refusals.empty()) throw Exception(JoinLines(refusals));
    }
    ReleaseStream();
    struct TReopen {
        TEditingSession& session;
        ~TReopen() {
            try {
                session.OpenSaveStream(session.workingCopy_);
            } catch (...) {
                // Leaves the stream released; every later command refuses.
            }
        }
    } reopen{*this};
    BackupBeforeReplacing(target);
    if (compressed) {
        CompressInto(workingCopy_, target);
    } else {
        if (IsSameFile(workingCopy_, target)) throw EFCreateError(target);
        CopyFileSafely(workingCopy_, target);
    }
    backedUp_.insert(ExpandFileName(target));
    unsaved_ = false;
}

}  // namespace q4
