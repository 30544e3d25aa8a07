// q4edit info / spells / heroes / hero / set, driven as a program on saves
// from the fixture builder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "storage/Platform.h"
#include "tests/support/CliTest.h"
#include "tests/support/GzipFiles.h"
#include "tests/support/RunProgram.h"
#include "tests/support/SaveBuilder.h"
#include "tests/support/TempDir.h"

#include <sys/stat.h>

namespace q4 {
namespace {

using Bytes = std::vector<unsigned char>;
using test::THeroSpec;
using test::Hex8;
using test::TRunResult;
using test::TSaveSpec;

// Tests add this to a save's TimeStamp to get the gzip MTIME they expect, in unsigned 32-bit
// arithmetic: 12345 gives 273580298, and -7 cast to unsigned wraps round to 273567946.
constexpr std::uint32_t kMTimeOffset = 273567953;  // MTIME of TimeStamp 0

// ---- the fixture save -------------------------------------------------------------

enum THero : std::size_t { kDecoy, kGorlag, kMira, kZed, kBjorn, kOdd, kWeird, kHeroCount };

// Sets the three fields nearly every record needs and leaves the rest at THeroSpec's defaults, so
// a record in the plan states what is special about it and nothing else.
THeroSpec Hero(const std::string& name, std::uint16_t level, std::uint16_t heroClass = 0) {
    THeroSpec hero;
    hero.Name = name;
    hero.Level = level;
    hero.Class = heroClass;
    return hero;
}

// Builds the plan afresh on each call. Fixture() turns it into bytes once, while Locate() and the
// set tests call it again to look up a hero's name and marker, so it must give the same result
// each time.
TSaveSpec FixtureSpec() {
    TSaveSpec plan;
    plan.Size = 6000;
    // All slots are made before any is filled: the references taken below point into this vector,
    // and a later resize could leave them dangling. THero's values are the indexes, so their order
    // is also the order in the plan.
    plan.Heroes.resize(kHeroCount);
    // A record of the same name whose check byte is wrong: Find Hero skips it.
    plan.Heroes[kDecoy] = Hero("Gorlag", 99);
    // This record stands before the real Gorlag and has level 99, so a search that ignored the
    // check byte would load it and show the wrong level and offset.
    plan.Heroes[kDecoy].CheckByte = 0x00;
    // Assigns the record and keeps a reference to the stored element, so the lines below change
    // the plan itself and not a copy.
    THeroSpec& gorlag = plan.Heroes[kGorlag] = Hero("Gorlag", 12, 5);
    gorlag.Experience = 3456;
    gorlag.Portrait = 0x0102;
    gorlag.SpellPoints = 20;
    // Skill levels run from 0, Basic, to 4, Grand Master. Having no skill is therefore not 0 but
    // -1, which the edits below expect as 0xFFFFFFFF in the file.
    gorlag.Skills[0] = 0;  // Tactics: Basic
    gorlag.Skills[1] = 4;  // Combat: Grand Master
    gorlag.Skills[4] = 2;  // Life Magic: Expert
    // Spell n is bit n % 8 of byte n / 8, lowest bit first. 0x21 has bits 0 and 5 set; bit 1 of
    // byte 2 is 2 * 8 + 1 = 17; bit 7 of byte 23 is 191, the last spell there is.
    gorlag.Spells[0] = 0x21;   // spells 0 and 5
    gorlag.Spells[2] = 0x02;   // spell 17
    gorlag.Spells[23] = 0x80;  // spell 191
    THeroSpec& mira = plan.Heroes[kMira] = Hero("Mira", 3, 20);
    // A negative value shows that experience is read and printed as a signed number.
    mira.Experience = -5;
    mira.Portrait = 0xABCD;
    // The extended marker moves the spells and spell points 36 bytes further from the end of the
    // name, which Locate() has to follow.
    mira.Marker = test::kMarkerExtended;
    mira.SpellPoints = 7;
    mira.Spells[0] = 0x02;  // spell 1
    plan.Heroes[kZed] = Hero("Zed", 4);
    // A wrapped name is shown as "_Zed_" although the plan says "Zed", and the hero is still found
    // by the bare name.
    plan.Heroes[kZed].Wrapped = true;
    // The save holds Latin-1, so this is the single byte F6. The tool takes and prints the same
    // letter as the two UTF-8 bytes C3 B6.
    plan.Heroes[kBjorn] = Hero("Bj\xF6rn", 5);
    plan.Heroes[kOdd] = Hero("Odd", 6);
    // A marker that is neither standard nor extended: the heroes list leaves this record out,
    // while hero loads it with a warning.
    plan.Heroes[kOdd].Marker = 0x123456;
    plan.Heroes[kWeird] = Hero("Weird", 8, 75);
    // Neither class 75 nor skill level 9 has a name. They test that such values are shown as
    // numbers and survive an edit of other fields.
    plan.Heroes[kWeird].Skills[0] = 9;
    return plan;
}

// Built on first use and then shared by all tests of the process. It is const, so a test that
// needs expected bytes copies Bytes and changes the copy.
const test::TBuiltSave& Fixture() {
    static const test::TBuiltSave save = test::BuildSave(FixtureSpec());
    return save;
}

// Where a hero's fields lie in the fixture.
struct TLoc {
    // Offsets from the start of the decompressed save. Pos is the record itself, with the class at
    // +2, experience at +7 and level at +12. Data is the byte after the stored name, where skill s
    // lies at 2 + 4 * s. Spells is a bitmap of 24 bytes, and SpellPoints follows it directly.
    std::size_t Pos, Data, Spells, SpellPoints;
};

// Works out the places from the plan and the builder's offsets, not from the tool's output, so
// that the tests have an independent measure of where an edit must land.
TLoc Locate(THero hero) {
    const THeroSpec plan = FixtureSpec().Heroes[hero];
    const auto pos = static_cast<std::size_t>(Fixture().HeroPos[hero]);
    // The name starts 16 bytes into the record. Its stored form is measured, not Name, because the
    // two can differ, as they do for a wrapped name.
    const std::size_t data = pos + 16 + test::StoredName(plan).size();
    const bool extended = plan.Marker == test::kMarkerExtended;
    // 149 and 185 are the numbers the tool prints in hexadecimal as Spells Offset, 0095 and 00B9.
    // Adding the 24 bytes of the bitmap gives 173 and 209 for the spell points.
    return {pos, data, data + (extended ? 185 : 149), data + (extended ? 209 : 173)};
}

// Writes the low bytes of value in little-endian order: 300 with width 2 becomes 2C 01. The width
// may be at most 4, since a shift by 32 bits is undefined, and at + width must lie inside bytes.
void Put(Bytes& bytes, std::size_t at, std::uint32_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// ---- running the tool -------------------------------------------------------------

// Each test works in a folder of its own, and gives q4edit a temporary folder
// of its own too, which must be empty again after every run: the tool's
// working copies never outlive it.
class SaveCli : public test::TCliTest {};

// Evaluates a Python expression over the parsed JSON text d and returns it as
// compact JSON; a text that is not valid JSON fails the test.
std::string JsonQuery(const std::string& json, const std::string& expression) {
    // The text goes through a folder of its own, so the folder that a test inspects with Entries()
    // gains no file from a query.
    test::TempDir dir;
    test::WriteFileBytes(dir.File("out.json"), Bytes(json.begin(), json.end()));
    // Path and expression travel as arguments, so neither needs quoting inside the script. Python
    // keeps the members of an object in file order, which lets a query of "d" check their order
    // too, and ensure_ascii=False leaves letters such as C3 B6 as UTF-8.
    const TRunResult r = test::RunProgram(
        {"python3", "-c",
         "import json,sys\n"
         "d=json.load(open(sys.argv[1],encoding='utf-8'))\n"
         "print(json.dumps(eval(sys.argv[2]),ensure_ascii=False,separators=(',',':')))",
         dir.File("out.json"), expression});
    // This has to be EXPECT: gtest's fatal ASSERT macros return without a value and so do not
    // compile in a function that returns a string. After a failure the caller compares whatever
    // came out.
    EXPECT_EQ(r.ExitCode, 0) << "not valid JSON or no such member:\n" << json << r.Err;
    // print ends its output with a newline, which is taken off so that callers can compare with
    // the bare JSON.
    std::string out = r.Out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Splits at each newline. A newline at the very end opens no further line, while empty lines in
// between are kept: "a\n\nb\n" gives "a", "" and "b", and an empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // start is the first character not yet taken. It moves past each newline found, and the loop
    // ends when none is left.
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    // Text after the last newline still counts as a line, so output without a final newline loses
    // nothing.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// The spell numbers of the first lines of `spells` output ("n, name").
std::vector<int> LeadingNumbers(const std::string& out, std::size_t count) {
    // A result shorter than count is returned as it is, so a list that is cut short fails the
    // caller's comparison instead of being read past its end.
    std::vector<int> numbers;
    for (const std::string& line : Lines(out)) {
        if (numbers.size() == count) break;
        // stoi stops at the first character that is no digit, so "114, Prayer (4)" gives 114. A
        // line that does not start with a number makes it throw, which fails the test.
        numbers.push_back(std::stoi(line));
    }
    return numbers;
}

// ---- info ---------------------------------------------------------------------------

// A v 2.0 header whose fields need care: a campaign, Latin-1 bytes, a quote
// and a control character, a zero byte inside a text, numbers without names.
test::THeaderSpec OddHeader() {
    test::THeaderSpec header;
    header.Version = SaveVersionOf("v 2.0");
    header.MapKind = 2;
    header.MapPath = "C:\\Kl\xE4r \"1\"\x01";
    // The length is given because a plain literal would end at the zero byte. All five characters
    // go into the header, and the tool is expected to show "Ab", what stands before the zero.
    header.MapName = std::string("Ab\0cd", 5);
    // A size without a name is shown as four hexadecimal digits: 100 is 0064. The difficulty below
    // becomes 0005 in the same way.
    header.MapSize = 100;
    // The low byte is zero and yet Double Sided is expected, so a test of that byte alone would
    // give the wrong text.
    header.Sides = 0x0100;
    header.Difficulty = 5;
    return header;
}

// Text and Json are the whole expected outputs, not parts of them. Json is in the compact form
// that JsonQuery returns, so spacing in the tool's own JSON does not matter but the order of
// members does.
struct TInfoCase {
    const char* Label;
    test::THeaderSpec Header;
    const char* Text;
    const char* Json;
};

// WithParamInterface adds the parameter to a fixture that already is a gtest test class.
// TestWithParam would bring in testing::Test a second time.
class InfoCli : public SaveCli, public testing::WithParamInterface<TInfoCase> {};

TEST_P(InfoCli, ShowsTheSevenTextsCompressedOrNot) {
    // The save has a header and no heroes of its own, as info needs nothing else.
    TSaveSpec plan;
    plan.Header = GetParam().Header;
    const Bytes bytes = test::BuildSave(plan).Bytes;
    // The same bytes are given once compressed and once plain, and both must print the same. The
    // upper-case .Q4S shows that the case of the extension does not matter.
    for (const std::string& save : {Compressed("g.Q4S", bytes), Plain("g.sav", bytes)}) {
        SCOPED_TRACE(save);
        const TRunResult text = Q4({"info", save});
        EXPECT_EQ(text.ExitCode, 0) << text.Err;
        EXPECT_EQ(text.Out, GetParam().Text);
        const TRunResult json = Q4({"info", save, "--json"});
        EXPECT_EQ(json.ExitCode, 0);
        EXPECT_EQ(JsonQuery(json.Out, "d"), GetParam().Json);
    }
}

// Label becomes part of the test's name, so it must be unique and made of letters and digits. The
// v1 case relies on the builder's default header. Raw literals take no escapes, which is why the
// UTF-8 bytes of the JSON stand in an ordinary literal between them.
INSTANTIATE_TEST_SUITE_P(
    Layouts, InfoCli,
    testing::Values(
        TInfoCase{"v1", {},
                  "Savegame Version: v 1.0\nMap Type: Single Map\nSource Map Path: Maps\\Builder.q4m\n"
                  "Map Name: Builder Land\nMap Size: Medium\nMap Sides: Single Sided\nGame Difficulty: Advanced\n",
                  R"({"SaveVersion":"v 1.0","MapType":"Single Map","MapPath":"Maps\\Builder.q4m",)"
                  R"("MapName":"Builder Land","MapSize":"Medium","MapSides":"Single Sided",)"
                  R"("GameDifficulty":"Advanced"})"},
        TInfoCase{"v2", OddHeader(),
                  "Savegame Version: v 2.0\nMap Type: Campaign\nSource Map Path: C:\\Kl\xC3\xA4r \"1\"\x01\n"
                  "Map Name: Ab\nMap Size: 0064\nMap Sides: Double Sided\nGame Difficulty: 0005\n",
                  R"({"SaveVersion":"v 2.0","MapType":"Campaign","MapPath":"C:\\Kl)"
                  "\xC3\xA4"
                  R"(r \"1\"\u0001","MapName":"Ab","MapSize":"0064","MapSides":"Double Sided",)"
                  R"("GameDifficulty":"0005"})"}),
    [](const auto& info) { return std::string(info.param.Label); });

// ---- file errors, common to the commands that read a save ------------------------------

TEST_F(SaveCli, UnreadableOrInvalidSavesExitWithOneAndTheSystemsText) {
    Bytes corrupt;
    {
        // The compressed file is made in a scratch folder that is gone at the end of this block,
        // and just its bytes are kept.
        test::TempDir scratch;
        test::WriteCompressed(scratch.File("x.q4s"), Fixture().Bytes);
        corrupt = test::ReadFileBytes(scratch.File("x.q4s"));
        // A gzip member starts with a fixed header of 10 bytes. Leaving the start alone keeps the
        // file recognisable as gzip, so the failure comes from the codec. XOR with a value other
        // than zero is sure to change each byte.
        for (std::size_t i = 20; i < 60; ++i) corrupt[i] ^= 0x5A;  // inside the deflate data
    }
    // The 22 counts the zero byte after the twelfth character and the nine characters behind it;
    // without a length the text would end at the zero.
    const std::string notASave("Q4_SAVE_GAMf\0/and more", 22);
    struct TCase {
        // Expected is the beginning of the message. For the codec's failure just the prefix is
        // fixed, and what follows it is left open.
        std::string Save, Expected;
    };
    // The corrupt bytes are already a compressed file, so Plain writes them as they are;
    // Compressed would wrap them in a second, valid gzip file.
    const std::vector<TCase> cases = {
        {File("missing.q4s"), "Cannot open file " + File("missing.q4s") + "\n"},
        {File("missing.sav"), "Cannot open file " + File("missing.sav") + "\n"},
        {Plain("text.sav", Bytes(notASave.begin(), notASave.end())), "Invalid file format\n"},
        {Compressed("text.q4s", Bytes(notASave.begin(), notASave.end())), "Invalid file format\n"},
        {Plain("corrupt.q4s", corrupt), "gZip Error :"},
    };
    for (const TCase& c : cases) {
        // Each command has to fail alike, set included: it must read the save before it can edit
        // it.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"info", c.Save}, {"heroes", c.Save}, {"hero", c.Save, "Gorlag"},
              {"set", c.Save, "Gorlag", "--level", "3"}}) {
            SCOPED_TRACE(args[0] + " " + c.Save);
            const TRunResult r = Q4(args);
            EXPECT_EQ(r.ExitCode, 1);
            // substr from position 0 is valid for a message of any length, so one that is too
            // short simply compares unequal.
            EXPECT_EQ(r.Err.substr(0, c.Expected.size()), c.Expected);
            EXPECT_EQ(r.Out, "");
        }
    }
}

