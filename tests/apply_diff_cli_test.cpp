// q4edit apply and q4edit diff, driven as a program on saves from the fixture
// builder.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/CliTest.h"
#include "tests/support/GzipFiles.h"
#include "tests/support/RunProgram.h"
#include "tests/support/SaveBuilder.h"
#include "tests/support/TempDir.h"

namespace q4 {
namespace {

using Bytes = std::vector<unsigned char>;
using Json = nlohmann::json;
using test::THeroSpec;
using test::Hex8;
using test::TRunResult;
using test::TSaveSpec;

// ---- the fixture save -------------------------------------------------------------

enum THero : std::size_t { kGorlag, kMira, kZed, kBjorn, kOdd, kWeird, kHeroCount };

// Fills the spec in the order of THero, so an enumerator indexes both plan.Heroes and the HeroPos
// of the built save. The diff test takes a second copy and alters it, so a new value here shifts
// the expected texts of several tests, such as Mira's level 3 and class 20 (Wizard).
TSaveSpec FixtureSpec() {
    TSaveSpec plan;
    plan.Size = 6000;
    plan.Heroes.resize(kHeroCount);
    THeroSpec& gorlag = plan.Heroes[kGorlag];
    gorlag.Name = "Gorlag";
    gorlag.Level = 12;
    gorlag.Class = 5;
    gorlag.Experience = 3456;
    gorlag.SpellPoints = 20;
    // Skill values run from -1 to 4, where -1 is "none --", 0 Basic and 4 Grand Master, so a 0
    // here is a skill the hero has.
    gorlag.Skills[0] = 0;
    gorlag.Skills[1] = 4;
    // Spell n sits in byte n / 8 at bit n % 8, so 0 and 191 are the first and last bits of the
    // 24-byte bitmap.
    gorlag.Spells = THeroSpec::SpellBitmap({0, 5, 17, 191});
    THeroSpec& mira = plan.Heroes[kMira];
    mira.Name = "Mira";
    mira.Level = 3;
    mira.Class = 20;
    mira.Marker = test::kMarkerExtended;
    mira.SpellPoints = 7;
    mira.Spells = THeroSpec::SpellBitmap({1});
    plan.Heroes[kZed].Name = "Zed";
    plan.Heroes[kZed].Wrapped = true;
    plan.Heroes[kBjorn].Name = "Bj\xF6rn";
    plan.Heroes[kOdd].Name = "Odd";
    plan.Heroes[kOdd].Marker = 0x123456;  // unknown layout
    THeroSpec& weird = plan.Heroes[kWeird];
    weird.Name = "Weird";
    weird.Class = 75;     // no class of that number
    weird.Skills[0] = 9;  // no level of that number
    return plan;
}

const test::TBuiltSave& Fixture() {
    // Built on the first call and then shared by the tests of this program. It is const, so a test
    // that needs other bytes copies Bytes first, or builds a save from its own plan.
    static const test::TBuiltSave save = test::BuildSave(FixtureSpec());
    return save;
}

// ---- running the tool -------------------------------------------------------------

// Each test works in a folder of its own and gives q4edit a temporary folder
// of its own, which must be empty again after every run.
class ApplyDiffCli : public test::TCliTest {
protected:
    std::string Edits(const Json& edits, const std::string& name = "edits.json") {
        const std::string text = edits.dump();
        return Plain(name, Bytes(text.begin(), text.end()));
    }
};

// The tool's JSON output; a text that is not valid JSON fails the test.
Json Parsed(const TRunResult& r) {
    // With exceptions switched off, a bad text gives a discarded value, so the check below can
    // fail with the tool's whole output in its message. The check is an EXPECT because an ASSERT
    // cannot return from a function that has a result.
    Json json = Json::parse(r.Out, nullptr, false);
    EXPECT_FALSE(json.is_discarded()) << r.Out;
    return json;
}

// ---- apply ---------------------------------------------------------------------------

// The entries of one apply and the same edits as set runs, one hero at a time.
struct TEquivalentEdits {
    Json Entries;
    // The order counts: each run starts from the save the run before it left, and Mira takes two
    // runs.
    std::vector<std::vector<std::string>> SetRuns;  // NAME and options of each set
};

// Builds one set of edits in both notations. Between them the entries cover names in another case,
// a hero found by offset, skill levels by name and by number, a negative experience, and Learn and
// Forget given as one value or as a list.
TEquivalentEdits MixedEdits() {
    const auto& pos = Fixture().HeroPos;
    TEquivalentEdits e;
    e.Entries = Json::parse(R"([
        {"Name": "gorlag", "Level": 30, "Experience": -7, "Class": "Wizard King",
         "Skills": {"Tactics": "Grand Master", "Combat": -1, "Chaos Magic": 3}, "Learn": ["Fireball", 1],
         "Forget": "Acid"},
        {"Offset": "OFFSET_MIRA", "SpellPoints": 300, "ClassIndex": 48, "Spells": [4, 50, 191]},
        {"Name": "ZED", "Forget": [17], "Learn": "Acid"},
        {"Name": "Bj\u00f6rn", "Skills": {"summoning": "expert"}}
    ])");
    // The offset is known only once the fixture is built, so the raw text above carries a
    // placeholder that must be replaced before the entries are used.
    e.Entries[1]["Offset"] = Hex8(pos[kMira]);
    // Spells in an entry states the hero's whole list, while the options here add or remove
    // spells. Mira's entry therefore becomes a run that forgets all and a second one that learns
    // 4, 50 and 191.
    e.SetRuns = {
        {"gorlag", "--level", "30", "--experience", "-7", "--class", "Wizard King", "--skill", "Tactics=Grand Master",
         "--skill", "Combat=-1", "--skill", "Chaos Magic=3", "--learn", "Fireball", "--learn", "1", "--forget", "Acid"},
        {"Mira", "--spell-points", "300", "--class", "48", "--forget", "all"},
        {"Mira", "--learn", "4", "--learn", "50", "--learn", "191"},
        {"ZED", "--forget", "17", "--learn", "Acid"},
        {"Bj\xC3\xB6rn", "--skill", "Summoning=Expert"},
    };
    return e;
}

// Both copies are packed from the same bytes with the same arguments, so a difference at the end
// can only come from the way apply or set rewrote them. The packed files themselves are compared,
// which makes the compressed form part of the promise and not just the content.
TEST_F(ApplyDiffCli, ApplyEqualsSetRunOneHeroAtATimeByteForByte) {
    const TEquivalentEdits edits = MixedEdits();
    const std::string viaApply = Compressed("a.q4s", Fixture().Bytes, 4321);
    const std::string viaSet = Compressed("s.q4s", Fixture().Bytes, 4321);
    const TRunResult applied = Q4({"apply", viaApply, Edits(edits.Entries)});
    ASSERT_EQ(applied.ExitCode, 0) << applied.Err;
    // Takes each run by value because the command and the path are put in front of it. After that
    // insertion run[2] is the hero's name, which the failure message shows.
    for (std::vector<std::string> run : edits.SetRuns) {
        run.insert(run.begin(), {"set", viaSet});
        run.push_back("--no-backup");
        ASSERT_EQ(Q4(run).ExitCode, 0) << run[2];
    }
    EXPECT_EQ(test::ReadFileBytes(viaApply), test::ReadFileBytes(viaSet));
    // Without this check the comparison above would also pass if neither command had changed
    // anything.
    EXPECT_NE(test::ReadDecompressed(viaApply), Fixture().Bytes);
    // The first replacement keeps the old save, as set does.
    EXPECT_EQ(test::ReadDecompressed(viaApply + ".bak"), Fixture().Bytes);

    // Uncompressed, to another file.
    const std::string plain = Plain("p.sav", Fixture().Bytes);
    // Uses the edits.json written for the first apply. With -o the input must stay as it was and
    // get no backup, and the uncompressed input must give an uncompressed output that equals the
    // unpacked result of the set runs.
    ASSERT_EQ(Q4({"apply", plain, File("edits.json"), "-o", File("p.out")}).ExitCode, 0);
    EXPECT_EQ(test::ReadFileBytes(File("p.out")), test::ReadDecompressed(viaSet));
    EXPECT_EQ(test::ReadFileBytes(plain), Fixture().Bytes);
    EXPECT_FALSE(test::FileExists(plain + ".bak"));
}

// An earlier entry's spells that spell out a later entry's name behind a
// check byte: set, run one by one, then finds that name inside the first
// hero's record, and apply must come to the same bytes.
TEST_F(ApplyDiffCli, ApplyFindsEachNameAfterTheEarlierEditsAsSetDoes) {
    // Needs a save of its own, with a second hero whose one-letter name can be spelled by spell
    // bits: spells 136 and 142 are bits 0 and 6 of byte 17, which make 0x41, the letter A.
    // Likewise spells 1, 2, 3 and 5 add up to 2 + 4 + 8 + 32 = 0x2E.
    TSaveSpec plan;
    plan.Heroes = {FixtureSpec().Heroes[kGorlag], THeroSpec{}};
    plan.Heroes[1].Name = "A";
    plan.Heroes[1].Level = 4;
    const test::TBuiltSave built = test::BuildSave(plan);
    // Bitmap byte 0 = 0x2E (spells 1, 2, 3, 5); bytes 15..17 = 01 00 'A'
    // (spells 120, 136, 142): a record head of the name "A".
    const Json entries = Json::parse(R"([{"Name": "Gorlag", "Spells": [1, 2, 3, 5, 120, 136, 142]},
                                         {"Name": "a", "Level": 9}])");
    const std::string viaApply = Plain("a.sav", built.Bytes);
    const std::string viaSet = Plain("s.sav", built.Bytes);
    ASSERT_EQ(Q4({"apply", viaApply, Edits(entries), "--no-backup"}).ExitCode, 0);
    // The first run empties the bitmap so that the second leaves just the listed bits in it. The
    // level must come in a later run of its own, because only then does the search for "a" read a
    // file that already holds the false record.
    for (const std::vector<std::string>& run :
         {std::vector<std::string>{"Gorlag", "--forget", "all"},
          {"Gorlag", "--learn", "1", "--learn", "2", "--learn", "3", "--learn", "5", "--learn", "120", "--learn", "136",
           "--learn", "142"},
          {"a", "--level", "9"}}) {
        std::vector<std::string> args = {"set", viaSet};
        args.insert(args.end(), run.begin(), run.end());
        args.push_back("--no-backup");
        ASSERT_EQ(Q4(args).ExitCode, 0);
    }
    // Equal files alone would not show that the false record was hit, so the level of the real
    // second record, 12 bytes after its position, is checked as well.
    const Bytes result = test::ReadFileBytes(viaApply);
    EXPECT_EQ(result, test::ReadFileBytes(viaSet));
    // The real record of "A" kept its level: the name was found elsewhere.
    EXPECT_EQ(result[static_cast<std::size_t>(built.HeroPos[1]) + 12], 4);
}

