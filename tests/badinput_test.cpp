// Bad input handed to the editor: files that are not saves or cannot be read,
// targets that cannot be written, compressed saves cut short or with flipped
// bits, and hero names and records that do not fit the file. Each must end
// in a clear message, with no file changed and nothing left behind; through
// the editing session and through q4edit.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "model/EditingSession.h"
#include "model/HeroRecord.h"
#include "storage/MemoryStream.h"
#include "storage/ZLibEx2.h"
#include "tests/support/GzipFiles.h"
#include "tests/support/RunProgram.h"
#include "tests/support/SaveBuilder.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TempDir.h"

namespace q4::test {
namespace {

using Bytes = std::vector<unsigned char>;
namespace fs = std::filesystem;

// Every file below dir with its bytes (directories as a marker), to see that
// an operation changed nothing and left nothing behind.
std::map<std::string, Bytes> Snapshot(const std::string& dir) {
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = entry.path().string();
        if (entry.is_symlink()) files[name] = {'L'};
        else if (entry.is_directory()) files[name] = {'D'};
        else files[name] = ReadFileBytes(name);
    }
    return files;
}

Bytes Compress(const Bytes& content) {
    TMemoryStream in(content);
    TMemoryStream out;
    TgZip codec;
    codec.Compress(in, out);
    return out.Data();
}

THeroSpec Hero(const std::string& name) {
    THeroSpec hero;
    hero.Name = name;
    hero.Level = 12;
    return hero;
}

TBuiltSave SmallSave() {
    TSaveSpec plan;
    plan.Size = 3000;
    plan.Heroes.push_back(Hero("Gorlag"));
    return BuildSave(plan);
}

// The session's first message, or "" when it said nothing.
std::string Told(const TScriptedPrompts& prompts) { return prompts.Asked().empty() ? "" : prompts.Asked()[0].Text; }

// ---- opening ------------------------------------------------------------------

struct TOpenCase {
    const char* Label;
    std::string File;     // name inside the directory
    Bytes Content;        // written unless Kind says otherwise
    enum { Plain, Directory, Missing, Unreadable } Kind = Plain;
    const char* Expect;   // a part of the message
};

// The session opens the save; it must refuse with the message and leave the
// directory exactly as it was.
void ExpectOpenRefused(const TOpenCase& c) {
    SCOPED_TRACE(c.Label);
    TTempDir dir;
    const std::string name = dir.File(c.File);
    switch (c.Kind) {
        case TOpenCase::Plain: WriteFileBytes(name, c.Content); break;
        case TOpenCase::Directory: fs::create_directory(name); break;
        case TOpenCase::Missing: break;
        // Permission bits do not stop root (the tests may run as root), so
        // the file is a link to one whose reads fail with an I/O error: this
        // process's memory at address 0.
        case TOpenCase::Unreadable: fs::create_symlink("/proc/self/mem", name); break;
    }
    const auto before = Snapshot(dir.Path());
    TScriptedPrompts prompts;
    {
        TEditingSession session(prompts);
        EXPECT_FALSE(session.Open(name));
        EXPECT_FALSE(session.IsOpen());
    }
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_EQ(prompts.Asked()[0].Kind, TMsgKind::Error);
    EXPECT_NE(Told(prompts).find(c.Expect), std::string::npos) << Told(prompts);
    EXPECT_EQ(Snapshot(dir.Path()), before);

    // q4edit says so on stderr with exit code 1, and changes nothing either.
    const TRunResult r = RunProgram({Q4EDIT_PATH, "set", name, "Gorlag", "--level", "5"}, {{"TMPDIR", dir.Path()}});
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    EXPECT_NE(r.Err, "");
    EXPECT_EQ(Snapshot(dir.Path()), before);
}

TEST(BadInput, FilesThatCannotBeOpenedAsASave) {
    const Bytes shortFile{'Q', '4', '_', 'S', 'A', 'V', 'E', '_', 'G', 'A', 'M', 'E', 0};  // 13 bytes
    Bytes notASave = SmallSave().Bytes;
    notASave[3] = 'x';
    const TOpenCase cases[] = {
        {"13 bytes, uncompressed", "short.tmp", shortFile, TOpenCase::Plain, "Invalid file format"},
        {"13 bytes, compressed", "short.q4s", Compress(shortFile), TOpenCase::Plain, "Invalid file format"},
        {"empty", "empty.q4s", {}, TOpenCase::Plain, "Invalid file format"},
        {"wrong magic", "other.q4s", Compress(notASave), TOpenCase::Plain, "Invalid file format"},
        {"a directory, compressed name", "folder.q4s", {}, TOpenCase::Directory, "Cannot open File"},
        {"a directory, working-copy name", "folder.tmp", {}, TOpenCase::Directory, "Cannot open File"},
        {"a missing file", "missing.q4s", {}, TOpenCase::Missing, "Cannot open File"},
        {"a missing working copy", "missing.tmp", {}, TOpenCase::Missing, "Cannot open File"},
        // A link is followed: the working copy would lie beside the file it
        // leads to, where none can be made.
        {"a link to an unreadable file, compressed", "broken.q4s", {}, TOpenCase::Unreadable,
         "Cannot create file /proc/self/mem.tmp"},
        {"reads fail, uncompressed", "broken.tmp", {}, TOpenCase::Unreadable, "Cannot open File"},
    };
    for (const auto& c : cases) ExpectOpenRefused(c);
}

// Opens a compressed save given as bytes. Either it is refused with a
// message and leaves nothing behind, or it opens with exactly the content
// intended: a damaged file is never taken for a different save.
void ExpectRefusedOrIntact(const Bytes& gz, const Bytes& intended, const std::string& label) {
    SCOPED_TRACE(label);
    TTempDir dir;
    const std::string name = dir.File("game.q4s");
    WriteFileBytes(name, gz);
    const auto before = Snapshot(dir.Path());
    TScriptedPrompts prompts;
    TEditingSession session(prompts);
    if (session.Open(name)) {
        EXPECT_EQ(ReadFileBytes(session.WorkingCopyName()), intended);
        EXPECT_TRUE(prompts.Asked().empty());
        session.Close();
    } else {
        EXPECT_EQ(prompts.Asked().size(), 1u);
        EXPECT_NE(Told(prompts), "");
    }
    EXPECT_EQ(Snapshot(dir.Path()), before);
}

TEST(BadInput, CompressedSaveCutAtEveryByte) {
    const Bytes save = SmallSave().Bytes;
    const Bytes gz = Compress(save);
    for (std::size_t size = 0; size < gz.size(); ++size) {
        const Bytes cut(gz.begin(), gz.begin() + static_cast<std::ptrdiff_t>(size));
        TTempDir dir;
        const std::string name = dir.File("game.q4s");
        WriteFileBytes(name, cut);
        TScriptedPrompts prompts;
        TEditingSession session(prompts);
        EXPECT_FALSE(session.Open(name)) << "cut to " << size << " of " << gz.size() << " bytes";
        EXPECT_EQ(prompts.Asked().size(), 1u);
        EXPECT_TRUE(FileExists(name) && ReadFileBytes(name) == cut);
        EXPECT_FALSE(FileExists(dir.File("game.tmp"))) << size;
        if (HasFailure()) return;
    }
}

TEST(BadInput, CompressedSaveWithAFlippedBit) {
    const Bytes save = SmallSave().Bytes;
    const Bytes gz = Compress(save);
    std::vector<std::size_t> bits;
    for (std::size_t b = 0; b < 10 * 8; ++b) bits.push_back(b);                       // gzip header
    for (std::size_t b = 10 * 8; b < (gz.size() - 8) * 8; b += 13) bits.push_back(b);  // deflate data
    for (std::size_t b = (gz.size() - 8) * 8; b < gz.size() * 8; ++b) bits.push_back(b);  // trailer
    int refused = 0;
    for (const std::size_t bit : bits) {
        Bytes flipped = gz;
        flipped[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
        ExpectRefusedOrIntact(flipped, save, "bit " + std::to_string(bit));
        if (HasFailure()) return;
        ++refused;
    }
    EXPECT_GT(refused, 0);
}

// ---- writing ----------------------------------------------------------------------

TEST(BadInput, ReadOnlyTarget) {
    // Root ignores permission bits, so the target is made immutable instead.
    TTempDir dir;
    const std::string save = dir.File("game.q4s");
    WriteCompressed(save, SmallSave().Bytes);
    const Bytes before = ReadFileBytes(save);
    if (RunProgram({"chattr", "+i", save}).ExitCode != 0) {
        GTEST_SKIP() << "chattr +i is not available on this file system, so no file is read-only for root";
    }
    struct TMutableAgain {
        std::string name;
        ~TMutableAgain() { (void)RunProgram({"chattr", "-i", name}); }
    } mutableAgain{save};

    {
        TScriptedPrompts prompts;
        TEditingSession session(prompts, TSessionOptions{.Backup = false});
        ASSERT_TRUE(session.Open(save));
        ASSERT_TRUE(session.FindHero("Gorlag"));
        session.Values().Numbers[THeroNumber::Level] = "77";
        session.MarkUnsaved();
        prompts.Clear();
        EXPECT_FALSE(session.Save());
        EXPECT_NE(Told(prompts).find("Cannot create file " + save), std::string::npos) << Told(prompts);
        EXPECT_TRUE(session.Unsaved());
        EXPECT_EQ(session.Values().Numbers[THeroNumber::Level], "77");
    }
    EXPECT_EQ(ReadFileBytes(save), before);

    const TRunResult r = RunProgram({Q4EDIT_PATH, "set", save, "Gorlag", "--level", "5", "--no-backup"},
                                    {{"TMPDIR", dir.Path()}});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("Cannot create file"), std::string::npos) << r.Err;
    EXPECT_EQ(ReadFileBytes(save), before);
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".part-"), std::string::npos);
}

