#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace q4 {

// What a list of saves shows about one save: the map's name and the
// difficulty as the General page shows them, and how many hero records the
// heroes panel would list.
struct TSaveSummary {
    std::string MapName;  // raw single-byte text, cut at its first zero
    std::string GameDifficulty;
    std::size_t HeroCount = 0;
};

// Reads the summary of save without opening it for editing: no working copy
// is made and nothing of the save is held afterwards. A compressed save
// (".q4s" in any case) is unpacked into scratch, a file of the caller's that
// no editor uses (in a private temporary folder), which is removed again; any
// other file is read where it lies, for reading only, while others may write
// it. nullopt when the file is no save. Throws what opening, reading or
// unpacking throws (EFOpenError, EReadError, EZLibError).
[[nodiscard]] std::optional<TSaveSummary> ReadSaveSummary(const std::string& save, const std::string& scratch);

}  // namespace q4
