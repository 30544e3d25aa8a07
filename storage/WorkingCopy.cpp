#include "storage/WorkingCopy.h"

#include <cerrno>
#include <cstdio>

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
    TFileStream in(save, kModeReadShared);
    TSafeFile out(workingName);
    RunCodec(codec_, TCodecOperation::Decompress, in, out.Stream(), progress);
    if (accept && !accept(out.Stream())) return false;
    // Another program may have opened the old file meanwhile: what it holds
    // is never replaced.
    if (PresenceOf(workingName) == TPresence::Held) throw EFCreateError(workingName);
    out.Commit();
    // Made here only from now on: a failure before this left nothing of ours.
    made_.insert(ExpandFileName(workingName));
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
        if (platform::RemoveFile(workingName_) || PresenceOf(workingName_) == TPresence::Missing)
            made_.erase(ExpandFileName(workingName_));
    }
    openName_.clear();
    workingName_.clear();
    origin_ = TCopyOrigin::None;
    return closed;
}

void TWorkingCopy::Reopen() { stream_ = std::make_unique<TSrchFileStream>(workingName_, kModeReadWriteShared); }

void TWorkingCopy::KeepBackupOf(const std::string& target) {
    if (!backup_) return;
    const std::string key = ExpandFileName(target);
    if (backedUp_.contains(key) || PresenceOf(target) == TPresence::Missing) return;
    try {
        CopyFileSafely(target, target + ".bak");
    } catch (const std::exception& e) {
        throw EBackupError("Cannot keep a backup of " + target + " before replacing it, so it was not replaced.\r" +
                           e.what());
    }
    backedUp_.insert(key);
}

void TWorkingCopy::WriteTarget(const std::string& target, bool compressed, const TProgress& progress) {
    ReleaseStream();
    // The working copy is read while the target is written, so it can never
    // be its own target (the rename would replace it).
    if (IsSameFile(workingName_, target) || ExpandFileName(workingName_) == ExpandFileName(target))
        throw EFCreateError(target);
    KeepBackupOf(target);
    if (compressed) {
        TFileStream in(workingName_, kModeReadShared);
        TSafeFile out(target);
        RunCodec(codec_, TCodecOperation::Compress, in, out.Stream(), progress);
        out.Commit();
    } else {
        CopyFileSafely(workingName_, target);
    }
    // Later writes replace a file this session wrote itself: one backup, of
    // the player's original.
    backedUp_.insert(ExpandFileName(target));
}

}  // namespace q4
