#include "storage/WorkingCopy.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

#include "storage/CodecRun.h"
#include "storage/FileNames.h"
#include "storage/FileStream.h"
#include "storage/Platform.h"
#include "storage/SafeFile.h"

namespace q4 {

namespace {

constexpr std::uint16_t kModeReadShared = fmOpenRead | fmShareDenyWrite;            // 0x20
constexpr std::uint16_t kModeReadWriteShared = fmOpenReadWrite | fmShareDenyWrite;  // 0x22
constexpr std::uint16_t kModeReadForeign = fmOpenRead | fmShareDenyNone;            // 0x40

using platform::PresenceOf;
using platform::TPresence;

// A backup copied and flushed before its save's rename is first given the
// name "<save>.bak~IIIIIII", where the seven letters are drawn from the size
// and edges CRC of the new save it belongs to, and becomes "<save>.bak" after
// that rename. A run killed between the two renames leaves it under that
// name: whoever next touches the save can tell from the save itself whether
// the save's rename happened, and finish or drop the backup's. The suffix is
// no longer than the save's own temporary's (".part-XXXXXX"), so that every
// save that can be written at all can keep its backup.
constexpr std::string_view kPendingInfix = ".bak~";
constexpr std::size_t kPendingIdLength = 7;  // 35 bits: a stray match is one in 34 billion

}  // namespace

std::string PendingBackupName(const std::string& save, const TFileFingerprint& newSave) {
    // Digits and lower-case letters only, so that no system's letter case
    // rules can make two of them one.
    static constexpr std::string_view kDigits = "0123456789abcdefghjkmnpqrstvwxyz";
    std::uint64_t mixed = (newSave.Size * 0x9E3779B97F4A7C15ULL) ^ newSave.EdgesCrc;
    mixed ^= mixed >> 29;
    std::string id;
    for (std::size_t i = 0; i < kPendingIdLength; ++i, mixed >>= 5) id += kDigits[mixed & 31];
    return save + std::string(kPendingInfix) + id;
}

bool IsPendingBackupName(std::string_view name) {
    const auto at = name.rfind(kPendingInfix);
    return at != std::string_view::npos && name.size() == at + kPendingInfix.size() + kPendingIdLength;
}

namespace {

// The folder's entries whose names begin with prefix, as the file system
// compares names (a save named in another letter case on Windows is the same
// save): their full names.
std::vector<std::string> SiblingsStartingWith(const std::string& file, const std::string& prefix) {
    const std::filesystem::path path = platform::PathFromUtf8(file);
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    std::vector<std::string> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (platform::NameStartsWith(platform::Utf8FromPath(it->path().filename()), prefix))
            found.push_back(platform::Utf8FromPath(it->path()));
    }
    return found;
}

std::string FileNamePart(const std::string& name) {
    return platform::Utf8FromPath(platform::PathFromUtf8(name).filename());
}

// Equal as the file system compares names.
bool SameFileName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && platform::NameStartsWith(a, b);
}

// Beside a working copy: the save version it was made from, or last saved
// into, as "size modified crc".
std::string SourceRecordName(const std::string& workingName) { return workingName + ".from"; }

bool SameName(const std::string& a, const std::string& b) {
    return ExpandFileName(a) == ExpandFileName(b) || IsSameFile(a, b);
}

}  // namespace

TWorkingCopy::TWorkingCopy(TgZip& codec, bool backup) : codec_(codec), backup_(backup) {}

TWorkingCopy::~TWorkingCopy() {
    try {
        Close();
    } catch (...) {
        // A copy that could not be deleted stays on disk, which loses nothing.
    }
}

bool TWorkingCopy::IsCompressedName(const std::string& name) { return AsciiLower(ExtractFileExt(name)) == ".q4s"; }

std::string TWorkingCopy::WorkingNameOf(const std::string& openName) {
    // A directly named working copy is that file, whatever its letter case.
    if (AsciiLower(ExtractFileExt(openName)) == ".tmp") return openName;
    return ChangeFileExt(openName, ".tmp");
}

std::string TWorkingCopy::CompressedNameOf(const std::string& openName) {
    // Written back under the name the player opened, not a second file
    // beside it that differs in case only.
    if (IsCompressedName(openName)) return openName;
    return ChangeFileExt(openName, ".q4s");
}

