// The file layer's rules that differ between POSIX and Windows: which
// characters end a folder in a name, which files count as one, names outside
// any code page, replacing a target that is held or read-only, tidying what
// killed runs left behind, and what reading a save that is not ours, and
// the writer lock on it, leave other programs free to do. Runs on both
// platforms (under Wine in CI).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "model/EditingSession.h"
#include "storage/Exceptions.h"
#include "storage/FileNames.h"
#include "storage/FileStream.h"
#include "storage/Platform.h"
#include "storage/SafeFile.h"
#include "tests/support/ExceptionText.h"
#include "tests/support/GzipFiles.h"
#include "tests/support/SaveBuilder.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TempDir.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sched.h>
#include <sys/stat.h>
#endif

namespace q4 {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

void Replace(const std::string& target, const Bytes& bytes) {
    TSafeFile out(target);
    ASSERT_EQ(out.Stream().Write(bytes.data(), bytes.size()), bytes.size());
    out.Commit();
}

struct TNameCase {
    const char* name;
    const char* posixTmp;    // ChangeFileExt(name, ".tmp") on POSIX
    const char* windowsTmp;  // and on Windows
    const char* windowsTitle;
};

TEST(FileNames, FolderDelimitersFollowThePlatform) {
    const TNameCase cases[] = {
        {"/games/saves.v2/slot1", "/games/saves.v2/slot1.tmp", "/games/saves.v2/slot1.tmp", "slot1"},
        {"C:\\Games\\saves.v2\\slot1", "C:\\Games\\saves.tmp", "C:\\Games\\saves.v2\\slot1.tmp", "slot1"},
        {"C:\\Games\\saves.v2\\slot1.q4s", "C:\\Games\\saves.v2\\slot1.tmp", "C:\\Games\\saves.v2\\slot1.tmp",
         "slot1.q4s"},
        {"D:game.v2", "D:game.tmp", "D:game.tmp", "game.v2"},
        {"a.b:slot", "a.tmp", "a.b:slot.tmp", "slot"},
        {"saves.v2/slot1", "saves.v2/slot1.tmp", "saves.v2/slot1.tmp", "slot1"},
    };
    for (const TNameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChangeFileExt(c.name, ".tmp"), kWindows ? c.windowsTmp : c.posixTmp);
        if (kWindows) {
            EXPECT_EQ(ExtractFileName(c.name), c.windowsTitle);
        }
    }
}

// The whole way: a save named with the platform's own delimiters gets its
// working copy, and its compressed save, beside it.
TEST(FileNames, TheWorkingCopyGoesBesideASaveInAFolderWithADot) {
    test::TempDir dir;
    const std::string sep = kWindows ? "\\" : "/";
    fs::create_directory(platform::PathFromUtf8(dir.File("saves.v2")));
    const std::string slot = dir.Path() + sep + "saves.v2" + sep + "slot1";
    test::TSaveSpec plan;
    plan.Size = 4000;
    test::WriteFileBytes(slot + ".tmp", test::BuildSave(plan).Bytes);

    test::TScriptedPrompts prompts;
    TEditingSession session(prompts);
    ASSERT_TRUE(session.Open(slot));
    EXPECT_EQ(session.WorkingCopyName(), slot + ".tmp");
    ASSERT_TRUE(session.Save());
    EXPECT_EQ(test::ReadDecompressed(slot + ".q4s"), test::ReadFileBytes(slot + ".tmp"));
    EXPECT_FALSE(test::FileExists(dir.File("saves.tmp")));
}

TEST(FileNames, IsSameFileTellsFilesApartAndSeesOneFileUnderTwoNames) {
    test::TempDir dir;
    const std::string a = dir.File("a.q4s"), b = dir.File("b.q4s");
    test::WriteFileBytes(a, {1});
    test::WriteFileBytes(b, {1});
    EXPECT_FALSE(IsSameFile(a, b));  // every file had id 0 once
    EXPECT_TRUE(IsSameFile(a, dir.File("./a.q4s")));
    if (kWindows) {
        EXPECT_TRUE(IsSameFile(a, dir.File("A.Q4S")));
    }
    EXPECT_FALSE(IsSameFile(a, dir.File("missing.q4s")));
}

