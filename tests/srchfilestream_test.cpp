// The working copy's stream: the windowed, case-insensitive pattern search
// that finds heroes, and ReadAt/WriteAt that every field access goes through.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/Exceptions.h"
#include "storage/MemoryStream.h"
#include "storage/USrchFileStream.h"
#include "tests/support/TempDir.h"

namespace q4 {
namespace {

using Bytes = std::vector<unsigned char>;

constexpr std::int32_t kBlock = 4096;
constexpr std::uint16_t kReadMode = fmOpenRead | fmShareDenyWrite;
constexpr std::uint16_t kReadWriteMode = fmOpenReadWrite | fmShareDenyWrite;

// A string literal with its embedded zero bytes (save strings start with a
// 16-bit length, so patterns often contain 0).
template <std::size_t N>
std::string Raw(const char (&text)[N]) {
    return std::string(text, N - 1);
}

unsigned char Upper(unsigned char b) { return b >= 'a' && b <= 'z' ? static_cast<unsigned char>(b - 32) : b; }

// The plain definition: the first offset at or after start where the pattern
// lies entirely within the data, ASCII letters compared regardless of case.
std::int32_t ReferenceSearch(const Bytes& data, std::string_view pattern, std::int64_t start) {
    const std::int64_t n = static_cast<std::int64_t>(pattern.size());
    const std::int64_t size = static_cast<std::int64_t>(data.size());
    for (std::int64_t at = std::max<std::int64_t>(start, 0); at + n <= size; ++at) {
        std::int64_t k = 0;
        while (k < n && Upper(data[at + k]) == Upper(static_cast<unsigned char>(pattern[k]))) ++k;
        if (k == n) return static_cast<std::int32_t>(at);
    }
    return -1;
}

void Place(Bytes& data, std::int64_t offset, std::string_view text) {
    std::copy(text.begin(), text.end(), data.begin() + offset);
}

// ---------------------------------------------------------------------------
// Table of searches on small hand-made files: each row says where the bytes
// are, what is searched from where, and the offset that must come back.

struct SearchCase {
    const char* name;
    std::int64_t size;
    unsigned char filler;
    std::vector<std::pair<std::int64_t, std::string>> placed;
    std::string pattern;
    std::int32_t start;
    std::int32_t expected;
};

std::ostream& operator<<(std::ostream& out, const SearchCase& c) { return out << c.name; }

class SearchTable : public ::testing::TestWithParam<SearchCase> {
protected:
    Bytes Build() const {
        const SearchCase& c = GetParam();
        Bytes data(static_cast<std::size_t>(c.size), c.filler);
        for (const auto& [offset, text] : c.placed) Place(data, offset, text);
        return data;
    }
    test::TTempDir dir_;
};

TEST_P(SearchTable, FindsTheFirstOccurrenceAtOrAfterStart) {
    const SearchCase& c = GetParam();
    const Bytes data = Build();
    ASSERT_EQ(ReferenceSearch(data, c.pattern, c.start), c.expected) << "the row itself is wrong";
    const std::string name = dir_.File("save.tmp");
    test::WriteFileBytes(name, data);

    TSrchFileStream fresh(name, kReadMode);
    EXPECT_EQ(fresh.Search(c.pattern, c.start), c.expected);

    // Nothing of a previous search may carry over: first one that runs to the
    // end of the file without a hit, then the same search again.
    TSrchFileStream reused(name, kReadMode);
    EXPECT_EQ(reused.Search("~~never~~", 0), -1);
    EXPECT_EQ(reused.Search(c.pattern, c.start), c.expected);
    EXPECT_EQ(reused.Search(c.pattern, c.start), c.expected);
}

const std::string kLong255 = [] {
    std::string s;
    for (int i = 0; i < 255; ++i) s += static_cast<char>("QuellMark"[i % 9]);
    return s;
}();

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchTable,
    ::testing::Values(
        // A step that lands on the first byte of a block reads it: the refill
        // moves the second half to the block that begins there.
        SearchCase{"BeginsAtBlock4096", 3 * kBlock, '.', {{4096, "Quill"}}, "quill", 0, 4096},
        SearchCase{"BeginsAtBlock8192", 3 * kBlock, '.', {{8192, "Quill"}}, "quill", 0, 8192},
        SearchCase{"LastByteIsFirstOfBlock4096", 3 * kBlock, '.', {{4092, "Quill"}}, "quill", 0, 4092},
        SearchCase{"LastByteIsFirstOfBlock8192", 3 * kBlock, '.', {{8188, "Quill"}}, "quill", 0, 8188},
        SearchCase{"StraddlesBlock4096", 3 * kBlock, '.', {{4094, "Quill"}}, "quill", 0, 4094},
        // start + n beyond the size: nothing to find, nothing to read.
        SearchCase{"PatternLongerThanFile", 4, '.', {{0, "abcd"}}, "abcde", 0, -1},
        SearchCase{"OccurrenceEndsBeforeStartPlusN", 4, '.', {{0, "abcd"}}, "abcd", 1, -1},
        SearchCase{"StartBeyondEnd", 100, '.', {{10, "abcd"}}, "abcd", 1000, -1},
        SearchCase{"EmptyFile", 0, '.', {}, "ab", 0, -1},
        SearchCase{"WholeFileIsThePattern", 2, '.', {{0, "Ab"}}, "aB", 0, 0},
        // The last byte of the occurrence is the file's last byte.
        SearchCase{"EndsAtLastByte", 5000, '.', {{4995, "Quill"}}, "QUILL", 0, 4995},
        SearchCase{"EndsAtLastByteOfWholeBlocks", 2 * kBlock, '.', {{8187, "Quill"}}, "QUILL", 0, 8187},
        SearchCase{"EndsAtLastByteOfShortBlock", 8193, '.', {{8188, "Quill"}}, "QUILL", 8000, 8188},
        // ASCII letters compare without case, in both directions.
        SearchCase{"UpperPatternLowerFile", 3000, '.', {{100, "quill"}}, "QUILL", 0, 100},
        SearchCase{"LowerPatternUpperFile", 3000, '.', {{100, "QUILL"}}, "quill", 0, 100},
        SearchCase{"MixedCase", 3000, '.', {{100, "qUiLl"}}, "QuIlL", 0, 100},
        // Bytes from 128 up and non-letters are not folded.
        SearchCase{"HighBytesMatchOnlyThemselves", 3000, '.', {{100, "\xE4rn"}}, "\xC4RN", 0, -1},
        SearchCase{"HighBytesMatchThemselves", 3000, '.', {{100, "\xC4rn"}}, "\xC4RN", 0, 100},
        SearchCase{"NonLettersAreNotFolded", 3000, '.', {{100, "{a@"}, {200, "[A`"}}, "[a`", 0, 200},
        // An occurrence one or more bytes after a failed partial match.
        SearchCase{"AfterFailedPartialMatch", 3000, '.', {{100, "abaabab"}}, "abab", 0, 103},
        SearchCase{"RepeatedByteNearestEndDecidesShift", 3000, '.', {{99, "xbbbcb"}}, "bbcb", 99, 101},
        SearchCase{"DoubledLastLetter", 3000, '.', {{100, "BelBell"}}, "bell", 100, 103},
        SearchCase{"DoubledLastLetterNameString", 3000, 0, {{100, Raw("\x04\x00" "Bel" "\x04\x00" "Bell")}},
                   Raw("\x04\x00" "Bell"), 0, 105},
        // An occurrence that begins before start is skipped even though it
        // ends after start.
        SearchCase{"BeginsBeforeStart", 3000, '.', {{100, "Quill"}, {300, "Quill"}}, "quill", 101, 300},
        SearchCase{"BeginsAtStart", 3000, '.', {{100, "Quill"}, {300, "Quill"}}, "quill", 100, 100},
        // The first candidate's last byte lies in a later block than start:
        // the candidates that begin below the boundary need the block below.
        SearchCase{"StartJustBelowBoundaryHitStraddles", 3 * kBlock, '.', {{4094, "Quill"}}, "quill", 4094, 4094},
        SearchCase{"StartJustBelowBoundaryHitBelow", 3 * kBlock, '.', {{4093, "Quill"}}, "quill", 4092, 4093},
        SearchCase{"StartJustBelowBoundaryHitAtBoundary", 3 * kBlock, '.', {{4096, "Quill"}}, "quill", 4093, 4096},
        SearchCase{"StartJustBelow8192", 3 * kBlock, '.', {{8190, "Quill"}}, "quill", 8188, 8190},
        SearchCase{"LongestPatternAcrossBoundary", 3 * kBlock, '.', {{4000, kLong255}}, kLong255, 3900, 4000},
        SearchCase{"LongestPatternStartBelowBoundary", 3 * kBlock, '.', {{4000, kLong255}}, kLong255, 4000, 4000},
        SearchCase{"ShortestPattern", 3000, 0, {{2999 - 1, Raw("\x01\x00")}}, Raw("\x01\x00"), 0, 2998}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

TEST(SrchFileStream, RestartingOneByteAfterEachHitListsEveryOccurrence) {
    // The hero lookup restarts one byte after a hit it rejects. With a
    // self-overlapping pattern around the block boundaries the restart begins
    // in the block below the next candidate's last byte.
    test::TTempDir dir;
    Bytes data(4 * kBlock, '.');
    for (std::int64_t at : {4080, 4092, 8189, 12285}) Place(data, at, "annanna");
    const std::string name = dir.File("save.tmp");
    test::WriteFileBytes(name, data);

    std::vector<std::int32_t> expected;
    for (std::int32_t at = ReferenceSearch(data, "ANNA", 0); at >= 0; at = ReferenceSearch(data, "ANNA", at + 1)) {
        expected.push_back(at);
    }
    ASSERT_EQ(expected.size(), 8u);

    TSrchFileStream stream(name, kReadMode);
    std::vector<std::int32_t> found;
    for (std::int32_t at = stream.Search("ANNA", 0); at >= 0; at = stream.Search("ANNA", at + 1)) {
        found.push_back(at);
        ASSERT_LE(found.size(), expected.size());
    }
    EXPECT_EQ(found, expected);
}

TEST(SrchFileStream, SearchSeesWhatWriteAtChangedSinceTheLastSearch) {
    test::TTempDir dir;
    const std::string name = dir.File("save.tmp");
    test::WriteFileBytes(name, Bytes(100000, 0));
    TSrchFileStream stream(name, kReadWriteMode);
    const std::string pattern = Raw("\x05\x00Quill");
    ASSERT_EQ(stream.Search(pattern, 0), -1);
    ASSERT_TRUE(WriteAt(stream, pattern.data(), 70000, pattern.size()));
    EXPECT_EQ(stream.Search(pattern, 60000), 70000);  // where the last search read ahead
    EXPECT_EQ(stream.Search(pattern, 0), 70000);
    ASSERT_TRUE(WriteAt(stream, pattern.data(), 5000, pattern.size()));
    EXPECT_EQ(stream.Search(pattern, 0), 5000);
    EXPECT_EQ(stream.Search(pattern, 5001), 70000);
}

TEST(SrchFileStream, RefusesPatternsOutsideTwoTo255Bytes) {
    test::TTempDir dir;
    const std::string name = dir.File("save.tmp");
    test::WriteFileBytes(name, Bytes(5000, 'a'));
    TSrchFileStream stream(name, kReadMode);
    for (std::size_t length : {0u, 1u, 256u, 300u}) {
        SCOPED_TRACE(length);
        try {
            (void)stream.Search(std::string(length, 'a'), 0);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Search pattern must be 2 to 255 bytes long");
        }
    }
    EXPECT_EQ(stream.Search(std::string(255, 'A'), 0), 0);
}

TEST(SrchFileStream, NegativeStartSearchesFromTheBeginning) {
    test::TTempDir dir;
    const std::string name = dir.File("save.tmp");
    Bytes data(5000, '.');
    Place(data, 0, "Quill");
    test::WriteFileBytes(name, data);
    TSrchFileStream stream(name, kReadMode);
    EXPECT_EQ(stream.Search("quill", -3), 0);
}

// A stream that keeps reporting the size the file had when it was opened, as
// when the file shrinks between the search taking the size and reading.
class TStaleSizeStream : public TSrchFileStream {
public:
    TStaleSizeStream(const std::string& name, std::int64_t size) : TSrchFileStream(name, kReadMode), size_(size) {}
    [[nodiscard]] std::int64_t Size() const override { return size_; }

private:
    std::int64_t size_;
};

struct ShrinkCase {
    std::int64_t size;
    std::int64_t shrunkTo;
    const char* message;
};

TEST(SrchFileStream, ShortReadRaisesRangeErrorWithTheCountAskedFor) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows lets nobody shorten the file while the stream holds it";
#endif
    const ShrinkCase cases[] = {
        {3 * kBlock, 5000, "Can't rean 4096 bytes of Data from File"},
        {10000, 8500, "Can't rean 1808 bytes of Data from File"},  // the last block: size - 8192
        {10000, 0, "Can't rean 4096 bytes of Data from File"},
        {600000, 300000, "Can't rean 4096 bytes of Data from File"},
    };
    for (const ShrinkCase& c : cases) {
        SCOPED_TRACE(c.shrunkTo);
        test::TTempDir dir;
        const std::string name = dir.File("save.tmp");
        Bytes data(static_cast<std::size_t>(c.size), '.');
        data[0] = 'Q';
        test::WriteFileBytes(name, data);
        TStaleSizeStream stream(name, c.size);
        std::filesystem::resize_file(name, static_cast<std::uintmax_t>(c.shrunkTo));
        try {
            (void)stream.Search("~~never~~", 0);
            ADD_FAILURE() << "no exception";
        } catch (const ERangeError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // The stream stays open and usable.
        std::uint32_t value = 0;
        ReadAt(stream, &value, 0, 1);
        EXPECT_EQ(value, c.shrunkTo > 0 ? std::uint32_t{'Q'} : 0u);
    }
}

// ---------------------------------------------------------------------------
// Random files from small alphabets (so that partial and full matches are
// frequent) against the plain definition, several searches per stream.

TEST(SrchFileStream, AgreesWithPlainSearchOnRandomFiles) {
    std::mt19937 random(20240611);
    const auto uniform = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(random);
    };
    const std::string symbols = Raw("aAbBnN\x00\xE1\xC1.");
    test::TTempDir dir;
    const std::string name = dir.File("save.tmp");

    for (int file = 0; file < 2500; ++file) {
        // Mostly a few blocks; some files span several read-ahead chunks.
        const std::int64_t size = file % 60 == 0 ? uniform(250000, 700000)
                                  : file % 4 == 0 ? uniform(0, 40000)
                                                  : uniform(0, 3 * kBlock + 300);
        const std::string alphabet = symbols.substr(static_cast<std::size_t>(uniform(0, 6)), uniform(2, 4));
        Bytes data(static_cast<std::size_t>(size));
        for (auto& b : data) b = static_cast<unsigned char>(alphabet[uniform(0, alphabet.size() - 1)]);

        std::unique_ptr<TSrchFileStream> stream;
        std::int32_t previousHit = -1;
        for (int search = 0; search < 6; ++search) {
            std::string pattern;
            const std::int64_t length = uniform(0, 9) == 0 ? uniform(2, 255) : uniform(2, 6);
            if (size >= length && uniform(0, 1) == 0) {
                // A piece of the file with its letters' case flipped at random,
                // also planted across a block boundary now and then.
                std::int64_t from = uniform(0, size - length);
                if (size > kBlock + length && uniform(0, 2) == 0) {
                    const std::int64_t boundary = kBlock * uniform(1, (size - length) / kBlock);
                    from = std::clamp<std::int64_t>(boundary - uniform(0, length), 0, size - length);
                }
                for (std::int64_t k = 0; k < length; ++k) {
                    char c = static_cast<char>(data[from + k]);
                    if (std::isalpha(static_cast<unsigned char>(c)) && uniform(0, 1) == 0) c ^= 0x20;
                    pattern += c;
                }
            } else {
                for (std::int64_t k = 0; k < length; ++k) pattern += alphabet[uniform(0, alphabet.size() - 1)];
            }
            std::int64_t start = 0;
            switch (uniform(0, 3)) {
                case 0: start = uniform(0, size + 2); break;
                case 1: start = size > kBlock ? kBlock * uniform(1, size / kBlock) - uniform(0, length + 1) : 0; break;
                case 2: start = previousHit + 1; break;
                default: start = 0; break;
            }
            start = std::max<std::int64_t>(start, 0);
            if (search == 0) {
                test::WriteFileBytes(name, data);
                stream = std::make_unique<TSrchFileStream>(name, kReadMode);
            }
            const std::int32_t expected = ReferenceSearch(data, pattern, start);
            const std::int32_t found = stream->Search(pattern, static_cast<std::int32_t>(start));
            ASSERT_EQ(found, expected) << "file " << file << " size " << size << " search " << search
                                       << " pattern length " << pattern.size() << " start " << start;
            if (found >= 0) previousHit = found;
        }
    }
}

// ---------------------------------------------------------------------------

TEST(ReadAtWriteAt, ReadPastTheEndIsZeroExtended) {
    test::TTempDir dir;
    const std::string name = dir.File("save.tmp");
    test::WriteFileBytes(name, {0xAA, 0xBB, 0xCC, 0x34, 0x12});
    TSrchFileStream file(name, kReadMode);
    TMemoryStream memory(Bytes{0xAA, 0xBB, 0xCC, 0x34, 0x12});
    for (TStream* stream : {static_cast<TStream*>(&file), static_cast<TStream*>(&memory)}) {
        std::uint32_t value = 0xFFFFFFFF;
        ReadAt(*stream, &value, 3, 4);
        EXPECT_EQ(value, 0x1234u);
        value = 0xFFFFFFFF;
        ReadAt(*stream, &value, 10, 4);
        EXPECT_EQ(value, 0u);
        // A negative offset (a field before the head of a hero found too close
        // to the start) reads nothing rather than the file's first bytes.
        value = 0xFFFFFFFF;
        ReadAt(*stream, &value, -2, 4);
        EXPECT_EQ(value, 0u);
    }
}

TEST(ReadAtWriteAt, WriteThenReadRoundTripsInPlace) {
    test::TTempDir dir;
    const std::string name = dir.File("save.tmp");
    test::WriteFileBytes(name, Bytes(10000, 0x11));
    {
        TSrchFileStream stream(name, kReadWriteMode);
        const std::uint32_t written = 0x0A0B0C0D;
        EXPECT_TRUE(WriteAt(stream, &written, 4094, 3));  // across a block boundary, low bytes only
        (void)stream.Search("~~never~~", 0);                // moves the position elsewhere
        std::uint32_t read = 0;
        ReadAt(stream, &read, 4094, 3);
        EXPECT_EQ(read, 0x0B0C0Du);
        EXPECT_FALSE(WriteAt(stream, &written, -1, 4));
    }
    Bytes expected(10000, 0x11);
    expected[4094] = 0x0D;
    expected[4095] = 0x0C;
    expected[4096] = 0x0B;
    EXPECT_EQ(test::ReadFileBytes(name), expected);
}

TEST(ReadAtWriteAt, WriteOnReadOnlyStreamReportsFailure) {
    test::TTempDir dir;
    const std::string name = dir.File("save.tmp");
    test::WriteFileBytes(name, Bytes(100, 0x11));
    {
        TSrchFileStream stream(name, kReadMode);
        const std::uint32_t value = 0x12345678;
        EXPECT_FALSE(WriteAt(stream, &value, 10, 4));
    }
    EXPECT_EQ(test::ReadFileBytes(name), Bytes(100, 0x11));
}

}  // namespace
}  // namespace q4
