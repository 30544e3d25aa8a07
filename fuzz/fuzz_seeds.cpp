// Writes the seed corpora of the fuzz targets, made by the synthetic save
// builder, into <dir>/decompress, <dir>/roundtrip, <dir>/search,
// <dir>/workingcopy, <dir>/session and <dir>/engines. Small inputs only: the fuzzers mutate from there.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/SaveBuilder.h"
#include "storage/MemoryStream.h"
#include "storage/ZLibEx2.h"

namespace {

using Bytes = std::vector<unsigned char>;
namespace fs = std::filesystem;

// Creates missing parent folders and replaces a file of the same name, so a rerun overwrites
// earlier seeds. A failed open also leaves the stream in a failed state, so the single test after
// the write reports both cases by throwing.
void Put(const fs::path& dir, const std::string& name, const Bytes& bytes) {
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + (dir / name).string());
}

// Each call uses a fresh codec, so no name, comment or other state carries over from one member to
// the next.
Bytes Compress(const Bytes& content, const std::string& fileName = {}, const std::string& comment = {}) {
    q4::TMemoryStream in(content);
    q4::TMemoryStream out;
    q4::TgZip codec;
    codec.SetOriginalFileName(fileName);
    codec.SetFileComment(comment);
    codec.Compress(in, out);
    return out.Data();
}