TExistingCopy TWorkingCopy::Inspect(const std::string& workingName) const {
    switch (PresenceOf(workingName)) {
        case TPresence::Missing: return TExistingCopy::None;
        case TPresence::Held: return TExistingCopy::InUse;
        case TPresence::Free: break;
    }
    return made_.contains(ExpandFileName(workingName)) ? TExistingCopy::Ours : TExistingCopy::Foreign;
}

void TWorkingCopy::FinishInterruptedSave(const std::string& save) {
    const std::string saveName = FileNamePart(save);
    const std::string infix(platform::kTempSiblingInfix);
    std::vector<std::string> pending;
    for (const std::string& name : SiblingsStartingWith(save, saveName + std::string(kPendingInfix)))
        if (IsPendingBackupName(name)) pending.push_back(name);
    if (pending.empty()) return;
    // A temporary of the save itself: a run may be writing it right now, and
    // its backup is its own business (a killed run's is tidied by the next
    // save, and then this pass drops the backup).
    const bool writerMayLive = !SiblingsStartingWith(save, saveName + infix).empty();
    std::optional<TFileFingerprint> now;
    try {
        now = FingerprintIfPresent(save);
    } catch (const Exception&) {
        return;  // unknown: left for a later pass
    }
    const std::string ownName = now ? FileNamePart(PendingBackupName(save, *now)) : std::string();
    for (const std::string& name : pending) {
        if (!ownName.empty() && SameFileName(FileNamePart(name), ownName)) {
            // The save's rename happened: the backup's follows now (or, when
            // it cannot, at a later pass).
            try {
                MoveFileOver(name, save + ".bak");
            } catch (const Exception&) {
            }
        } else if (!writerMayLive) {
            // The save's rename never happened (or the save was replaced
            // since): the backup it would have made has no place.
            (void)q4_platform_remove(name.c_str());
        }
    }
}

bool TWorkingCopy::MakeFrom(const std::string& save, const std::string& workingName, const TProgress& progress,
                            const TAccept& accept, TDurability durability) {
    beforeLastRead_.reset();
    FinishInterruptedSave(save);
    // Taken from the very file read, before its content: a change made
    // while it is read shows as a change. A file that cannot be read for it
    // cannot be opened either. The save is not ours: the game may write it
    // meanwhile, and is never stopped from doing so.
    TFileStream in(save, kModeReadForeign);
    const TFileFingerprint opened = FingerprintOf(in);
    in.Seek(0);
    TSafeFile out(workingName, durability);
    RunCodecIntoFile(codec_, TCodecOperation::Decompress, in, out.Stream(), progress);
    if (accept && !accept(out.Stream())) return false;
    // Another program may have opened the old file meanwhile: what it holds
    // is never replaced.
    if (PresenceOf(workingName) == TPresence::Held) throw EFCreateError(workingName);
    out.Commit();
    // Made here only from now on: a failure before this left nothing of ours.
    made_.insert(ExpandFileName(workingName));
    SeenByRead(save, opened);
    if (durability == TDurability::Durable) RecordSource(workingName, opened);
    return true;
}

void TWorkingCopy::CopyFrom(const std::string& save, const std::string& scratch) {
    FinishInterruptedSave(save);
    TFileStream in(save, kModeReadForeign);
    const TFileFingerprint read = FingerprintOf(in);
    in.Seek(0);
    TFileStream out(scratch, fmCreate);
    CopyStreamInto(in, out, scratch);
    SeenByRead(save, read);
}

void TWorkingCopy::Attach(const std::string& openName, const std::string& workingName, TCopyOrigin origin,
                          TAccess access) {
    openName_ = openName;
    workingName_ = workingName;
    origin_ = origin;
    stream_ = std::make_unique<TSrchFileStream>(workingName,
                                                access == TAccess::Edit ? kModeReadWriteShared : kModeReadShared);
}

bool TWorkingCopy::MayDelete() const {
    return origin_ == TCopyOrigin::Made && made_.contains(ExpandFileName(workingName_)) &&
           PresenceOf(workingName_) == TPresence::Free;
}

void TWorkingCopy::Abandon() {
    // A copy made for a failed attempt holds nothing worth keeping; anything
    // else is left as it was.
    Close();
}