TEST_F(ApplyDiffCli, ApplyPrintsEachChangedFieldAndDryRunWritesNothing) {
    const std::string save = Compressed("s.q4s", Fixture().Bytes);
    const Bytes before = test::ReadFileBytes(save);
    const std::string edits = Edits(Json::parse(
        R"([{"Name": "Mira", "Level": 4, "Class": "Knight", "Learn": 0}, {"Name": "Odd", "Level": 1}])"));
    // A new class shows up as two fields, its name and its number, so this one edit gives two
    // lines. Learning spell 0 next to spell 1 lists both in rising order, and a hero whose values
    // all stay the same still gets a line.
    const std::string expected =
        "Mira at " + Hex8(Fixture().HeroPos[kMira]) +
        ":\n  Level: 3 -> 4\n  Class: Wizard -> Knight\n  ClassIndex: 20 -> 0\n  Spells: 1 -> 0 1\n"
        "Odd at " + Hex8(Fixture().HeroPos[kOdd]) + ": no change\n";

    // The dry runs must come before the writing run: they leave the save alone, so the last run
    // still finds the old values and has to print the same text.
    const TRunResult dry = Q4({"apply", save, edits, "--dry-run"});
    ASSERT_EQ(dry.ExitCode, 0) << dry.Err;
    EXPECT_EQ(dry.Out, expected);
    EXPECT_EQ(test::ReadFileBytes(save), before);
    // Only the save and the edits may be in the folder, which rules out a backup or a leftover
    // output file.
    EXPECT_EQ(Entries(), (std::set<std::string>{"s.q4s", "edits.json"}));

    const Json json = Parsed(Q4({"apply", save, edits, "--dry-run", "--json"}));
    EXPECT_EQ(json["DryRun"], true);
    // Index 3 is Spells because Level, Class and ClassIndex come before it.
    EXPECT_EQ(json["Heroes"][0]["Changes"][3],
              Json::parse(R"({"Field": "Spells", "Old": [1], "New": [0, 1]})"));
    EXPECT_EQ(json["Heroes"][1]["Changes"], Json::array());

    const TRunResult written = Q4({"apply", save, edits, "--no-backup"});
    ASSERT_EQ(written.ExitCode, 0) << written.Err;
    EXPECT_EQ(written.Out, expected);
    EXPECT_NE(test::ReadFileBytes(save), before);
    EXPECT_EQ(Entries(), (std::set<std::string>{"s.q4s", "edits.json"}));
}

