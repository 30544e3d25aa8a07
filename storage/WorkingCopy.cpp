#include "storage/WorkingCopy.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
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

using platform::PresenceOf;
using platform::TPresence;

// One codec run into a file: the codec tells what failed, the file tells why
// (a full disk, no permission).
void RunCodecIntoFile(TgZip& codec, TCodecOperation operation, TStream& in, TFileStream& out,
                      const TProgress& progress) {
    try {
        RunCodec(codec, operation, in, out, progress);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        const std::string cause = out.FailureCause();
        if (cause.empty()) throw;
        throw Exception(std::string(e.what()) + "\r" + cause);
    }
}

// The fingerprint of a file as it is now; nothing when it is missing. A file
// that is there but cannot be read throws: whether it changed is then
// unknown, and a step that depends on it must not guess.
std::optional<TFileFingerprint> FingerprintIfPresent(const std::string& name) {
    if (PresenceOf(name) == TPresence::Missing) return std::nullopt;
    TFileStream file(name, kModeReadShared);
    return FingerprintOf(file);
}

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

bool TWorkingCopy::MakeFrom(const std::string& save, const std::string& workingName, const TProgress& progress,
                            const TAccept& accept) {
    // Taken from the very file read, before its content: a change made
    // while it is read shows as a change. A file that cannot be read for it
    // cannot be opened either.
    TFileStream in(save, kModeReadShared);
    const TFileFingerprint opened = FingerprintOf(in);
    in.Seek(0);
    TSafeFile out(workingName);
    RunCodecIntoFile(codec_, TCodecOperation::Decompress, in, out.Stream(), progress);
    if (accept && !accept(out.Stream())) return false;
    // Another program may have opened the old file meanwhile: what it holds
    // is never replaced.
    if (PresenceOf(workingName) == TPresence::Held) throw EFCreateError(workingName);
    out.Commit();
    // Made here only from now on: a failure before this left nothing of ours.
    made_.insert(ExpandFileName(workingName));
    // Still the content this session wrote, when it was: reopening its own
    // save does not make that content foreign.
    const auto it = seen_.find(ExpandFileName(save));
    const bool ownContent = it != seen_.end() && it->second.WrittenHere && it->second.Print == opened;
    seen_[ExpandFileName(save)] = {opened, ownContent};
    return true;
}

void TWorkingCopy::Attach(const std::string& openName, const std::string& workingName, TCopyOrigin origin) {
    openName_ = openName;
    workingName_ = workingName;
    origin_ = origin;
    stream_ = std::make_unique<TSrchFileStream>(workingName, kModeReadWriteShared);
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
        if (q4_platform_remove(workingName_.c_str()) == 0 || PresenceOf(workingName_) == TPresence::Missing)
            made_.erase(ExpandFileName(workingName_));
    }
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

bool TWorkingCopy::ChangedOnDisk(const std::string& target) const {
    const auto it = seen_.find(ExpandFileName(target));
    if (it == seen_.end()) return false;
    const std::optional<TFileFingerprint> now = FingerprintIfPresent(target);
    return now && *now != it->second.Print;
}

bool TWorkingCopy::NeedsBackup(const std::string& target) const {
    if (!backup_) return false;
    const std::optional<TFileFingerprint> now = FingerprintIfPresent(target);
    if (!now) return false;
    // Content this session wrote is not kept again (the backup keeps what it
    // replaced); the original it opened, or what another program wrote since,
    // is.
    const auto it = seen_.find(ExpandFileName(target));
    return it == seen_.end() || !it->second.WrittenHere || *now != it->second.Print;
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
    bool keepBackup = false;
    try {
        keepBackup = NeedsBackup(target);
    } catch (const Exception& e) {
        throw EBackupError("Cannot keep a backup of " + target + " before replacing it, so it was not replaced.\r" +
                           e.what());
    }

    // The new content, complete and on disk, before anything is replaced. It
    // is read through the held stream: the hold is never let go.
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

    // The content it replaces, complete and on disk, under a temporary name.
    std::unique_ptr<TSafeFile> backup;
    if (keepBackup) {
        try {
            // What would refuse the backup's rename after the commit point
            // refuses the save before it: a folder of its name, or a backup
            // marked read-only (Windows never replaces one; elsewhere it is
            // refused alike, so that a save behaves the same everywhere).
            std::error_code ec;
            const auto existing = std::filesystem::symlink_status(platform::PathFromUtf8(target + ".bak"), ec);
            if (std::filesystem::exists(existing) && !std::filesystem::is_regular_file(existing))
                throw EFCreateError(target + ".bak");
            if (std::filesystem::exists(existing) &&
                (existing.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none)
                throw EFCreateError(target + ".bak", kReadOnlyCause);
            backup = std::make_unique<TSafeFile>(target + ".bak");
            CopyFileInto(target, backup->Stream(), backup->Target());
            backup->FlushToDisk();
        } catch (const std::exception& e) {
            throw EBackupError("Cannot keep a backup of " + target + " before replacing it, so it was not replaced.\r" +
                               e.what());
        }
    }

    // The commit point: from here on the save has happened. The backup's
    // rename follows at once; a kill between the two leaves the new save and
    // the replaced content complete in the backup's temporary sibling.
    out.Rename();
    std::string backupFailure;
    if (backup) {
        try {
            backup->Rename();
        } catch (const std::exception& e) {
            backupFailure = target + " was saved, but the version it replaced could not be kept as " +
                            backup->Target() + ".\r" + e.what();
        }
    }
    out.Settle();
    if (backup && backupFailure.empty()) backup->Settle();
    // Timed under its name: closing the handle that wrote it may set the time.
    written.Modified = ModifiedTimeOf(target);
    seen_[ExpandFileName(target)] = {written, true};
    return backupFailure;
}

}  // namespace q4