// ---- spells ---------------------------------------------------------------------------

TEST_F(SaveCli, SpellsListsTheCatalogueInEachOrder) {
    const TRunResult byNumber = Q4({"spells"});
    ASSERT_EQ(byNumber.ExitCode, 0);
    const std::vector<std::string> lines = Lines(byNumber.Out);
    // Fatal, because the lines below index up to 191. The 192 spells are the 24 bytes of a hero's
    // bitmap times 8.
    ASSERT_EQ(lines.size(), 192u);
    EXPECT_EQ(lines[0], "0, Acid");
    EXPECT_EQ(lines[1], "1, Aging (Ghosts)");
    EXPECT_EQ(lines[191], "191, -");

    // Each order is sorted from number order by the editor's own unstable
    // quicksort, so ties come out exactly as the editor shows them.
    EXPECT_EQ(LeadingNumbers(Q4({"spells", "--sort", "school"}).Out, 8),
              (std::vector<int>{114, 91, 40, 139, 53, 88, 137, 144}));
    EXPECT_EQ(LeadingNumbers(Q4({"spells", "--sort", "level"}).Out, 16),
              (std::vector<int>{154, 184, 9, 49, 37, 38, 107, 7, 190, 189, 191, 0, 188, 115, 125, 158}));
    EXPECT_EQ(LeadingNumbers(Q4({"spells", "--sort", "name"}).Out, 6), (std::vector<int>{188, 190, 189, 191, 0, 1}));
    // Naming the default order must give the same output as naming none, byte for byte.
    EXPECT_EQ(Q4({"spells", "--sort", "number"}).Out, byNumber.Out);
    // An unknown order is a usage error, exit code 2, unlike the 1 that files which cannot be read
    // give.
    EXPECT_EQ(Q4({"spells", "--sort", "colour"}).ExitCode, 2);
}

