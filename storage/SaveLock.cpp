#include "storage/SaveLock.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "storage/Exceptions.h"
#include "storage/FileNames.h"

namespace q4 {

namespace {

constexpr std::chrono::milliseconds kRetryPause{20};

// The turn's file: empty, named after the save, and removed by the writer
// whose turn ends, so nothing stays behind (a killed writer's is removed by
// the next one).
std::string TurnFileOf(const std::string& save) {
    // FNV-1a of the full name as the file system compares names: the same
    // save under any spelling has one turn.
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : platform::FoldedName(ExpandFileName(save))) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) folder = platform::PathFromUtf8(ExpandFileName(save)).parent_path();
    char name[32];
    std::snprintf(name, sizeof name, "q4-turn-%016llx", static_cast<unsigned long long>(hash));
    return platform::Utf8FromPath(folder / name);
}

}  // namespace

TSaveLock::TSaveLock(std::string save, std::chrono::milliseconds wait, const std::function<void()>& onWait)
    : save_(std::move(save)), turnFile_(TurnFileOf(save_)) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    bool told = false;
    for (;;) {
        // Opened without emptying or locking by the open itself: only the
        // explicit lock decides whose turn it is. A writer that ends its turn
        // removes the file; whoever locked it meanwhile finds it no longer
        // named and starts over on a new one.
        lock_ = platform::OpenFile(turnFile_, platform::TOpenMode::Turn);
        if (lock_ != platform::kNoHandle) {
            if (platform::TryLockForWriting(lock_) && platform::NamesOpenFile(turnFile_, lock_)) return;
            platform::CloseFile(lock_);
            lock_ = platform::kNoHandle;
        }
        if (std::chrono::steady_clock::now() >= deadline) throw EFCreateError(save_, kBeingWrittenCause);
        if (!told) {
            told = true;
            if (onWait) onWait();
        }
        std::this_thread::sleep_for(kRetryPause);
    }
}

TSaveLock::~TSaveLock() {
    (void)platform::RemoveFile(turnFile_);
    platform::CloseFile(lock_);
}

}  // namespace q4
