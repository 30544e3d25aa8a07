// The summary a list of saves shows, read without opening the save: the map's
// name, the difficulty and the number of heroes, for compressed and
// uncompressed saves; files that are no save or are damaged.
#include <gtest/gtest.h>

#include "model/SaveSummary.h"
#include "storage/Exceptions.h"
#include "storage/CodecTypes.h"
#include "support/GzipFiles.h"
#include "support/SaveBuilder.h"
#include "support/TempDir.h"

namespace q4 {
namespace {

using test::FileExists;
using test::FolderEntries;

std::vector<unsigned char> ThreeHeroes() {
    fixture::TSaveSpec plan;
    plan.Header.MapName = "Frozen Isles";
    plan.Header.Difficulty = 4;
    plan.Size = 64 * 1024;
    for (const char* name : {"Gorlag", "Mira", "Tessaly"}) {
        fixture::THeroSpec hero;
        hero.Name = name;
        plan.Heroes.push_back(hero);
    }
    return fixture::BuildSave(plan).Bytes;
}

TEST(SaveSummaryTest, ReadsTheHeaderAndCountsTheHeroesOfEitherKindOfSave) {
    test::TTempDir dir, scratch;
    test::WriteCompressed(dir.File("isles.q4s"), ThreeHeroes());
    test::WriteFileBytes(dir.File("isles2.tmp"), ThreeHeroes());
    for (const char* name : {"isles.q4s", "isles2.tmp"}) {
        SCOPED_TRACE(name);
        const std::optional<TSaveSummary> summary = ReadSaveSummary(dir.File(name), scratch.File("unpacked"));
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->MapName, "Frozen Isles");
        EXPECT_EQ(summary->GameDifficulty, "Champion");
        EXPECT_EQ(summary->HeroCount, 3u);
    }
    // Nothing was opened for editing: no working copy beside the saves, and
    // the unpacked scratch file is gone.
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"isles.q4s", "isles2.tmp"}));
    EXPECT_TRUE(FolderEntries(scratch.Path()).empty());
}

TEST(SaveSummaryTest, NoSaveIsNoSummaryAndADamagedSaveThrowsWithItsCode) {
    test::TTempDir dir, scratch;
    test::WriteCompressed(dir.File("text.q4s"), {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!'});
    EXPECT_FALSE(ReadSaveSummary(dir.File("text.q4s"), scratch.File("unpacked")));

    test::WriteCompressed(dir.File("cut.q4s"), ThreeHeroes());
    std::vector<unsigned char> bytes = test::ReadFileBytes(dir.File("cut.q4s"));
    bytes.resize(bytes.size() / 2);
    test::WriteFileBytes(dir.File("cut.q4s"), bytes);
    try {
        (void)ReadSaveSummary(dir.File("cut.q4s"), scratch.File("unpacked"));
        ADD_FAILURE() << "a save cut in half was read";
    } catch (const EZLibError& e) {
        EXPECT_EQ(e.Fault(), TCodecFault::DataEndsEarly);
    }
    EXPECT_FALSE(FileExists(scratch.File("unpacked")));
    EXPECT_THROW((void)ReadSaveSummary(dir.File("missing.q4s"), scratch.File("unpacked")), EFOpenError);
}

}  // namespace
}  // namespace q4
