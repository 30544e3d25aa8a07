#include "model/EditingSession.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "model/OpenFailureText.h"
#include "model/PendingWrites.h"
#include "model/WorkingCopyContents.h"
#include "storage/CodecRun.h"
#include "storage/Exceptions.h"
#include "storage/FileStream.h"
#include "storage/FileNames.h"
#include "storage/Platform.h"
#include "storage/SafeFile.h"
#include "storage/SaveTargets.h"

namespace q4 {

namespace {

// contents: what DescribeWorkingCopy tells of the file (may be empty).
std::string ExistingWorkingCopyQuestion(const std::string& workingCopy, const std::string& save,
                                        const std::string& contents) {
    return "The working file " + workingCopy + " already exists and was not made by this editor session." +
           "\rIt may hold edits that were never saved." + (contents.empty() ? "" : " " + contents) +
           "\r\rReplace it with a fresh copy of " + save + ", open it to recover its edits, or cancel?";
}

std::string WorkingCopyInUseMessage(const std::string& save, const std::string& workingCopy) {
    return "Cannot open File " + save + "\rThe working file " + workingCopy + " is in use by another program.";
}

std::string ChangedOnDiskQuestion(const std::string& save) {
    return save + " was changed by another program since this editor opened or saved it." +
           "\rReplacing it keeps that version as " + save + ".bak." + "\r\rReplace it with the edits made here?";
}

std::string ChangedOnDiskRefusal(const std::string& save) { return EChangedOnDisk(save, std::nullopt).what(); }

// Added to the recovery question when the save is no longer the version the
// copy was made from: recovering would bring back older progress.
std::string SaveMovedOnNote(const std::string& save) {
    return "\r\r" + save + " was changed by another program since this working file was made from it." +
           " If you recover, saving asks before it replaces that newer version.";
}

std::string NotASaveNameMessage(const std::string& target) {
    return "Cannot save as " + target + "\rA save is written compressed, under a name that ends in \".q4s\".";
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty()) text += '\r';
        text += line;
    }
    return text;
}

}  // namespace

std::string SaveFailureText(const TSaveReport& report) {
    switch (report.Failure) {
        case TSaveFailure::Compression: return CodecFailureText(report.Cause);
        case TSaveFailure::None:
        case TSaveFailure::Store:
        case TSaveFailure::Backup:
        case TSaveFailure::File:
        case TSaveFailure::Copy:
        case TSaveFailure::Target: break;
    }
    return report.Cause;
}

TEditingSession::TEditingSession(TUserPrompts& prompts, TSessionOptions options)
    : prompts_(prompts), copy_(gZip1_, options.Backup), trackChanges_(options.TrackChanges) {
    BuildSpellCatalogue(spells_);
}

TEditingSession::~TEditingSession() {
    // The views that listen may be gone already: tell nobody.
    OnChanged = nullptr;
    OnClosed = nullptr;
    OnProgress = nullptr;
    try {
        Close();
    } catch (...) {
        // Destruction must not throw; a working copy that could not be
        // deleted stays on disk, which loses nothing.
    }
}

void TEditingSession::Notify() {
    if (OnChanged) OnChanged();
}

void TEditingSession::MarkUnsaved() {
    if (unsaved_) return;
    unsaved_ = true;
    Notify();
}

bool TEditingSession::ClearUnsavedIfAsSaved() {
    if (!unsaved_ || !copyAsSaved_ || copy_.Stream() == nullptr) return false;
    for (const auto& [offset, asSaved] : heroesAsSaved_) {
        if (HeroLoaded() && offset == anchors_.HeroPos) {
            if (!(asSaved.Hero.Values == values_) || asSaved.Hero.SpellBitmap != PackSpellBitmap(spells_)) return false;
            continue;
        }
        // A hero left earlier is as its record in the working copy holds it.
        try {
            THeroAnchors anchors = asSaved.Anchors;
            const TLoadedHero now = LoadHero(*copy_.Stream(), anchors, offset);
            if (!(now.Values == asSaved.Hero.Values) || now.SpellBitmap != asSaved.Hero.SpellBitmap) return false;
        } catch (const std::exception&) {
            return false;
        }
    }
    // Quiet stores may have written the edits just undone: the working copy
    // is as saved only once the record is back.
    if (!StoreHeroQuietly()) return false;
    unsaved_ = false;
    Notify();
    return true;
}

