/*
 * Checks how a save's header is read into display texts, and how text is converted between Latin-1
 * and UTF-8. Header bytes come either from a buffer placed by hand or from the shared builder
 * driven by a plan; they go through an in-memory stream into the header loader, and the resulting
 * texts are compared with literals. The hand-placed bytes guard against the builder and the reader
 * sharing one mistake. The trial-version test also takes the spans recorded while reading and
 * feeds two headers to the field and byte comparisons, so there the streams must outlive the
 * headers' first use.
 */
#include <gtest/gtest.h>

#include <vector>

#include "model/Latin1.h"
#include "model/SaveDiff.h"
#include "model/SaveHeader.h"
#include "storage/MemoryStream.h"
#include "tests/support/SaveBuilder.h"

namespace q4 {
namespace {

using test::THeaderSpec;
using Bytes = std::vector<unsigned char>;

// Returns an empty optional when the bytes are not a known save. The stream lives only for this
// call, so a test that compares streams afterwards has to build its own.
std::optional<TSaveHeader> Load(Bytes bytes) {
    TMemoryStream stream(std::move(bytes));
    return LoadSaveHeader(stream);
}

// The two magics share their first 13 bytes; the fourteenth, 0x2F or 0x39, alone tells the
// versions apart.
const Bytes kMagicV1 = {'Q', '4', '_', 'S', 'A', 'V', 'E', '_', 'G', 'A', 'M', 'E', 0, 0x2F};
const Bytes kMagicV2 = {'Q', '4', '_', 'S', 'A', 'V', 'E', '_', 'G', 'A', 'M', 'E', 0, 0x39};

// Grows the buffer with zeros before copying, because std::copy writes into existing elements and
// would otherwise run past the end.
void Put(Bytes& bytes, std::size_t at, std::initializer_list<unsigned char> values) {
    if (bytes.size() < at + values.size()) bytes.resize(at + values.size(), 0);
    std::copy(values.begin(), values.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// Laid out by hand from the header table, independent of the save builder.
Bytes HandMadeHeader(const Bytes& magic, std::size_t shift) {
    // The shift is 0 for v 1.0 and 4 for v 2.0: everything after the magic lies four bytes later,
    // so the map type sits at 21 or 25.
    Bytes bytes = magic;
    bytes.resize(64, 0xEE);  // unread bytes hold something other than zero
    Put(bytes, shift + 21, {1});                      // campaign
    Put(bytes, shift + 22, {3, 0, 'a', '\\', 'b'});   // L1 = 3, path
    // Each added term is the length of a string already passed: 3 for the path, then 2 for the
    // name. With shift 0 the name length lies at 30, the map size at 34, the sides at 36 and the
    // difficulty at 41.
    Put(bytes, shift + 27 + 3, {2, 0, 'N', 'm'});     // L2 = 2, name
    Put(bytes, shift + 29 + 3 + 2, {0xE4, 0x00});     // map size 228
    // The low byte is zero and the high byte is one, so a reader that tested just the first byte
    // would wrongly report a single side.
    Put(bytes, shift + 31 + 3 + 2, {0x00, 0x01});     // sides 0x0100
    Put(bytes, shift + 36 + 3 + 2, {3});              // Expert
    return bytes;
}

TEST(SaveHeader, HandMadeLayoutsOfBothVersions) {
    for (const auto& [magic, shift, version] :
         {std::tuple{kMagicV1, 0, "v 1.0"}, std::tuple{kMagicV2, 4, "v 2.0"}}) {
        const auto header = Load(HandMadeHeader(magic, static_cast<std::size_t>(shift)));
        ASSERT_TRUE(header.has_value()) << version;
        EXPECT_EQ(header->Version.Text, version);
        const TGeneralInfo& info = header->Info;
        EXPECT_EQ(info.SaveVersion, version);
        EXPECT_EQ(info.MapType, "Campaign");
        EXPECT_EQ(info.MapPath, "a\\b");
        EXPECT_EQ(info.MapName, "Nm");
        EXPECT_EQ(info.MapSize, "Large");
        EXPECT_EQ(info.MapSides, "Double Sided");
        EXPECT_EQ(info.GameDifficulty, "Expert");
    }
}

TEST(SaveHeader, MagicAloneReadsAsZeros) {
    for (const auto& [magic, version] : {std::pair{kMagicV1, "v 1.0"}, std::pair{kMagicV2, "v 2.0"}}) {
        // The buffer ends right after the 14 magic bytes, so every field lies past the end. Zero
        // lengths give empty strings, and a zero map size matches no named size and shows as four
        // hex digits.
        const auto header = Load(magic);
        ASSERT_TRUE(header.has_value());
        const TGeneralInfo& info = header->Info;
        EXPECT_EQ(info.SaveVersion, version);
        EXPECT_EQ(info.MapType, "Single Map");
        EXPECT_EQ(info.MapPath, "");
        EXPECT_EQ(info.MapName, "");
        EXPECT_EQ(info.MapSize, "0000");
        EXPECT_EQ(info.MapSides, "Single Sided");
        EXPECT_EQ(info.GameDifficulty, "Novice");
    }
}

TEST(SaveHeader, NotASave) {
    const Bytes lowerCase = {'q', '4', '_', 's', 'a', 'v', 'e', '_', 'g', 'a', 'm', 'e', 0, 0x2F};
    Bytes layout30 = kMagicV1;
    layout30[13] = 0x30;
    Bytes noZero = kMagicV1;
    noZero[12] = ' ';
    const Bytes thirteen(kMagicV1.begin(), kMagicV1.end() - 1);
    Bytes shortV2 = kMagicV2;
    shortV2.pop_back();
    // The 200 zero bytes are long enough for a header, so that case must fail on content, while
    // the empty and 13-byte ones fail on length.
    const Bytes cases[] = {{}, lowerCase, layout30, noZero, thirteen, shortV2, Bytes(200, 0)};
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_FALSE(Load(cases[i]).has_value()) << "case " << i;
}

// A plan to build from, paired with the texts the loader must produce for it.
struct TFieldCase {
    THeaderSpec Plan;
    const char* MapType;
    const char* MapSize;
    const char* Sides;
    const char* Difficulty;
};

TEST(SaveHeader, FieldTexts) {
    // The path and name keep the spec's defaults, which is why the checks below compare them with
    // the plan and not with literals.
    auto plan = [](std::uint8_t kind, std::uint16_t size, std::uint16_t sides, std::uint8_t difficulty) {
        THeaderSpec s;
        s.MapKind = kind;
        s.MapSize = size;
        s.Sides = sides;
        s.Difficulty = difficulty;
        return s;
    };
    // Any nonzero kind is a campaign and any nonzero sides value is double sided. Sizes and
    // difficulties without a name fall back to four upper-case hex digits: 100 is 0x64 and shows
    // as 0064, 255 shows as 00FF.
    const TFieldCase cases[] = {
        {plan(0, 76, 0, 0), "Single Map", "Small", "Single Sided", "Novice"},
        {plan(2, 152, 1, 1), "Campaign", "Medium", "Double Sided", "Intermediate"},
        {plan(255, 228, 0x0100, 2), "Campaign", "Large", "Double Sided", "Advanced"},
        {plan(1, 304, 0, 3), "Campaign", "Extra Large", "Single Sided", "Expert"},
        {plan(0, 100, 0, 4), "Single Map", "0064", "Single Sided", "Champion"},
        {plan(0, 0, 0, 5), "Single Map", "0000", "Single Sided", "0005"},
        {plan(0, 0xABCD, 0, 255), "Single Map", "ABCD", "Single Sided", "00FF"},
    };
    for (const TSaveVersion& version : kSaveVersions) {
        // Taken by copy, since the version is written into the plan and the table is const.
        for (TFieldCase c : cases) {
            c.Plan.Version = version;
            const auto header = Load(test::BuildHeader(c.Plan));
            ASSERT_TRUE(header.has_value());
            const TGeneralInfo& info = header->Info;
            SCOPED_TRACE(info.SaveVersion + " " + c.MapSize);
            EXPECT_EQ(info.MapType, c.MapType);
            EXPECT_EQ(info.MapPath, c.Plan.MapPath);
            EXPECT_EQ(info.MapName, c.Plan.MapName);
            EXPECT_EQ(info.MapSize, c.MapSize);
            EXPECT_EQ(info.MapSides, c.Sides);
            EXPECT_EQ(info.GameDifficulty, c.Difficulty);
        }
    }
}

TEST(SaveHeader, StringsAndTheirLengths) {
    THeaderSpec plan;
    plan.MapPath = "";  // L2 then lies at a + 27
    // The explicit length 8 keeps the bytes after the zero; without it the string would end at
    // four. The map size still reads correctly below, so the reader moves on by the stored length
    // and not by the shortened label.
    plan.MapName = std::string("Zero\0Cut", 8);
    plan.MapSize = 304;
    plan.Difficulty = 4;
    auto header = Load(test::BuildHeader(plan));
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->Info.MapPath, "");
    EXPECT_EQ(header->Info.MapName, "Zero");  // the label ends at the zero byte
    EXPECT_EQ(header->Info.MapSize, "Extra Large");
    EXPECT_EQ(header->Info.GameDifficulty, "Champion");

    // Latin-1 bytes come back raw.
    plan.MapPath = "Karten\\\xC4rger.q4m";
    header = Load(test::BuildHeader(plan));
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->Info.MapPath, plan.MapPath);
    EXPECT_EQ(Latin1ToUtf8(header->Info.MapPath), "Karten\\\xC3\x84rger.q4m");

    // A name length beyond the end of the file: the text stops at the file's
    // end and the later fields read as zeros.
    Bytes bytes = test::BuildHeader(plan);
    // Map type at 21, one byte for it, two for the path length, the 16 path bytes, then three
    // unread bytes: 43. The 21 holds for the v 1.0 layout.
    const std::size_t nameLengthAt = 21 + 1 + 2 + plan.MapPath.size() + 3;
    // Low byte first, this makes a length of 0x7FFF, or 32767, far more than the file holds.
    bytes[nameLengthAt] = 0xFF;
    bytes[nameLengthAt + 1] = 0x7F;
    header = Load(bytes);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->Info.MapName.substr(0, plan.MapName.size()), "Zero");
    EXPECT_EQ(header->Info.MapSize, "0000");
    EXPECT_EQ(header->Info.MapSides, "Single Sided");
    EXPECT_EQ(header->Info.GameDifficulty, "Novice");
}

// A version is a row of steps that the reader, diff's spans and the fixture
// all walk: trial rows, passed in, with two more unread bytes before the map
// name, and without the sides.
TEST(SaveHeader, TrialVersionsAreOnlyRows) {
    using enum TGeneralFieldId;
    // Differs from v 2.0 in one step: five unread bytes instead of three between path and name.
    constexpr auto kTwoMore = std::to_array<THeaderStep>({Skip(11), Byte(MapType), SaveString(MapPath), Skip(5),
        SaveString(MapName), Number16(MapSize), Number16(MapSides), Skip(3), Byte(GameDifficulty)});
    // Skip(5) stands for the two bytes of the sides plus the three unread ones after them, so the
    // difficulty keeps its place.
    constexpr auto kNoSides = std::to_array<THeaderStep>({Skip(11), Byte(MapType), SaveString(MapPath), Skip(3),
        SaveString(MapName), Number16(MapSize), Skip(5), Byte(GameDifficulty)});
    // Each row holds the last magic byte, the version text and the steps.
    const auto trials = std::to_array<TSaveVersion>({{0x3A, "v 2.1", kTwoMore}, {0x3B, "v 2.2", kNoSides}});
    static_assert(StepsAreSound(kTwoMore) && StepsAreSound(kNoSides));
    auto span = [](const TSaveHeader& header, TGeneralFieldId field) {
        return header.Spans[static_cast<std::size_t>(field)];
    };

    THeaderSpec plan;
    plan.MapName = "Far Isle";
    plan.MapSize = 228;
    plan.Sides = 1;
    plan.Difficulty = 3;
    // The same plan built as v 2.0 is the yardstick for the trial's offsets.
    plan.Version = SaveVersionOf("v 2.0");
    const Bytes v2Bytes = test::BuildHeader(plan);
    const auto v2 = Load(v2Bytes);
    ASSERT_TRUE(v2.has_value());

    plan.Version = trials[0];
    const Bytes twoMore = test::BuildHeader(plan);
    EXPECT_FALSE(Load(twoMore).has_value()) << "the known versions do not take it";
    TMemoryStream stream(twoMore);
    const auto header = LoadSaveHeader(stream, trials);
    ASSERT_TRUE(header.has_value());
    const TGeneralInfo& info = header->Info;
    EXPECT_EQ(info.SaveVersion, "v 2.1");
    EXPECT_EQ(info.MapPath, plan.MapPath);
    EXPECT_EQ(info.MapName, "Far Isle");
    EXPECT_EQ(info.MapSize, "Large");
    EXPECT_EQ(info.MapSides, "Double Sided");
    EXPECT_EQ(info.GameDifficulty, "Expert");
    // The extra bytes come after the path, so its span must not move, while each later field moves
    // by exactly two.
    EXPECT_EQ(span(*header, MapPath), span(*v2, MapPath));
    for (const TGeneralFieldId later : {MapName, MapSize, MapSides, GameDifficulty})
        EXPECT_EQ(span(*header, later).Offset, span(*v2, later).Offset + 2);
    EXPECT_EQ(twoMore.size(), v2Bytes.size() + 2);

    // diff explains a changed name by the trial's spans: no byte is left over.
    plan.MapName = "Far Islx";
    const Bytes renamed = test::BuildHeader(plan);
    TMemoryStream other(renamed);
    const auto otherHeader = LoadSaveHeader(other, trials);
    ASSERT_TRUE(otherHeader.has_value());
    stream.Seek(0);
    const TSaveFieldsDiff diff = CompareSaveFields(stream, *header, other, *otherHeader);
    ASSERT_EQ(diff.Header.size(), 1u);
    EXPECT_EQ(diff.Header[0].Field, "MapName");
    std::vector<TByteRange> unexplained;
    // The callback collects differing ranges that the explained spans do not cover; a name span
    // off by the two extra bytes could leave the changed byte here.
    EXPECT_TRUE(CompareSaveBytes(stream, other, diff.Explained, [&](const TByteRange& r) { unexplained.push_back(r); }));
    EXPECT_TRUE(unexplained.empty());

    // A field the version lacks shows empty and covers no bytes.
    plan.Version = trials[1];
    TMemoryStream noSides(test::BuildHeader(plan));
    const auto lacking = LoadSaveHeader(noSides, trials);
    ASSERT_TRUE(lacking.has_value());
    EXPECT_EQ(lacking->Info.MapSides, "");
    EXPECT_EQ(span(*lacking, MapSides).Length, 0);
    EXPECT_EQ(lacking->Info.GameDifficulty, "Expert");
}

TEST(Latin1, ConvertsBothWays) {
    const std::string all = [] {
        std::string s;
        // Starts at 1, so the round trip covers 255 characters and leaves the zero byte out.
        for (int c = 1; c < 256; ++c) s.push_back(static_cast<char>(c));
        return s;
    }();
    const auto back = Utf8ToLatin1(Latin1ToUtf8(all));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, all);
    // 0xE9 splits into its top two bits and low six: 0xC0 + 3 is 0xC3, and 0x80 + 0x29 is 0xA9.
    EXPECT_EQ(Latin1ToUtf8("\xE9t\xE9"), "\xC3\xA9t\xC3\xA9");

    // The first entry decodes to 256, one past the last Latin-1 character. A refusal is an empty
    // optional for the whole text, not a substituted character.
    const char* refused[] = {"\xC4\x80",          // U+0100, beyond Latin-1
                             "\xE2\x82\xAC",      // the euro sign
                             "\xC3",              // cut short
                             "\xC3\x41",          // bad continuation
                             "\xC1\x81",          // overlong "A"
                             "\x80",              // stray continuation
                             "\xF0\x9F\x98\x80"}; // beyond the BMP
    for (const char* text : refused) EXPECT_FALSE(Utf8ToLatin1(text).has_value()) << text;
}

}  // namespace
}  // namespace q4