// Feeds the tool's own JSON for every fixture hero back as edits. It ties the two formats
// together: a field that hero prints must be one that apply accepts when its value is unchanged.
TEST_F(ApplyDiffCli, HeroJsonOutputAppliesBackUnchanged) {
    const std::string save = Plain("s.sav", Fixture().Bytes);
    Json all = Json::array();
    // Values without an item (Weird) and an unknown layout (Odd) included.
    for (const char* name : {"Gorlag", "Mira", "Zed", "Bj\xC3\xB6rn", "Odd", "Weird"}) {
        const TRunResult r = Q4({"hero", save, name, "--json"});
        ASSERT_EQ(r.ExitCode, 0) << name;
        all.push_back(Parsed(r));
    }
    const TRunResult r = Q4({"apply", save, Edits(all), "--no-backup"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // Changed fields are printed as "old -> new", so the absence of an arrow means that no field
    // was seen as changed. The next check confirms it on the bytes.
    EXPECT_EQ(r.Out.find("->"), std::string::npos) << r.Out;
    EXPECT_EQ(test::ReadFileBytes(save), Fixture().Bytes);
}

TEST_F(ApplyDiffCli, ApplyReadsTheEditsFromStandardInput) {
    const std::string save = Plain("s.sav", Fixture().Bytes);
    Edits(Json::parse(R"([{"Name": "Gorlag", "Level": 5}])"));
    // The words after the script become $0, $1 and $2: the program, the save and the edits file.
    // The quotes keep a path with spaces in one piece, and the lone dash makes apply read its
    // edits from the redirected input.
    const TRunResult r = test::RunProgram(
        {"sh", "-c", "\"$0\" apply \"$1\" - --no-backup < \"$2\"", Q4EDIT_PATH, save, File("edits.json")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    Bytes expected = Fixture().Bytes;
    // The level lies 12 bytes into the record. Both the old value 12 and the new value 5 fit in
    // its low byte, so changing this one byte gives the whole expected file.
    expected[static_cast<std::size_t>(Fixture().HeroPos[kGorlag]) + 12] = 5;
    EXPECT_EQ(test::ReadFileBytes(save), expected);
}

TEST_F(ApplyDiffCli, ApplyRefusesAnyBadEntryAndWritesNothing) {
    const std::string mira = Hex8(Fixture().HeroPos[kMira]);
    struct TCase {
        std::string Edits;  // JSON
        // 2 stands for edits that are wrong in themselves, 3 for a hero that the save does not
        // have.
        int ExitCode;
        std::string Said;  // part of the message
    };
    // Every case but the syntax ones follows a valid first entry, which must
    // not be written either.
    const std::string good = R"({"Name": "Gorlag", "Level": 40}, )";
    // Several values lie just past a limit: level 65536 exceeds 16 bits, class 50 follows the last
    // number 49, and spell 192 follows 191. Entries are counted from 0, so the bad one behind the
    // valid entry is EDITS[1]. A name or an offset without a record, such as Mira's position plus
    // 1, gives 3 and not 2.
    const std::vector<TCase> cases = {
        {"[" + good + R"({"Name": "Mira", "Levle": 3}])", 2, "EDITS[1] (Mira): unknown key \"Levle\""},
        {"[" + good + R"({"Name": "Mira", "Level": 65536}])", 2, "EDITS[1] (Mira): Level: \"65536\""},
        {"[" + good + R"({"Name": "Mira", "Experience": 2.5}])", 2, "Experience: \"2.5\""},
        {"[" + good + R"({"Name": "Mira", "Class": "Jester"}])", 2, "Class: \"Jester\""},
        {"[" + good + R"({"Name": "Mira", "Class": "Knight", "ClassIndex": 3}])", 2, "different classes"},
        {"[" + good + R"({"Name": "Mira", "ClassIndex": 50}])", 2, "ClassIndex: 50"},
        {"[" + good + R"({"Name": "Mira", "Skills": {"Juggling": "Basic"}}])", 2, "Skills: \"Juggling=Basic\""},
        {"[" + good + R"({"Name": "Mira", "Skills": {"Tactics": 7}}])", 2, "Skills: Tactics 7"},
        {"[" + good + R"({"Name": "Mira", "Spells": [192]}])", 2, "Spells: \"192\""},
        {"[" + good + R"({"Name": "Mira", "Learn": "Heal"}])", 2, "56, 139"},
        {"[" + good + R"({"Name": "Mira", "Learn": 5, "Forget": [5]}])", 2, "spell 5"},
        {"[" + good + R"({"Name": "Mira", "Portrait": "FFFF"}])", 2, "Portrait: \"FFFF\" cannot be changed"},
        {"[" + good + R"({"Name": "Mira", "Layout": "standard"}])", 2, "Layout"},
        {"[" + good + R"({"Offset": ")" + mira + R"(", "Name": "Zed"}])", 2, "Offset: the hero of that name lies at"},
        {"[" + good + R"({"Offset": "12G4"}])", 2, "8 hexadecimal digits"},
        {"[" + good + R"({"Level": 3}])", 2, "EDITS[1]: an entry needs a Name or an Offset"},
        {"[" + good + R"(7])", 2, "EDITS[1]: 7 is not an object"},
        {"[" + good + R"({"Name": "\u65e5"}])", 2, "Latin-1"},
        // A hero named twice, once by name and once by offset.
        {"[" + good + R"({"Offset": ")" + Hex8(Fixture().HeroPos[kGorlag]) + R"("}])", 2,
         "is named by an earlier entry too"},
        {"[" + good + R"({"Name": "Nobody"}])", 3, "EDITS[1] (Nobody): Can't Find any record about\n Hero named \"Nobody\""},
        {"[" + good + R"({"Offset": ")" + Hex8(Fixture().HeroPos[kMira] + 1) + R"("}])", 3, "heroes lists"},
        {R"([{"Name": "Gorlag",)", 2, "EDITS: not valid JSON"},
        {R"({"Name": "Gorlag"})", 2, "JSON array"},
    };
    const std::string save = Compressed("s.q4s", Fixture().Bytes);
    const Bytes original = test::ReadFileBytes(save);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Edits);
        const std::string edits = Plain("edits.json", Bytes(c.Edits.begin(), c.Edits.end()));
        // Each case runs once in place and once with -o, so that a refusal is also shown to create
        // no out.q4s.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"apply", save, edits}, {"apply", save, edits, "-o", File("out.q4s")}}) {
            const TRunResult r = Q4(args);
            EXPECT_EQ(r.ExitCode, c.ExitCode);
            EXPECT_NE(r.Err.find(c.Said), std::string::npos) << r.Err;
            // Even the changes of the valid first entry must not be printed, since none of them
            // takes place.
            EXPECT_EQ(r.Out, "");
            EXPECT_EQ(test::ReadFileBytes(save), original);
            EXPECT_EQ(Entries(), (std::set<std::string>{"s.q4s", "edits.json"}));
        }
    }
    // An edits file that cannot be opened gives 1, unlike one that opens but holds bad edits.
    const TRunResult missing = Q4({"apply", save, File("missing.json")});
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_EQ(missing.Err, "Cannot open file " + File("missing.json") + "\n");
}

// ---- diff ----------------------------------------------------------------------------

TEST_F(ApplyDiffCli, DiffOfEqualSavesSaysNothingAndExitsWithZero) {
    // One save is packed and the other is not, so equality has to be judged on the unpacked
    // content.
    const std::string packed = Compressed("a.q4s", Fixture().Bytes, 99);
    const std::string plain = Plain("b.sav", Fixture().Bytes);
    const TRunResult r = Q4({"diff", packed, plain});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, "");
    const TRunResult json = Q4({"diff", plain, packed, "--json"});
    EXPECT_EQ(json.ExitCode, 0);
    // With --json equal saves still produce a full object with every list present and empty, while
    // the plain output is empty.
    EXPECT_EQ(Parsed(json), Json::parse(R"({"Header": [], "Heroes": [], "OnlyInA": [], "OnlyInB": [],
                                            "Ranges": [], "Equal": true})"));
}