void TEditingSession::ForgetHeroesAsSaved(bool copyAsSaved) {
    copyAsSaved_ = copyAsSaved;
    heroesAsSaved_.clear();
}

void TEditingSession::TakeSavedFields() {
    changes_.Forget();
    if (!trackChanges_ || copy_.Stream() == nullptr || !header_) return;
    try {
        changes_.TakeSaved(*copy_.Stream(), *header_);
    } catch (const std::exception&) {
        changes_.Forget();  // unread, the changes are not shown; editing goes on
    }
}

void TEditingSession::TakeSavedFieldsFrom(const std::string& compressed) {
    changes_.Forget();
    if (!trackChanges_ || copy_.Stream() == nullptr || !header_) return;
    try {
        // Decompressed into a folder of its own, by a codec of its own: the
        // session's keeps the time stamp of the save it opened.
        const platform::TPrivateFolder scratch("q4editor-");
        TFileStream packed(compressed, fmOpenRead | fmShareDenyNone);
        TFileStream saved(scratch.Path() + "/save.tmp", fmCreate);
        TgZip codec;
        RunCodecIntoFile(codec, TCodecOperation::Decompress, packed, saved);
        if (const std::optional<TSaveHeader> header = LoadSaveHeader(saved))
            changes_.TakeApart(saved, *header, *copy_.Stream(), *header_);
    } catch (const std::exception&) {
        changes_.Forget();  // no save to compare with: the changes are shown from the first save on
    }
}

void TEditingSession::SavedFieldsWritten() {
    // A copy whose saved file was not known (a recovered one) is read whole.
    if (!changes_.Known() || copy_.Stream() == nullptr) {
        TakeSavedFields();
        return;
    }
    try {
        changes_.Saved(*copy_.Stream());
    } catch (const std::exception&) {
        changes_.Forget();
    }
}

std::vector<std::string> TEditingSession::WriteHero() {
    changes_.Written(anchors_);
    return q4::StoreHero(*copy_.Stream(), anchors_, values_, spells_);
}