TEST_F(SaveCli, SpellsAsJson) {
    const TRunResult r = Q4({"spells", "--json", "--sort", "school"});
    ASSERT_EQ(r.ExitCode, 0);
    EXPECT_EQ(JsonQuery(r.Out, "len(d)"), "192");
    // Level is a string and not a number, because for some spells it is a word, as "Ghosts" in the
    // next query.
    EXPECT_EQ(JsonQuery(r.Out, "d[0]"), R"j({"Number":114,"School":0,"Level":"4","Name":"Prayer (4)"})j");
    // The filter returns a list, so a spell that was listed twice would show up as a second
    // element.
    EXPECT_EQ(JsonQuery(r.Out, "[s for s in d if s['Number']==1]"),
              R"j([{"Number":1,"School":2,"Level":"Ghosts","Name":"Aging (Ghosts)"}])j");
    // Checks the far end of the sorted list as well, which the first entries alone would leave
    // open.
    EXPECT_EQ(JsonQuery(r.Out, "d[-1]['Number']"), "37");
}

// ---- heroes ---------------------------------------------------------------------------

TEST_F(SaveCli, HeroesListsEveryRecordTheScanAccepts) {
    const std::string save = Compressed("h.q4s", Fixture().Bytes);
    const auto& pos = Fixture().HeroPos;
    // The decoy (wrong check byte) and the unknown marker are not records.
    const TRunResult text = Q4({"heroes", save});
    ASSERT_EQ(text.ExitCode, 0) << text.Err;
    // The whole output is compared, so a line for the decoy or for Odd would fail the test. The
    // name of Bjorn's record turns from the stored F6 into C3 B6.
    EXPECT_EQ(text.Out, Hex8(pos[kGorlag]) + "  standard  Gorlag\n" + Hex8(pos[kMira]) + "  extended  Mira\n" +
                            Hex8(pos[kZed]) + "  standard  _Zed_\n" + Hex8(pos[kBjorn]) + "  standard  Bj\xC3\xB6rn\n" +
                            Hex8(pos[kWeird]) + "  standard  Weird\n");

    const TRunResult json = Q4({"heroes", save, "--json"});
    ASSERT_EQ(json.ExitCode, 0);
    EXPECT_EQ(JsonQuery(json.Out, "[h['Name'] for h in d]"), "[\"Gorlag\",\"Mira\",\"_Zed_\",\"Bj\xC3\xB6rn\",\"Weird\"]");
    EXPECT_EQ(JsonQuery(json.Out, "d[1]"),
              R"({"Offset":")" + Hex8(pos[kMira]) + R"(","Layout":"extended","Name":"Mira"})");
}

// ---- hero -----------------------------------------------------------------------------

std::string SkillLines(const std::vector<std::pair<int, std::string>>& set) {
    // The position of a name is the number of its skill in the save, so the order must not change.
    // At 4 bytes each the 36 levels fill Data + 2 to Data + 145, just before the standard layout's
    // spells at + 149.
    static const char* const kNames[36] = {
        "Tactics",     "Combat",      "Scouting",    "Nobility",    "Life Magic",  "Order Magic",  "Death Magic",
        "Chaos Magic", "Nature Magic", "Offence",    "Defence",     "Leadership",  "Melee",        "Archery",
        "Resistance",  "Pathfinding", "Seamanship",  "Stealth",     "Estates",     "Mining",       "Diplomacy",
        "Healing",     "Spirituality", "Resurrection", "Enchantment", "Wizardry", "Charm",        "Occultism",
        "Demonology",  "Necromancy",  "Conjuration", "Piromancy",   "Sorcery",     "Herbalism",    "Meditation",
        "Summoning"};
    std::string text = "Skills:\n";
    // hero prints all 36 skills, learned or not. Each line starts from "none --" and takes the
    // level from set when the skill is listed there, so callers name just the skills the hero has.
    for (int s = 0; s < 36; ++s) {
        std::string level = "none --";
        for (const auto& [skill, name] : set)
            if (skill == s) level = name;
        text += std::string("  ") + kNames[s] + ": " + level + "\n";
    }
    return text;
}

TEST_F(SaveCli, HeroPrintsTheFieldsOfTheHeroFindHeroLoads) {
    const std::string save = Compressed("h.q4s", Fixture().Bytes);
    // Typed in other case; the record with the wrong check byte comes first
    // in the file and is skipped.
    const TRunResult r = Q4({"hero", save, "gORLAG"});
    // Fatal, as the comparisons below would only repeat the failure if the hero had not been
    // found.
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    // The offset tells the two Gorlags apart: the decoy's would be lower. Portrait 0x0102 and the
    // spells offset 149 are printed in hexadecimal, the other numbers in decimal.
    EXPECT_EQ(r.Out, "Name: Gorlag\nOffset: " + Hex8(Fixture().HeroPos[kGorlag]) +
                         "\nLevel: 12\nExperience: 3456\nClass: Mage (5)\nPortrait: 0102\nSpell Points: 20\n"
                         "Spells Offset: 0095\nLayout: standard\n" +
                         SkillLines({{0, "Basic"}, {1, "Grand Master"}, {4, "Expert"}}) + "Spells: 0 5 17 191\n");
}