TEST_F(ApplyDiffCli, DiffListsHeaderHeroesRecordsAndOtherBytes) {
    // Each change below aims at one part of the report: header fields, hero fields, records found
    // on one side only, and bytes outside any field.
    TSaveSpec planB = FixtureSpec();
    // Both map names have 12 characters. A longer or shorter one would shift the records, and the
    // offsets taken from the fixture would no longer fit save B.
    planB.Header.MapName = "Other Land!!";  // as long as before: nothing moves
    planB.Header.Difficulty = 4;
    planB.Heroes[kGorlag].Level = 13;
    // Skill 35 is Summoning and level 2 is Expert. The fixture leaves it at none, which is the old
    // value the report shows.
    planB.Heroes[kGorlag].Skills[35] = 2;
    planB.Heroes[kMira].Class = 48;           // Wizard -> "-"
    planB.Heroes[kBjorn].CheckByte = 0x00;    // no longer a record
    planB.Heroes[kWeird].Name = "Wierd";      // another name at the same offset
    Bytes b = test::BuildSave(planB).Bytes;
    const auto pos = Fixture().HeroPos;
    const auto weird = static_cast<std::size_t>(pos[kWeird]);
    // Flipping all eight bits makes the byte differ whatever the builder put there.
    b[weird + 4] ^= 0xFF;  // a byte of the record that no field covers
    b.push_back(0);        // and one more byte at the end
    const std::string a = Compressed("a.q4s", Fixture().Bytes);

    const TRunResult r = Q4({"diff", a, Plain("b.sav", b)});
    EXPECT_EQ(r.ExitCode, 4) << r.Err;
    // The parts come in a fixed order: header, changed heroes, heroes only in A, heroes only in B,
    // then byte ranges. The altered check byte and the renamed hero appear as one-sided records
    // and are not listed again as bytes.
    EXPECT_EQ(r.Out,
              "Header:\n  MapName: Builder Land -> Other Land!!\n  GameDifficulty: Advanced -> Champion\n"
              "Hero Gorlag at " + Hex8(pos[kGorlag]) + ":\n  Level: 12 -> 13\n  Skills.Summoning: none -- -> Expert\n"
              "Hero Mira at " + Hex8(pos[kMira]) + ":\n  Class: Wizard -> -\n  ClassIndex: 20 -> 48\n"
              "Only in A: hero Bj\xC3\xB6rn at " + Hex8(pos[kBjorn]) + "\n"
              "Only in A: hero Weird at " + Hex8(pos[kWeird]) + "\n"
              "Only in B: hero Wierd at " + Hex8(pos[kWeird]) + "\n"
              "Bytes at " + Hex8(weird + 4) + ", 1 byte\n"
              "Bytes at " + Hex8(b.size() - 1) + ", 1 byte, only in B\n");

    const Json json = Parsed(Q4({"diff", a, File("b.sav"), "--json"}));
    EXPECT_EQ(json["Header"][1], Json::parse(R"({"Field": "GameDifficulty", "Old": "Advanced", "New": "Champion"})"));
    EXPECT_EQ(json["Heroes"][1]["Changes"][0], Json::parse(R"({"Field": "Class", "Old": "Wizard", "New": "-"})"));
    EXPECT_EQ(json["OnlyInB"], Json::parse(R"([{"Name": "Wierd", "Offset": ")" + Hex8(pos[kWeird]) + R"("}])"));
    // Ranges go by rising offset, so the flipped byte of the record is entry 0 and the extra last
    // byte entry 1. Only a range that one save lacks carries "In".
    EXPECT_EQ(json["Ranges"][1], Json::parse(R"({"Offset": ")" + Hex8(b.size() - 1) + R"(", "Length": 1, "In": "B"})"));
    EXPECT_EQ(json["Equal"], false);
}

