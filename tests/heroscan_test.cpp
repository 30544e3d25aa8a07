#include <gtest/gtest.h>

#include "model/HeroScan.h"
#include "storage/MemoryStream.h"
#include "tests/support/SaveBuilder.h"

namespace q4 {
namespace {

using test::THeroSpec;
using test::TSaveSpec;

THeroSpec Hero(std::string name, std::uint32_t marker = test::kMarkerStandard) {
    THeroSpec h;
    h.Name = std::move(name);
    h.Marker = marker;
    return h;
}

std::vector<THeroRecordInfo> Scan(std::vector<unsigned char> bytes) {
    TMemoryStream stream(std::move(bytes));
    return ScanHeroRecords(stream);
}

TEST(ScanHeroRecords, ListsValidRecordsInFileOrder) {
    THeroSpec wrapped = Hero("Cale", test::kMarkerExtended);
    wrapped.Wrapped = true;
    THeroSpec noCheck = Hero("Ghost");
    noCheck.CheckByte = 0x2D;
    TSaveSpec plan;
    plan.Size = 30000;
    plan.Heroes = {Hero("Zed"), Hero("Bryn", test::kMarkerExtended), Hero("Odd", 0x020001), noCheck, wrapped};
    plan.Heroes[0].Offset = 20000;  // placed after the appended ones in the file
    plan.Heroes[0].Level = 0x1234;  // both bytes of the level and the class count
    plan.Heroes[0].Class = 0x0102;
    plan.Heroes[1].Level = 7;
    plan.Heroes[1].Class = 12;
    const auto save = test::BuildSave(plan);
    const auto records = Scan(save.Bytes);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].Offset, save.HeroPos[0]);
    EXPECT_EQ(records[0].Name, "Zed");
    EXPECT_EQ(records[0].Layout, TSpellLayout::Standard);
    EXPECT_EQ(records[1].Offset, save.HeroPos[1]);
    EXPECT_EQ(records[1].Name, "Bryn");
    EXPECT_EQ(records[1].Layout, TSpellLayout::Extended);
    EXPECT_EQ(records[0].Level, 0x1234);
    EXPECT_EQ(records[0].ClassIndex, 0x0102);
    EXPECT_EQ(records[1].Level, 7);
    EXPECT_EQ(records[1].ClassIndex, 12);
    EXPECT_EQ(records[2].Offset, save.HeroPos[4]);
    EXPECT_EQ(records[2].Name, "_Cale_");
    EXPECT_EQ(records[2].Layout, TSpellLayout::Extended);
}

TEST(ScanHeroRecords, NameRules) {
    struct Case {
        std::string Name;
        bool Listed;
    };
    const Case cases[] = {
        {"", false},
        {std::string(253, 'n'), true},
        {std::string(254, 'n'), false},
        {"Tab\x09", false},
        {"Del\x7F", false},
        {"C1\x9F", false},
        {"Nbsp\xA0", true},
        {"\xC4rger \xFF", true},
        {" ~", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name.size());
        TSaveSpec plan;
        plan.Heroes = {Hero(c.Name)};
        const auto save = test::BuildSave(plan);
        const auto records = Scan(save.Bytes);
        ASSERT_EQ(records.size(), c.Listed ? 1u : 0u);
        if (c.Listed) {
            EXPECT_EQ(records[0].Name, c.Name);
        }
    }
}

TEST(ScanHeroRecords, RecordsAtChunkEdgesAndFileEdges) {
    constexpr std::int32_t kMiB = 1 << 20;
    TSaveSpec plan;
    plan.Size = 5 * kMiB;
    const std::int32_t offsets[] = {kMiB,                              // check byte last in a chunk
                                    2 * kMiB + 1,                      // check byte first in a chunk
                                    3 * kMiB - 100,                    // name and marker in the next chunk
                                    4 * kMiB - 1 - 146 - 11 - 16};     // marker split across chunks
    // Names of 11 bytes ("Edge" and seven digits): the last record's marker
    // begins on the last byte of a chunk.
    for (const std::int32_t offset : offsets) {
        THeroSpec h = Hero("Edge" + std::to_string(offset));
        h.Offset = offset;
        plan.Heroes.push_back(h);
    }
    auto save = test::BuildSave(plan);
    // A record whose check byte is the file's first byte, and one that ends
    // exactly at the end of the file.
    test::PutHeroRecord(save.Bytes, 1, Hero("First"));
    const THeroSpec last = Hero("Last", test::kMarkerExtended);
    const auto lastPos = static_cast<std::int32_t>(save.Bytes.size() + 1);
    test::PutHeroRecord(save.Bytes, lastPos, last);
    // Records cut short by the end of the file: inside the marker, and by the
    // last byte of the spell points.
    auto cutMarker = save.Bytes;
    test::PutHeroRecord(cutMarker, static_cast<std::int32_t>(cutMarker.size() + 1), Hero("Cut"));
    cutMarker.resize(cutMarker.size() - 24 - 2 - 1);
    auto cutPoints = save.Bytes;
    test::PutHeroRecord(cutPoints, static_cast<std::int32_t>(cutPoints.size() + 1), Hero("Cut", test::kMarkerExtended));
    cutPoints.resize(cutPoints.size() - 1);

    std::vector<std::int32_t> expected = {1};
    expected.insert(expected.end(), std::begin(offsets), std::end(offsets));
    std::sort(expected.begin(), expected.end());
    expected.push_back(lastPos);
    for (const auto& bytes : {save.Bytes, cutMarker, cutPoints}) {
        std::vector<std::int32_t> found;
        for (const THeroRecordInfo& r : Scan(bytes)) found.push_back(r.Offset);
        EXPECT_EQ(found, expected);
    }
}

TEST(ScanHeroRecords, FillerHoldsNoRecords) {
    TSaveSpec plan;
    plan.Size = 2 << 20;
    plan.Seed = 99;
    EXPECT_TRUE(Scan(test::BuildSave(plan).Bytes).empty());
    EXPECT_TRUE(Scan({}).empty());
}

}  // namespace
}  // namespace q4
