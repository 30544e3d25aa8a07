#include "storage/SafeFile.h"

#include <filesystem>
#include <string>

#include "storage/Exceptions.h"
#include "storage/Platform.h"

namespace q4 {

namespace {

// The content is flushed to disk before it takes the target's name. Handing
// it to the disk in steps of this size while it is written lets the disk
// work while the content is computed, so that the flush waits only for the
// last step.
constexpr std::int64_t kWriteBackStep = std::int64_t{8} << 20;

// Why a replacement failed, when the user can do something about it.
std::string ReplaceFailure(platform::TReplaceResult result) {
    switch (result) {
        case platform::TReplaceResult::TargetInUse:
            return "Another program has it open; close it there and try again.";
        case platform::TReplaceResult::TargetReadOnly:
            return kReadOnlyCause;
        default:
            return platform::CauseText(platform::LastErrorCode());
    }
}

// Why the temporary beside target could not be made: the system's cause,
// or a folder that is not there (which the system only calls "no such
// file").
std::string CreateFailure(const std::string& target) {
    std::string cause = platform::CauseText(platform::LastErrorCode());
    if (!cause.empty()) return cause;
    std::filesystem::path folder = platform::PathFromUtf8(target).parent_path();
    if (folder.empty()) folder = ".";
    if (platform::FactsOf(platform::Utf8FromPath(folder)).Kind != platform::TFileKind::Folder)
        cause = "Its folder does not exist.";
    return cause;
}

// Puts a rename into file's folder on disk, where the system needs that
// asked for; a failure only leaves the rename to the system's own schedule.
void FlushFolderEntry(const std::string& file) {
    const platform::TNativeHandle folder = platform::OpenFolderOf(file);
    if (folder != platform::kNoHandle) {
        (void)q4_platform_flush(file.c_str(), folder);
        platform::CloseFile(folder);
    }
}

}  // namespace

TSafeFile::TSafeFile(std::string target, TDurability durability)
    : target_(std::move(target)), durability_(durability) {
    // A unique name next to the target: the same file system, so that the
    // final replacement is a rename. The stream then opens it by name.
    tempName_ = platform::CreateTempSibling(target_);
    if (tempName_.empty()) throw EFCreateError(target_, CreateFailure(target_));
    try {
        stream_ = std::make_unique<TFileStream>(tempName_, fmCreate);
        if (durability_ == TDurability::Durable) stream_->StartWriteBackEvery(kWriteBackStep);
    } catch (const Exception&) {
        // The cause is the failed open's, taken before the removal's call.
        const std::string cause = platform::CauseText(platform::LastErrorCode());
        (void)q4_platform_remove(tempName_.c_str());
        throw EFCreateError(target_, cause);
    }
}

TSafeFile::~TSafeFile() {
    stream_.reset();
    if (!committed_) (void)q4_platform_remove(tempName_.c_str());
}

void TSafeFile::FlushToDisk() {
    if (!stream_->Flush()) throw EFCreateError(target_, stream_->FailureCause());
}

void TSafeFile::Rename() { (void)FinishWith(q4_platform_replace); }

bool TSafeFile::RenameIfNew() { return FinishWith(q4_platform_rename_new); }

bool TSafeFile::FinishWith(int (*rename)(const char*, const char*)) {
    const bool flushed = durability_ == TDurability::Scratch || stream_->Flush();
    const std::string flushCause = flushed ? std::string() : stream_->FailureCause();
    stream_.reset();
    const auto replaced = flushed ? static_cast<platform::TReplaceResult>(rename(tempName_.c_str(), target_.c_str()))
                                  : platform::TReplaceResult::Failed;
    if (replaced == platform::TReplaceResult::TargetExists) return false;
    if (replaced != platform::TReplaceResult::Done) {
        (void)q4_platform_remove(tempName_.c_str());
        committed_ = true;  // nothing left to remove
        throw EFCreateError(target_, flushed ? ReplaceFailure(replaced) : flushCause);
    }
    committed_ = true;
    return true;
}

void TSafeFile::Settle() {
    if (durability_ == TDurability::Durable) FlushFolderEntry(target_);
    platform::RemoveUnheldTempSiblings(target_);
}

void MoveFileOver(const std::string& source, const std::string& target) {
    const auto replaced = static_cast<platform::TReplaceResult>(q4_platform_replace(source.c_str(), target.c_str()));
    if (replaced != platform::TReplaceResult::Done) throw EFCreateError(target, ReplaceFailure(replaced));
    FlushFolderEntry(target);
}

void CopyFileSafely(const std::string& source, const std::string& target) {
    TSafeFile out(target);
    CopyFileInto(source, out.Stream(), target);
    out.Commit();
}

}  // namespace q4
