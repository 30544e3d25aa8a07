#include "storage/SaveLock.h"

#include <thread>

#include "storage/Exceptions.h"
#include "storage/Platform.h"

namespace q4 {

namespace {

constexpr std::chrono::milliseconds kRetryPause{20};

}  // namespace

TSaveLock::TSaveLock(std::string save, std::chrono::milliseconds wait, const std::function<void()>& onWait)
    : save_(std::move(save)) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    bool told = false;
    for (;;) {
        if (platform::PresenceOf(save_) == platform::TPresence::Missing) return;
        try {
            file_ = std::make_unique<TFileStream>(save_, fmOpenRead | fmShareDenyNone);
        } catch (const EFOpenError&) {
            // Gone between the look and the open: there is nothing to lock.
            if (platform::PresenceOf(save_) == platform::TPresence::Missing) return;
            throw;
        }
        // Another writer may have renamed its file over the name while this
        // one waited for the old file: the turn is then on the new one.
        if (platform::TryLockForWriting(file_->Handle()) && StillNamed()) return;
        file_.reset();
        if (std::chrono::steady_clock::now() >= deadline) throw EFCreateError(save_, kBeingWrittenCause);
        if (!told) {
            told = true;
            if (onWait) onWait();
        }
        std::this_thread::sleep_for(kRetryPause);
    }
}

TSaveLock::~TSaveLock() = default;

bool TSaveLock::StillNamed() const {
    return file_ != nullptr && platform::NamesOpenFile(save_, file_->Handle());
}

}  // namespace q4