// set reads every number as the hero page reads what the user types:
// hexadecimal after "$", "x" or "0x", blanks before it.
TEST_F(SaveCli, SetReadsNumbersAsTheHeroPageDoes) {
    // The typed values come out as 16, 255, 7, 2 and 16: class 7 is Sorcerer, skill level 2 is
    // Expert, and the last is the number of a spell. The skill shows that the part after "=" is
    // read by the same rule.
    const TRunResult r = Q4({"set", Plain("n.sav", Fixture().Bytes), "Gorlag", "--level", "0x10", "--experience", " $FF",
                             "--class", "x7", "--skill", "Tactics=$2", "--learn", "0x10", "-o", File("out.sav"), "--json"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // The query reads what set prints, which is the hero after the edit.
    EXPECT_EQ(JsonQuery(r.Out, "[d['Level'], d['Experience'], d['Class'], d['Skills']['Tactics'], 16 in d['Spells']]"),
              R"([16,255,"Sorcerer","Expert",true])");
}

TEST_F(SaveCli, HeroAsJsonForTheExtendedLayout) {
    const TRunResult r = Q4({"hero", Plain("h.sav", Fixture().Bytes), "mira", "--json"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // Iterating over a Python dict gives its keys in the order of the file, so this checks the
    // order of the members as well as their names.
    EXPECT_EQ(JsonQuery(r.Out, "[k for k in d]"),
              R"(["Name","Offset","Level","Experience","Class","ClassIndex","Portrait","SpellPoints",)"
              R"("SpellsOffset","Layout","Skills","Spells"])");
    // Skills is left out to keep the expected text short and is sampled below. 00B9 is 185, the
    // place of the spells in the extended layout, and [1] is the single bit set in Mira's bitmap.
    EXPECT_EQ(JsonQuery(r.Out, "[d[k] for k in d if k!='Skills']"),
              R"(["Mira",")" + Hex8(Fixture().HeroPos[kMira]) +
                  R"(",3,-5,"Wizard",20,"ABCD",7,"00B9","extended",[1]])");
    EXPECT_EQ(JsonQuery(r.Out, "list(d['Skills'].items())[0]"), R"(["Tactics","none --"])");
    // Index 35 exists only if at least 36 skills were written; otherwise Python fails and
    // JsonQuery reports it.
    EXPECT_EQ(JsonQuery(r.Out, "list(d['Skills'])[35]"), R"("Summoning")");
}

// The search ignores case and the wrapping, but the answer shows the name as the save has it, so
// "ZED" is answered with "_Zed_".
TEST_F(SaveCli, HeroFindsWrappedAndLatin1NamesAndShowsThemAsStored) {
    const std::string save = Plain("h.sav", Fixture().Bytes);
    struct TCase {
        std::string Typed, Name;
        THero Hero;
    };
    // The typed name is UTF-8 and the stored one Latin-1, so it matches only after conversion. The
    // offset proves that the right record was loaded.
    for (const TCase& c : {TCase{"ZED", "_Zed_", kZed}, TCase{"bj\xC3\xB6rn", "Bj\xC3\xB6rn", kBjorn}}) {
        const TRunResult r = Q4({"hero", save, c.Typed, "--json"});
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_EQ(JsonQuery(r.Out, "[d['Name'], d['Offset']]"),
                  "[\"" + c.Name + "\",\"" + Hex8(Fixture().HeroPos[c.Hero]) + "\"]");
    }
}

// The warning goes to the error stream while the exit code stays 0 and the hero is printed, so a
// caller that checks the code alone will not notice it. The offset 0095 shows that the standard
// place, 149, was used.
TEST_F(SaveCli, HeroWithAnUnknownMarkerWarnsAndUsesTheStandardLayout) {
    const TRunResult r = Q4({"hero", Plain("h.sav", Fixture().Bytes), "odd"});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Err, "Spells of \"Odd\" can be wrong.\nPlease contact author.\n");
    EXPECT_NE(r.Out.find("Spells Offset: 0095\nLayout: unknown\n"), std::string::npos) << r.Out;
}

TEST_F(SaveCli, HeroShowsStoredValuesThatHaveNoItemAsNumbers) {
    const std::string save = Plain("h.sav", Fixture().Bytes);
    const TRunResult text = Q4({"hero", save, "Weird"});
    ASSERT_EQ(text.ExitCode, 0);
    // An unknown class appears as its number in brackets without a name, where a known one reads
    // "Mage (5)".
    EXPECT_NE(text.Out.find("\nClass: (75)\n"), std::string::npos) << text.Out;
    EXPECT_NE(text.Out.find("\n  Tactics: 9\n  Combat: none --\n"), std::string::npos) << text.Out;
    const TRunResult json = Q4({"hero", save, "Weird", "--json"});
    // In JSON, Class is null when the number has no name and ClassIndex still holds it. A skill
    // level without a name is written as a number instead of a string.
    EXPECT_EQ(JsonQuery(json.Out, "[d['Class'], d['ClassIndex'], d['Skills']['Tactics'], d['Spells']]"),
              "[null,75,9,[]]");
}

TEST_F(SaveCli, HeroNotFoundOrUnusableNameExitCodes) {
    const std::string save = Plain("h.sav", Fixture().Bytes);
    // The literal is split because "d" is a hexadecimal digit: written together, \xB6 would
    // swallow it and become a different escape.
    const TRunResult missing = Q4({"hero", save, "Nob\xC3\xB6" "dy"});
    // Exit code 3 is kept for a name that could be in a save but is not, apart from 1 for files
    // and 2 for usage.
    EXPECT_EQ(missing.ExitCode, 3);
    EXPECT_EQ(missing.Err, "Can't Find any record about\n Hero named \"Nob\xC3\xB6" "dy\"\n");
    EXPECT_EQ(missing.Out, "");
    // A character no save can hold.
    const TRunResult unusable = Q4({"hero", save, "\xE6\x97\xA5"});
    // The three bytes are one character outside Latin-1. Since no stored name could match it, the
    // name is refused as bad usage and not reported as a hero that was not found.
    EXPECT_EQ(unusable.ExitCode, 2);
    EXPECT_NE(unusable.Err.find("Latin-1"), std::string::npos);
    EXPECT_EQ(Q4({"hero", save}).ExitCode, 2);
}

// ---- set: the edits ---------------------------------------------------------------------

struct TSetCase {
    const char* Label;
    // Picks both the name given to the tool and the record whose offsets are handed to Change.
    THero Hero;
    std::vector<std::string> Args;
    std::function<void(Bytes&, const TLoc&)> Change;  // the expected bytes
};

// As with InfoCli, each TSetCase becomes a test of its own, with a fresh folder.
class SetEdits : public SaveCli, public testing::WithParamInterface<TSetCase> {};

// Only the bytes of the fields that change may differ, checked on the
// decompressed result against the fixture with exactly those bytes changed.
TEST_P(SetEdits, ChangeExactlyTheirBytes) {
    const TSetCase& c = GetParam();
    const std::string name = FixtureSpec().Heroes[c.Hero].Name;
    const std::string save = Compressed("s.q4s", Fixture().Bytes);
    // Without a backup the run leaves just the edited save. The JSON it prints is compared further
    // down with what hero says.
    std::vector<std::string> args = {"set", save, name, "--json", "--no-backup"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const TRunResult r = Q4(args);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;

    Bytes expected = Fixture().Bytes;
    // The change is made to a copy of the fixture at offsets taken from the plan. Comparing the
    // whole save afterwards means that a stray byte anywhere fails the test, not just a wrong
    // value in the field.
    c.Change(expected, Locate(c.Hero));
    EXPECT_EQ(test::ReadDecompressed(save), expected);

    // The hero is printed as it now is.
    const TRunResult shown = Q4({"hero", save, name, "--json"});
    ASSERT_EQ(shown.ExitCode, 0);
    // set prints the hero after its edit. Reading the written file again with hero must give the
    // same object, so set cannot report a value that it did not store.
    EXPECT_EQ(JsonQuery(r.Out, "d"), JsonQuery(shown.Out, "d"));
}

// Makes a whole bitmap from spell numbers: {1, 5, 17, 56} gives 0x22 in byte 0, 0x02 in byte 2 and
// 0x01 in byte 7. The numbers must be from 0 to 191, as others would fall outside the 24 bytes.
Bytes SpellBytes(std::initializer_list<int> numbers) {
    Bytes bitmap(24, 0);
    for (const int n : numbers) bitmap[static_cast<std::size_t>(n / 8)] |= static_cast<unsigned char>(1u << (n % 8));
    return bitmap;
}

// Replaces all 24 bytes, so a spell that bitmap does not name is cleared. Cases must list the
// spells the hero keeps as well as the new ones.
void PutSpells(Bytes& bytes, const TLoc& at, const Bytes& bitmap) {
    std::copy(bitmap.begin(), bitmap.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at.Spells));
}

// Each case lists the fields that may change. Learning and forgetting start from the fixture:
// Gorlag has 0, 5, 17 and 191, so adding 1 and 56, dropping 0 and 191 and learning 17 again leaves
// 1, 5, 17 and 56. "-" as a class picks 48, the first entry of that name, so 49 is reached by
// number.
INSTANTIATE_TEST_SUITE_P(
    Options, SetEdits,
    testing::Values(
        TSetCase{"Nothing", kGorlag, {}, [](Bytes&, const TLoc&) {}},
        TSetCase{"LevelMax", kGorlag, {"--level", "65535"},
                 [](Bytes& b, const TLoc& at) { Put(b, at.Pos + 12, 65535, 2); }},
        TSetCase{"ExperienceMin", kGorlag, {"--experience", "-2147483648"},
                 [](Bytes& b, const TLoc& at) { Put(b, at.Pos + 7, 0x80000000u, 4); }},
        TSetCase{"ExperienceMax", kMira, {"--experience", "2147483647"},
                 [](Bytes& b, const TLoc& at) { Put(b, at.Pos + 7, 0x7FFFFFFFu, 4); }},
        TSetCase{"SpellPointsExtended", kMira, {"--spell-points", "300"},
                 [](Bytes& b, const TLoc& at) { Put(b, at.SpellPoints, 300, 2); }},
        TSetCase{"SpellPointsStandard", kGorlag, {"--spell-points", "0"},
                 [](Bytes& b, const TLoc& at) { Put(b, at.SpellPoints, 0, 2); }},
        TSetCase{"ClassByName", kGorlag, {"--class", "wizard KING"},
                 [](Bytes& b, const TLoc& at) { Put(b, at.Pos + 2, 19, 2); }},
        TSetCase{"ClassDashIsTheFirstOfItsName", kGorlag, {"--class", "-"},
                 [](Bytes& b, const TLoc& at) { Put(b, at.Pos + 2, 48, 2); }},
        TSetCase{"ClassByIndex", kWeird, {"--class", "49"},
                 [](Bytes& b, const TLoc& at) { Put(b, at.Pos + 2, 49, 2); }},
        TSetCase{"Skills", kGorlag,
                 {"--skill", "tactics=grand master", "--skill", "Combat=none", "--skill", "Scouting=-1", "--skill",
                  "NOBILITY=3", "--skill", "Life Magic=None --", "--skill", "Tactics=4"},
                 [](Bytes& b, const TLoc& at) {
                     // Tactics is given twice, as "grand master" and as 4. Both mean the same
                     // level, so this is no conflict; two different levels are refused in the test
                     // below.
                     Put(b, at.Data + 2, 4, 4);
                     // "none" is stored as -1, so the four bytes become FF. Scouting=-1 needs no
                     // line here, because Scouting had no level before and its bytes stay as they
                     // were.
                     Put(b, at.Data + 6, 0xFFFFFFFFu, 4);
                     Put(b, at.Data + 14, 3, 4);
                     // Life Magic is skill 4, at 2 + 4 * 4 = 18. "None --", the text that hero
                     // prints, is taken like "none".
                     Put(b, at.Data + 18, 0xFFFFFFFFu, 4);
                 }},
        TSetCase{"LearnAndForget", kGorlag,
                 {"--learn", "1", "--learn", "heal (2)", "--forget", "ACID", "--forget", "191", "--learn", "17"},
                 [](Bytes& b, const TLoc& at) { PutSpells(b, at, SpellBytes({1, 5, 17, 56})); }},
        TSetCase{"LearnByNameWithoutItsLevel", kMira, {"--learn", "Choking Gas", "--learn", "armageddon"},
                 [](Bytes& b, const TLoc& at) { PutSpells(b, at, SpellBytes({1, 4, 50})); }},
        TSetCase{"LearnAll", kMira, {"--learn", "all"},
                 [](Bytes& b, const TLoc& at) { PutSpells(b, at, Bytes(24, 0xFF)); }},
        TSetCase{"ForgetAll", kGorlag, {"--forget", "All"},
                 [](Bytes& b, const TLoc& at) { PutSpells(b, at, Bytes(24, 0)); }},
        // A class and a skill without an item stay as stored while the other
        // fields change.
        TSetCase{"ValuesWithoutItemStay", kWeird, {"--level", "2", "--skill", "Combat=Expert"},
                 [](Bytes& b, const TLoc& at) {
                     // Level and Combat are the only writes. Class 75 at Pos + 2 and Tactics 9 at
                     // Data + 2 have to come through untouched.
                     Put(b, at.Pos + 12, 2, 2);
                     Put(b, at.Data + 6, 2, 4);
                 }}),
    [](const auto& info) { return std::string(info.param.Label); });

TEST_F(SaveCli, SetRefusesBadEditsAndWritesNothing) {
    struct TCase {
        std::vector<std::string> Args;
        // Names the option or the clash at fault, so that a case cannot pass because it was
        // refused for some other reason.
        std::string Said;  // part of the message
    };
    // The numbers lie just past their limits: 65536 and 0x10000 for a 16-bit level, 2147483648 for
    // experience, 50 for the class, 5 for a skill level and 192 for a spell. A spell name shared
    // by several spells is refused with their numbers, and learning and forgetting one spell in
    // the same call is a conflict.
    const std::vector<TCase> cases = {
        {{"--level", "65536"}, "--level"},
        {{"--level", "-1"}, "--level"},
        {{"--level", "12abc"}, "--level"},
        {{"--level", "0x10000"}, "--level"},
        {{"--level", "0x"}, "--level"},
        {{"--experience", "2147483648"}, "--experience"},
        {{"--spell-points", "70000"}, "--spell-points"},
        {{"--class", "50"}, "--class"},
        {{"--class", "Jester"}, "--class"},
        {{"--skill", "Juggling=Basic"}, "--skill"},
        {{"--skill", "Tactics=Godlike"}, "--skill"},
        {{"--skill", "Tactics=5"}, "--skill"},
        {{"--skill", "Tactics"}, "--skill"},
        {{"--skill", "Tactics=1", "--skill", "tactics=2"}, "Tactics"},
        {{"--learn", "192"}, "--learn"},
        {{"--forget", "Fireworks"}, "--forget"},
        {{"--learn", "Heal"}, "56, 139"},
        {{"--learn", "Summon Ice Demon (3)"}, "160, 167"},
        {{"--learn", "5", "--forget", "5"}, "spell 5"},
        {{"--learn", "all", "--forget", "Acid"}, "spell 0"},
        {{"--level", "3", "--levle", "4"}, "--levle"},
    };
    // Read back from the file, so the comparison below covers the compressed bytes: even the same
    // content compressed again could show.
    const Bytes original = test::ReadFileBytes(Compressed("s.q4s", Fixture().Bytes));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Args[0] + " " + c.Args[1]);
        // Each call also carries one valid edit. If options were applied as they are read, Melee
        // would be changed before the bad one is met, and the save would differ.
        std::vector<std::string> args = {"set", File("s.q4s"), "Gorlag", "--skill", "Melee=Basic"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const TRunResult r = Q4(args);
        EXPECT_EQ(r.ExitCode, 2);
        EXPECT_NE(r.Err.find(c.Said), std::string::npos) << r.Err;
        EXPECT_EQ(r.Out, "");
        EXPECT_EQ(test::ReadFileBytes(File("s.q4s")), original);
        // Neither a backup nor a temporary file may remain: the arguments must be refused before
        // anything is made in the folder.
        EXPECT_EQ(Entries(), std::set<std::string>{"s.q4s"});
    }
}

