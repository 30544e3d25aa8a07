#pragma once

#include <string>
#include <utility>
#include <vector>

namespace q4::test {

struct TRunResult {
    int ExitCode = -1;  // -1 when the program did not exit normally
    std::string Out, Err;
};

// Runs a program (looked up on PATH when its name has no slash) directly, not
// through a shell, so arguments need no quoting; standard input is empty.
// Returns its exit code and everything it wrote to standard output and
// standard error. env adds or replaces environment variables for it.
// Throws std::runtime_error when it cannot start.
[[nodiscard]] TRunResult RunProgram(const std::vector<std::string>& argv,
                                    const std::vector<std::pair<std::string, std::string>>& env = {});

}  // namespace q4::test