TEST(SafeFile, NamesOutsideAnyCodePageKeepTheirMeaning) {
    test::TempDir dir;
    const std::string target = dir.File("H\xC3\xA9ros \xCE\xA9 \xE5\x8B\x87.q4s");  // "Héros Ω 勇"
    Replace(target, {1, 2});
    Replace(target, {3});
    EXPECT_EQ(test::FolderEntries(dir.Path()), std::vector<std::string>{"H\xC3\xA9ros \xCE\xA9 \xE5\x8B\x87.q4s"});
    TFileStream in(target, fmOpenRead | fmShareDenyWrite);
    EXPECT_EQ(in.Size(), 1);
    EXPECT_TRUE(IsSameFile(target, ExpandFileName(target)));
}

TEST(SafeFile, BinaryDataSurvivesWritingAndReading) {
    test::TempDir dir;
    const std::string target = dir.File("data.tmp");
    const Bytes bytes = {'a', '\n', 'b', '\r', '\n', 0x1A, 'c', 0, '\n'};  // no text-mode translation, no EOF mark
    Replace(target, bytes);
    TFileStream in(target, fmOpenRead | fmShareDenyWrite);
    Bytes back(bytes.size() + 1);
    EXPECT_EQ(in.Read(back.data(), back.size()), bytes.size());
    back.resize(bytes.size());
    EXPECT_EQ(back, bytes);
}

// Another program holds the target: Windows refuses to replace it and the
// user is told why; POSIX replaces it (the holder keeps reading the old file).
TEST(SafeFile, ATargetHeldByAnotherProgram) {
    test::TempDir dir;
    const std::string target = dir.File("game.q4s");
    test::WriteFileBytes(target, {1, 2, 3});
    {
        TFileStream holder(target, fmOpenRead | fmShareDenyWrite);
        const std::string message = test::MessageOf([&] { Replace(target, {4}); });
        if (kWindows) {
            EXPECT_EQ(message, "Cannot create file " + target +
                                   "\rAnother program has it open; close it there and try again.");
            EXPECT_EQ(test::ReadFileBytes(target), (Bytes{1, 2, 3}));
        } else {
            EXPECT_EQ(message, "(no exception)");
        }
    }
    EXPECT_EQ(test::FolderEntries(dir.Path()), std::vector<std::string>{"game.q4s"});
    Replace(target, {5});  // once it is let go
    EXPECT_EQ(test::ReadFileBytes(target), (Bytes{5}));
}

