#pragma once

#include <stdexcept>
#include <string>

namespace CLI {
class App;
}

namespace q4::cli {

// Exit codes of q4edit.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFileError = 1;   // unreadable/unwritable, not a save, codec failure
inline constexpr int kExitUsage = 2;       // usage error or value out of range; nothing written
inline constexpr int kExitNotFound = 3;    // the hero was not found
inline constexpr int kExitDiffer = 4;      // diff: the saves differ (not a failure)

// A usage error found after parsing (a value out of range, an unknown name).
class EUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The hero named on the command line is not in the save.
class EHeroNotFound : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Each group of subcommands registers itself on the application. A callback
// reports failure by throwing: q4::Exception (exit 1), EUsageError (exit 2),
// EHeroNotFound (exit 3).
void AddPackCommands(CLI::App& app);
void AddSaveCommands(CLI::App& app);
void AddApplyCommand(CLI::App& app);
// diff's result is a value, not a failure: it sets exitCode to kExitOk or
// kExitDiffer.
void AddDiffCommand(CLI::App& app, int& exitCode);

}  // namespace q4::cli