std::optional<TSaveFieldsDiff> TEditingSession::Changes() {
    if (copy_.Stream() == nullptr || !changes_.Known()) return std::nullopt;
    try {
        if (!HeroLoaded()) return changes_.Changes(*copy_.Stream());
        // The loaded hero stored as Save would store it, in memory only.
        TPendingWrites pending(*copy_.Stream());
        (void)q4::StoreHero(pending, anchors_, values_, spells_);
        return changes_.Changes(pending, &anchors_);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void TEditingSession::RememberHeroAsSaved() {
    if (!HeroLoaded() || copy_.Stream() == nullptr || heroesAsSaved_.count(anchors_.HeroPos) != 0) return;
    try {
        THeroAnchors anchors = anchors_;  // the record's name length places its fields
        heroesAsSaved_[anchors_.HeroPos] = {anchors_, LoadHero(*copy_.Stream(), anchors, anchors_.HeroPos)};
    } catch (const std::exception&) {
        copyAsSaved_ = false;  // what cannot be read back is not known to be as saved
    }
}

void TEditingSession::ShowError(const std::string& text) { prompts_.Message(text, TMsgKind::Error, {TMsgButton::Ok}); }

TLoadResult TEditingSession::Failed(const std::string& text) {
    ShowError(text);
    return TLoadOutcome::Failed;
}

bool TEditingSession::RequireStream() {
    if (copy_.Stream() != nullptr) return true;
    ShowError(StreamMissingText());
    return false;
}

std::string TEditingSession::StreamMissingText() const {
    return "The working copy " + copy_.Name() +
           " is not open, so nothing can be read or changed.\rClose the save and open it again.";
}

void TEditingSession::UnloadHero() {
    anchors_ = THeroAnchors{};
    // The skill boxes go back to their first item; the other page values stay
    // visible on the disabled pages until the next hero is loaded.
    for (auto& item : values_.SkillItems) item = 0;
}

// ---- file commands ----------------------------------------------------------

TLoadResult TEditingSession::Open(const std::string& name) { return OpenSave(name, TOpenStart::Command, {}); }

void TEditingSession::LeavePrevious(TOpenStart start, const std::string& savedAs) {
    if (start == TOpenStart::Command) {
        Close();
        return;
    }
    // After Save As the name left behind is the one just written: that is
    // the one the recent-files list receives.
    copy_.Close();
    UnloadHero();
    header_.reset();
    unsaved_ = false;
    ForgetHeroesAsSaved(false);
    changes_.Forget();
    ++openSerial_;
    if (OnClosed) OnClosed(savedAs);
}

// The new save is made and checked completely before the open one is left,
// so that a cancellation or a file that is no save returns the player to
// where they were. Only reopening the save that is open leaves it first (its
// working copy is made again): a failure then leaves nothing open.
TLoadResult TEditingSession::OpenSave(const std::string& name, TOpenStart start, const std::string& savedAs) {
    // The save is read, held and later replaced where its file lies; the
    // player keeps seeing the name they opened.
    const std::string real = RealSaveName(name);
    const bool compressed = TWorkingCopy::IsCompressedName(name);
    // An uncompressed save is its own working copy: the file its working
    // name leads to.
    const std::string working = compressed ? TWorkingCopy::WorkingNameOf(real)
                                           : RealSaveName(TWorkingCopy::WorkingNameOf(name));
    TCopyOrigin origin = compressed ? TCopyOrigin::Made : TCopyOrigin::Direct;
    // One file cannot be the working copy of two opens: a save whose working
    // copy is the open one's is opened after leaving it (reopening a save
    // makes its copy again).
    if (IsOpen() && (ExpandFileName(working) == ExpandFileName(copy_.Name()) || IsSameFile(working, copy_.Name())))
        LeavePrevious(start, savedAs);
    // After the commit point of Save As, nothing cancels: the progress is
    // shown but its cancel is not taken.
    const TProgress progress = start == TOpenStart::Command
                                   ? OnProgress
                                   : TProgress([this](std::uint64_t done, std::uint64_t total) {
                                         if (OnProgress) (void)OnProgress(done, total);
                                         return true;
                                     });
    // A file that turns out not to be a save, or cannot be read, leaves the
    // save that was open as it was: the player chose another file, not to
    // lose this one.
    const auto fail = [&](const std::string& text) {
        if (!text.empty()) ShowError(text);
        Notify();
        return TLoadResult(TLoadOutcome::Failed);
    };

    if (compressed) {
        switch (copy_.Inspect(working)) {
            case TExistingCopy::InUse:
                // Another editor's live working copy: its unsaved edits are
                // never replaced, and it is not opened a second time.
                return fail(WorkingCopyInUseMessage(name, working));
            case TExistingCopy::Foreign:
                // The first button is the default: the answer that destroys
                // nothing.
                switch (prompts_.Message(ExistingWorkingCopyQuestion(working, name, DescribeWorkingCopy(name, working)) +
                                             (TWorkingCopy::SourceStateOf(name, working) == TSourceState::Changed
                                                  ? SaveMovedOnNote(name)
                                                  : std::string()),
                                         TMsgKind::Confirm,
                                         {TMsgButton::Recover, TMsgButton::Replace, TMsgButton::Cancel})) {
                    case TMsgButton::Recover: origin = TCopyOrigin::Recovered; break;
                    case TMsgButton::Replace: break;
                    default: Notify(); return TLoadOutcome::Cancelled;
                }
                break;
            case TExistingCopy::None:
            case TExistingCopy::Ours: break;
        }
    }

    // A fresh copy replaces what is there only once it is known to be a save.
    const TWorkingCopy::TAccept isSaveContent = [](TStream& content) { return LoadSaveHeader(content).has_value(); };
    try {
        if (origin == TCopyOrigin::Made) {
            if (!copy_.MakeFrom(real, working, progress, isSaveContent)) return fail(NotASaveText(name));
        } else {
            // A file opened as it is (or a copy to recover) is looked at
            // before the open save is left.
            TFileStream probe(working, fmOpenRead | fmShareDenyWrite);
            // A copy to recover is the file that is no save, not the save.
            if (!LoadSaveHeader(probe)) return fail(NotASaveText(origin == TCopyOrigin::Recovered ? working : name));
        }
    } catch (const EAbort&) {
        Notify();
        return TLoadOutcome::Cancelled;
    } catch (const std::exception& e) {
        return fail(OpenFailureText(name, e));
    }

    if (IsOpen()) LeavePrevious(start, savedAs);
    // The save is known as the version the recovered copy came from, so that
    // Save asks before replacing newer progress.
    if (origin == TCopyOrigin::Recovered) copy_.AdoptRecoveredSource(TWorkingCopy::CompressedNameOf(name), working);
    bool isSave = false;
    try {
        copy_.Attach(name, working, origin);
        header_ = LoadSaveHeader(*copy_.Stream());
        isSave = header_.has_value();
    } catch (const std::exception& e) {
        copy_.Abandon();
        if (origin != TCopyOrigin::Direct) copy_.ForgetLastRead();
        header_.reset();
        return fail(OpenFailureText(name, e));
    }
    if (!isSave) {
        copy_.Abandon();
        if (origin != TCopyOrigin::Direct) copy_.ForgetLastRead();
        return fail(NotASaveText(name));
    }
    anchors_ = THeroAnchors{};
    // A recovered working copy holds edits that no compressed save has.
    unsaved_ = origin == TCopyOrigin::Recovered;
    ForgetHeroesAsSaved(!unsaved_);
    if (unsaved_) TakeSavedFieldsFrom(real);
    else TakeSavedFields();
    ++openSerial_;
    Notify();
    return TLoadOutcome::Loaded;
}

std::string TEditingSession::Close() { return EndSave(copy_.Close()); }

std::string TEditingSession::CloseForRecovery() {
    (void)StoreHeroQuietly();  // a refused field stays behind: there is nobody to tell
    return EndSave(copy_.CloseKeepingCopy());
}

std::string TEditingSession::EndSave(const std::string& closed) {
    UnloadHero();
    header_.reset();
    unsaved_ = false;
    ForgetHeroesAsSaved(false);
    changes_.Forget();
    ++openSerial_;
    if (!closed.empty() && OnClosed) OnClosed(closed);
    Notify();
    return closed;
}

std::vector<std::string> TEditingSession::StoreIntoWorkingCopy() {
    if (!HeroLoaded()) return {};
    TSrchFileStream& stream = *copy_.Stream();
    std::vector<std::string> refusals = WriteHero();
    // What was stored is shown as the field holds it now (decimal).
    for (const THeroField& field : kHeroNumbers) {
        std::string& text = values_.Numbers[field.Number];
        if (!CheckEditField(field.Number, text)) text = LoadEditField(stream, anchors_, field.Number);
    }
    return refusals;
}

// The working copy is an ordinary file written through the held stream: what
// is written is with the system at once, so a killed editor loses nothing
// already stored. It is not flushed to the disk: a power loss is not what
// this guards against, and a flush per keystroke would cost too much.
TSaveResult TEditingSession::StoreHeroQuietly() {
    if (!HeroLoaded()) return TSaveOutcome::Saved;
    if (copy_.Stream() == nullptr) return {TSaveOutcome::Failed, TSaveFailure::Store};
    try {
        // The page texts stay as typed: the user may be typing into them.
        const std::vector<std::string> refusals = WriteHero();
        return refusals.empty() ? TSaveOutcome::Saved : TSaveOutcome::Refused;
    } catch (const std::exception&) {
        return {TSaveOutcome::Failed, TSaveFailure::Store};
    }
}

TSaveResult TEditingSession::StoreHero() {
    if (!HeroLoaded()) return TSaveOutcome::Saved;
    if (!RequireStream()) return {TSaveOutcome::Failed, TSaveFailure::Store};
    try {
        const std::vector<std::string> refusals = StoreIntoWorkingCopy();
        if (refusals.empty()) return TSaveOutcome::Saved;
        ShowError(JoinLines(refusals));
        return TSaveOutcome::Refused;
    } catch (const std::exception& e) {
        ShowError(e.what());
        return {TSaveOutcome::Failed, TSaveFailure::Store};
    }
}

std::optional<TSaveResult> TEditingSession::CheckBeforeReplacing(const std::string& target) {
    const std::string real = RealSaveName(target);
    std::optional<TFileFingerprint> changedTo;
    try {
        changedTo = copy_.ChangedOnDisk(real);
    } catch (const std::exception& e) {
        ShowError("Cannot save " + target + "\r" + e.what());
        return TSaveResult(TSaveOutcome::Failed, TSaveFailure::Target);
    }
    if (!changedTo) return std::nullopt;
    if (prompts_.Message(ChangedOnDiskQuestion(target), TMsgKind::Confirm, {TMsgButton::Cancel, TMsgButton::Replace}) !=
        TMsgButton::Replace)
        return TSaveResult(TSaveOutcome::Cancelled);
    // The version the player agreed to replace is the one checked from now
    // on: a later change still stops the write at its commit point.
    copy_.AcceptVersion(real, changedTo);
    return std::nullopt;
}

TSaveReport TEditingSession::RunSavePipeline(const std::string& target, bool compressed, TOnRefusal onRefusal) {
    TSaveReport report;
    if (copy_.Stream() == nullptr) {
        report.Outcome = TSaveOutcome::Failed;
        report.Failure = TSaveFailure::Store;
        report.Cause = "The working copy " + copy_.Name() + " is not open";
        return report;
    }
    try {
        report.Refusals = StoreIntoWorkingCopy();
    } catch (const std::exception& e) {
        // The stream is still open: nothing was released, nothing to reopen.
        report.Outcome = TSaveOutcome::Failed;
        report.Failure = TSaveFailure::Store;
        report.Cause = e.what();
        return report;
    }
    if (!report.Refusals.empty() && onRefusal == TOnRefusal::Stop) {
        report.Outcome = TSaveOutcome::Refused;
        return report;
    }
    // Written where the file lies when target is a link to it.
    const std::string real = RealSaveName(target);
    if (const std::string refusal = ReplaceRefusal(real); !refusal.empty()) {
        report.Outcome = TSaveOutcome::Failed;
        report.Failure = TSaveFailure::Target;
        report.Cause = EFCreateError(real, refusal).what();
        return report;
    }
    try {
        // Another program may write target while this one compresses: found
        // when the writer's turn comes or at the commit point, the player
        // decides again (q4edit's prompts always say no).
        for (;;) {
            try {
                report.BackupFailure = copy_.WriteTarget(real, compressed, OnProgress);
                report.Backup = copy_.LastBackup();
                report.Outcome = report.Refusals.empty() ? TSaveOutcome::Saved : TSaveOutcome::Refused;
                break;
            } catch (const EChangedOnDisk& e) {
                if (prompts_.Message(ChangedOnDiskQuestion(target), TMsgKind::Confirm,
                                     {TMsgButton::Cancel, TMsgButton::Replace}) != TMsgButton::Replace) {
                    report.Outcome = TSaveOutcome::Cancelled;
                    report.Cause = e.what();
                    break;
                }
                copy_.AcceptVersion(real, e.Now);
            }
        }
    } catch (const EAbort&) {
        report.Outcome = TSaveOutcome::Cancelled;
    } catch (const EHeldByEditor& e) {
        report.Outcome = TSaveOutcome::Failed;
        report.Failure = TSaveFailure::Target;
        report.Cause = e.what();
    } catch (const EBackupError& e) {
        report.Outcome = TSaveOutcome::Failed;
        report.Failure = TSaveFailure::Backup;
        report.Cause = e.what();
    } catch (const EZLibError& e) {
        report.Outcome = TSaveOutcome::Failed;
        report.Failure = TSaveFailure::Compression;
        report.Cause = e.what();
    } catch (const std::exception& e) {
        // The file's own failure (it cannot be made, written or renamed):
        // its text and cause, not the codec's.
        report.Outcome = TSaveOutcome::Failed;
        report.Failure = compressed ? TSaveFailure::File : TSaveFailure::Copy;
        report.Cause = e.what();
    }
    return report;
}

void TEditingSession::ShowSaveReport(const TSaveReport& report) {
    if (!report.Refusals.empty()) ShowError(JoinLines(report.Refusals));
    if (report.Outcome == TSaveOutcome::Failed) ShowError(SaveFailureText(report));
    if (!report.BackupFailure.empty()) ShowError(report.BackupFailure);
}

TSaveResult TEditingSession::Save() {
    if (!IsOpen() || !RequireStream()) return TSaveOutcome::Failed;
    const std::string target = CompressedName();
    if (const std::optional<TSaveResult> stop = CheckBeforeReplacing(target)) {
        Notify();
        return *stop;
    }
    const TSaveReport report = RunSavePipeline(target, true, TOnRefusal::WriteTheRest);
    ShowSaveReport(report);
    switch (report.Outcome) {
        case TSaveOutcome::Saved:
            unsaved_ = false;
            ForgetHeroesAsSaved(true);
            RememberHeroAsSaved();
            copy_.ContentSaved();
            SavedFieldsWritten();
            break;
        case TSaveOutcome::Refused:
            unsaved_ = true;  // the refused edit is on the page only
            ForgetHeroesAsSaved(false);  // the file holds what the records held, not what was remembered
            SavedFieldsWritten();  // but the file is the working copy as it is
            break;
        case TSaveOutcome::Failed:
            // Known by the compressed name from now on, a save opened as its
            // working copy has content that name does not hold yet.
            if (OpenName() != target) {
                unsaved_ = true;
                ForgetHeroesAsSaved(false);
                changes_.Forget();
            }
            break;
        case TSaveOutcome::Cancelled: break;
    }
    // From now on the save is known by its compressed name; its working copy
    // is the same file as before. A cancelled save changes nothing.
    if (report.Outcome != TSaveOutcome::Cancelled) copy_.Rename(target);
    Notify();
    TSaveResult result(report.Outcome, report.Failure);
    if (report.Outcome == TSaveOutcome::Saved) result.Backup = report.Backup;
    return result;
}

TSaveResult TEditingSession::SaveAs(const std::string& target) {
    if (!IsOpen() || !RequireStream()) return TSaveOutcome::Failed;
    // Opened again after writing, a name that is not a compressed save would
    // be read as a working copy: the gzip data would be no save, and the
    // working copy of the open save would be replaced.
    if (!TWorkingCopy::IsCompressedName(target)) {
        ShowError(NotASaveNameMessage(target));
        Notify();
        return {TSaveOutcome::Failed, TSaveFailure::Target};
    }
    // A target this session read or wrote (the open save's own name) is
    // checked as Save checks it.
    if (const std::optional<TSaveResult> stop = CheckBeforeReplacing(target)) {
        Notify();
        return *stop;
    }
    const TSaveReport report = RunSavePipeline(target, true, TOnRefusal::Stop);
    ShowSaveReport(report);
    if (report.Outcome != TSaveOutcome::Saved) {
        Notify();
        return {report.Outcome, report.Failure};
    }
    // From here on the save has happened: it completes as a success.
    TSaveResult saved(TSaveOutcome::Saved);
    saved.Backup = report.Backup;
    const std::string newWorking = TWorkingCopy::WorkingNameOf(RealSaveName(target));
    if (copy_.Origin() != TCopyOrigin::Made && copy_.Stream() != nullptr && IsSameFile(newWorking, copy_.Name())) {
        // The player's own uncompressed file is the new name's working copy
        // and holds exactly what was written: it stays, under the new name,
        // and nothing is asked about it.
        unsaved_ = false;
        UnloadHero();
        ForgetHeroesAsSaved(true);
        SavedFieldsWritten();
        ++openSerial_;
        if (OnClosed) OnClosed(target);
        copy_.Rename(target);
        // A recovered copy's edits are in the save now: it is this session's
        // own from here on, as after Save.
        copy_.ContentSaved();
        Notify();
        return saved;
    }
    // The new file is opened fully before the old working copy goes; when it
    // cannot be (its working copy is in use, the question about it was
    // cancelled), the old save stays open as it was.
    (void)OpenSave(target, TOpenStart::AfterSaveAs, target);
    return saved;
}

// ---- hero commands ------------------------------------------------------------

TLoadResult TEditingSession::FindHero(const std::string& typedName) {
    return LoadHeroWith(typedName, [this](std::string& name) { return FindHeroRecord(*copy_.Stream(), name); });
}

TLoadResult TEditingSession::LoadHeroAt(const THeroRecordInfo& record) {
    return LoadHeroWith(record.Name, [&record](std::string& name) {
        name = record.Name;
        return record.Offset;
    });
}

TLoadResult TEditingSession::LoadHeroWith(const std::string& typedName,
                                          const std::function<std::int32_t(std::string&)>& locate) {
    if (!IsOpen()) return TLoadOutcome::Failed;
    if (!RequireStream()) return TLoadOutcome::Failed;
    // Edits that cannot reach the working copy, or that were refused, stay on
    // the pages with the hero loaded: the step stops here.
    if (!StoreHero()) return TLoadOutcome::Failed;
    const bool wasUnsaved = unsaved_;
    UnloadHero();
    std::string name = typedName;
    try {
        const std::int32_t pos = locate(name);
        if (pos == -1) {
            unsaved_ = wasUnsaved;
            Notify();
            prompts_.Message(HeroNotFoundMessage(typedName), TMsgKind::Error, {TMsgButton::Cancel});
            return TLoadOutcome::NotFound;
        }
        anchors_.CurHeroName = name;
        loaded_ = LoadHero(*copy_.Stream(), anchors_, pos);
        if (loaded_.Layout == TSpellLayout::Unknown)
            prompts_.Message(LayoutWarningMessage(anchors_.CurHeroName), TMsgKind::Warning, {TMsgButton::Ok});
        values_ = loaded_.Values;
        UnpackSpellBitmap(spells_, loaded_.SpellBitmap);
        SortSpells(spells_, sortMode_, 0, kLastSpell);
        RememberHeroAsSaved();
    } catch (const std::exception& e) {
        UnloadHero();
        unsaved_ = wasUnsaved;
        Notify();
        ShowError(e.what());
        return TLoadOutcome::Failed;
    }
    unsaved_ = wasUnsaved;
    Notify();
    return TLoadOutcome::Loaded;
}

void TEditingSession::CloseHero() {
    // The hero's edits go into the working copy first; when they cannot (or
    // a field was refused), the hero stays loaded rather than losing them.
    if (HeroLoaded() && !StoreHero()) return;
    UnloadHero();
    Notify();
}

// ---- page values -----------------------------------------------------------------

bool TEditingSession::SpellKnown(int number) const {
    for (const TSpellRecord& spell : spells_)
        if (spell.Number == number) return spell.Checked != 0;
    return false;
}

void TEditingSession::SetSpellKnown(int number, bool known) { SetSpellsKnown({number}, known); }

void TEditingSession::CheckAllSpells(bool checked) {
    for (auto& spell : spells_) spell.Checked = checked ? 1 : 0;
    unsaved_ = true;
    Notify();
}

void TEditingSession::SetSpellsKnown(const std::vector<int>& numbers, bool known) {
    for (auto& spell : spells_)
        if (std::find(numbers.begin(), numbers.end(), spell.Number) != numbers.end()) spell.Checked = known ? 1 : 0;
    unsaved_ = true;
    Notify();
}

void TEditingSession::SetSortMode(int mode) {
    sortMode_ = mode;
    SortSpells(spells_, mode, 0, kLastSpell);
    Notify();
}

std::vector<THeroRecordInfo> TEditingSession::ScanHeroes() {
    if (copy_.Stream() == nullptr) return {};
    return ScanHeroRecords(*copy_.Stream());
}

// ---- building blocks for the command-line tool ---------------------------------------

TLoadResult TEditingSession::OpenWorkingCopy(const std::string& workingCopy, const std::string& displayName,
                                             TWorkingCopy::TAccess access) {
    Close();
    try {
        copy_.Attach(displayName, workingCopy, TCopyOrigin::Direct, access);
        header_ = LoadSaveHeader(*copy_.Stream());
    } catch (const std::exception& e) {
        copy_.Abandon();
        header_.reset();
        return Failed(e.what());
    }
    if (!header_) {
        copy_.Abandon();
        return Failed("Invalid file format");
    }
    anchors_ = THeroAnchors{};
    unsaved_ = false;
    ForgetHeroesAsSaved(true);
    TakeSavedFields();
    ++openSerial_;
    Notify();
    return TLoadOutcome::Loaded;
}

TLoadResult TEditingSession::DecompressFile(const std::string& source, const std::string& target) {
    try {
        (void)copy_.MakeFrom(RealSaveName(source), target, OnProgress, nullptr, TDurability::Scratch);
    } catch (const EAbort& e) {
        ShowError(e.what());
        return TLoadOutcome::Cancelled;
    } catch (const std::exception& e) {
        return Failed(FailureText(e));
    }
    return TLoadOutcome::Loaded;
}

TLoadResult TEditingSession::HoldForWriting(const std::string& save) {
    try {
        // The turn of the file the name reaches: a run through a link and a
        // run on the file itself take turns on one save.
        copy_.HoldForWriting(RealSaveName(save), [this, &save] {
            (void)prompts_.Message("Waiting for another run of this editor or of q4edit to finish writing " + save +
                                       " ...",
                                   TMsgKind::Information, {TMsgButton::Ok});
        });
    } catch (const std::exception& e) {
        return Failed(e.what());
    }
    return TLoadOutcome::Loaded;
}

TLoadResult TEditingSession::CopyFile(const std::string& source, const std::string& scratch) {
    try {
        copy_.CopyFrom(RealSaveName(source), scratch);
    } catch (const std::exception& e) {
        return Failed(e.what());
    }
    return TLoadOutcome::Loaded;
}

// Nobody answers for a script: a question it could not answer, and a cancel,
// are failures to tell like any other.
TSaveResult TEditingSession::WriteTo(const std::string& target, bool compressed) {
    if (std::optional<TSaveResult> stop = CheckBeforeReplacing(target)) {
        if (stop->Outcome == TSaveOutcome::Cancelled) ShowError(ChangedOnDiskRefusal(target));
        return *stop;
    }
    const TSaveReport report = RunSavePipeline(target, compressed, TOnRefusal::Stop);
    switch (report.Outcome) {
        case TSaveOutcome::Saved:
            unsaved_ = false;
            // Written: the missing backup is worth telling, not a failure.
            if (!report.BackupFailure.empty())
                (void)prompts_.Message(report.BackupFailure, TMsgKind::Information, {TMsgButton::Ok});
            return TSaveOutcome::Saved;
        case TSaveOutcome::Refused: ShowError(JoinLines(report.Refusals)); return TSaveOutcome::Refused;
        case TSaveOutcome::Cancelled:
            ShowError(report.Cause.empty() ? std::string(EAbort().what()) : report.Cause);
            return TSaveOutcome::Cancelled;
        case TSaveOutcome::Failed: break;
    }
    ShowError(SaveFailureText(report));
    return {TSaveOutcome::Failed, report.Failure};
}

}  // namespace q4