// Takes the first part by value and appends to that copy, so the caller's vectors stay as they
// were. It joins gzip members back to back and also puts a settings byte in front of content.
Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Found while compiling, out of the default argument below (which clang 14
// does not take as an immediate invocation).
constexpr const q4::TSaveVersion& kVersion10 = q4::SaveVersionOf("v 1.0");

q4::fixture::TBuiltSave SmallSave(std::size_t size, std::vector<q4::fixture::THeroSpec> heroes,
                               const q4::TSaveVersion& version = kVersion10) {
    q4::fixture::TSaveSpec plan;
    plan.Size = size;
    plan.Header.Version = version;
    plan.Heroes = std::move(heroes);
    return q4::fixture::BuildSave(plan);
}

void Decompress(const fs::path& dir) {
    const Bytes save = SmallSave(600, {{.Name = "Gorlag", .Level = 7}}).Bytes;
    Put(dir, "member", Compress(save));
    Put(dir, "two-members", Concat(Compress({'a', 'b', 'c'}), Compress(save)));
    Put(dir, "member-then-text", Concat(Compress(save), {'A', 'B', 'C'}));
    Put(dir, "name-comment", Compress({'x', 'y'}, "save.tmp", "note"));
    Put(dir, "plain", Bytes(save.begin(), save.begin() + 64));
    Put(dir, "empty-member", Compress({}));
    // FEXTRA and FHCRC, which the editor never writes but must read.
    Bytes extra = Compress({'q', '4'});
    // Sets FHCRC (0x02) and FEXTRA (0x04) together. The member was made without a name or comment,
    // so no other optional field has to be kept.
    extra[3] = 0x06;
    // The fixed gzip header is 10 bytes, so the extra field starts at offset 10: its length, 4, in
    // little-endian order, then four bytes of data.
    extra.insert(extra.begin() + 10, {4, 0, 'a', 'b', 'c', 'd'});
    // The extra field fills offsets 10 to 15, and the format puts the header CRC after it, hence
    // 16.
    extra.insert(extra.begin() + 16, {0x12, 0x34});
    Put(dir, "extra-hcrc", extra);
}

void Roundtrip(const fs::path& dir) {
    Put(dir, "empty", {0});
    // 0x13 gives level 3, strategy (0x13 >> 2) % 3 = 1 and a name, but no comment.
    Put(dir, "text", {0x13, 'h', 'e', 'r', 'o', 'h', 'e', 'r', 'o'});
    const Bytes save = SmallSave(300, {{.Name = "Mira"}}).Bytes;
    // 0x72 gives level 2, strategy 28 % 3 = 1, name, comment and the fixed negative time stamp.
    Put(dir, "save", Concat({0x72}, save));
}

// [settings] then content (bit 7 clear) or gzip data (bit 7 set).
void Engines(const fs::path& dir) {
    const Bytes save = SmallSave(600, {{.Name = "Gorlag", .Level = 7}}).Bytes;
    // The low two bits pick the level. Bits 2 to 6 are zero in these three content seeds, so a
    // piecewise run uses the smallest piece, 1 byte.
    Put(dir, "save-default", Concat({0x02}, save));
    Put(dir, "save-fastest", Concat({0x01}, save));
    Put(dir, "save-max", Concat({0x03}, save));
    Put(dir, "member", Concat({0x80}, Compress(save)));
    Put(dir, "two-members", Concat({0x80}, Concat(Compress({'a', 'b', 'c'}), Compress(save))));
}

void Search(const fs::path& dir) {
    // [length][start 16][size 16][plant 16][flags] pattern, file bytes.
    auto input = [](std::uint8_t length, std::int16_t start, std::uint16_t size, std::uint16_t plant,
                    std::uint8_t flags, const std::string& pattern, const Bytes& file) {
        // The target decodes the numbers low byte first. A start of -5 is stored as FB FF and read
        // back as signed. The length must equal the pattern's size, or the target would split
        // pattern and file bytes elsewhere.
        Bytes b{length,
                static_cast<unsigned char>(start & 0xFF),
                static_cast<unsigned char>((start >> 8) & 0xFF),
                static_cast<unsigned char>(size & 0xFF),
                static_cast<unsigned char>(size >> 8),
                static_cast<unsigned char>(plant & 0xFF),
                static_cast<unsigned char>(plant >> 8),
                flags};
        b.insert(b.end(), pattern.begin(), pattern.end());
        b.insert(b.end(), file.begin(), file.end());
        return b;
    };
    const Bytes filler = q4::fixture::MakeFiller(700, 3);
    // The explicit length 8 keeps the zero byte inside the pattern. Planted at 4093, it covers
    // 4093 to 4100 and so crosses the edge at 4096. Flags 0x85 plant it and flip letters where k %
    // 7 is 0 or 2, so the file holds "gorlaG".
    Put(dir, "edge", input(8, 0, 9000, 4093, 0x85, std::string("\x06\x00Gorlag", 8), filler));
    // Covers 8190 to 8194, across the edge at 8192, with the search starting in the block before.
    Put(dir, "second-block", input(5, 4000, 12288, 8190, 0x80, "tower", filler));
    Put(dir, "absent", input(3, -5, 5000, 0, 0, "zzz", filler));
    // 255 is the longest pattern the length byte can express; it covers 12200 to 12454, across
    // 12288.
    Put(dir, "long", input(255, 100, 20000, 12200, 0xAA, std::string(255, 'k'), filler));
    // Two bytes is the shortest pattern the target does not expect to be refused. It ends exactly
    // at the end of the file.
    Put(dir, "tiny", input(2, 0, 3, 1, 0x81, "ab", {'x'}));
}

// These seeds are uncompressed, since the target opens its input directly as the working copy. It
// also takes the last byte as the length of an extra name to look up.
void WorkingCopy(const fs::path& dir) {
    using q4::fixture::THeroSpec;
    Put(dir, "one-hero", SmallSave(400, {{.Name = "Gorlag", .Experience = 4000, .Level = 12}}).Bytes);
    Put(dir, "v2-two-heroes", SmallSave(300, {{.Name = "Mira", .Class = 3}, {.Name = "Orm", .SpellPoints = 40}},
                                         q4::SaveVersionOf("v 2.0"))
                                  .Bytes);
    Put(dir, "wrapped", SmallSave(300, {{.Name = "Hidden", .Wrapped = true}}).Bytes);
    Put(dir, "extended", SmallSave(300, {{.Name = "Tal", .Marker = q4::fixture::kMarkerExtended}}).Bytes);
    Put(dir, "unknown-marker", SmallSave(300, {{.Name = "Odd", .Marker = 0x123456}}).Bytes);
    Put(dir, "block-edge", SmallSave(4300, {{.Name = "Edge", .Offset = 4090}}).Bytes);
    // A record cut by the end of the file: its fields run past the end.
    Bytes cut = SmallSave(200, {{.Name = "Cut"}}).Bytes;
    cut.resize(cut.size() - 60);
    Put(dir, "cut-record", cut);
    Put(dir, "header-only", q4::fixture::BuildHeader({}));
}

// Choices for the session's run: the step kinds and their arguments in turn.
void Session(const fs::path& dir) {
    Bytes counting;
    // Since 7 is odd, the first 256 bytes take every value once, wrapping as at i = 37, where 259
    // becomes 3.
    for (int i = 0; i < 300; ++i) counting.push_back(static_cast<unsigned char>(i * 7));
    Put(dir, "counting", counting);
    // Open, find, change, save, save as, close, over and over.
    const Bytes tour = {0, 0, 0, 8, 0, 4, 2, 9, 10, 0, 11, 0, 1, 14, 1, 0, 8, 1, 5, 3, 12, 10, 0, 14};
    Bytes tours;
    // Twelve passes of 24 bytes give 288, which allows at most 96 steps.
    for (int i = 0; i < 12; ++i) tours.insert(tours.end(), tour.begin(), tour.end());
    Put(dir, "tour", tours);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    // The first failure ends the run with status 1; seeds already written stay on disk.
    try {
        Decompress(root / "decompress");
        Roundtrip(root / "roundtrip");
        Search(root / "search");
        WorkingCopy(root / "workingcopy");
        Session(root / "session");
        Engines(root / "engines");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
