#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "storage/FileStream.h"

namespace q4 {

// One writer's turn on a save. Every writer of ours (the editor's Save and
// Save As, q4edit's set, apply and -o) holds it from the read it checks
// against until its rename and backup are done, so that two of them never
// interleave: the second waits, then finds the first one's version and
// checks against that. Programs that take no lock (the game) are not
// stopped by it; against them only the check at the commit point protects.
//
// The lock is on the file that has the save's name when it is taken: a
// writer that waited while another renamed a new file over the name locks
// that new file instead. A save that does not exist yet has nothing to lock;
// its writer creates the name only where nothing is (a rename that never
// replaces).
class TSaveLock {
public:
    // Takes the turn on save, waiting up to wait while another writer has
    // it; onWait (may be empty) is called once when the wait begins, so that
    // the user learns why nothing happens. Throws EFCreateError(save) with
    // the cause when the wait ends without the turn, or the save is there but
    // cannot be read.
    TSaveLock(std::string save, std::chrono::milliseconds wait, const std::function<void()>& onWait = {});
    ~TSaveLock();
    TSaveLock(const TSaveLock&) = delete;
    TSaveLock& operator=(const TSaveLock&) = delete;

    [[nodiscard]] const std::string& Save() const { return save_; }
    // The save's file as it was when the turn was taken (nullptr when there
    // was none): the version a writer checks and backs up. Others may
    // replace the name meanwhile; this stays that file.
    [[nodiscard]] TFileStream* File() const { return file_.get(); }
    // Whether the save's name still names the locked file.
    [[nodiscard]] bool StillNamed() const;

private:
    std::string save_;
    std::unique_ptr<TFileStream> file_;
};

// How long a writer waits for another one's turn: a save of a large game
// takes seconds to compress.
inline constexpr std::chrono::milliseconds kSaveTurnWait{60'000};

// The cause given when the turn never came.
inline constexpr const char* kBeingWrittenCause =
    "Another run of this editor or of q4edit is writing it; try again when it has finished.";

}  // namespace q4