// ---- set: where the result goes ------------------------------------------------------------

TEST_F(SaveCli, SetReplacesACompressedSaveKeepingItsTimeStampAndABackup) {
    // The last argument is the TimeStamp stored in the compressed file. The edit has to carry it
    // over instead of putting in the current time.
    const std::string save = Compressed("s.q4s", Fixture().Bytes, 12345);
    const Bytes before = test::ReadFileBytes(save);
    const TRunResult r = Q4({"set", save, "gorlag", "--level", "99"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Out.find("\nLevel: 99\n"), std::string::npos) << r.Out;

    Bytes expected = Fixture().Bytes;
    Put(expected, Locate(kGorlag).Pos + 12, 99, 2);
    EXPECT_EQ(test::GzipMTime(save), 12345 + kMTimeOffset);
    // The backup must be the old file byte for byte, not its content compressed anew.
    EXPECT_EQ(test::ReadFileBytes(save + ".bak"), before);
    EXPECT_EQ(Entries(), (std::set<std::string>{"s.q4s", "s.q4s.bak"}));

    // Readable by the gzip tool and by Python, with the same content.
    EXPECT_EQ(test::RunProgram({"gzip", "-t", save}).ExitCode, 0);
    const TRunResult gz = test::RunProgram({"gzip", "-dc", save});
    EXPECT_EQ(gz.ExitCode, 0);
    // Compared inside EXPECT_TRUE so that a failure does not print the whole binary save twice.
    EXPECT_TRUE(gz.Out == std::string(expected.begin(), expected.end()));
    // The script reads the data before it asks for mtime, because Python knows the stamp only once
    // it has read a gzip header.
    const TRunResult py = test::RunProgram(
        {"python3", "-c",
         "import gzip,sys\nf=gzip.open(sys.argv[1])\nsys.stdout.buffer.write(f.read())\nsys.stderr.write(str(f.mtime))",
         save});
    EXPECT_EQ(py.ExitCode, 0);
    EXPECT_TRUE(py.Out == std::string(expected.begin(), expected.end()));
    EXPECT_EQ(py.Err, std::to_string(12345 + kMTimeOffset));

    // A second set replaces the older backup with the save as it was then.
    const Bytes second = test::ReadFileBytes(save);
    ASSERT_EQ(Q4({"set", save, "Gorlag", "--level", "100"}).ExitCode, 0);
    // The backup now holds the save with level 99; the one from the first set is gone, so there is
    // one step back and no more.
    EXPECT_EQ(test::ReadFileBytes(save + ".bak"), second);
}

TEST_F(SaveCli, SetTakesTheTimeStampOfTheLastMemberRead) {
    const Bytes& all = Fixture().Bytes;
    // The save is cut into two halves that are compressed separately. Gzip members written one
    // after the other decompress to their contents joined, so the file is still one complete save.
    const auto half = static_cast<std::ptrdiff_t>(all.size() / 2);
    Bytes twoMembers = test::ReadFileBytes(Compressed("a.q4s", Bytes(all.begin(), all.begin() + half), 100));
    const Bytes second = test::ReadFileBytes(Compressed("b.q4s", Bytes(all.begin() + half, all.end()), 200));
    // The members are joined as raw bytes and written with Plain, since they are compressed
    // already.
    twoMembers.insert(twoMembers.end(), second.begin(), second.end());
    const std::string save = Plain("s.q4s", twoMembers);

    ASSERT_EQ(Q4({"set", save, "Gorlag", "--level", "1", "--no-backup"}).ExitCode, 0);
    Bytes expected = all;
    Put(expected, Locate(kGorlag).Pos + 12, 1, 2);
    EXPECT_EQ(test::ReadDecompressed(save), expected);
    // The two members carry 100 and 200. The result is expected to have the second stamp, that of
    // the member read last.
    EXPECT_EQ(test::GzipMTime(save), 200 + kMTimeOffset);
}

TEST_F(SaveCli, SetReplacesAnUncompressedSaveUncompressed) {
    const std::string save = Plain("s.sav", Fixture().Bytes);
    ASSERT_EQ(Q4({"set", save, "Mira", "--spell-points", "9"}).ExitCode, 0);
    Bytes expected = Fixture().Bytes;
    Put(expected, Locate(kMira).SpellPoints, 9, 2);
    // Compared without decompressing: a save that came in plain must go out plain, and its backup
    // too.
    EXPECT_EQ(test::ReadFileBytes(save), expected);
    EXPECT_EQ(test::ReadFileBytes(save + ".bak"), Fixture().Bytes);
}

TEST_F(SaveCli, SetWithoutBackupOnAnUpperCaseExtensionCompressesAgain) {
    const std::string save = Compressed("S.Q4S", Fixture().Bytes, -7);
    ASSERT_EQ(Q4({"set", save, "Zed", "--level", "5", "--no-backup"}).ExitCode, 0);
    Bytes expected = Fixture().Bytes;
    Put(expected, Locate(kZed).Pos + 12, 5, 2);
    EXPECT_EQ(test::ReadDecompressed(save), expected);
    // The stamp -7 is negative, so the sum is done modulo 2^32 and gives 273567946.
    EXPECT_EQ(test::GzipMTime(save), static_cast<std::uint32_t>(-7) + kMTimeOffset);
    // The file keeps its upper-case name, and no second file in lower case appears beside it.
    EXPECT_EQ(Entries(), std::set<std::string>{"S.Q4S"});
}

TEST_F(SaveCli, SetWithOutputLeavesTheSaveAlone) {
    struct TCase {
        bool SaveCompressed;
        std::string Output;
        bool OutputCompressed;
        std::uint32_t MTime;  // when compressed
    };
    // The extension of the output alone decides whether it is compressed, whatever SAVE was: all
    // four combinations are run. A stamp of 777 passes from a compressed SAVE to a compressed
    // output, while a plain SAVE has none to pass on.
    const std::vector<TCase> cases = {
        {true, "out.q4s", true, 777 + kMTimeOffset},
        {false, "OUT.Q4s", true, kMTimeOffset},  // nothing decompressed: TimeStamp 0
        {true, "out.sav", false, 0},
        {false, "out.tmp", false, 0},
    };
    Bytes expected = Fixture().Bytes;
    Put(expected, Locate(kGorlag).Pos + 7, 1000, 4);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Output);
        // remove does nothing when the file is missing, so each case starts without an output.
        std::filesystem::remove(File(c.Output));
        const std::string save = c.SaveCompressed ? Compressed("in.q4s", Fixture().Bytes, 777)
                                                  : Plain("in.sav", Fixture().Bytes);
        const Bytes before = test::ReadFileBytes(save);
        const TRunResult r = Q4({"set", save, "Gorlag", "--experience", "1000", "-o", File(c.Output)});
        // Each case must succeed before its output is read, so a failure here ends the test.
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_EQ(test::ReadFileBytes(save), before);
        EXPECT_FALSE(test::FileExists(save + ".bak"));
        if (c.OutputCompressed) {
            EXPECT_EQ(test::ReadDecompressed(File(c.Output)), expected);
            EXPECT_EQ(test::GzipMTime(File(c.Output)), c.MTime);
        } else {
            EXPECT_EQ(test::ReadFileBytes(File(c.Output)), expected);
        }
        std::filesystem::remove(save);
        std::filesystem::remove(File(c.Output));
        // With SAVE and output removed, anything still in the folder would be a file the tool left
        // behind.
        EXPECT_TRUE(Entries().empty());
    }
}

