// The changes since the save (the editor's Changes view) against the whole
// comparison `q4edit diff` makes, where keeping what the open read is most
// likely to go wrong: records overlap freely, so storing one hero can break
// another record whose check byte lies before it, and the loaded hero's
// values count before they are stored.
#include <gtest/gtest.h>

#include <cstring>

#include "model/EditingSession.h"
#include "storage/FileStream.h"
#include "tests/support/SaveBuilder.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TempDir.h"

namespace q4 {
namespace {

constexpr std::int32_t kBravoBeforeGorlag = 69;  // Bravo's HeroPos lies this far before Gorlag's

// Gorlag, and "Bravo" planted before him so that Bravo's layout marker is
// made of Gorlag's skills 18 and 19 (00 00 | 02: the standard marker).
std::vector<unsigned char> OverlappingRecords(std::int32_t& gorlagPos) {
    test::TSaveSpec plan;
    plan.Size = 8192;
    test::THeroSpec gorlag;
    gorlag.Name = "Gorlag";
    gorlag.Skills[18] = 0;
    gorlag.Skills[19] = 2;
    gorlag.Offset = 4000;
    plan.Heroes = {gorlag};
    const test::TBuiltSave built = test::BuildSave(plan);
    std::vector<unsigned char> bytes = built.Bytes;
    gorlagPos = built.HeroPos[0];
    const std::size_t bravo = static_cast<std::size_t>(gorlagPos - kBravoBeforeGorlag);
    bytes[bravo - 1] = 0x2E;
    bytes[bravo + kNameLengthOffset] = 5;
    bytes[bravo + kNameLengthOffset + 1] = 0;
    std::memcpy(&bytes[bravo + kNameOffset], "Bravo", 5);
    return bytes;
}

std::vector<std::string> Names(const std::vector<THeroRecordInfo>& records) {
    std::vector<std::string> names;
    for (const THeroRecordInfo& r : records) names.push_back(r.Name);
    return names;
}

// The whole comparison of the two files, as `q4edit diff` makes it.
TSaveFieldsDiff Compare(const std::string& a, const std::string& b) {
    TFileStream sa(a, fmOpenRead | fmShareDenyNone), sb(b, fmOpenRead | fmShareDenyNone);
    return CompareSaveFields(sa, *LoadSaveHeader(sa), sb, *LoadSaveHeader(sb));
}

TEST(ChangesSinceTheSave, AStoreThatBreaksAnOverlappingRecordListsItAsGone) {
    test::TempDir dir;
    test::TScriptedPrompts prompts;
    std::int32_t gorlagPos = 0;
    const std::vector<unsigned char> bytes = OverlappingRecords(gorlagPos);
    test::WriteSave(dir.File("saved.tmp"), bytes);
    test::WriteSave(dir.File("s.tmp"), bytes);
    TEditingSession session(prompts, {.Backup = false, .TrackChanges = true});
    ASSERT_TRUE(session.Open(dir.File("s.tmp")));
    ASSERT_EQ(Names(session.ScanHeroes()), (std::vector<std::string>{"Bravo", "Gorlag"}));
    ASSERT_TRUE(session.FindHero("Gorlag"));

    // Mining from Advanced to Expert: Bravo's marker reads 00 00 03, no
    // layout. Typed only, then stored: both times Bravo is gone.
    session.Values().SkillItems[19] = 4;
    for (const bool stored : {false, true}) {
        if (stored) ASSERT_TRUE(session.StoreHero());
        const std::optional<TSaveFieldsDiff> changes = session.Changes();
        ASSERT_TRUE(changes);
        EXPECT_EQ(Names(changes->OnlyInA), std::vector<std::string>{"Bravo"}) << "stored: " << stored;
        ASSERT_EQ(changes->Heroes.size(), 1u);
        EXPECT_EQ(changes->Heroes[0].Name, "Gorlag");
        ASSERT_EQ(changes->Heroes[0].Changes.size(), 1u);
        EXPECT_EQ(changes->Heroes[0].Changes[0].Field, "Skills.Mining");
    }
    const TSaveFieldsDiff whole = Compare(dir.File("saved.tmp"), dir.File("s.tmp"));
    EXPECT_EQ(Names(whole.OnlyInA), std::vector<std::string>{"Bravo"});
    EXPECT_EQ(whole.Heroes.size(), 1u);

    // Back to Advanced: Bravo is a record again, and nothing differs.
    session.Values().SkillItems[19] = 3;
    const std::optional<TSaveFieldsDiff> none = session.Changes();
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->OnlyInA.empty() && none->OnlyInB.empty() && none->Heroes.empty());

    // Saved, the file with Bravo gone is what the changes start from.
    session.Values().SkillItems[19] = 4;
    ASSERT_TRUE(session.Save());
    const std::optional<TSaveFieldsDiff> afterSave = session.Changes();
    ASSERT_TRUE(afterSave);
    EXPECT_TRUE(afterSave->OnlyInA.empty() && afterSave->Heroes.empty());
    session.Values().SkillItems[19] = 3;  // Bravo comes back: a record only the working copy holds
    const std::optional<TSaveFieldsDiff> back = session.Changes();
    ASSERT_TRUE(back);
    EXPECT_EQ(Names(back->OnlyInB), std::vector<std::string>{"Bravo"});
}

}  // namespace
}  // namespace q4
