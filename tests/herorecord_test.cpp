/*
 * Pins down how a hero is found by name in a save, loaded into editable text and items, and stored
 * back without disturbing other bytes. A lookup gives the record's position and the stored
 * spelling; loading uses both to fill the anchors, and each later edit or store depends on those
 * anchors, so the order is find, load, store. Saves are built in memory with known positions, then
 * read through a real file or a memory stream. The last part checks the window that buffers a
 * stretch of a stream, alone and against a stream that runs out of room.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>

#include "model/HeroFields.h"
#include "model/HeroRecord.h"
#include "model/RecordWindow.h"
#include "storage/Exceptions.h"
#include "storage/MemoryStream.h"
#include "storage/USrchFileStream.h"
#include "tests/support/SaveBuilder.h"
#include "tests/support/TempDir.h"

namespace q4 {
namespace {

using test::THeroSpec;
using test::TSaveSpec;
using Bytes = std::vector<unsigned char>;

// A save written to a temporary file and opened as the working copy.
class WorkingCopy {
public:
    // The path is built from dir_, which works because dir_ is declared before path_ and members
    // are initialised in declaration order. The bytes must be on disk before the stream opens the
    // file.
    explicit WorkingCopy(const Bytes& bytes) : path_(dir_.File("save.tmp")) {
        test::WriteSave(path_, bytes);
        stream_ = std::make_unique<TSrchFileStream>(path_, fmOpenReadWrite | fmShareDenyWrite);
    }
    // The reference is good only until the next Content call, which destroys this stream and opens
    // another.
    TSrchFileStream& Stream() { return *stream_; }
    // Closes the stream before reading the file, so the bytes come from the file itself and not
    // through the open handle. A new stream is opened afterwards, so the copy stays usable, but
    // its old position is lost.
    Bytes Content() {
        stream_.reset();
        Bytes bytes = test::ReadFileBytes(path_);
        stream_ = std::make_unique<TSrchFileStream>(path_, fmOpenReadWrite | fmShareDenyWrite);
        return bytes;
    }

private:
    test::TTempDir dir_;
    std::string path_;
    // Declared last, so it is destroyed first: the file is closed before the path and the
    // directory object go away.
    std::unique_ptr<TSrchFileStream> stream_;
};

// What the Find Hero command does: look up the typed name, then load.
std::optional<TLoadedHero> Find(TSrchFileStream& stream, THeroAnchors& anchors, const std::string& typed) {
    // Starting from fresh anchors keeps the places of an earlier hero out of this lookup. The name
    // is passed by reference: on a hit it becomes the stored spelling, which LoadHero then works
    // with, and on a miss the anchors still hold the name as typed.
    anchors = THeroAnchors{};
    anchors.CurHeroName = typed;
    const std::int32_t pos = FindHeroRecord(stream, anchors.CurHeroName);
    if (pos < 0) return std::nullopt;
    return LoadHero(stream, anchors, pos);
}

// Loads the named hero and stores it back with exactly the values loaded.
void LoadAndStore(TSrchFileStream& stream, const std::string& typed) {
    THeroAnchors anchors;
    const auto hero = Find(stream, anchors, typed);
    // A failed ASSERT leaves only this helper, not the test that called it. It must come before
    // the dereferences of hero below.
    ASSERT_TRUE(hero.has_value()) << typed;
    TSpellList spells;
    BuildSpellCatalogue(spells);
    UnpackSpellBitmap(spells, hero->SpellBitmap);
    // The list is deliberately out of catalogue order when it is stored. The bitmap comes out
    // unchanged only if each spell's bit follows its number and not its place in the list.
    SortSpells(spells, kSortByName, 0, kSpellCount - 1);
    EXPECT_TRUE(StoreHero(stream, anchors, hero->Values, spells).empty());
}

// Reads a little-endian number from its highest byte down: for the bytes 34 12 and width 2, v is
// 0x12 and then 0x1234. The width may be at most 4, or high bytes are shifted out. A position past
// the end throws through at().
std::uint32_t LE(const Bytes& bytes, std::size_t at, std::size_t width) {
    std::uint32_t v = 0;
    for (std::size_t i = width; i-- > 0;) v = (v << 8) | bytes.at(at + i);
    return v;
}

// Fields left alone keep the defaults of THeroSpec. Many tests count on those defaults giving a
// record that can be found and has the standard spell layout.
THeroSpec Hero(std::string name) {
    THeroSpec h;
    h.Name = std::move(name);
    return h;
}

TEST(FindHeroRecord, LetterCaseAndStoredName) {
    TSaveSpec plan;
    plan.Heroes = {Hero("Sir Gorlag"), Hero("Mira")};
    const auto save = test::BuildSave(plan);
    WorkingCopy copy(save.Bytes);
    for (const char* typed : {"Sir Gorlag", "sir gorlag", "SIR GORLAG"}) {
        THeroAnchors anchors;
        ASSERT_TRUE(Find(copy.Stream(), anchors, typed).has_value()) << typed;
        EXPECT_EQ(anchors.HeroPos, save.HeroPos[0]);
        EXPECT_EQ(anchors.CurHeroName, "Sir Gorlag");
        // The record's fixed head takes 14 bytes and the name length 2, so the name starts at 16.
        // The data follows the 10 letters of "Sir Gorlag", which places it 26 bytes after HeroPos.
        EXPECT_EQ(anchors.HeroDataPos, save.HeroPos[0] + 16 + 10);
    }
    std::string name = "Gorlag";  // a part of a name is no record
    // The search pattern holds the length bytes before the name. "Gorlag" asks for 06 00, while
    // the stored name is preceded by 0A 00 and "Sir ", so the common letters alone give no hit.
    EXPECT_EQ(FindHeroRecord(copy.Stream(), name), -1);
    EXPECT_EQ(name, "Gorlag");
}

TEST(FindHeroRecord, WrappedNames) {
    THeroSpec wrapped = Hero("Mira");
    wrapped.Wrapped = true;
    struct Case {
        const char* Label;
        std::vector<THeroSpec> Heroes;
        std::size_t Expected;  // index of the hero found
        std::string Name;
    };
    // A bare name wins over a wrapped one whichever comes first in the save. The wrapped form
    // counts only when no bare record matches, and then the underscores become part of the current
    // name.
    const Case cases[] = {
        {"wrapped only", {Hero("Other"), wrapped}, 1, "_Mira_"},
        {"wrapped before bare", {wrapped, Hero("Mira")}, 1, "Mira"},
        {"bare before wrapped", {Hero("Mira"), wrapped}, 0, "Mira"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        TSaveSpec plan;
        plan.Heroes = c.Heroes;
        const auto save = test::BuildSave(plan);
        WorkingCopy copy(save.Bytes);
        THeroAnchors anchors;
        ASSERT_TRUE(Find(copy.Stream(), anchors, "mira").has_value());
        EXPECT_EQ(anchors.HeroPos, save.HeroPos[c.Expected]);
        EXPECT_EQ(anchors.CurHeroName, c.Name);
        // The underscores count towards the stored length: the data of "_Mira_" starts 22 bytes
        // after HeroPos, that of "Mira" 20 bytes after it.
        EXPECT_EQ(anchors.HeroDataPos, anchors.HeroPos + 16 + static_cast<std::int32_t>(c.Name.size()));
    }
}

TEST(FindHeroRecord, SkipsRecordsWithoutTheCheckByte) {
    THeroSpec decoy = Hero("Mira");
    // The check byte of a valid record is 0x2E, so this one is off by one. The two levels differ
    // so that the test can tell which of the two equal names was really loaded.
    decoy.CheckByte = 0x2F;
    decoy.Level = 3;
    THeroSpec real = Hero("Mira");
    real.Level = 9;
    TSaveSpec plan;
    plan.Heroes = {decoy, real};
    const auto save = test::BuildSave(plan);
    WorkingCopy copy(save.Bytes);
    THeroAnchors anchors;
    const auto hero = Find(copy.Stream(), anchors, "Mira");
    ASSERT_TRUE(hero.has_value());
    EXPECT_EQ(anchors.HeroPos, save.HeroPos[1]);
    EXPECT_EQ(hero->Values.Numbers[THeroNumber::Level], "9");

    // With no valid record at all the name is not found and stays as typed.
    plan.Heroes = {decoy};
    WorkingCopy onlyDecoy(test::BuildSave(plan).Bytes);
    std::string name = "Mira";
    EXPECT_EQ(FindHeroRecord(onlyDecoy.Stream(), name), -1);
    EXPECT_EQ(name, "Mira");
}

TEST(FindHeroRecord, ResumesOneByteAfterARejectedHit) {
    // The name ends in its own length bytes, so a second occurrence can begin
    // inside the first: 04 00 'B' 'o' [04 00 'B' 'o' 04 00]. The first hit has
    // no check byte; the valid record's length field is the first hit's name.
    const std::string name("Bo\x04\x00", 4);
    Bytes bytes = test::MakeFiller(400, 7);
    // The pattern is six bytes: two of length and four of name. The first hit covers 200 to 205,
    // and the valid record's length field starts at 204, which makes its HeroPos 204 - 14 = 190. A
    // search that went on at 206, behind the whole first hit, would miss it.
    const std::int32_t hit = 200;
    const std::int32_t heroPos = hit + 4 - 14;
    test::PutHeroRecord(bytes, heroPos, Hero(name));
    const unsigned char first[] = {0x04, 0x00, 'B', 'o'};
    // This must follow PutHeroRecord, because bytes 200 to 203 lie in the head of the record at
    // 190. Only numbers of that hero are overwritten; its check byte, length and name stay intact.
    std::copy(std::begin(first), std::end(first), bytes.begin() + hit);
    // A hit at 200 has its check byte at 185. Clearing it makes sure that the filler does not
    // happen to hold 0x2E there.
    bytes[hit - 15] = 0x00;
    WorkingCopy copy(bytes);
    std::string typed = name;
    EXPECT_EQ(FindHeroRecord(copy.Stream(), typed), heroPos);
}

TEST(FindHeroRecord, HitsInTheFirstFifteenBytesAreNoRecords) {
    // The pattern 03 00 'A' 'b' 'e' at offsets 1..14 has no byte 15 before it;
    // byte 0 is the check byte value to catch a reader that clamps.
    for (std::int32_t hit = 1; hit <= 15; ++hit) {
        // All bytes but the first and the pattern are zero, so no other place can pass for a check
        // byte or a name.
        Bytes bytes(64, 0x00);
        bytes[0] = 0x2E;
        const unsigned char pattern[] = {0x03, 0x00, 'A', 'b', 'e'};
        std::copy(std::begin(pattern), std::end(pattern), bytes.begin() + hit);
        WorkingCopy copy(bytes);
        std::string name = "Abe";
        // The check byte lies 15 bytes before the hit and HeroPos 14 before it. Hit 15 is the
        // first one with room for both: check byte at 0, hero at 1. The 64 bytes are too few for a
        // whole record, which the lookup does not mind; LoadHero is where a short record is
        // refused.
        EXPECT_EQ(FindHeroRecord(copy.Stream(), name), hit == 15 ? 1 : -1) << "hit at " << hit;
    }
    // The search goes on past such a hit to a valid record.
    Bytes bytes(20, 0x00);
    bytes[0] = 0x2E;
    bytes[5] = 0x03;
    bytes[7] = 'A';
    bytes[8] = 'b';
    bytes[9] = 'e';
    // The buffer holds 20 bytes at this point, so the test relies on the helper to extend it up to
    // the end of a record at 100.
    test::PutHeroRecord(bytes, 100, Hero("Abe"));
    WorkingCopy copy(bytes);
    std::string name = "abe";
    EXPECT_EQ(FindHeroRecord(copy.Stream(), name), 100);
}

TEST(FindHeroRecord, LengthBytesMustMatchExactly) {
    // The search folds letter case in the length bytes too: a stored length
    // of 97 ('a') matches the pattern of a 65-byte name ('A').
    TSaveSpec plan;
    // The stored length bytes are 61 00 and the typed name asks for 41 00, which are equal once
    // case is folded. The 65 letters x also match the start of the 97, so only an exact comparison
    // of the length rejects this hit.
    plan.Heroes = {Hero(std::string(97, 'x'))};
    WorkingCopy longer(test::BuildSave(plan).Bytes);
    std::string name(65, 'x');
    EXPECT_EQ(FindHeroRecord(longer.Stream(), name), -1);

    // The second hero differs from the typed name in the case of its letters alone. It must be
    // found behind the rejected one: folding is right for the name and wrong only for its length.
    plan.Heroes.push_back(Hero(std::string(65, 'X')));
    const auto save = test::BuildSave(plan);
    WorkingCopy both(save.Bytes);
    EXPECT_EQ(FindHeroRecord(both.Stream(), name), save.HeroPos[1]);
}

TEST(FindHeroRecord, EmptyNameFindsNothing) {
    // Two zero bytes behind a check byte would otherwise be a hero.
    Bytes bytes(300, 0x00);
    // For a hero at 100 the check byte is at 99 and the length at 114. The zeros there would read
    // as a valid name of no letters, so an empty name has to be turned away before or during the
    // search.
    bytes[99] = 0x2E;
    WorkingCopy copy(bytes);
    std::string name;
    EXPECT_EQ(FindHeroRecord(copy.Stream(), name), -1);
    EXPECT_EQ(name, "");
}

TEST(LoadHero, RefusesARecordCutShortByTheEndOfTheFile) {
    for (const std::uint32_t marker : {test::kMarkerStandard, test::kMarkerExtended}) {
        Bytes bytes = test::MakeFiller(300, 3);
        THeroSpec hero = Hero("Stub");
        hero.Marker = marker;
        // The record runs past the 300 bytes of filler: its data starts at 220 and ends at 395 in
        // the standard layout, at 431 in the extended one. The buffer therefore ends with the
        // record, and taking one byte off cuts the record itself.
        test::PutHeroRecord(bytes, 200, hero);
        const Bytes whole = bytes;
        bytes.pop_back();  // the last byte of the spell points
        TMemoryStream cut(bytes);
        THeroAnchors anchors;
        anchors.CurHeroName = "Stub";
        // Caught by hand and not with EXPECT_THROW because the text of the message is checked as
        // well.
        try {
            (void)LoadHero(cut, anchors, 200);
            ADD_FAILURE() << "loaded a record cut short";
        } catch (const Exception& e) {
            EXPECT_EQ(e.what(), RecordPastEndMessage("Stub"));
        }
        EXPECT_EQ(cut.Data(), bytes);
        EXPECT_EQ(anchors.HeroPos, 0);  // the anchors are left as they were
        EXPECT_EQ(anchors.CurHeroName, "Stub");

        // The same record with its last byte back must load. Together with the cut one this fixes
        // the limit exactly: a record may end at the end of the file, but not one byte beyond.
        TMemoryStream fits(whole);
        anchors = THeroAnchors{};
        anchors.CurHeroName = "Stub";
        EXPECT_NO_THROW((void)LoadHero(fits, anchors, 200));
    }
}

TEST(FindHeroRecord, LongNamesAreSearchedByTheirFirst253Bytes) {
    const std::string longName(300, 'q');
    TSaveSpec plan;
    plan.Heroes = {Hero(longName)};
    const auto save = test::BuildSave(plan);
    WorkingCopy copy(save.Bytes);
    THeroAnchors anchors;
    // The typed name has the stored length of 300 but capital letters, so the match has to fold
    // case over a long name too.
    const auto hero = Find(copy.Stream(), anchors, std::string(300, 'Q'));
    ASSERT_TRUE(hero.has_value());
    EXPECT_EQ(anchors.HeroPos, save.HeroPos[0]);
    // The cut applies to the search pattern only. The name taken from the record is the full 300
    // bytes, and HeroDataPos below has to count all of them, or every field after the name would
    // be read from the wrong place.
    EXPECT_EQ(anchors.CurHeroName, longName);
    EXPECT_EQ(anchors.HeroDataPos, save.HeroPos[0] + 16 + 300);
}

TEST(HeroRecord, RecordsAcrossBlockBoundaries) {
    // Each record straddles a 4096-byte boundary in another place; a decoy
    // with a wrong check byte lies just below the first boundary.
    THeroSpec decoy = Hero("Edge");
    decoy.CheckByte = 0x00;
    struct Case {
        std::int32_t HeroPos;
        const char* What;
    };
    // Each position is worked back from the byte that should meet a boundary. With HeroPos 4081
    // the length bytes are at 4095 and 4096. In the last case the data starts at 12288 - 174, so
    // the spell points at data offsets 173 and 174 fall on either side of 12288.
    const Case cases[] = {
        {4096 - 15, "name length split"},
        {4096, "check byte in the block before"},
        {4096 - 18, "name split"},
        {8192 - 16 - 4 - 146 - 1, "layout marker split"},
        {8192 - 16 - 4 - 160, "spell bitmap split"},
        {12288 - 16 - 4 - 174, "spell points split"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        THeroSpec hero = Hero("Edge");
        hero.Offset = c.HeroPos;
        hero.Level = 77;
        hero.Experience = 123456;
        // The last skill and the first and last bitmap bytes are set because a read that is cut
        // off or shifted at a boundary shows at the ends first.
        hero.Skills[35] = 4;
        hero.Spells[0] = 0x01;
        hero.Spells[23] = 0x80;
        hero.SpellPoints = 4242;
        TSaveSpec plan;
        plan.Size = 16384;
        plan.Heroes = {hero};
        // The decoy starts at 4066 and, with 16 + 4 + 175 bytes, ends before 4261. It would
        // overlap the heroes at 4078, 4081 and 4096, so it joins only the later cases. Though
        // added second, it lies lower in the file and is met first.
        if (c.HeroPos > 5000) {
            decoy.Offset = 4096 - 30;
            plan.Heroes.push_back(decoy);
        }
        auto save = test::BuildSave(plan);
        WorkingCopy copy(save.Bytes);
        THeroAnchors anchors;
        const auto loaded = Find(copy.Stream(), anchors, "EDGE");
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(anchors.HeroPos, c.HeroPos);
        EXPECT_EQ(anchors.CurHeroName, "Edge");
        EXPECT_EQ(loaded->Values.Numbers[THeroNumber::Level], "77");
        EXPECT_EQ(loaded->Values.Numbers[THeroNumber::Experience], "123456");
        // A skill value is one less than its item, since -1 is the first item: value 4 is item 5.
        EXPECT_EQ(loaded->Values.SkillItems[35], 5);
        EXPECT_EQ(loaded->SpellBitmap, hero.Spells);
        EXPECT_EQ(loaded->Values.Numbers[THeroNumber::SpellPoints], "4242");
        EXPECT_EQ(loaded->Layout, TSpellLayout::Standard);
    }
}

TEST(LoadHero, FieldsOfBothLayoutsAndAnUnknownMarker) {
    struct Case {
        std::uint32_t Marker;
        TSpellLayout Layout;
        std::int32_t SpellBlock, SpellPoints;
    };
    // The bitmap takes 24 bytes and the spell points follow it at once: 149 + 24 = 173 and 185 +
    // 24 = 209. An unknown marker is read at the standard places, and only the reported layout
    // tells it apart.
    const Case cases[] = {{test::kMarkerStandard, TSpellLayout::Standard, 149, 173},
                          {test::kMarkerExtended, TSpellLayout::Extended, 185, 209},
                          {0x2B0000, TSpellLayout::Unknown, 149, 173},
                          {0x000000, TSpellLayout::Unknown, 149, 173}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Marker);
        THeroSpec hero = Hero("Thalia");
        hero.Marker = c.Marker;
        hero.Class = 47;
        // The experience is signed and the level is not: -5 must come back with its sign, while
        // 65535 must not turn into -1.
        hero.Experience = -5;
        hero.Level = 65535;
        hero.Portrait = 0xBEEF;
        // Runs through the skill values from -1 to 4 six times, so each of them is met in several
        // slots. Skill 35 has 35 % 6 - 1 = 4 and is expected as item 5.
        for (std::int32_t s = 0; s < 36; ++s) hero.Skills[s] = s % 6 - 1;
        // The largest product is 23 * 11 = 253, which still fits in a byte. All 24 bytes differ,
        // so a shifted or swapped bitmap cannot compare equal.
        for (std::size_t k = 0; k < 24; ++k) hero.Spells[k] = static_cast<std::uint8_t>(k * 11);
        hero.SpellPoints = 321;
        TSaveSpec plan;
        plan.Heroes = {hero};
        const auto save = test::BuildSave(plan);
        WorkingCopy copy(save.Bytes);
        THeroAnchors anchors;
        const auto loaded = Find(copy.Stream(), anchors, "thalia");
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(loaded->Layout, c.Layout);
        EXPECT_EQ(anchors.SpellBlockOffset, c.SpellBlock);
        EXPECT_EQ(NumberFieldPos(anchors, THeroNumber::SpellPoints) - anchors.HeroDataPos, c.SpellPoints);
        EXPECT_EQ(anchors.HeroDataPos, save.HeroPos[0] + 16 + 6);
        const THeroValues& v = loaded->Values;
        EXPECT_EQ(v.Choices[THeroChoice::Class], 47);
        EXPECT_EQ(v.Numbers[THeroNumber::Experience], "-5");
        EXPECT_EQ(v.Numbers[THeroNumber::Level], "65535");
        EXPECT_EQ(loaded->Portrait, 0xBEEF);
        for (std::int32_t s = 0; s < 36; ++s) EXPECT_EQ(v.SkillItems[s], s % 6) << s;
        EXPECT_EQ(loaded->SpellBitmap, hero.Spells);
        EXPECT_EQ(v.Numbers[THeroNumber::SpellPoints], "321");
    }
    EXPECT_EQ(LayoutWarningMessage("_Mira_"), "Spells of \"_Mira_\" can be wrong.\rPlease contact author.");
    EXPECT_EQ(HeroNotFoundMessage("gorlag"), "Can't Find any record about\r Hero named \"gorlag\"");
}

TEST(LoadHero, StandardAfterExtendedUsesTheStandardPlaces) {
    THeroSpec extended = Hero("Wide");
    extended.Marker = test::kMarkerExtended;
    extended.SpellPoints = 111;
    THeroSpec standard = Hero("Narrow");
    standard.SpellPoints = 222;
    TSaveSpec plan;
    plan.Heroes = {extended, standard};
    const auto save = test::BuildSave(plan);
    WorkingCopy copy(save.Bytes);

    THeroAnchors anchors;
    anchors.CurHeroName = "Wide";
    (void)LoadHero(copy.Stream(), anchors, FindHeroRecord(copy.Stream(), anchors.CurHeroName));
    EXPECT_EQ(LoadEditField(copy.Stream(), anchors, THeroNumber::SpellPoints), "111");
    // The same anchors, as the session keeps them, for the next hero.
    anchors.HeroPos = 0;
    // SpellBlockOffset still holds 185 from the extended hero here. The load has to set it back to
    // 149, or the spell points would be taken 36 bytes too far on.
    anchors.CurHeroName = "Narrow";
    const auto loaded = LoadHero(copy.Stream(), anchors, FindHeroRecord(copy.Stream(), anchors.CurHeroName));
    EXPECT_EQ(loaded.Values.Numbers[THeroNumber::SpellPoints], "222");
    EXPECT_EQ(anchors.SpellBlockOffset, 149);
    const TFieldStore stored = StoreEditField(copy.Stream(), anchors, THeroNumber::SpellPoints, "333");
    EXPECT_TRUE(stored.Written);
    const Bytes after = copy.Content();
    const auto dataPos = static_cast<std::size_t>(save.HeroPos[1] + 16 + 6);
    // Reads the number at a place worked out from the save and not from the anchors. A wrong
    // offset used for both loading and storing would otherwise go unnoticed.
    EXPECT_EQ(LE(after, dataPos + 173, 2), 333u);
}

TEST(StoreHero, LoadThenStoreLeavesTheSaveAsItWas) {
    // Several heroes of every layout, a wrapped one, out-of-box class and skill
    // values, a hero across a block boundary.
    THeroSpec a = Hero("Alaric");
    a.Class = 48;
    // Written as a subtraction because 2147483648 does not fit in a 32-bit int, so the minimum
    // cannot be had by negating that literal.
    a.Experience = -2147483647 - 1;
    a.Level = 0;
    for (std::int32_t s = 0; s < 36; ++s) a.Skills[s] = s % 6 - 1;
    a.Spells.fill(0xA5);
    THeroSpec b = Hero("Bryn");
    b.Marker = test::kMarkerExtended;
    b.Class = 50;           // no item in the class box
    b.Skills[3] = 5;        // no item in the skill box
    b.Skills[4] = -2;
    b.Skills[5] = 0x7FFFFFFF;
    b.Spells[23] = 0xFF;
    b.SpellPoints = 65535;
    THeroSpec c = Hero("Cale");
    c.Wrapped = true;
    c.Marker = 0x123456;
    c.Class = 0xFFFF;
    c.Experience = 2147483647;
    THeroSpec d = Hero("Dorn");
    // The head and the name fill the last 20 bytes of a block, 8172 to 8191, and the hero's data
    // begins exactly at 8192.
    d.Offset = 8192 - 20;
    d.Level = 12345;
    TSaveSpec plan;
    plan.Size = 20000;
    plan.Header.Version = SaveVersionOf("v 2.0");
    plan.Heroes = {a, b, c, d};
    const auto save = test::BuildSave(plan);
    WorkingCopy copy(save.Bytes);
    // The heroes are stored one after another into the same file, so damage done to a neighbour by
    // any store stays visible in the comparison at the end.
    for (const char* name : {"alaric", "BRYN", "Cale", "dorn"}) LoadAndStore(copy.Stream(), name);
    EXPECT_EQ(copy.Content(), save.Bytes);
}

TEST(StoreHero, WritesEveryFieldInPlace) {
    THeroSpec hero = Hero("Ysolde");
    hero.Marker = test::kMarkerExtended;
    TSaveSpec plan;
    plan.Heroes = {hero};
    const auto save = test::BuildSave(plan);
    WorkingCopy copy(save.Bytes);
    THeroAnchors anchors;
    auto loaded = Find(copy.Stream(), anchors, "Ysolde");
    ASSERT_TRUE(loaded.has_value());

    THeroValues v = loaded->Values;
    // The three texts use the accepted notations: leading spaces with a plus sign gives 12, a
    // signed hexadecimal number gives -16, and the 0x prefix gives 31.
    v.Numbers[THeroNumber::Level] = "  +12";
    v.Numbers[THeroNumber::Experience] = "-$10";
    v.Numbers[THeroNumber::SpellPoints] = "0x1F";
    v.Choices[THeroChoice::Class] = 49;
    v.SkillItems.fill(0);  // "none --"
    v.SkillItems[0] = 5;   // "Grand Master"
    TSpellList spells;
    BuildSpellCatalogue(spells);
    UnpackSpellBitmap(spells, loaded->SpellBitmap);
    SortSpells(spells, kSortBySchool, 0, kSpellCount - 1);
    // Spells are picked by number because the list has just been sorted by school. Number 0 is bit
    // 0 of the first bitmap byte, 0x01; number 191 is 23 * 8 + 7, the top bit of the last byte,
    // 0x80.
    for (TSpellRecord& r : spells)
        if (r.Number == 0 || r.Number == 191) r.Checked = 1;
    EXPECT_TRUE(StoreHero(copy.Stream(), anchors, v, spells).empty());

    const Bytes after = copy.Content();
    const auto pos = static_cast<std::size_t>(save.HeroPos[0]);
    const std::size_t data = pos + 16 + 6;
    EXPECT_EQ(LE(after, pos + 12, 2), 12u);
    // -16 as a 32-bit two's complement number.
    EXPECT_EQ(LE(after, pos + 7, 4), 0xFFFFFFF0u);
    EXPECT_EQ(LE(after, pos + 2, 2), 49u);
    EXPECT_EQ(LE(after, data + 209, 2), 31u);
    EXPECT_EQ(LE(after, data + 2, 4), 4u);
    EXPECT_EQ(LE(after, data + 6, 4), 0xFFFFFFFFu);
    EXPECT_EQ(after[data + 185], 0x01);
    EXPECT_EQ(after[data + 185 + 23], 0x80);
    // Everything else is as it was: name, portrait, marker, the extended
    // layout's gap and the untouched head bytes.
    Bytes expected = save.Bytes;
    // The bytes that were meant to change are taken over from the result, so the comparison of the
    // whole file is left to find stray writes. The 22 bitmap bytes between the first and the last
    // are not taken over and have to be unchanged.
    for (std::size_t i : {pos + 12, pos + 13, pos + 2, pos + 3, data + 209, data + 210, data + 185, data + 208})
        expected[i] = after[i];
    for (std::size_t i = 0; i < 4; ++i) expected[pos + 7 + i] = after[pos + 7 + i];
    // The 36 skills of four bytes each fill data offsets 2 to 145.
    for (std::size_t i = 2; i < 146; ++i) expected[data + i] = after[data + i];
    EXPECT_EQ(after, expected);
}

TEST(StoreHero, OutOfBoxValuesStayUnlessPicked) {
    THeroSpec hero = Hero("Odd");
    hero.Class = 77;
    hero.Skills[0] = 9;
    hero.Skills[1] = -7;
    TSaveSpec plan;
    plan.Heroes = {hero};
    const auto save = test::BuildSave(plan);
    WorkingCopy copy(save.Bytes);
    THeroAnchors anchors;
    auto loaded = Find(copy.Stream(), anchors, "Odd");
    ASSERT_TRUE(loaded.has_value());
    // A value without an item loads as an empty choice, not as item 0. That is how the store can
    // tell an untouched odd value from a picked one; with item 0 in its place, a mere load and
    // store would overwrite it.
    EXPECT_FALSE(loaded->Values.Choices[THeroChoice::Class].has_value());
    EXPECT_FALSE(loaded->Values.SkillItems[0].has_value());
    EXPECT_FALSE(loaded->Values.SkillItems[1].has_value());
    EXPECT_EQ(loaded->Values.SkillItems[2], 0);

    // The user picks a class and the first skill's level; the second stays.
    THeroValues v = loaded->Values;
    v.Choices[THeroChoice::Class] = 3;
    v.SkillItems[0] = 2;
    TSpellList spells;
    BuildSpellCatalogue(spells);
    EXPECT_TRUE(StoreHero(copy.Stream(), anchors, v, spells).empty());
    const Bytes after = copy.Content();
    const auto pos = static_cast<std::size_t>(save.HeroPos[0]);
    EXPECT_EQ(LE(after, pos + 2, 2), 3u);
    // The name has 3 letters and the skills start at data offset 2. Item 2 is stored as value 1,
    // one below its index.
    EXPECT_EQ(LE(after, pos + 16 + 3 + 2, 4), 1u);
    // The second skill was left empty in the form, so its -7 is still in the record, next to a
    // skill that was changed.
    EXPECT_EQ(LE(after, pos + 16 + 3 + 6, 4), static_cast<std::uint32_t>(-7));
}

// A choice is a list of values with names: values with gaps name their
// items, the others have none, and messages use the row's nouns.
TEST(HeroFieldTable, ChoiceValuesWithGapsAndTheirMessages) {
    static constexpr auto kAlignments = std::to_array<TNamedValue>({{1, "Good"}, {2, "Neutral"}, {4, "Evil"}});
    constexpr THeroField kAlignment{.Key = "Alignment", .Label = "Alignment", .Kind = THeroFieldKind::Choice,
                                    .Bytes = {TFieldAnchor::HeroPos, 11, 1}, .Noun = {"an", "alignment", "alignments"},
                                    .Choice = THeroChoice::Class, .IndexKey = "AlignmentIndex", .Values = kAlignments};
    // Items count from 0 in list order, so value 4, the third in the list, is item 2. The unnamed
    // values below lie under the list, in its gap and above it.
    EXPECT_EQ(ItemOfValue(kAlignment, 4), 2);
    for (const std::int64_t unnamed : {0, 3, 5}) EXPECT_FALSE(ItemOfValue(kAlignment, unnamed)) << unnamed;
    // A list with gaps is spelled out value by value, while one without gaps, such as the classes,
    // is shortened to its two ends.
    EXPECT_EQ(ChoiceIndexText(kAlignment), "an alignment index of 1, 2 or 4");
    EXPECT_EQ(ChoiceIndexText(ChoiceField(THeroChoice::Class)), "a class index from 0 to 49");
    EXPECT_EQ(ChoiceValuesPhrase(kSkillsField), "from -1 to 4");
    EXPECT_EQ(ChoiceNamesText(kSkillsField), "none, Basic, Advanced, Expert, Master, Grand Master");

    THeroFields hero;
    // The row is declared to use the Class slot of the choices, so setting the class here sets the
    // alignment that FieldValues reads.
    hero.Choices[THeroChoice::Class] = 4;
    std::vector<THeroFieldValue> values = FieldValues(kAlignment, hero);
    EXPECT_EQ(values.at(0).Text, "Evil (4)");
    EXPECT_EQ(values.at(1).Value, TFieldValue(std::int64_t{4}));
    // The value 3 falls in the gap. The number is still shown in brackets, but the name part is
    // empty and its value is monostate, so no name is made up for it.
    hero.Choices[THeroChoice::Class] = 3;
    values = FieldValues(kAlignment, hero);
    EXPECT_EQ(values.at(0).Text, "(3)");
    EXPECT_EQ(values.at(0).Value, TFieldValue(std::monostate{}));
}

TEST(EditFields, ParsingAndRanges) {
    struct Case {
        THeroNumber Edit;
        const char* Text;
        const char* Shown;  // nullptr: refused
    };
    // Spaces are skipped in front only; a tab or a trailing space is refused. Numbers beyond the
    // range are refused and never wrapped: $FFFFFFFF does not become -1 as an experience, and
    // twenty nines, too many even for 64 bits, end in the same message.
    const Case cases[] = {
        {THeroNumber::Level, "0", "0"},
        {THeroNumber::Level, "65535", "65535"},
        {THeroNumber::Level, "   007", "7"},
        {THeroNumber::Level, "+5", "5"},
        {THeroNumber::Level, "$ff", "255"},
        {THeroNumber::Level, "xFFFF", "65535"},
        {THeroNumber::Level, "0X1a", "26"},
        {THeroNumber::Level, "-0", "0"},
        {THeroNumber::Level, "65536", nullptr},
        {THeroNumber::Level, "-1", nullptr},
        {THeroNumber::Level, "", nullptr},
        {THeroNumber::Level, "   ", nullptr},
        {THeroNumber::Level, "abc", nullptr},
        {THeroNumber::Level, "12 ", nullptr},
        {THeroNumber::Level, "1e3", nullptr},
        {THeroNumber::Level, "$", nullptr},
        {THeroNumber::Level, "0x", nullptr},
        {THeroNumber::Level, "--1", nullptr},
        {THeroNumber::Level, "\t1", nullptr},
        {THeroNumber::Experience, "-2147483648", "-2147483648"},
        {THeroNumber::Experience, "2147483647", "2147483647"},
        {THeroNumber::Experience, "-$10", "-16"},
        {THeroNumber::Experience, "$7FFFFFFF", "2147483647"},
        {THeroNumber::Experience, "2147483648", nullptr},
        {THeroNumber::Experience, "-2147483649", nullptr},
        {THeroNumber::Experience, "$FFFFFFFF", nullptr},
        {THeroNumber::Experience, "99999999999999999999", nullptr},
        {THeroNumber::SpellPoints, "65535", "65535"},
        {THeroNumber::SpellPoints, "70000", nullptr},
    };
    const std::map<THeroNumber, std::string> messages = {
        {THeroNumber::Level, "Level must be a whole number from 0 to 65535"},
        {THeroNumber::Experience, "Experience must be a whole number from -2147483648 to 2147483647"},
        {THeroNumber::SpellPoints, "Spell Points must be a whole number from 0 to 65535"}};

    TSaveSpec plan;
    plan.Heroes = {Hero("Pim")};
    const auto save = test::BuildSave(plan);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(NumberField(c.Edit).Key) + " \"" + c.Text + "\"");
        // Each case gets a fresh stream, so the comparison with the untouched save after a refusal
        // is not upset by an earlier write.
        TMemoryStream stream(save.Bytes);
        THeroAnchors anchors;
        anchors.HeroPos = save.HeroPos[0];
        // The anchors are filled by hand, with 3 for the letters of "Pim", as no load comes before
        // these edits.
        anchors.HeroDataPos = anchors.HeroPos + 16 + 3;
        const auto check = CheckEditField(c.Edit, c.Text);
        const TFieldStore stored = StoreEditField(stream, anchors, c.Edit, c.Text);
        if (c.Shown) {
            EXPECT_FALSE(check.has_value());
            EXPECT_TRUE(stored.Written);
            // An accepted text comes back in plain decimal, so "$ff" is shown as 255 and "   007"
            // as 7. A refused text is handed back exactly as typed, for the user to correct.
            EXPECT_EQ(stored.Shown, c.Shown);
            EXPECT_EQ(stored.Error, "");
            EXPECT_EQ(LoadEditField(stream, anchors, c.Edit), c.Shown);
        } else {
            EXPECT_EQ(check, messages.at(c.Edit));
            EXPECT_FALSE(stored.Written);
            EXPECT_EQ(stored.Error, messages.at(c.Edit));
            EXPECT_EQ(stored.Shown, c.Text);
            EXPECT_EQ(stream.Data(), save.Bytes);
        }
    }
}

// Every row of the numeric field table, in both layouts: its bounds are
// written where the record keeps the field, in its width, and read back; the
// hero printout sees them; no other byte changes. A row added to the table is
// checked here without a new case.
TEST(HeroNumbers, EveryFieldStoresItsBoundsInPlace) {
    for (const std::uint32_t marker : {test::kMarkerStandard, test::kMarkerExtended}) {
        THeroSpec hero = Hero("Pim");
        hero.Marker = marker;
        TSaveSpec plan;
        plan.Heroes = {hero};
        const auto save = test::BuildSave(plan);
        for (const THeroField& field : kHeroNumbers) {
            for (const std::int64_t value : {field.Min, field.Max}) {
                SCOPED_TRACE(std::string(field.Key) + " = " + std::to_string(value) + ", marker " +
                             std::to_string(marker));
                TMemoryStream stream(save.Bytes);
                THeroAnchors anchors;
                anchors.CurHeroName = "Pim";
                (void)LoadHero(stream, anchors, save.HeroPos[0]);
                const std::int32_t at = NumberFieldPos(anchors, field.Number);
                // The last byte of the field must lie inside the record of its layout. A failure
                // here stops the test before a write could reach whatever follows the hero.
                ASSERT_LE(at + field.Bytes.Width, anchors.HeroDataPos + HeroDataLength(hero.Marker == test::kMarkerExtended
                                                                                     ? TSpellLayout::Extended
                                                                                     : TSpellLayout::Standard));

                const TFieldStore stored = StoreEditField(stream, anchors, field.Number, std::to_string(value));
                ASSERT_TRUE(stored.Written) << stored.Error;
                EXPECT_EQ(LoadEditField(stream, anchors, field.Number), std::to_string(value));
                // The layout passed in is Standard in both rounds, yet the spell points of an
                // extended record must come out right. The result may therefore not depend on this
                // argument.
                EXPECT_EQ(ReadHeroFields(stream, {save.HeroPos[0], TSpellLayout::Standard, "Pim"}).Numbers[field.Number],
                          value);
                Bytes expected = save.Bytes;
                // Puts the value into the expected bytes with the low byte first. For -2147483648
                // that gives 00 00 00 80, as the right shift keeps the sign.
                for (std::int32_t i = 0; i < field.Bytes.Width; ++i)
                    expected[static_cast<std::size_t>(at + i)] = static_cast<unsigned char>(value >> (8 * i));
                EXPECT_EQ(stream.Data(), expected);
                // One past either bound is refused.
                EXPECT_TRUE(CheckEditField(field.Number, std::to_string(value == field.Min ? value - 1 : value + 1)));
            }
        }
    }
}

TEST(StoreHero, RefusedFieldsKeepTheirValueAndTheRestIsWritten) {
    THeroSpec hero = Hero("Pim");
    hero.Level = 40;
    hero.Experience = 1000;
    hero.SpellPoints = 50;
    TSaveSpec plan;
    plan.Heroes = {hero};
    const auto save = test::BuildSave(plan);
    TMemoryStream stream(save.Bytes);
    THeroAnchors anchors;
    anchors.CurHeroName = "Pim";
    const TLoadedHero loaded = LoadHero(stream, anchors, save.HeroPos[0]);
    THeroValues v = loaded.Values;
    v.Numbers[THeroNumber::Level] = "70000";
    v.Numbers[THeroNumber::Experience] = "2000";
    v.Numbers[THeroNumber::SpellPoints] = "lots";
    TSpellList spells;
    BuildSpellCatalogue(spells);
    // The refused texts enclose a good one, which shows that a refusal does not end the store.
    // Messages come back in field order, and a field that is refused keeps the bytes it had.
    const auto refused = StoreHero(stream, anchors, v, spells);
    EXPECT_EQ(refused, (std::vector<std::string>{"Level must be a whole number from 0 to 65535",
                                                 "Spell Points must be a whole number from 0 to 65535"}));
    EXPECT_EQ(LoadEditField(stream, anchors, THeroNumber::Level), "40");
    EXPECT_EQ(LoadEditField(stream, anchors, THeroNumber::Experience), "2000");
    EXPECT_EQ(LoadEditField(stream, anchors, THeroNumber::SpellPoints), "50");
}

// A stream that records writes and can refuse them, as a full disk does.
class TFullDiskStream final : public TStream {
public:
    // The room is a total for the life of the stream and not a limit for each call.
    explicit TFullDiskStream(Bytes bytes, std::size_t room) : inner_(std::move(bytes)), room_(room) {}
    std::size_t Read(void* buffer, std::size_t count) override {
        ++reads_;
        return inner_.Read(buffer, count);
    }
    // Takes as much as still fits and returns that count, as a short write does: with room for 3,
    // a write of 12 bytes returns 3 and the next one 0. The call is counted even when nothing
    // fits.
    std::size_t Write(const void* buffer, std::size_t count) override {
        ++writes_;
        const std::size_t n = std::min(count, room_);
        room_ -= n;
        return inner_.Write(buffer, n);
    }
    void Seek(std::int64_t offset) override { inner_.Seek(offset); }
    [[nodiscard]] std::int64_t Position() const override { return inner_.Position(); }
    [[nodiscard]] std::int64_t Size() const override { return inner_.Size(); }
    [[nodiscard]] int Reads() const { return reads_; }
    [[nodiscard]] int Writes() const { return writes_; }
    [[nodiscard]] const Bytes& Data() const { return inner_.Data(); }

private:
    TMemoryStream inner_;
    std::size_t room_;
    int reads_ = 0, writes_ = 0;
};

TEST(StoreHero, ShortWritesAreErrors) {
    TSaveSpec plan;
    plan.Heroes = {Hero("Pim")};
    const auto save = test::BuildSave(plan);
    TSpellList spells;
    BuildSpellCatalogue(spells);
    THeroAnchors anchors;
    anchors.CurHeroName = "Pim";
    // The hero is loaded once from a plain stream. The anchors and values then fit each stream
    // below, since all of them start from the same bytes.
    TMemoryStream reader(save.Bytes);
    const TLoadedHero loaded = LoadHero(reader, anchors, save.HeroPos[0]);

    // Room for the bitmap and a few skills, then the disk is full.
    for (const std::size_t room : {0, 10, 24 + 4 * 36 + 1}) {
        TFullDiskStream stream(save.Bytes, room);
        try {
            (void)StoreHero(stream, anchors, loaded.Values, spells);
            ADD_FAILURE() << "no error with room " << room;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Write error: the working copy could not be changed");
        }
    }
    TFullDiskStream full(save.Bytes, 0);
    EXPECT_THROW((void)StoreEditField(full, anchors, THeroNumber::Level, "3"), Exception);

    // No hero loaded: nothing is written at all.
    TFullDiskStream untouched(save.Bytes, 0);
    // Fresh anchors have HeroPos 0, which stands for no hero. The store must return early with an
    // empty list, because going on would write into the start of the save.
    EXPECT_TRUE(StoreHero(untouched, THeroAnchors{}, loaded.Values, spells).empty());
    EXPECT_EQ(untouched.Writes(), 0);
}

// Field by field, a hero cost a system call per number: a load reads the
// record in one call (after its layout marker), a store writes it in one.
TEST(StoreHero, TheRecordIsReadInOneCallAndWrittenInOne) {
    TSaveSpec plan;
    plan.Heroes = {Hero("Pim")};
    const auto save = test::BuildSave(plan);
    // There is room for the whole save, so the stream serves here only to count calls.
    TFullDiskStream stream(save.Bytes, save.Bytes.size());
    THeroAnchors anchors;
    anchors.CurHeroName = "Pim";
    TLoadedHero loaded = LoadHero(stream, anchors, save.HeroPos[0]);
    EXPECT_LE(stream.Reads(), 2);
    TSpellList spells;
    BuildSpellCatalogue(spells);
    UnpackSpellBitmap(spells, loaded.SpellBitmap);
    loaded.Values.Numbers[THeroNumber::Level] = "33";
    // Remembers the reads made by the load, so that those of the store can be counted alone. Its
    // one read fetches the record, its one write puts it back with all changes in it.
    const int reads = stream.Reads();
    EXPECT_TRUE(StoreHero(stream, anchors, loaded.Values, spells).empty());
    EXPECT_EQ(stream.Reads() - reads, 1);
    EXPECT_EQ(stream.Writes(), 1);
    EXPECT_EQ(LE(stream.Data(), static_cast<std::size_t>(save.HeroPos[0]) + 12, 2), 33u);
}

// The window over a stream is that stream as far as anyone can read, once
// it has flushed: random reads and writes inside, across and outside the
// stretch, against a plain stream that takes every write at once.
TEST(RecordWindow, ReadsAndWritesAsTheStreamItselfOnceFlushed) {
    // A fixed seed gives the same sequence on each run, so a failing round and step can be
    // repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        Bytes bytes(300);
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
        TMemoryStream plain(bytes), under(bytes);
        // The stretch starts at 199 at the latest and is at most 149 long, so it can end at 348 in
        // a stream of 300 bytes. It may also be empty.
        const std::int64_t from = random() % 200, to = from + random() % 150;  // may run past the end
        TRecordWindow window(under, from, to);
        for (int step = 0; step < 20; ++step) {
            // With offsets up to 319 and counts up to 39, accesses lie before, inside, across and
            // behind the stretch, some of them past the end of the stream, and some have no bytes
            // at all.
            const std::int64_t at = random() % 320;
            const std::size_t count = random() % 40;
            if (random() % 2 == 0) {
                // Both buffers start as zeros, so the part that a short read leaves alone compares
                // equal.
                Bytes a(count, 0), b(count, 0);
                window.Seek(at), plain.Seek(at);
                // Before any flush the window must already give back what was written through it,
                // although the stream below does not have it yet.
                ASSERT_EQ(window.Read(a.data(), count), plain.Read(b.data(), count)) << round << "/" << step;
                ASSERT_EQ(a, b) << round << "/" << step;
                EXPECT_EQ(window.Position(), plain.Position());
            } else {
                Bytes data(count);
                for (unsigned char& b : data) b = static_cast<unsigned char>(random());
                window.Seek(at), plain.Seek(at);
                ASSERT_EQ(window.Write(data.data(), count), plain.Write(data.data(), count));
            }
        }
        // The stream below may lag behind until this point, so its bytes can be compared only
        // after the flush.
        ASSERT_TRUE(window.Flush());
        EXPECT_EQ(under.Data(), plain.Data()) << "round " << round;
    }
}

TEST(RecordWindow, FlushWritesOnlyWhatChangedAndTellsAShortWrite) {
    const Bytes bytes(100, 0x11);
    TFullDiskStream stream(bytes, 3);
    TRecordWindow window(stream, 10, 60);
    EXPECT_TRUE(window.Flush());  // nothing changed: no write
    EXPECT_EQ(stream.Writes(), 0);
    const unsigned char two[2] = {1, 2};
    EXPECT_TRUE(WriteAt(window, two, 20, 2));
    EXPECT_TRUE(WriteAt(window, two, 30, 2));
    EXPECT_EQ(stream.Writes(), 0);
    // Two separate changes go out as one write over their common span, so the eight bytes between
    // them, 22 to 29, are written again too. The short count must make the flush report failure.
    EXPECT_FALSE(window.Flush());  // 12 bytes, 20 to 31, and room for 3
    EXPECT_EQ(stream.Writes(), 1);
}

}  // namespace
}  // namespace q4