TEST_F(SaveCli, TheTmpSiblingIsNeverTouchedOrMade) {
    const std::string save = Compressed("s.q4s", Fixture().Bytes);
    // Without a sibling none appears.
    ASSERT_EQ(Q4({"hero", save, "Gorlag"}).ExitCode, 0);
    ASSERT_EQ(Q4({"set", save, "Gorlag", "--level", "2", "--no-backup"}).ExitCode, 0);
    // A copy beside the save that was left over from either run would show here as s.tmp.
    EXPECT_EQ(Entries(), std::set<std::string>{"s.q4s"});

    // A sibling the editor (or the player) left stays as it is.
    const Bytes sibling = {'m', 'i', 'n', 'e'};
    test::WriteFileBytes(File("s.tmp"), sibling);
    // Taken before the runs: rewriting the file with the same bytes would pass the comparison of
    // contents but move this time.
    const auto stamp = std::filesystem::last_write_time(File("s.tmp"));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", save}, {"heroes", save}, {"hero", save, "Gorlag"},
          {"set", save, "Gorlag", "--level", "3"}})
        ASSERT_EQ(Q4(args).ExitCode, 0) << args[0];
    EXPECT_EQ(test::ReadFileBytes(File("s.tmp")), sibling);
    EXPECT_EQ(std::filesystem::last_write_time(File("s.tmp")), stamp);
}

