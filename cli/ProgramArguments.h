#pragma once

#include <string>
#include <vector>

namespace q4::cli {

// The command line as UTF-8, and standard output and error set up so that
// what q4edit prints reaches the user unchanged. On POSIX the arguments are
// taken as they come. On Windows they are read from the wide command line
// (argv holds the ANSI code page, where a name outside it is already lost),
// output is binary (line ends are "\n" as on every platform, so that files
// and pipes get the same bytes), and a console is switched to UTF-8 for the
// run and back afterwards.
class TProgramArguments {
public:
    TProgramArguments(int argc, char** argv);
    ~TProgramArguments();
    TProgramArguments(const TProgramArguments&) = delete;
    TProgramArguments& operator=(const TProgramArguments&) = delete;

    [[nodiscard]] int Count() const { return static_cast<int>(pointers_.size()) - 1; }
    [[nodiscard]] char** Values() { return pointers_.data(); }

private:
    std::vector<std::string> values_;
    std::vector<char*> pointers_;  // into values_, ending with a null pointer
    unsigned consoleCodePage_ = 0;  // to restore; 0 when unchanged
};

}  // namespace q4::cli
