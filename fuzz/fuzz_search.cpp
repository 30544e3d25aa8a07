// The windowed search against a plain reference search on arbitrary files,
// patterns and starts.
//
// Input: [pattern length][start, 16-bit signed][file size, 16-bit][plant
// offset, 16-bit][flags] [pattern bytes] [file bytes, repeated up to the file
// size]. The pattern is planted (with its letters' case flipped by the flags)
// at the plant offset, so hits land on and around the 4096-byte block edges
// of the search window. Each input searches three times on the same stream:
// from the start given, again just past the hit (as the hero lookup does),
// and after a byte at the plant offset was rewritten through WriteAt.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzFiles.h"
#include "storage/Exceptions.h"
#include "storage/USrchFileStream.h"

namespace {

unsigned char Upper(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

// The first offset at or after start (negative counts as 0) where the pattern
// lies wholly inside the file, letters compared without regard to case.
std::int32_t ReferenceSearch(const std::vector<unsigned char>& file, const std::string& pattern, std::int32_t start) {
    const std::size_t n = pattern.size();
    for (std::size_t s = static_cast<std::size_t>(std::max(start, 0)); s + n <= file.size(); ++s) {
        std::size_t k = 0;
        while (k < n && Upper(file[s + k]) == Upper(static_cast<unsigned char>(pattern[k]))) ++k;
        if (k == n) return static_cast<std::int32_t>(s);
    }
    return -1;
}

std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kFixed = 8;
    constexpr std::size_t kMaxFile = 5 * 4096 + 100;
    if (size < kFixed) return 0;
    const std::size_t n = data[0];
    const auto start = static_cast<std::int16_t>(Get16(data + 1));
    const std::size_t fileSize = Get16(data + 3) % (kMaxFile + 1);
    const std::size_t plantAt = fileSize == 0 ? 0 : Get16(data + 5) % fileSize;
    const std::uint8_t flags = data[7];

    std::string pattern;
    std::size_t at = kFixed;
    for (std::size_t k = 0; k < n; ++k) pattern += static_cast<char>(at < size ? data[at++] : 'a' + k % 26);
    std::vector<unsigned char> file(fileSize, 0);
    if (at < size) {
        for (std::size_t i = 0; i < fileSize; ++i) file[i] = data[at + i % (size - at)];
    }
    if ((flags & 0x80) != 0) {
        for (std::size_t k = 0; k < n && plantAt + k < fileSize; ++k) {
            unsigned char c = static_cast<unsigned char>(pattern[k]);
            if ((flags >> (k % 7) & 1) != 0 && ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) c ^= 0x20;
            file[plantAt + k] = c;
        }
    }

    static const q4::fuzz::TScratchCleanup cleanup{q4::fuzz::ScratchName("search")};
    const std::string& name = cleanup.name;
    q4::fuzz::WriteScratch(name, file.data(), file.size());
    q4::TSrchFileStream stream(name, q4::fmOpenReadWrite | q4::fmShareDenyWrite);

    if (n < 2) {
        bool refused = false;
        try {
            (void)stream.Search(pattern, start);
        } catch (const q4::Exception&) {
            refused = true;
        }
        FUZZ_CHECK(refused);
        return 0;
    }

    const std::int32_t expected = ReferenceSearch(file, pattern, start);
    const std::int32_t got = stream.Search(pattern, start);
    if (got != expected) {
        std::fprintf(stderr, "size %zu pattern %zu start %d: got %d, expected %d\n", fileSize, n, start, got,
                     expected);
    }
    FUZZ_CHECK(got == expected);

    if (expected >= 0) {
        FUZZ_CHECK(stream.Search(pattern, expected + 1) == ReferenceSearch(file, pattern, expected + 1));
    }

    if (fileSize > 0) {
        // A write between searches must be seen by the next one.
        const unsigned char changed = static_cast<unsigned char>(file[plantAt] ^ (flags & 0x7F ? flags & 0x7F : 1));
        FUZZ_CHECK(q4::WriteAt(stream, &changed, static_cast<std::int32_t>(plantAt), 1));
        file[plantAt] = changed;
        FUZZ_CHECK(stream.Search(pattern, start) == ReferenceSearch(file, pattern, start));
    }
    return 0;
}
