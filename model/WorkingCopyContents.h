#pragma once

#include <string>

namespace q4 {

// What a working copy that an earlier run left behind holds, for the question
// whether to recover it: when it was last written (local time) and which
// heroes it changes against the save, found by the same field comparison as
// `q4edit diff`. "It was last written on 2025-03-04 at 14:05 and changes the
// heroes Gorlag and Mira." When the comparison cannot be made (the save
// cannot be read or decompressed, either file is no save) only the time is
// told; when not even that is known, the text is empty. Never throws.
[[nodiscard]] std::string DescribeWorkingCopy(const std::string& save, const std::string& workingCopy);

}  // namespace q4
