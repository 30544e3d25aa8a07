#pragma once

// The base of the tests that run q4edit (Q4EDIT_PATH): each test works in a
// folder of its own and gives the tool a temporary folder of its own, which
// must be empty again after every run: the tool's working copies never
// outlive it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/GzipFiles.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace q4::test {

class TCliTest : public testing::Test {
protected:
    using TBytes = std::vector<unsigned char>;

    TRunResult Q4(std::vector<std::string> args) {
        args.insert(args.begin(), Q4EDIT_PATH);
        TRunResult r = RunProgram(args, {{"TMPDIR", tmp_.Path()}});
        EXPECT_TRUE(std::filesystem::is_empty(tmp_.Path())) << "q4edit left files in its temporary folder";
        return r;
    }
    [[nodiscard]] std::string File(const std::string& name) const { return dir_.File(name); }
    std::string Compressed(const std::string& name, const TBytes& bytes, std::int32_t timeStamp = 0) {
        WriteCompressed(File(name), bytes, timeStamp);
        return File(name);
    }
    std::string Plain(const std::string& name, const TBytes& bytes) {
        WriteFileBytes(File(name), bytes);
        return File(name);
    }
    [[nodiscard]] std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_.Path()))
            names.insert(e.path().filename().string());
        return names;
    }

private:
    TTempDir dir_;
    TTempDir tmp_;
};

// A hero offset as q4edit prints it: eight upper-case hex digits.
inline std::string Hex8(std::int64_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
    return text;
}

}  // namespace q4::test