std::string TWorkingCopy::Close() {
    ReleaseStream();
    const std::string closed = openName_;
    if (!workingName_.empty() && MayDelete()) {
        if (q4_platform_remove(workingName_.c_str()) == 0 || PresenceOf(workingName_) == TPresence::Missing) {
            made_.erase(ExpandFileName(workingName_));
            (void)q4_platform_remove(SourceRecordName(workingName_).c_str());
        }
    }
    openName_.clear();
    workingName_.clear();
    origin_ = TCopyOrigin::None;
    return closed;
}

std::string TWorkingCopy::CloseKeepingCopy() {
    ReleaseStream();
    const std::string closed = openName_;
    if (!workingName_.empty()) made_.erase(ExpandFileName(workingName_));
    openName_.clear();
    workingName_.clear();
    origin_ = TCopyOrigin::None;
    return closed;
}

bool TWorkingCopy::IsOwnWorkingCopy(const std::string& name) const {
    return stream_ != nullptr && SameName(name, workingName_);
}

bool TWorkingCopy::HeldByAnotherEditor(const std::string& name) const {
    // An editor holds the working copy of every save it has open; a save
    // opened here is this session's business.
    const std::string working = WorkingNameOf(name);
    return !IsOwnWorkingCopy(working) && PresenceOf(working) == TPresence::Held;
}

std::optional<TFileFingerprint> TWorkingCopy::ChangedOnDisk(const std::string& target) const {
    // A target never seen here is not read at all.
    if (!seen_.contains(ExpandFileName(target))) return std::nullopt;
    return ChangedFromSeen(target, FingerprintIfPresent(target));
}

std::optional<TFileFingerprint> TWorkingCopy::ChangedFromSeen(const std::string& target,
                                                              const std::optional<TFileFingerprint>& now) const {
    // A save that is gone has nothing to lose; one never seen here was
    // chosen as a target by its name alone.
    const auto it = seen_.find(ExpandFileName(target));
    if (it == seen_.end() || !now || *now == it->second) return std::nullopt;
    return now;
}

void TWorkingCopy::AcceptVersion(const std::string& target, const std::optional<TFileFingerprint>& now) {
    if (now)
        seen_[ExpandFileName(target)] = *now;
    else
        seen_.erase(ExpandFileName(target));
}

void TWorkingCopy::HoldForWriting(const std::string& save, const std::function<void()>& onWait) {
    hold_.reset();
    hold_ = std::make_unique<TSaveLock>(save, kSaveTurnWait, onWait);
}

void TWorkingCopy::RecordSource(const std::string& workingName, const TFileFingerprint& print) const {
    // Only a help for a later recovery: a record that cannot be written
    // leaves that recovery asking before it replaces the save.
    try {
        TSafeFile record(SourceRecordName(workingName));
        char line[96];
        const int n = std::snprintf(line, sizeof line, "%lld %lld %08x\n", static_cast<long long>(print.Size),
                                    static_cast<long long>(print.Modified), static_cast<unsigned>(print.EdgesCrc));
        if (record.Stream().Write(line, static_cast<std::size_t>(n)) != static_cast<std::size_t>(n)) return;
        record.Commit();
    } catch (const Exception&) {
        (void)q4_platform_remove(SourceRecordName(workingName).c_str());
    }
}

namespace {

std::optional<TFileFingerprint> RecordedSource(const std::string& workingName) {
    try {
        TFileStream record(SourceRecordName(workingName), kModeReadForeign);
        char line[96] = {};
        (void)record.Read(line, sizeof line - 1);
        long long size = 0, modified = 0;
        unsigned crc = 0;
        if (std::sscanf(line, "%lld %lld %x", &size, &modified, &crc) != 3) return std::nullopt;
        return TFileFingerprint{size, modified, static_cast<std::uint32_t>(crc)};
    } catch (const Exception&) {
        return std::nullopt;
    }
}

}  // namespace

TSourceState TWorkingCopy::SourceStateOf(const std::string& save, const std::string& workingName) {
    const std::optional<TFileFingerprint> source = RecordedSource(workingName);
    if (!source) return TSourceState::Unknown;
    try {
        const std::optional<TFileFingerprint> now = FingerprintIfPresent(save);
        return now == source ? TSourceState::Unchanged : TSourceState::Changed;
    } catch (const Exception&) {
        return TSourceState::Unknown;
    }
}