TEST(SafeFile, AReadOnlyTarget) {
    test::TempDir dir;
    const std::string target = dir.File("game.q4s");
    test::WriteFileBytes(target, {1, 2, 3});
    fs::permissions(target, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const std::string message = test::MessageOf([&] { Replace(target, {4}); });
    if (kWindows && message != "(no exception)") {
        EXPECT_EQ(message, "Cannot create file " + target + "\rIt is read-only.");
        EXPECT_EQ(test::ReadFileBytes(target), (Bytes{1, 2, 3}));
    } else {
        // POSIX replaces a read-only file in a writable folder, as mv does.
        // (Wine does too, where Windows would refuse: see the README.)
        EXPECT_EQ(message, "(no exception)");
        EXPECT_EQ(test::ReadFileBytes(target), (Bytes{4}));
    }
    EXPECT_EQ(test::FolderEntries(dir.Path()), std::vector<std::string>{"game.q4s"});
}

TEST(Leftovers, OnlyThoseNoLiveRunHoldsAreRemoved) {
    test::TempDir dir;
    const std::string target = dir.File("game.q4s");
    test::WriteFileBytes(target, {1});
    const std::string stale = target + ".part-Ab12Cd";
    const std::string inUse = target + ".part-Xy34Zw";
    test::WriteFileBytes(stale, {9});
    // Left by a run that named the save in another letter case: on Windows
    // one file, so its leftover too; on POSIX another file's.
    const std::string otherCase = dir.File("GAME.Q4S.part-Ef56Gh");
    test::WriteFileBytes(otherCase, {8});
    TFileStream writer(inUse, fmCreate);  // a run still filling its temporary
    Replace(target, {2});
    EXPECT_FALSE(test::FileExists(stale));
    EXPECT_TRUE(test::FileExists(inUse));
    EXPECT_EQ(test::FileExists(otherCase), !kWindows);

    // Private folders: a killed run's goes when the next run makes its own.
    const std::string prefix = "q4pt" + std::to_string(std::random_device()() % 10000) + "-";
    const fs::path base = fs::temp_directory_path();
    const fs::path leftover = base / (prefix + "Qq11Rr");
    fs::create_directory(leftover);
    test::WriteFileBytes(platform::Utf8FromPath(leftover / "working.tmp"), {7});
    platform::TPrivateFolder live(prefix);
    EXPECT_FALSE(fs::exists(leftover));
    {
        platform::TPrivateFolder next(prefix);
        EXPECT_TRUE(fs::is_directory(platform::PathFromUtf8(live.Path())));
        EXPECT_NE(next.Path(), live.Path());
    }
}

// A file handle that closes itself.
struct THandle {
    platform::TNativeHandle handle;
    explicit THandle(platform::TNativeHandle h) : handle(h) {}
    ~THandle() { platform::CloseFile(handle); }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    [[nodiscard]] bool IsOpen() const { return handle != platform::kNoHandle; }
};

platform::TNativeHandle Open(const std::string& name, platform::TOpenMode mode) {
    return q4_platform_open(name.c_str(), static_cast<int>(mode));
}

// Writes bytes at offset 0 the way a program that takes no lock does (the
// game): through the C library, which on Windows shares reading and writing.
bool WriteInPlace(const std::string& name, const Bytes& bytes) {
    std::fstream out(platform::PathFromUtf8(name), std::ios::in | std::ios::out | std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

platform::TReplaceResult RenameNew(const std::string& source, const std::string& target) {
    return static_cast<platform::TReplaceResult>(q4_platform_rename_new(source.c_str(), target.c_str()));
}

// What another program may do to a save while this one reads it (ReadShared).
// The game writes its save in place, sharing reading, or renames a new file
// over it. Windows keeps two limits no share mode lifts: a program that
// shares nothing is refused while any handle is open, and a rename over a
// file that has an open handle is refused (NTFS, unless the renaming program
// asks for POSIX semantics; Wine alike), so reads of a save must be short.
TEST(ReadShared, WhatOtherProgramsMayDoMeanwhile) {
    struct TCase {
        const char* what;
        std::function<bool(const std::string& save, const std::string& other)> act;
        Bytes after;  // the save's content once done, when it was done
        bool posix;
        bool windows;
    };
    const TCase cases[] = {
        {"write it in place, sharing reading",
         [](const std::string& save, const std::string&) {
             THandle writer(Open(save, platform::TOpenMode::ReadWriteDenyWrite));
             const unsigned char nine = 9;
             return writer.IsOpen() && q4_platform_write(save.c_str(), writer.handle, &nine, 1, 0) == 1;
         },
         {9, 2, 3}, true, true},
        {"write it in place without locking", [](const std::string& save,
                                                 const std::string&) { return WriteInPlace(save, {7}); },
         {7, 2, 3}, true, true},
        {"rename another file over it",
         [](const std::string& save, const std::string& other) {
             return q4_platform_replace(other.c_str(), save.c_str()) ==
                    static_cast<int>(platform::TReplaceResult::Done);
         },
         {5, 5}, true, false},
        {"move it away and put another file in its place",
         [](const std::string& save, const std::string& other) {
             return RenameNew(save, save + ".old") == platform::TReplaceResult::Done &&
                    RenameNew(other, save) == platform::TReplaceResult::Done;
         },
         {5, 5}, true, true},
        {"rewrite it sharing nothing",
         [](const std::string& save, const std::string&) {
             return THandle(Open(save, platform::TOpenMode::Create)).IsOpen();
         },
         {}, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const std::string save = dir.File("game.q4s"), other = dir.File("new.q4s");
        test::WriteFileBytes(save, {1, 2, 3});
        test::WriteFileBytes(other, {5, 5});
        const bool done = [&] {
            THandle reader(Open(save, platform::TOpenMode::ReadShared));
            EXPECT_TRUE(reader.IsOpen());
            return c.act(save, other);
        }();
        EXPECT_EQ(done, kWindows ? c.windows : c.posix);
        if (done) {
            EXPECT_EQ(test::ReadFileBytes(save), c.after);
        } else {
            EXPECT_EQ(test::ReadFileBytes(save), (Bytes{1, 2, 3}));
            EXPECT_TRUE(c.act(save, other)) << "once the reader is gone";
        }
    }
}

// The writer lock makes our writers take turns and is invisible to anyone
// else: the game reads and writes the save's content while it is held.
TEST(WriterLock, ExcludesAnotherHolderAndNobodyElse) {
    test::TempDir dir;
    const std::string save = dir.File("game.q4s");
    test::WriteFileBytes(save, {1, 2, 3});
    THandle first(Open(save, platform::TOpenMode::ReadShared));
    {
        THandle second(Open(save, platform::TOpenMode::ReadShared));
        ASSERT_TRUE(first.IsOpen() && second.IsOpen());
        ASSERT_TRUE(platform::TryLockForWriting(first.handle));
        EXPECT_FALSE(platform::TryLockForWriting(second.handle));

        EXPECT_EQ(test::ReadFileBytes(save), (Bytes{1, 2, 3}));
        EXPECT_TRUE(WriteInPlace(save, {4, 5}));
        unsigned char back[4] = {};
        EXPECT_EQ(platform::ReadFileAt(second.handle, back, sizeof back, 0), 3);
        EXPECT_EQ(Bytes(back, back + 3), (Bytes{4, 5, 3}));
        EXPECT_EQ(platform::FileSize(second.handle), 3);
    }
    // Closing the holder's handle lets the lock go.
    platform::CloseFile(std::exchange(first.handle, platform::kNoHandle));
    THandle next(Open(save, platform::TOpenMode::ReadShared));
    EXPECT_TRUE(platform::TryLockForWriting(next.handle));
}

TEST(OpenFile, TheModifiedTimeIsOneNumberByHandleAndByName) {
    test::TempDir dir;
    const std::string save = dir.File("game.q4s");
    test::WriteFileBytes(save, {1});
    const auto earlier = fs::last_write_time(platform::PathFromUtf8(save)) - std::chrono::hours(25);
    fs::last_write_time(platform::PathFromUtf8(save), earlier);
    THandle open(Open(save, platform::TOpenMode::ReadShared));
    const std::int64_t byHandle = platform::FileModifiedTime(open.handle);
    EXPECT_NE(byHandle, 0);
    EXPECT_EQ(platform::FileModifiedTime(save), byHandle);
    EXPECT_EQ(platform::FileModifiedTime(dir.File("missing.q4s")), 0);
    fs::last_write_time(platform::PathFromUtf8(save), earlier + std::chrono::hours(1));
    EXPECT_NE(platform::FileModifiedTime(open.handle), byHandle);
    EXPECT_EQ(platform::FileModifiedTime(save), platform::FileModifiedTime(open.handle));
}

TEST(OpenFile, NamesOpenFileUntilTheNameGoesToAnotherFile) {
    test::TempDir dir;
    const std::string save = dir.File("game.q4s"), other = dir.File("new.q4s");
    test::WriteFileBytes(save, {1, 2, 3});
    test::WriteFileBytes(other, {4});
    THandle open(Open(save, platform::TOpenMode::ReadShared));
    EXPECT_TRUE(platform::NamesOpenFile(save, open.handle));
    EXPECT_FALSE(platform::NamesOpenFile(other, open.handle));
    EXPECT_TRUE(WriteInPlace(save, {7}));
    EXPECT_TRUE(platform::NamesOpenFile(save, open.handle)) << "written in place";
    ASSERT_EQ(RenameNew(save, save + ".old"), platform::TReplaceResult::Done);
    EXPECT_FALSE(platform::NamesOpenFile(save, open.handle)) << "moved away";
    ASSERT_EQ(RenameNew(other, save), platform::TReplaceResult::Done);
    EXPECT_FALSE(platform::NamesOpenFile(save, open.handle)) << "another file in its place";
}

TEST(FileNames, NameStartsWithIgnoresLetterCaseOnWindowsOnly) {
    struct TCase {
        const char* name;
        const char* prefix;
        bool posix;
        bool windows;
    };
    const TCase cases[] = {
        {"game.q4s.part-Ab12Cd", "game.q4s.part-", true, true},
        {"GAME.Q4S.part-Ab12Cd", "game.q4s.part-", false, true},
        {"H\xC3\x89ROS.q4s", "h\xC3\xa9ros", false, true},  // "HÉROS", "héros"
        {"\xCF\x89mega", "\xCE\xA9", false, true},          // "ωmega", "Ω"
        {"game", "game.q4s", false, false},
        {"gamf.q4s", "game", false, false},
        {"game.q4s", "", true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.prefix);
        EXPECT_EQ(platform::NameStartsWith(c.name, c.prefix), kWindows ? c.windows : c.posix);
    }
}

// Something under the new name, a file or a folder, stays as it was; so
// does the file that was to take its place.
TEST(RenameNew, NeverReplacesWhatIsThere) {
    test::TempDir dir;
    const std::string source = dir.File("backup.pending"), file = dir.File("game.bak"), folder = dir.File("saves");
    test::WriteFileBytes(source, {1, 2});
    test::WriteFileBytes(file, {3});
    fs::create_directory(platform::PathFromUtf8(folder));
    EXPECT_EQ(RenameNew(source, file), platform::TReplaceResult::TargetExists);
    EXPECT_EQ(RenameNew(source, folder), platform::TReplaceResult::TargetExists);
    EXPECT_EQ(test::ReadFileBytes(source), (Bytes{1, 2}));
    EXPECT_EQ(test::ReadFileBytes(file), (Bytes{3}));
    EXPECT_TRUE(fs::is_empty(platform::PathFromUtf8(folder)));

    EXPECT_EQ(RenameNew(source, dir.File("game2.bak")), platform::TReplaceResult::Done);
    EXPECT_EQ(test::ReadFileBytes(dir.File("game2.bak")), (Bytes{1, 2}));
    EXPECT_FALSE(test::FileExists(source));
}

// A folder under a working copy's name is in the way, but no writer holds it.
TEST(Presence, AFolderIsPresentAndHeldByNoWriter) {
    test::TempDir dir;
    const std::string folder = dir.File("game.tmp");
    fs::create_directory(platform::PathFromUtf8(folder));
    EXPECT_EQ(platform::PresenceOf(folder), platform::TPresence::Free);
    EXPECT_EQ(platform::PresenceOf(dir.File("missing.tmp")), platform::TPresence::Missing);
    const std::string file = dir.File("game2.tmp");
    test::WriteFileBytes(file, {1});
    THandle writer(Open(file, platform::TOpenMode::ReadWriteDenyWrite));
    EXPECT_EQ(platform::PresenceOf(file), platform::TPresence::Held);
}

// After a rename, what the system lets a user flush is flushed: the folder
// and the renamed file (Windows) or the folder (POSIX).
TEST(SafeFile, TheFolderOfARenamedFileCanBeFlushed) {
    test::TempDir dir;
    const std::string target = dir.File("game.q4s");
    Replace(target, {1});
    THandle folder(platform::OpenFolderOf(target));
    ASSERT_TRUE(folder.IsOpen());
    EXPECT_EQ(q4_platform_flush(target.c_str(), folder.handle), 0);
}

#ifndef _WIN32
// A pipe, a device or a folder under a file's name is refused at once, in
// every open mode, with a cause the player can read; an open() of a pipe
// would otherwise wait for a writer for ever, and the probe of a working
// copy's name must not wait on one either.
TEST(PosixFiles, OnlyRegularFilesOpenAndNothingWaitsOnAPipe) {
    test::TempDir dir;
    const std::string pipe = dir.File("p.q4s");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
    const std::string folder = dir.File("d.q4s");
    fs::create_directory(folder);
    struct TCase {
        std::string Name, Cause;
    };
    const std::vector<TCase> cases = {
        {pipe, "It is not a regular file."}, {"/dev/null", "It is not a regular file."}, {folder, "It is a folder."}};
    using platform::TOpenMode;
    for (const TCase& c : cases) {
        for (const TOpenMode mode :
             {TOpenMode::ReadDenyWrite, TOpenMode::ReadWriteDenyWrite, TOpenMode::Create, TOpenMode::ReadShared}) {
            SCOPED_TRACE(c.Name + " mode " + std::to_string(static_cast<int>(mode)));
            const platform::TNativeHandle handle = platform::OpenFile(c.Name, mode);
            EXPECT_EQ(handle, platform::kNoHandle);
            EXPECT_EQ(platform::CauseText(platform::LastErrorCode()), c.Cause);
            platform::CloseFile(handle);
        }
    }
    EXPECT_EQ(platform::PresenceOf(pipe), platform::TPresence::Free);
    EXPECT_EQ(fs::status(pipe).type(), fs::file_type::fifo);  // still the pipe it was
}

// Where a name leads when its last part is a symbolic link: the file at the
// end of the chain, a relative link read from its own folder, a link to
// nothing giving the name to create; anything else is the name itself.
TEST(PosixFiles, AFinalLinkLeadsToItsFile) {
    test::TempDir dir;
    fs::create_directory(dir.File("game"));
    test::WriteFileBytes(dir.File("game/s.q4s"), Bytes{1});
    fs::create_symlink("game/s.q4s", dir.File("rel.q4s"));
    fs::create_symlink(dir.File("rel.q4s"), dir.File("chain.q4s"));
    fs::create_symlink("new.q4s", dir.File("game/dangling.q4s"));
    fs::create_symlink("loop2", dir.File("loop1"));
    fs::create_symlink("loop1", dir.File("loop2"));
    fs::create_directory_symlink(dir.File("game"), dir.File("folder"));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {dir.File("rel.q4s"), dir.File("game/s.q4s")},
        {dir.File("chain.q4s"), dir.File("game/s.q4s")},
        {dir.File("game/dangling.q4s"), dir.File("game/new.q4s")},
        {dir.File("loop1"), dir.File("loop1")},
        {dir.File("game/s.q4s"), dir.File("game/s.q4s")},
        {dir.File("folder/s.q4s"), dir.File("folder/s.q4s")},  // only the last part is followed
        {dir.File("missing.q4s"), dir.File("missing.q4s")},
    };
    for (const auto& [name, target] : cases) EXPECT_EQ(platform::FinalLinkTarget(name), target) << name;
}
#endif
// Compression runs a thread per usable core: a process limited to some cores
// (taskset, start /affinity, a container) must count those, not the
// machine's, or its threads only take turns on the same cores.
TEST(Cores, UsableCoresFollowTheAffinityMask) {
    const unsigned all = platform::UsableCores();
    ASSERT_GE(all, 1u);
#ifdef _WIN32
    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system));
    ASSERT_TRUE(::SetProcessAffinityMask(::GetCurrentProcess(), process & ~(process - 1)));
    EXPECT_EQ(platform::UsableCores(), 1u);
    ASSERT_TRUE(::SetProcessAffinityMask(::GetCurrentProcess(), process));
#else
    cpu_set_t mask;
    ASSERT_EQ(::sched_getaffinity(0, sizeof mask, &mask), 0);
    EXPECT_EQ(all, static_cast<unsigned>(CPU_COUNT(&mask)));
    int first = 0;
    while (!CPU_ISSET(first, &mask)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(platform::UsableCores(), 1u);
    ASSERT_EQ(::sched_setaffinity(0, sizeof mask, &mask), 0);
#endif
    EXPECT_EQ(platform::UsableCores(), all);
}


}  // namespace
}  // namespace q4
