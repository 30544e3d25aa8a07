#pragma once

// A failing file layer for tests. The executables that link this unit are
// linked with --wrap for the platform layer's open, read, write, flush,
// replace and remove calls (storage/Platform.h), so every one of them that
// the core makes passes through here first. While
// armed, the calls on files below a directory are counted, and the N-th one
// fails in the chosen way; everything else goes to the system unchanged.
//
// The same unit drives a test-only copy of q4edit through the environment:
// Q4_FAULT_DIR (the directory), Q4_FAULT_AT (N; 0 only counts), Q4_FAULT_KIND
// (error, short or nospace), Q4_FAULT_CALLS (a TCalls number; writes when
// unset) and Q4_FAULT_COUNT (a file that receives the
// number of calls counted when the program exits).
#include <cstddef>
#include <string>
#include <vector>

namespace q4::test::fault {

enum class TFailure {
    Error,    // the call fails (an I/O error)
    Short,    // a write takes half its bytes, then the disk is full
    NoSpace,  // the call fails (no space left)
};

inline constexpr TFailure kAllFailures[] = {TFailure::Error, TFailure::Short, TFailure::NoSpace};

[[nodiscard]] const char* FailureName(TFailure failure);

// Which calls are counted and may fail. A short failure of an open, read or
// remove is a plain failure with the disk-full code.
enum TCalls : unsigned {
    kWriteCalls = 1,   // write, flush, replace
    kReadCalls = 2,    // open, read
    kRemoveCalls = 4,  // remove
    kAllCalls = kWriteCalls | kReadCalls | kRemoveCalls,
    // Not a kind: the N-th call and every one after it fail, as they do
    // while another program holds the file (a viewer holding an old backup
    // on Windows).
    kFromThenOn = 8,
};

// Starts counting calls on files below directory; failAt 0 only counts.
void Arm(const std::string& directory, std::size_t failAt, TFailure failure, unsigned calls = kWriteCalls);
// Stops counting and returns the number of calls counted since Arm.
std::size_t Disarm();
// Whether the armed failure has happened.
[[nodiscard]] bool Fired();
// The renames since Arm that gave a watched file its name while some of what
// was written to it had not been flushed to the disk ("source -> target"):
// a power failure could leave that name on missing content.
[[nodiscard]] std::vector<std::string> UnflushedRenames();

}  // namespace q4::test::fault
