#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "storage/Platform.h"

namespace q4 {

// One writer's turn on a save. Every writer of ours (the editor's Save and
// Save As, q4edit's set, apply and -o) holds it from the read it checks
// against until its rename and backup are done, so that two of them never
// interleave: the second waits, then finds the first one's version and
// checks against that. Programs that take no lock (the game) are not
// stopped by it; against them only the check at the commit point protects.
//
// The turn is a lock on an empty file of its own in the system's temporary
// folder, named after the save's full name, never on the save itself: on
// Windows no file can be renamed over a save while any handle on it is
// open, ours included, and the game must stay free to save while we wait.
class TSaveLock {
public:
    // Takes the turn on save, waiting up to wait while another writer has
    // it; onWait (may be empty) is called once when the wait begins, so that
    // the user learns why nothing happens. Throws EFCreateError(save) with
    // the cause when the wait ends without the turn.
    TSaveLock(std::string save, std::chrono::milliseconds wait, const std::function<void()>& onWait = {});
    ~TSaveLock();
    TSaveLock(const TSaveLock&) = delete;
    TSaveLock& operator=(const TSaveLock&) = delete;

    [[nodiscard]] const std::string& Save() const { return save_; }

private:
    std::string save_;
    std::string turnFile_;
    platform::TNativeHandle lock_ = platform::kNoHandle;
};

// How long a writer waits for another one's turn: a save of a large game
// takes seconds to compress.
inline constexpr std::chrono::milliseconds kSaveTurnWait{60'000};

// The cause given when the turn never came.
inline constexpr const char* kBeingWrittenCause =
    "Another run of this editor or of q4edit is writing it; try again when it has finished.";

}  // namespace q4