// The commands that only read take an uncompressed save as it is, in place:
// they open it for reading only, so a reader that shares it for reading (a
// backup tool, the game) does not stop them, and they leave it untouched.
TEST_F(SaveCli, ReadingCommandsReadAnUncompressedSaveInPlace) {
    // The name ends in .tmp and the content is not compressed, so this also shows that a plain
    // save is not taken for a working copy that is in use.
    const std::string save = Plain("p.tmp", Fixture().Bytes);
    const auto stamp = std::filesystem::last_write_time(save);
    // Held through all three commands. The handle lets others read and denies writing, so a
    // command that opened the save for writing would be turned away.
    const platform::TNativeHandle reader = platform::OpenFile(save, platform::TOpenMode::ReadDenyWrite);
    ASSERT_NE(reader, platform::kNoHandle);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", save}, {"heroes", save}, {"hero", save, "Gorlag"}}) {
        const TRunResult r = Q4(args);
        EXPECT_EQ(r.ExitCode, 0) << args[0] << ": " << r.Err;
    }
    // Closed before the checks below, which then see the file with nobody holding it.
    platform::CloseFile(reader);
    EXPECT_EQ(test::ReadFileBytes(save), Fixture().Bytes);
    EXPECT_EQ(std::filesystem::last_write_time(save), stamp);
    EXPECT_EQ(Entries(), std::set<std::string>{"p.tmp"});
}

// One program edits a save at a time: a save whose working copy an editor
// holds (as its stream does, from Open to Close) is read but never written.
TEST_F(SaveCli, WritesToASaveTheEditorHoldsAreRefusedBeforeWritingAnything) {
    const std::string save = Compressed("s.q4s", Fixture().Bytes);
    const std::string other = Compressed("o.q4s", Fixture().Bytes);
    const Bytes before = test::ReadFileBytes(save);
    // apply takes its edits from a JSON file, the other way to write to a save.
    const std::string edits = File("e.json");
    const std::string json = R"([{"Name": "Gorlag", "Level": 2}])";
    test::WriteFileBytes(edits, Bytes(json.begin(), json.end()));
    // s.tmp is the working copy that belongs to s.q4s. Creating it and keeping the handle open
    // imitates the editor; in the test before last the same file without a holder hindered nobody.
    const platform::TNativeHandle hold = platform::OpenFile(File("s.tmp"), platform::TOpenMode::Create);
    ASSERT_NE(hold, platform::kNoHandle);
    EXPECT_EQ(Q4({"hero", save, "Gorlag"}).ExitCode, 0);
    // Four ways to reach the held save: editing it, naming it as the output of another save,
    // naming its working copy as the output, and apply. Each has to be refused.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"set", save, "Gorlag", "--level", "2"},
          {"set", other, "Gorlag", "--level", "2", "-o", save},
          {"set", other, "Gorlag", "--level", "2", "-o", File("s.tmp")},
          {"apply", save, edits}}) {
        const TRunResult r = Q4(args);
        EXPECT_EQ(r.ExitCode, 1) << args[0] << " " << args.back();
        EXPECT_NE(r.Err.find(" is open in the editor"), std::string::npos) << r.Err;
    }
    // The hold must last until the last command has run, as it is what makes them refuse.
    platform::CloseFile(hold);
    EXPECT_EQ(test::ReadFileBytes(save), before);
    // No backup and no output were made, so the refusal came before the first write.
    EXPECT_EQ(Entries(), (std::set<std::string>{"s.q4s", "o.q4s", "s.tmp", "e.json"}));
}

TEST_F(SaveCli, AFailedSetLeavesTheSaveAndNoTemporaryFile) {
    const std::string save = Compressed("s.q4s", Fixture().Bytes);
    const Bytes before = test::ReadFileBytes(save);
    // The backup cannot be made (a folder has its name): the save is not
    // replaced.
    std::filesystem::create_directory(File("s.q4s.bak"));
    // The backup is made before the save is replaced; if it fails, the edit fails with it, so no
    // save is ever changed without the backup that was asked for.
    const TRunResult noBackup = Q4({"set", save, "Gorlag", "--level", "2"});
    EXPECT_EQ(noBackup.ExitCode, 1);
    EXPECT_NE(noBackup.Err.find("backup"), std::string::npos) << noBackup.Err;
    // The output cannot be written: a folder has its name, or its folder is
    // missing.
    std::filesystem::create_directory(File("out.q4s"));
    const TRunResult onFolder = Q4({"set", save, "Gorlag", "--level", "2", "-o", File("out.q4s")});
    EXPECT_EQ(onFolder.ExitCode, 1);
    // The file's own failure, with its cause; the codec's prefix stands only
    // on the codec's failures.
    EXPECT_EQ(onFolder.Err, "Cannot create file " + File("out.q4s") + "\nIt is a folder.\n");
    const TRunResult nowhere = Q4({"set", save, "Gorlag", "--level", "2", "-o", File("no/out.q4s")});
    EXPECT_EQ(nowhere.ExitCode, 1);
    EXPECT_EQ(nowhere.Err, "Cannot create file " + File("no/out.q4s") + "\nIts folder does not exist.\n");
    // The hero is not there.
    const TRunResult notFound = Q4({"set", save, "Nobody", "--level", "2"});
    EXPECT_EQ(notFound.ExitCode, 3);
    EXPECT_EQ(notFound.Err, "Can't Find any record about\n Hero named \"Nobody\"\n");

    for (const TRunResult* r : {&noBackup, &onFolder, &nowhere, &notFound}) EXPECT_EQ(r->Out, "");
    EXPECT_EQ(test::ReadFileBytes(save), before);
    EXPECT_EQ(Entries(), (std::set<std::string>{"s.q4s", "s.q4s.bak", "out.q4s"}));
    // The folders that stood in the way must also be empty: a file moved onto their names must not
    // end up inside them.
    EXPECT_TRUE(std::filesystem::is_empty(File("s.q4s.bak")));
    EXPECT_TRUE(std::filesystem::is_empty(File("out.q4s")));
}