// ---- hero names and records ----------------------------------------------------------

struct TNameCase {
    const char* Label;
    Bytes Save;
    std::string Name;
    std::string Expect;  // the message
    int ExitCode;        // q4edit's
};

TEST(BadInput, HeroNamesAndRecordsThatDoNotFit) {
    const std::string longName(300, 'n');

    // A record whose name length (300) runs past the end of the file: the
    // file ends 10 bytes into the name.
    TSaveSpec plan;
    plan.Size = 2000;
    Bytes nameCut = BuildSave(plan).Bytes;
    const auto heroPos = static_cast<std::int32_t>(nameCut.size()) + 20;
    PutHeroRecord(nameCut, heroPos, Hero(longName));
    nameCut.resize(static_cast<std::size_t>(heroPos) + 16 + 260);

    // A record whose fields run past the end: the file ends in its spell points.
    TSaveSpec whole;
    whole.Size = 2000;
    whole.Heroes.push_back(Hero("Stub"));
    whole.Heroes.back().Offset = 1900;
    Bytes fieldsCut = BuildSave(whole).Bytes;
    fieldsCut.resize(1900 + 16 + 4 + 173 + 1);

    const Bytes save = SmallSave().Bytes;
    const TNameCase cases[] = {
        {"empty name", save, "", HeroNotFoundMessage(""), 3},
        {"300 characters, not in the save", save, longName, HeroNotFoundMessage(longName), 3},
        {"name length past the end of the file", nameCut, longName, RecordPastEndMessage(longName), 1},
        {"fields past the end of the file", fieldsCut, "Stub", RecordPastEndMessage("Stub"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        TTempDir dir;
        const std::string name = dir.File("game.q4s");
        WriteCompressed(name, c.Save);
        TScriptedPrompts prompts;
        {
            TEditingSession session(prompts);
            ASSERT_TRUE(session.Open(name));
            const Bytes workingCopy = ReadFileBytes(session.WorkingCopyName());
            EXPECT_FALSE(session.FindHero(c.Name));
            EXPECT_FALSE(session.HeroLoaded());
            EXPECT_FALSE(session.Unsaved());
            ASSERT_EQ(prompts.Asked().size(), 1u);
            EXPECT_EQ(Told(prompts), c.Expect);
            EXPECT_EQ(ReadFileBytes(session.WorkingCopyName()), workingCopy);
        }
        const auto before = Snapshot(dir.Path());
        const TRunResult r = RunProgram({Q4EDIT_PATH, "set", name, c.Name, "--level", "5"}, {{"TMPDIR", dir.Path()}});
        EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Err;
        EXPECT_NE(r.Err, "");
        EXPECT_EQ(Snapshot(dir.Path()), before);
    }
}

TEST(BadInput, HeaderStringsRunningPastTheEndOfTheFile) {
    // The header's strings are length-prefixed; here the map path claims
    // 65535 bytes in a file of a few hundred. The missing bytes read as zeros
    // (the header is shown as far as it goes), nothing is written, and a
    // hero lookup in it answers with the not-found message.
    Bytes header = BuildHeader({});
    Bytes damaged = header;
    const std::size_t lengthAt = 22;  // the map path's length in the v 1.0 header
    ASSERT_LT(lengthAt + 1, damaged.size());
    damaged[lengthAt] = 0xFF;
    damaged[lengthAt + 1] = 0xFF;
    TTempDir dir;
    const std::string name = dir.File("game.q4s");
    WriteCompressed(name, damaged);
    const auto before = Snapshot(dir.Path());
    TScriptedPrompts prompts;
    {
        TEditingSession session(prompts);
        ASSERT_TRUE(session.Open(name));
        ASSERT_TRUE(session.Header().has_value());
        EXPECT_FALSE(session.FindHero("Gorlag"));
        EXPECT_EQ(Told(prompts), HeroNotFoundMessage("Gorlag"));
    }
    EXPECT_EQ(Snapshot(dir.Path()), before);
    const TRunResult r = RunProgram({Q4EDIT_PATH, "info", name}, {{"TMPDIR", dir.Path()}});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(Snapshot(dir.Path()), before);
}

}  // namespace
}  // namespace q4::test
