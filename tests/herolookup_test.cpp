// Finding many heroes in one pass gives what searching for each spelling of
// each name in turn gives.

#include <gtest/gtest.h>

#include <random>

#include "model/HeroFinder.h"
#include "model/HeroLookup.h"
#include "model/HeroRecord.h"
#include "storage/FileStream.h"
#include "storage/USrchFileStream.h"
#include "tests/support/SaveBuilder.h"
#include "tests/support/TempDir.h"

namespace q4 {
namespace {

using test::THeroSpec;

THeroSpec Hero(std::string name, bool wrapped = false, std::uint8_t check = kHeroCheckByte) {
    THeroSpec h;
    h.Name = std::move(name);
    h.Wrapped = wrapped;
    h.CheckByte = check;
    return h;
}

// The lookup as a pattern search for each spelling in turn: the first hit
// with the check byte in front and the exact length bytes, searching on one
// byte after each rejected hit; the bare name first, then the wrapped one.
std::int32_t SearchEachSpelling(TSrchFileStream& stream, std::string& name) {
    if (name.empty()) return -1;
    const auto searchForm = [&](const std::string& form) -> std::int32_t {
        if (form.size() > kMaxStoredNameLength) return -1;
        std::string pattern{static_cast<char>(form.size() & 0xFF), static_cast<char>(form.size() >> 8)};
        pattern += form.substr(0, static_cast<std::size_t>(kMaxHeroNameLength));
        for (std::int32_t pos = 0;;) {
            const std::int32_t hit = stream.Search(pattern, pos);
            if (hit < 0) return -1;
            if (hit >= 15 && ReadNumber(stream, hit - 15, 1) == kHeroCheckByte &&
                ReadNumber(stream, hit, 2) == form.size())
                return hit - kNameLengthOffset;
            pos = hit + 1;
        }
    };
    if (const std::int32_t pos = searchForm(name); pos >= 0) return pos;
    const std::string wrapped = "_" + name + "_";
    const std::int32_t pos = searchForm(wrapped);
    if (pos >= 0) name = wrapped;
    return pos;
}

TEST(FindHeroRecords, EqualsASearchForEachSpellingOfEachName) {
    test::TSaveSpec plan;
    plan.Size = 3 << 20;  // more than one chunk
    plan.Heroes = {
        Hero("Gorlag", false, 0x00),  // no check byte: skipped
        Hero("Gorlag"),
        Hero("Zed", true),            // only the wrapped form
        Hero("Amy", true),            // wrapped first in the file ...
        Hero("Bj\xF6rn"),
        Hero(std::string(300, 'L')),  // only 253 bytes of the name are compared
        Hero(std::string(65, 'Q')),
        Hero("Amy"),                  // ... but the bare form wins
        Hero("Tail"),
    };
    plan.Heroes[1].Offset = (1 << 20) - 20;  // across a chunk edge
    const test::TBuiltSave save = test::BuildSave(plan);
    test::TempDir dir;
    test::WriteSave(dir.File("s.tmp"), save);

    const std::vector<std::string> names = {
        "gorlag", "ZED", "amy", "bj\xF6rn", "BJ\xD6RN", std::string(300, 'l'), std::string(299, 'L'),
        std::string(65, 'q'), "Nobody", "", "Gorlag", "tail", "_zed_"};
    TSrchFileStream stream(dir.File("s.tmp"), fmOpenRead | fmShareDenyWrite);
    const std::vector<THeroHit> hits = FindHeroRecords(stream, names);
    ASSERT_EQ(hits.size(), names.size());
    int found = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].substr(0, 20));
        std::string name = names[i];
        const std::int32_t expected = SearchEachSpelling(stream, name);
        EXPECT_EQ(hits[i].Pos, expected);
        EXPECT_EQ(hits[i].Name, name);
        std::string alone = names[i];
        EXPECT_EQ(FindHeroRecord(stream, alone), expected);
        EXPECT_EQ(alone, name);
        found += expected >= 0;
    }
    EXPECT_EQ(found, 9);
    EXPECT_EQ(hits[0].Pos, save.HeroPos[1]);
    EXPECT_EQ(hits[2].Pos, save.HeroPos[7]);
    EXPECT_EQ(hits[1].Name, "_ZED_");

    // The finder answers from the same pass, with the record's layout.
    THeroFinder finder(stream, names);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto record = finder.Find(names[i]);
        EXPECT_EQ(record ? record->Offset : -1, hits[i].Pos);
        if (record) {
            EXPECT_EQ(record->Name, hits[i].Name);
        }
    }
    EXPECT_EQ(finder.Find("mira"), std::nullopt);

    // Within a stretch only: the record's own HeroPos is the one place.
    const std::int32_t gorlag = save.HeroPos[1];
    EXPECT_EQ(FindHeroHitIn(stream, "GORLAG", gorlag, gorlag + 1), gorlag);
    EXPECT_EQ(FindHeroHitIn(stream, "GORLAG", 0, gorlag), -1);
    EXPECT_EQ(FindHeroHitIn(stream, "GORLAG", gorlag + 1, 1 << 30), -1);
    EXPECT_EQ(FindHeroHitIn(stream, "_Zed_", 0, 1 << 30), save.HeroPos[2]);
}

// While records appear and vanish (check bytes set and cleared, name bytes
// changed) and each change is reported, the finder keeps giving what Find
// Hero's search gives on the changed save.
TEST(HeroFinder, FollowsFindHeroRecordThroughChanges) {
    test::TSaveSpec plan;
    plan.Size = 16 << 10;
    plan.Heroes = {Hero("Amy", true), Hero("Zed"), Hero("Amy"), Hero("Gorlag", false, 0x00), Hero("Zed", true),
                   Hero("Amy"), Hero("Bob")};
    const test::TBuiltSave save = test::BuildSave(plan);
    test::TempDir dir;
    test::WriteSave(dir.File("s.tmp"), save);
    TSrchFileStream stream(dir.File("s.tmp"), fmOpenReadWrite | fmShareDenyWrite);

    const std::vector<std::string> names = {"amy", "zed", "gorlag", "BOB", "nobody"};
    THeroFinder finder(stream, names);
    std::mt19937 random(20);
    for (int step = 0; step < 1000; ++step) {
        const std::size_t hero = random() % plan.Heroes.size();
        const std::int32_t pos = save.HeroPos[hero];
        std::int32_t at = pos - 1;
        unsigned char byte = random() % 2 ? kHeroCheckByte : 0x00;
        if (random() % 3 == 0) {
            // A name byte: its letter in either case, or another letter.
            const std::size_t k = random() % 3;
            at = pos + kNameOffset + static_cast<std::int32_t>(k);
            byte = static_cast<unsigned char>(test::StoredName(plan.Heroes[hero])[k]);
            if (random() % 6 == 0) byte = 'X';
            else if (random() % 2) byte ^= 0x20;
        }
        ASSERT_TRUE(WriteAt(stream, &byte, at, 1));
        finder.Invalidate({at, 1});
        // Every name, and one the pass did not see.
        for (const std::string& typed : {names[random() % names.size()], names[random() % names.size()],
                                         std::string("aMY")}) {
            SCOPED_TRACE("step " + std::to_string(step) + ", " + typed);
            std::string name = typed;
            const std::int32_t expected = FindHeroRecord(stream, name);
            const auto record = finder.Find(typed);
            ASSERT_EQ(record ? record->Offset : -1, expected);
            if (record) {
                ASSERT_EQ(record->Name, name);
            }
        }
    }
}

}  // namespace
}  // namespace q4