// Files that cannot be read or replaced as a save say why, and nothing
// waits on a pipe: reading one named like a save, writing over one, a folder,
// a read-only save, a name longer than the system takes.
TEST_F(SaveCli, FilesThatAreNoSaveOrCannotBeReplacedSayWhy) {
    const std::string save = Compressed("s.q4s", Fixture().Bytes);
    // Opening a pipe normally waits for the other end, and here nobody opens it. A tool that did
    // not look at the file's type first would hang the test.
    ASSERT_EQ(::mkfifo(File("pipe.q4s").c_str(), 0666), 0);
    ASSERT_EQ(::mkfifo(File("pipe.sav").c_str(), 0666), 0);
    std::filesystem::create_directory(File("folder.q4s"));
    const std::string readOnly = Compressed("ro.q4s", Fixture().Bytes);
    // Takes away just the owner's right to write; the save can still be read, so the failure is
    // about replacing it.
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    // With the extension the name is 304 bytes, more than the 255 that common file systems allow
    // for one name.
    const std::string longName = File(std::string(300, 'n') + ".q4s");
    struct TCase {
        std::vector<std::string> Args;
        std::string Err;
    };
    const std::vector<TCase> cases = {
        {{"info", File("pipe.q4s")}, "Cannot open file " + File("pipe.q4s") + "\nIt is not a regular file.\n"},
        {{"info", File("pipe.sav")}, "Cannot open file " + File("pipe.sav") + "\nIt is not a regular file.\n"},
        {{"heroes", File("folder.q4s")}, "Cannot open file " + File("folder.q4s") + "\nIt is a folder.\n"},
        {{"set", save, "Gorlag", "--level", "2", "-o", File("pipe.q4s")},
         "Cannot create file " + File("pipe.q4s") + "\nIt is not a regular file.\n"},
        {{"set", readOnly, "Gorlag", "--level", "2"}, "Cannot create file " + readOnly + "\nIt is read-only.\n"},
        {{"set", save, "Gorlag", "--level", "2", "-o", longName},
         "Cannot create file " + longName + "\nThe name is too long.\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Args[0] + " " + c.Args.back());
        const TRunResult r = Q4(c.Args);
        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_EQ(r.Err, c.Err);
        EXPECT_EQ(r.Out, "");
    }
    // The refused edit must leave the content of the read-only save as it was, and the listing
    // below shows that it left no backup either.
    EXPECT_EQ(test::ReadDecompressed(readOnly), Fixture().Bytes);
    EXPECT_EQ(Entries(), (std::set<std::string>{"s.q4s", "pipe.q4s", "pipe.sav", "folder.q4s", "ro.q4s"}));
}

// A save reached through a symbolic link is edited where its file lies:
// the game's file gets the edit and its backup, and the link stays a link.
// A save with other names (hard links) is not split from them: set refuses
// it and changes nothing.
TEST_F(SaveCli, SetEditsTheFileALinkLeadsToAndLeavesHardLinkedSavesWhole) {
    std::filesystem::create_directory(File("game"));
    const std::string real = Compressed("game/s.q4s", Fixture().Bytes);
    const Bytes before = test::ReadFileBytes(real);
    // The target of the link is relative to the folder the link lies in, so it leads to game/s.q4s
    // wherever the test runs.
    std::filesystem::create_symlink("game/s.q4s", File("s.q4s"));
    ASSERT_EQ(Q4({"set", File("s.q4s"), "Gorlag", "--level", "99"}).ExitCode, 0);
    // A result moved onto the link's own name would replace the link with a regular file and leave
    // the game's save as it was.
    EXPECT_TRUE(std::filesystem::is_symlink(File("s.q4s")));
    Bytes expected = Fixture().Bytes;
    Put(expected, Locate(kGorlag).Pos + 12, 99, 2);
    EXPECT_EQ(test::ReadDecompressed(real), expected);
    EXPECT_EQ(test::ReadFileBytes(real + ".bak"), before);
    // The listing does not go into subfolders. It shows that the backup was made beside the real
    // file and not beside the link.
    EXPECT_EQ(Entries(), (std::set<std::string>{"game", "s.q4s"}));

    const std::string linked = Compressed("h.q4s", Fixture().Bytes);
    std::filesystem::create_hard_link(linked, File("game/h.q4s"));
    const Bytes whole = test::ReadFileBytes(linked);
    const TRunResult r = Q4({"set", linked, "Gorlag", "--level", "5"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Err, "Cannot create file " + linked +
                         "\nIt has other names (hard links), which would keep the old version; remove them first, "
                         "or save under another name.\n");
    // Replacing the file under one name would bring this count down to 1 and leave the old content
    // under the other name.
    EXPECT_EQ(std::filesystem::hard_link_count(linked), 2u);
    EXPECT_EQ(test::ReadFileBytes(linked), whole);
    EXPECT_FALSE(test::FileExists(linked + ".bak"));
}

// -o promises to leave SAVE as it is: an OUT that is SAVE, however it is
// spelled or reached, is a usage error and nothing is written (replacing
// SAVE, with its backup, is what leaving out -o does).
TEST_F(SaveCli, OutputThatIsTheSaveItselfIsRefused) {
    // Needed for two of the spellings below: the hard link lies in this folder, and "sub/../s.q4s"
    // can be followed only if it exists.
    std::filesystem::create_directory(File("sub"));
    const std::string save = Compressed("s.q4s", Fixture().Bytes);
    const Bytes before = test::ReadFileBytes(save);
    std::filesystem::create_symlink("s.q4s", File("link.q4s"));
    std::filesystem::create_hard_link(save, File("sub/hard.q4s"));
    const std::string edits = File("e.json");
    const std::string json = R"([{"Name": "Gorlag", "Level": 2}])";
    test::WriteFileBytes(edits, Bytes(json.begin(), json.end()));
    // The two spellings with dots and the symbolic link can be resolved to the same path. The hard
    // link is a path of its own, so it is recognised only by comparing the files and not their
    // names.
    for (const std::string& out : {save, File("./s.q4s"), File("sub/../s.q4s"), File("link.q4s"), File("sub/hard.q4s")}) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"set", save, "Gorlag", "--level", "2", "-o", out}, {"apply", save, edits, "-o", out}}) {
            SCOPED_TRACE(args[0] + " -o " + out);
            const TRunResult r = Q4(args);
            // Exit code 2, usage, and not 1: the request contradicts itself, whatever state the
            // files are in.
            EXPECT_EQ(r.ExitCode, 2);
            EXPECT_NE(r.Err.find("is SAVE itself"), std::string::npos) << r.Err;
        }
    }
    EXPECT_EQ(test::ReadFileBytes(save), before);
    // No backup was made. The hard link in sub is not listed, because Entries() shows the top
    // folder alone.
    EXPECT_EQ(Entries(), (std::set<std::string>{"s.q4s", "link.q4s", "sub", "e.json"}));
}

// Runs each command without a save, so --help must be answered before missing arguments are
// complained about. Finding --json shows that the text is about the command's options.
TEST_F(SaveCli, EverySubcommandHasHelp) {
    for (const char* command : {"info", "spells", "heroes", "hero", "set"}) {
        const TRunResult r = Q4({command, "--help"});
        EXPECT_EQ(r.ExitCode, 0) << command;
        EXPECT_NE(r.Out.find("--json"), std::string::npos) << command;
    }
}

}  // namespace
}  // namespace q4