TEST_F(ApplyDiffCli, DiffOfUnreadableSavesExitsWithOne) {
    const std::string good = Plain("good.sav", Fixture().Bytes);
    // The text contains a zero byte, so its length must be given: 12 characters, the zero and 9
    // more make 22. Without it the string would end after the first 12.
    const std::string notASave("Q4_SAVE_GAMf\0/and more", 22);
    const std::string bad = Plain("bad.sav", Bytes(notASave.begin(), notASave.end()));
    // The failing save is the second argument in one case and the first in the other, and the
    // message must name the right file both times.
    for (const auto& [a, b, said] : {std::tuple{good, bad, bad + ": Invalid file format\n"},
                                     std::tuple{File("missing.q4s"), good, "Cannot open file " + File("missing.q4s") + "\n"}}) {
        const TRunResult r = Q4({"diff", a, b});
        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_EQ(r.Err, said);
        EXPECT_EQ(r.Out, "");
    }
    // A missing second path is an error in the command line and gives 2, apart from the 1 for a
    // save that cannot be read.
    EXPECT_EQ(Q4({"diff", good}).ExitCode, 2);
}

// ---- diff after set, on random saves ----------------------------------------------------

// The random fields of a random save, and set's random edits of one hero: the
// fields that diff must list are exactly those whose shown value changed.
TEST_F(ApplyDiffCli, DiffAfterSetListsExactlyTheFieldsSetChanged) {
    // The index is the class number. Numbers 48 and 49 share the name "-", so a change from one to
    // the other alters ClassIndex but not Class.
    static const char* const kClasses[50] = {
        "Knight", "Priest", "Death Knight", "Necromancer", "Lord", "Mage", "Thief", "Sorcerer", "Archer", "Druid",
        "Barbarian", "Crusader", "Paladin", "Prophet", "Cardinal", "Monk", "Illusionist", "Battle Mage", "Seer",
        "Wizard King", "Wizard", "Enchanter", "Reaver", "Assassin", "Ninja", "Dark Lord", "Dark Priest",
        "Shadow Mage", "Demonologist", "Pyromancer", "Fireguard", "Fire Diviner", "Witch King", "Heretic", "Lich",
        "Warlock", "Warden", "Beastmaster", "Bard", "Beast Lord", "Summoner", "Guildmaster", "General",
        "Lord Commander", "Warlord", "Ranger", "Field Marshal", "Archmage", "-", "-"};
    static const char* const kSkills[3] = {"Tactics", "Melee", "Summoning"};
    // The record index of each skill in kSkills, in the same order. Both arrays rise by index
    // because the expected names are later compared with diff's list in order.
    static const int kSkillNumbers[3] = {0, 12, 35};
    // Indexed by the skill value plus 1, so -1 gives "none --" and 4 gives "Grand Master".
    static const char* const kLevels[6] = {"none --", "Basic", "Advanced", "Expert", "Master", "Grand Master"};

    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        // Returns 0 to n - 1, for n above 0. The generator's sequence is fixed by the C++ standard
        // and the remainder is plain arithmetic, so a seed that fails gives the same picks again
        // elsewhere. Adding or moving a call changes all later picks of that seed.
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<std::uint32_t>(n)); };
        TSaveSpec plan;
        plan.Seed = seed;
        plan.Size = 2000 + static_cast<std::size_t>(pick(40000));
        plan.Header.Version = pick(2) ? SaveVersionOf("v 1.0") : SaveVersionOf("v 2.0");
        const int heroes = 1 + pick(6);
        for (int h = 0; h < heroes; ++h) {
            THeroSpec hero;
            // The letter differs for each hero, so no two names are equal and none is the start of
            // another, whatever number of x follows.
            hero.Name = "Hero" + std::string(1, static_cast<char>('A' + h)) + std::string(static_cast<std::size_t>(pick(5)), 'x');
            hero.Wrapped = pick(4) == 0;
            hero.Class = static_cast<std::uint16_t>(pick(50));
            // The narrow ranges here and below are what make a later edit often pick the value the
            // hero already has, which diff must then leave out.
            hero.Level = static_cast<std::uint16_t>(pick(3));
            hero.Experience = pick(3) - 1;
            hero.SpellPoints = static_cast<std::uint16_t>(pick(3));
            for (auto& skill : hero.Skills) skill = pick(6) - 1;
            for (auto& byte : hero.Spells) byte = static_cast<std::uint8_t>(random());
            hero.Marker = pick(2) ? test::kMarkerStandard : test::kMarkerExtended;
            plan.Heroes.push_back(hero);
        }
        const test::TBuiltSave built = test::BuildSave(plan);
        const int target = pick(heroes);
        // A reference into plan.Heroes, valid because no hero is added after this point.
        const THeroSpec& hero = plan.Heroes[static_cast<std::size_t>(target)];

        // Random edits, some of which leave the value as it was.
        std::vector<std::string> args = {"set", Compressed("in.q4s", built.Bytes), hero.Name, "-o", File("out.q4s")};
        // Collects the expected field names in the order diff lists them: Level, Experience,
        // Class, ClassIndex, SpellPoints, the skills, then Spells. The final comparison is by
        // sequence, so these checks cannot be reordered freely.
        std::vector<std::string> changed;
        const int level = pick(3), experience = pick(3) - 1, spellPoints = pick(3), heroClass = pick(50);
        args.insert(args.end(), {"--level", std::to_string(level), "--experience", std::to_string(experience),
                                 "--spell-points", std::to_string(spellPoints), "--class", std::to_string(heroClass)});
        if (level != hero.Level) changed.push_back("Level");
        if (experience != hero.Experience) changed.push_back("Experience");
        // Compares the names as text, since classes 48 and 49 are different numbers shown alike.
        if (std::string(kClasses[heroClass]) != kClasses[hero.Class]) changed.push_back("Class");
        if (heroClass != hero.Class) changed.push_back("ClassIndex");
        if (spellPoints != hero.SpellPoints) changed.push_back("SpellPoints");
        for (int k = 0; k < 3; ++k) {
            const int value = pick(6) - 1;
            args.insert(args.end(), {"--skill", std::string(kSkills[k]) + "=" + kLevels[value + 1]});
            if (value != hero.Skills[static_cast<std::size_t>(kSkillNumbers[k])])
                changed.push_back(std::string("Skills.") + kSkills[k]);
        }
        const int spell = pick(192);
        // Reads the spell's bit from the bitmap: spell 142 is byte 142 / 8 = 17, bit 142 % 8 = 6.
        const bool known = hero.Spells[static_cast<std::size_t>(spell / 8)] & (1u << (spell % 8));
        const bool learn = pick(2);
        args.insert(args.end(), {learn ? "--learn" : "--forget", std::to_string(spell)});
        // Learning a known spell or forgetting an unknown one changes nothing, so Spells is
        // expected only when the two flags differ.
        if (learn != known) changed.push_back("Spells");

        ASSERT_EQ(Q4(args).ExitCode, 0);
        const TRunResult r = Q4({"diff", File("in.q4s"), File("out.q4s"), "--json"});
        // When every pick matched the old value the saves are equal, and diff must exit with 0 and
        // not 4.
        EXPECT_EQ(r.ExitCode, changed.empty() ? 0 : 4) << r.Err;
        const Json diff = Parsed(r);
        std::vector<std::string> listed;
        // Diff may list no hero at all, or just the edited one. Its offset must be the one from
        // the built save, as these edits replace values in place and move no record.
        for (const Json& h : diff["Heroes"]) {
            EXPECT_EQ(h["Offset"], Hex8(built.HeroPos[static_cast<std::size_t>(target)]));
            for (const Json& c : h["Changes"]) listed.push_back(c["Field"]);
        }
        EXPECT_EQ(listed, changed);
        EXPECT_EQ(diff["Header"], Json::array());
        EXPECT_EQ(diff["OnlyInA"], Json::array());
        EXPECT_EQ(diff["OnlyInB"], Json::array());
        // No range may be left over: set must not touch a byte that the listed fields do not
        // account for.
        EXPECT_EQ(diff["Ranges"], Json::array());
    }
}

TEST_F(ApplyDiffCli, HelpDocumentsTheNewCommands) {
    const TRunResult apply = Q4({"apply", "--help"});
    EXPECT_EQ(apply.ExitCode, 0);
    for (const char* option : {"--dry-run", "--json", "--no-backup", "-o"})
        EXPECT_NE(apply.Out.find(option), std::string::npos) << option;
    const TRunResult diff = Q4({"diff", "--help"});
    EXPECT_EQ(diff.ExitCode, 0);
    // The help must state the same exit codes that the diff tests above check.
    EXPECT_NE(diff.Out.find("0 the saves are equal; 4 they differ; 1 a save could not be read"), std::string::npos);
}

}  // namespace
}  // namespace q4
