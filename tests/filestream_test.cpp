// The file stream under the working copy and the compressed saves, and the
// temporary-sibling writer that keeps a failed save from breaking the old one.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "storage/Exceptions.h"
#include "storage/FileStream.h"
#include "storage/SafeFile.h"
#include "tests/support/ExceptionText.h"
#include "tests/support/TempDir.h"

namespace q4 {
namespace {

using Bytes = std::vector<unsigned char>;

// Both modes carry the same share flag but behave differently: several kReadMode streams may have
// the file open together, while one kReadWriteMode stream shuts out every further open the lock
// test tries, readers included.
constexpr std::uint16_t kReadMode = fmOpenRead | fmShareDenyWrite;
constexpr std::uint16_t kReadWriteMode = fmOpenReadWrite | fmShareDenyWrite;

TEST(FileStream, ReadOnlyOpenReadsAndRefusesWrites) {
    test::TTempDir dir;
    const std::string name = dir.File("a.tmp");
    test::WriteFileBytes(name, {1, 2, 3, 4, 5});
    TFileStream stream(name, kReadMode);
    EXPECT_EQ(stream.Size(), 5);
    stream.Seek(3);
    EXPECT_EQ(stream.Size(), 5);
    EXPECT_EQ(stream.Position(), 3);  // asking for the size does not move
    unsigned char buffer[4] = {};
    // From position 3 of 5 bytes only two remain, so a request for four returns 2 and stops at 5;
    // the next read returns 0. The end of the file shows in the count and is not an exception.
    EXPECT_EQ(stream.Read(buffer, 4), 2u);  // short at the end
    EXPECT_EQ(buffer[0], 4);
    EXPECT_EQ(buffer[1], 5);
    EXPECT_EQ(stream.Position(), 5);
    EXPECT_EQ(stream.Read(buffer, 4), 0u);
    stream.Seek(0);
    // A refused write also reports itself by count alone. The seek back to 0 matters: buffer now
    // starts with 4, 5, so a write that did get through would change the leading 1, 2 and show up
    // in the comparison below.
    EXPECT_EQ(stream.Write(buffer, 2), 0u);
    EXPECT_EQ(test::ReadFileBytes(name), (Bytes{1, 2, 3, 4, 5}));
}

TEST(FileStream, ReadWriteOpenKeepsContentAndWritesInPlace) {
    test::TTempDir dir;
    const std::string name = dir.File("a.tmp");
    test::WriteFileBytes(name, {1, 2, 3, 4, 5});
    {
        // The inner scope closes the stream before the file is read back, so the check sees the
        // finished file and does not meet the writer's lock.
        TFileStream stream(name, kReadWriteMode);
        stream.Seek(1);
        const unsigned char data[] = {9, 9};
        EXPECT_EQ(stream.Write(data, 2), 2u);
        stream.Seek(6);  // past the end: the gap reads as zero
        EXPECT_EQ(stream.Write(data, 1), 1u);
    }
    // Two bytes at offset 1 turn 1 2 3 4 5 into 1 9 9 4 5 with the length unchanged. The single
    // byte at offset 6 then extends the file to seven bytes, and offset 5, which nobody wrote,
    // reads as 0.
    EXPECT_EQ(test::ReadFileBytes(name), (Bytes{1, 9, 9, 4, 5, 0, 9}));
}

TEST(FileStream, CreateMakesOrEmptiesTheFile) {
    test::TTempDir dir;
    const std::string existing = dir.File("old.q4s");
    test::WriteFileBytes(existing, {1, 2, 3});
    {
        TFileStream stream(existing, fmCreate);
        EXPECT_EQ(stream.Size(), 0);
        const unsigned char data[] = {7};
        EXPECT_EQ(stream.Write(data, 1), 1u);
    }
    EXPECT_EQ(test::ReadFileBytes(existing), Bytes{7});
    // Creation takes effect on opening: a stream that is closed without a single write still
    // leaves an empty file.
    const std::string fresh = dir.File("new.q4s");
    { TFileStream stream(fresh, fmCreate); }
    EXPECT_TRUE(test::FileExists(fresh));
    EXPECT_EQ(test::ReadFileBytes(fresh), Bytes{});
}

TEST(FileStream, OpenAndCreateFailuresNameTheFile) {
    test::TTempDir dir;
    const std::string missing = dir.File("missing.tmp");
    const std::string sub = dir.File("sub");
    std::filesystem::create_directory(sub);
    const std::string inMissingDir = dir.File("nodir/x.q4s");
    struct Row {
        std::string name;
        std::uint16_t mode;
        std::string message;
    };
    // A known cause follows the main message after a carriage return. A folder gets one in each
    // mode, while a missing file or a missing parent folder yields the plain message from
    // TFileStream.
    const std::string folderCause = "\rIt is a folder.";
    const Row rows[] = {
        {missing, kReadMode, "Cannot open file " + missing},
        {missing, kReadWriteMode, "Cannot open file " + missing},
        {sub, kReadMode, "Cannot open file " + sub + folderCause},
        {sub, kReadWriteMode, "Cannot open file " + sub + folderCause},
        {sub, fmCreate, "Cannot create file " + sub + folderCause},
        {inMissingDir, fmCreate, "Cannot create file " + inMissingDir},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name + " mode " + std::to_string(row.mode));
        EXPECT_EQ(test::MessageOf([&] { TFileStream stream(row.name, row.mode); }), row.message);
    }
    // Opening for reading and writing must not create the file as a side effect; only fmCreate may
    // do that.
    EXPECT_FALSE(test::FileExists(missing));
}

TEST(FileStream, WriterExcludesOtherOpensReadersShare) {
    test::TTempDir dir;
    const std::string name = dir.File("a.tmp");
    test::WriteFileBytes(name, {1, 2, 3});
    // A refusal says why: the player can close the other program.
    const std::string inUse = "\rIt is in use by another program.";
    {
        // All these streams belong to one process, so the lock has to work between two opens of
        // the same program and not just between programs. Each attempt uses its own temporary
        // stream while writer stays open.
        TFileStream writer(name, kReadWriteMode);
        EXPECT_EQ(test::MessageOf([&] { TFileStream second(name, kReadWriteMode); }), "Cannot open file " + name + inUse);
        EXPECT_EQ(test::MessageOf([&] { TFileStream reader(name, kReadMode); }), "Cannot open file " + name + inUse);
        EXPECT_EQ(test::MessageOf([&] { TFileStream creator(name, fmCreate); }), "Cannot create file " + name + inUse);
    }
    // The refused create did not empty the file it could not lock.
    EXPECT_EQ(test::ReadFileBytes(name), (Bytes{1, 2, 3}));
    {
        TFileStream reader(name, kReadMode);
        // MessageOf gives "(no exception)" when the call succeeds. The second reader is closed
        // again at the end of its lambda, so the refusal on the next line is due to the first
        // reader alone: even one reader keeps a writer out.
        EXPECT_EQ(test::MessageOf([&] { TFileStream other(name, kReadMode); }), "(no exception)");
        EXPECT_EQ(test::MessageOf([&] { TFileStream writer(name, kReadWriteMode); }), "Cannot open file " + name + inUse);
    }
    // Closing releases the lock.
    EXPECT_EQ(test::MessageOf([&] { TFileStream other(name, kReadWriteMode); }), "(no exception)");
}

TEST(SafeFile, CommitReplacesTargetAndKeepsItsMode) {
    test::TTempDir dir;
    const std::string target = dir.File("save.q4s");
    test::WriteFileBytes(target, {1, 2, 3});
    namespace fs = std::filesystem;
    // This is 0640, which equals neither a private 0600 nor the common 0644, so finding it again
    // after the commit points to the old target's mode having been carried over to the new file.
    const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(target, mode);
    {
        TSafeFile out(target);
        EXPECT_NE(out.TempName(), target);
        const unsigned char data[] = {4, 5};
        // ASSERT rather than EXPECT, because after a short write the commit and the comparisons
        // below would tell nothing.
        ASSERT_EQ(out.Stream().Write(data, 2), 2u);
        EXPECT_EQ(test::ReadFileBytes(target), (Bytes{1, 2, 3}));  // untouched until the commit
        // The destructor still runs at the end of this scope. After a commit it must leave the new
        // content in place, and the folder listing below shows that no temporary file remains.
        out.Commit();
    }
    EXPECT_EQ(test::ReadFileBytes(target), (Bytes{4, 5}));
#ifndef _WIN32  // Windows files have no such modes
    EXPECT_EQ(fs::status(target).permissions(), mode);
#endif
    EXPECT_EQ(test::FolderEntries(dir.Path()), std::vector<std::string>{"save.q4s"});
}

TEST(SafeFile, DestructionWithoutCommitLeavesTheOldTarget) {
    test::TTempDir dir;
    const std::string target = dir.File("save.q4s");
    test::WriteFileBytes(target, {1, 2, 3});
    {
        TSafeFile out(target);
        // The temporary file exists from construction on, before anything is written, so the
        // destructor has something to remove even when the writer was never used.
        EXPECT_TRUE(test::FileExists(out.TempName()));
        const unsigned char data[] = {4, 5};
        ASSERT_EQ(out.Stream().Write(data, 2), 2u);
    }
    EXPECT_EQ(test::ReadFileBytes(target), (Bytes{1, 2, 3}));
    EXPECT_EQ(test::FolderEntries(dir.Path()), std::vector<std::string>{"save.q4s"});

    // Without a previous target nothing is left behind at all.
    const std::string fresh = dir.File("fresh.q4s");
    { TSafeFile out(fresh); }
    // The target's name appears only with a commit; an abandoned writer does not even leave an
    // empty file under it.
    EXPECT_FALSE(test::FileExists(fresh));
    EXPECT_EQ(test::FolderEntries(dir.Path()), std::vector<std::string>{"save.q4s"});
}

TEST(SafeFile, CreateInMissingDirectoryNamesTheTarget) {
    test::TTempDir dir;
    const std::string target = dir.File("nodir/save.q4s");
    // The constructor itself fails, before any write. The message must carry the name the caller
    // gave and not that of the temporary sibling, which would mean nothing to the player.
    EXPECT_EQ(test::MessageOf([&] { TSafeFile out(target); }),
              "Cannot create file " + target + "\rIts folder does not exist.");
}

TEST(SafeFile, CopyFileSafelyCopiesEveryByte) {
    test::TTempDir dir;
    const std::string source = dir.File("save.q4s");
    const std::string target = dir.File("save.bak");
    // 200000 is not a multiple of 4096, so a copy in blocks of that size or a larger power of two
    // ends with a partial block.
    Bytes data(200000);
    // i * 7 alone would repeat every 256 bytes; i / 251 shifts the pattern as it goes. Byte 0 is 0
    // but byte 256 is 1792 + 1, which is 1 modulo 256, so a dropped or swapped block does not go
    // unnoticed.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7 + i / 251);
    test::WriteFileBytes(source, data);
    test::WriteFileBytes(target, {9, 9, 9});
    CopyFileSafely(source, target);
    EXPECT_EQ(test::ReadFileBytes(target), data);
    EXPECT_EQ(test::ReadFileBytes(source), data);

    const std::string missing = dir.File("missing.q4s");
    // With the source missing, the error names the source, and the target keeps the content of the
    // earlier copy: a failed backup must not cost the player the previous one.
    EXPECT_EQ(test::MessageOf([&] { CopyFileSafely(missing, target); }), "Cannot open file " + missing);
    EXPECT_EQ(test::ReadFileBytes(target), data);
    EXPECT_EQ(test::FolderEntries(dir.Path()), (std::vector<std::string>{"save.bak", "save.q4s"}));
}

}  // namespace
}  // namespace q4