void TWorkingCopy::AdoptRecoveredSource(const std::string& save, const std::string& workingName) {
    // A version no file can have stands for "unknown": Save then always asks.
    const TFileFingerprint unknown{-1, 0, 0};
    SeenByRead(save, RecordedSource(workingName).value_or(unknown));
}

void TWorkingCopy::SeenByRead(const std::string& save, const TFileFingerprint& seen) {
    const std::string key = ExpandFileName(save);
    const auto it = seen_.find(key);
    beforeLastRead_.emplace(key, it == seen_.end() ? std::nullopt : std::optional(it->second));
    seen_[key] = seen;
}

void TWorkingCopy::ForgetLastRead() {
    if (!beforeLastRead_) return;
    const auto& [name, before] = *beforeLastRead_;
    if (before)
        seen_[name] = *before;
    else
        seen_.erase(name);
    beforeLastRead_.reset();
}

void TWorkingCopy::ContentSaved() {
    if (origin_ != TCopyOrigin::Recovered) return;
    origin_ = TCopyOrigin::Made;
    made_.insert(ExpandFileName(workingName_));
}

std::string TWorkingCopy::WriteTarget(const std::string& target, bool compressed, const TProgress& progress) {
    if (stream_ == nullptr) throw EFOpenError(workingName_);
    // The working copy is read while the target is written, so it can never
    // be its own target (the rename would replace it).
    if (SameName(workingName_, target)) throw EFCreateError(target);
    if (HeldByAnotherEditor(target))
        throw EHeldByEditor("Cannot write " + target + "\r" + target +
                            " is open in the editor. Close it there, then try again.");

    // 1. The turn, the leftovers of a killed run, and the version checked,
    // read through one handle that also gives the backup its content.
    std::unique_ptr<TSaveLock> ownTurn;
    if (hold_ == nullptr || !SameName(hold_->Save(), target))
        ownTurn = std::make_unique<TSaveLock>(target, kSaveTurnWait);
    FinishInterruptedSave(target);
    // The handle is held only for moments (here, and for the backup's copy):
    // on Windows nothing can be renamed over a file while it is open, and the
    // game must stay free to save while this one compresses.
    std::unique_ptr<TFileStream> version;
    std::optional<TFileFingerprint> checked;
    if (platform::FileExists(target)) {
        version = std::make_unique<TFileStream>(target, kModeReadForeign);
        checked = FingerprintOf(*version);
        version.reset();
    }
    if (ChangedFromSeen(target, checked)) throw EChangedOnDisk(target, checked);
    const auto own = written_.find(ExpandFileName(target));
    const bool ownContent = own != written_.end() && checked == own->second;
    const bool keepBackup = backup_ && checked && !ownContent;
    // A backup that the save of this very content could not give its name
    // (another program held the old one) waits still: it is what the backup
    // would hold after this save had it taken its name, so it goes along as
    // this save's backup rather than be dropped as a leftover once the save
    // has new content.
    std::string earlierBackup;
    if (checked && !keepBackup && PresenceOf(PendingBackupName(target, *checked)) != TPresence::Missing)
        earlierBackup = PendingBackupName(target, *checked);

    // 2. The new content, complete and on disk, before anything is replaced.
    // It is read through the held stream: the hold is never let go.
    TSafeFile out(target);
    stream_->Seek(0);
    if (compressed) {
        RunCodecIntoFile(codec_, TCodecOperation::Compress, *stream_, out.Stream(), progress);
    } else {
        CopyStreamInto(*stream_, out.Stream(), target);
    }
    out.FlushToDisk();
    // What this session writes, taken from the new file itself: once it has
    // its name, nothing needs to be read again.
    TFileFingerprint written = FingerprintOf(out.Stream());

    // 3. The version checked, complete and on disk, under a name that tells
    // a later run which new save it belongs to. Until the commit point it is
    // removed on every way out.
    const std::string backupName = target + ".bak";
    std::string pending;
    struct TDropUncommitted {
        std::string& name;
        const std::string& adoptedFrom;  // a waiting backup taken along goes back to waiting
        ~TDropUncommitted() {
            if (name.empty() || name == adoptedFrom) return;
            if (!adoptedFrom.empty())
                (void)q4_platform_replace(name.c_str(), adoptedFrom.c_str());
            else
                (void)q4_platform_remove(name.c_str());
        }
    } dropUncommitted{pending, earlierBackup};
    if (!earlierBackup.empty()) {
        pending = PendingBackupName(target, written);
        if (pending != earlierBackup) {
            try {
                MoveFileOver(earlierBackup, pending);
            } catch (const Exception&) {
                // It waits on under its own name, for this save's last pass.
                pending.clear();
                earlierBackup.clear();
            }
        }
    }
    if (keepBackup) {
        try {
            // What would refuse the backup's rename after the commit point
            // refuses the save before it: a folder of its name, or a backup
            // marked read-only (Windows never replaces one; elsewhere it is
            // refused alike, so that a save behaves the same everywhere).
            std::error_code ec;
            const auto existing = std::filesystem::symlink_status(platform::PathFromUtf8(backupName), ec);
            if (std::filesystem::exists(existing) && !std::filesystem::is_regular_file(existing))
                throw EFCreateError(backupName);
            if (std::filesystem::exists(existing) &&
                (existing.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none)
                throw EFCreateError(backupName, kReadOnlyCause);
            // Written under its pending name at once: a copy that a kill cut
            // short names a save whose rename never happened, so the next run
            // drops it. No temporary of its own keeps the name short.
            // Opened again by name: should it no longer be the version
            // checked, the look at the commit point finds that and drops
            // this copy.
            version = std::make_unique<TFileStream>(target, kModeReadForeign);
            pending = PendingBackupName(target, written);
            TFileStream backup(pending, fmCreate);
            version->Seek(0);
            CopyStreamInto(*version, backup, backupName);
            if (!backup.Flush()) throw EFCreateError(backupName, backup.FailureCause());
        } catch (const std::exception& e) {
            throw EBackupError(target, e.what());
        }
    }

    // 4. The commit point: target must still be the version checked, or
    // still absent. Another program (the game) that writes it after this
    // look and before the rename is the one case left unseen.
    if (checked) {
        const bool stillNamed = version == nullptr || platform::NamesOpenFile(target, version->Handle());
        // No handle of ours may stay on it: Windows renames nothing over an
        // open file.
        version.reset();
        const std::optional<TFileFingerprint> now = FingerprintIfPresent(target);
        if (!stillNamed || now != checked) throw EChangedOnDisk(target, now);
        out.Rename();
    } else if (!out.RenameIfNew()) {
        throw EChangedOnDisk(target, FingerprintIfPresent(target));
    }

    // 5. The backup's rename follows at once; a run killed between the two
    // leaves the backup under its pending name, and the next run that touches
    // the save finishes it (FinishInterruptedSave).
    std::string waiting, refusal;
    lastBackup_.clear();
    if (!pending.empty()) {
        const std::string moving = std::exchange(pending, std::string());
        try {
            MoveFileOver(moving, backupName);
            lastBackup_ = backupName;
        } catch (const std::exception& e) {
            // The version replaced is complete under its pending name: it
            // stays there, and the next run that opens or writes the save
            // gives it its name (a viewer or a scanner holding the old
            // backup is gone by then).
            waiting = moving;
            refusal = e.what();
        }
    }
    out.Settle();
    // What runs killed mid-save left beside it; a backup that could not
    // take its name a moment ago is given it again.
    FinishInterruptedSave(target);
    std::string backupFailure;
    if (!waiting.empty()) {
        if (PresenceOf(waiting) == TPresence::Missing)
            lastBackup_ = backupName;
        else
            backupFailure = target + " was saved, but the version it replaced could not be given the name " +
                            backupName + " yet; it waits as " + waiting +
                            " and takes that name the next time the save is opened or saved.\r" + refusal;
    }
    // Timed under its name: closing the handle that wrote it may set the time.
    written.Modified = ModifiedTimeOf(target);
    seen_[ExpandFileName(target)] = written;
    written_[ExpandFileName(target)] = written;
    if (origin_ != TCopyOrigin::Direct && IsCompressedName(target) && SameName(CompressedNameOf(openName_), target))
        RecordSource(workingName_, written);
    return backupFailure;
}

}  // namespace q4
