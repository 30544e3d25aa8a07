// The gzip codec on memory streams. Members for the decompression tests are
// built here with zlib's raw deflate and a hand-made header, so they do not
// depend on TgZip::Compress; compressed output is checked with zlib's own gzip
// decoder.
//
// The file is built once per deflate engine of the build (tests/CMakeLists.txt
// defines Q4_CODEC_TEST_ENGINE for each): every codec here runs on kEngine, so
// the framing, the messages and the events are checked on each engine.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "storage/Exceptions.h"
#include "storage/MemoryStream.h"
#include "storage/CodecCodes.h"
#include "storage/ZLibEx2.h"
#include "support/TempDir.h"
#ifndef _WIN32
#include "support/RunProgram.h"
#endif

namespace q4 {
namespace {

constexpr TDeflateEngine kEngine = TDeflateEngine::Q4_CODEC_TEST_ENGINE;

using Bytes = std::vector<unsigned char>;

Bytes Text(const std::string& s) { return {s.begin(), s.end()}; }

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Varied, compressible content: short records with counters and zero runs.
Bytes Content(std::size_t size, unsigned seed = 1) {
    Bytes out(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = (i % 64) < 24 ? 0 : static_cast<unsigned char>((x >> 16) % 23 + 'a');
    }
    return out;
}

void PutLong(Bytes& to, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) to.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

Bytes RawDeflate(const Bytes& content, int level = Z_DEFAULT_COMPRESSION) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes out(deflateBound(&z, content.size()));
    z.next_in = const_cast<unsigned char*>(content.data());
    z.avail_in = static_cast<uInt>(content.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// zlib's inflate of data that must be one whole stream of the kind windowBits
// names (raw deflate, or a gzip member whose header, CRC and size it checks).
Bytes ZlibInflate(const Bytes& data, int windowBits) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, windowBits), Z_OK);
    Bytes out;
    unsigned char buf[4096];
    z.next_in = const_cast<unsigned char*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    int r = Z_OK;
    while (r == Z_OK) {
        z.next_out = buf;
        z.avail_out = sizeof buf;
        r = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), buf, buf + (sizeof buf - z.avail_out));
    }
    EXPECT_EQ(r, Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u) << "bytes after the stream";
    inflateEnd(&z);
    return out;
}

// zlib's raw inflate of data that must be one whole deflate stream.
Bytes RawInflate(const Bytes& data) { return ZlibInflate(data, -15); }

std::uint32_t Crc32(const Bytes& b) { return static_cast<std::uint32_t>(crc32(0, b.data(), static_cast<uInt>(b.size()))); }

struct TGzipHeaderSpec {
    unsigned char method = 8;
    unsigned char flags = 0;  // FNAME/FCOMMENT/FEXTRA/FHCRC are added from the fields below
    std::uint32_t mtime = 0x104E50D1;
    std::string name;
    std::string comment;
    Bytes extra;
    bool headerCrc = false;
};

Bytes HeaderBytes(const TGzipHeaderSpec& h) {
    unsigned char flags = h.flags;
    if (!h.name.empty()) flags |= 0x08;
    if (!h.comment.empty()) flags |= 0x10;
    if (!h.extra.empty()) flags |= 0x04;
    if (h.headerCrc) flags |= 0x02;
    Bytes out{0x1F, 0x8B, h.method, flags};
    PutLong(out, h.mtime);
    out.push_back(0);
    out.push_back(3);
    if (!h.extra.empty()) {
        out.push_back(static_cast<unsigned char>(h.extra.size()));
        out.push_back(static_cast<unsigned char>(h.extra.size() >> 8));
        out = out + h.extra;
    }
    if (!h.name.empty()) out = out + Text(h.name) + Bytes{0};
    if (!h.comment.empty()) out = out + Text(h.comment) + Bytes{0};
    if (h.headerCrc) {
        const std::uint32_t crc = Crc32(out);
        out.push_back(static_cast<unsigned char>(crc));
        out.push_back(static_cast<unsigned char>(crc >> 8));
    }
    return out;
}

// One complete gzip member of content.
Bytes Member(const Bytes& content, const TGzipHeaderSpec& h = {}) {
    Bytes out = HeaderBytes(h) + RawDeflate(content);
    PutLong(out, Crc32(content));
    PutLong(out, static_cast<std::uint32_t>(content.size()));
    return out;
}

// A member of exactly total bytes, padded with an FEXTRA field.
Bytes MemberOfSize(const Bytes& content, std::size_t total) {
    const std::size_t bare = Member(content).size();
    TGzipHeaderSpec h;
    h.extra.assign(total - bare - 2, 'E');
    Bytes out = Member(content, h);
    EXPECT_EQ(out.size(), total);
    return out;
}

// zlib's own gzip decoder, which checks the header, CRC and size itself.
Bytes ZlibGunzip(const Bytes& gz) { return ZlibInflate(gz, 16 + 15); }

Bytes CompressWith(TgZip& gz, const Bytes& content) {
    TMemoryStream in(content), out;
    gz.Compress(in, out);
    return out.Data();
}

Bytes DecompressWith(TgZip& gz, const Bytes& data) {
    TMemoryStream in(data), out;
    gz.Decompress(in, out);
    return out.Data();
}

// A memory stream whose reads or writes a test changes.
class TOverMemory : public TStream {
public:
    explicit TOverMemory(Bytes data = {}) : inner_(std::move(data)) {}
    std::size_t Read(void* buffer, std::size_t count) override { return inner_.Read(buffer, count); }
    std::size_t Write(const void* buffer, std::size_t count) override { return inner_.Write(buffer, count); }
    void Seek(std::int64_t offset) override { inner_.Seek(offset); }
    [[nodiscard]] std::int64_t Position() const override { return inner_.Position(); }
    [[nodiscard]] std::int64_t Size() const override { return inner_.Size(); }

protected:
    TMemoryStream inner_;
};

// Accepts only the first `limit` bytes written to it.
class TShortWriteStream final : public TOverMemory {
public:
    explicit TShortWriteStream(std::size_t limit) : limit_(limit) {}
    std::size_t Read(void*, std::size_t) override { return 0; }
    std::size_t Write(const void* buffer, std::size_t count) override {
        const std::size_t n = std::min(count, limit_ - std::min(limit_, written_));
        written_ += n;
        return inner_.Write(buffer, n);
    }

private:
    std::size_t limit_;
    std::size_t written_ = 0;
};

// Delivers the first `good` bytes of data, then fails like a broken device.
class TFailingReadStream final : public TOverMemory {
public:
    TFailingReadStream(Bytes data, std::size_t good) : TOverMemory(std::move(data)), good_(good) {}
    std::size_t Read(void* buffer, std::size_t count) override {
        if (inner_.Position() + static_cast<std::int64_t>(count) > static_cast<std::int64_t>(good_))
            throw EReadError("Read error on file x: Input/output error");
        return inner_.Read(buffer, count);
    }
    std::size_t Write(const void*, std::size_t) override { return 0; }

private:
    std::size_t good_;
};

// Hands out at most `step` bytes per read, as a stream may before its end.
class TTrickleStream final : public TOverMemory {
public:
    TTrickleStream(Bytes data, std::size_t step) : TOverMemory(std::move(data)), step_(step) {}
    std::size_t Read(void* buffer, std::size_t count) override { return inner_.Read(buffer, std::min(count, step_)); }
    std::size_t Write(const void*, std::size_t) override { return 0; }

private:
    std::size_t step_;
};

// ---------------------------------------------------------------- Compress

struct THeaderCase {
    std::string name, comment;
    Bytes expectedStart;
};

TEST(TgZipCompress, WritesHeaderNameAndCommentThenDeflateData) {
    const Bytes kHead{0x1F, 0x8B, 0x08};
    const Bytes kRest{0xD1, 0x50, 0x4E, 0x10, 0x00, 0x00};
    const std::vector<THeaderCase> cases{
        {"", "", kHead + Bytes{0x00} + kRest},
        {"abc", "", kHead + Bytes{0x08} + kRest + Bytes{0x61, 0x62, 0x63, 0x00}},
        {"abc", "hi", kHead + Bytes{0x18} + kRest + Bytes{0x61, 0x62, 0x63, 0x00, 0x68, 0x69, 0x00}},
        {"", "hi", kHead + Bytes{0x10} + kRest + Bytes{0x68, 0x69, 0x00}},
    };
    const Bytes content = Content(50000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + "/" + c.comment);
        TgZip gz(kEngine);
        gz.SetOriginalFileName(c.name);
        gz.SetFileComment(c.comment);
        const Bytes out = CompressWith(gz, content);
        ASSERT_GT(out.size(), c.expectedStart.size());
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(c.expectedStart.size())), c.expectedStart);
        // The raw deflate data follows the header fields at once and fills
        // the member up to its trailer.
        const Bytes deflated(out.begin() + static_cast<long>(c.expectedStart.size()), out.end() - 8);
        EXPECT_EQ(RawInflate(deflated), content);
        EXPECT_EQ(ZlibGunzip(out), content);
        EXPECT_EQ(gz.LastAction(), gzCompressAction);
        EXPECT_EQ(gz.HeaderCounter(), 0u);
    }
}

TEST(TgZipCompress, EmptyInputGivesEmptyDeflateStreamAndZeroTrailer) {
    TgZip gz(kEngine);
    int progress = 0;
    gz.SetOnProgress([&](TgZip&, std::uint32_t, std::uint32_t) { ++progress; });
    const Bytes out = CompressWith(gz, {});
    const Bytes expected = Bytes{0x1F, 0x8B, 0x08, 0x00, 0xD1, 0x50, 0x4E, 0x10, 0x00, 0x00} + RawDeflate({}) +
                           Bytes(8, 0x00);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(progress, 1);
    EXPECT_TRUE(ZlibGunzip(out).empty());
}

TEST(TgZipCompress, XflIsZeroAndOutputValidAtEveryLevelAndStrategy) {
    const Bytes content = Content(70000, 3);
    for (auto level : {zcNone, zcFastest, zcDefault, zcMax}) {
        for (auto strategy : {zcsDefault, zcsFiltered, zcsHuffmanOnly}) {
            SCOPED_TRACE(testing::Message() << "level " << int(level) << " strategy " << int(strategy));
            TgZip gz(kEngine);
            gz.SetCompressionLevel(level);
            gz.SetCompressionStrategy(strategy);
            const Bytes out = CompressWith(gz, content);
            EXPECT_EQ(out[8], 0x00);
            EXPECT_EQ(ZlibGunzip(out), content);
        }
    }
}

TEST(TgZipCompress, TrailerSizeCountsFromTheInputPosition) {
    const Bytes content = Content(1000);
    TMemoryStream in(content), out;
    in.Seek(100);
    TgZip gz(kEngine);
    gz.Compress(in, out);
    EXPECT_EQ(ZlibGunzip(out.Data()), Bytes(content.begin() + 100, content.end()));
}

TEST(TgZipCompress, ProgressOncePerInputBlock) {
    // The last two are compressed in pieces on several threads; the events
    // still come once per block read, on this thread.
    const std::vector<std::pair<std::size_t, int>> cases{
        {0, 1}, {1, 1}, {16384, 1}, {16385, 2}, {50000, 4}, {(2 << 20) + 1, 129}, {3 << 20, 192}};
    for (const auto& [size, calls] : cases) {
        TgZip gz(kEngine);
        gz.SetThreads(4);
        int progress = 0;
        std::uint32_t last = 0;
        const std::thread::id caller = std::this_thread::get_id();
        gz.SetOnProgress([&](TgZip&, std::uint32_t in, std::uint32_t) {
            ++progress;
            EXPECT_EQ(std::this_thread::get_id(), caller);
            EXPECT_LE(last, in);
            last = in;
        });
        (void)CompressWith(gz, Content(size));
        EXPECT_EQ(progress, calls) << size << " bytes";
    }
}

// ---------------------------------------------------------------- Compress on several threads

// On ISA-L, input longer than one piece is compressed in pieces of 1 MiB on
// several threads; on zlib the thread count changes nothing.
constexpr std::size_t kPiece = std::size_t{1} << 20;

#ifndef _WIN32
// What gzip and Python's gzip module make of members, each in a file of its
// own: one run of each for all of them, their outputs one after the other.
void ExpectGzipToolsRead(const std::vector<Bytes>& members, const Bytes& contents) {
    test::TTempDir dir;
    std::vector<std::string> files;
    for (const Bytes& member : members) {
        files.push_back(dir.File("member" + std::to_string(files.size()) + ".gz"));
        test::WriteFileBytes(files.back(), member);
    }
    const std::string expected(contents.begin(), contents.end());
    std::vector<std::string> gzip{"gzip", "-dc"};
    gzip.insert(gzip.end(), files.begin(), files.end());
    const test::TRunResult byGzip = test::RunProgram(gzip);
    EXPECT_EQ(byGzip.ExitCode, 0) << byGzip.Err;
    EXPECT_TRUE(byGzip.Out == expected) << "gzip -dc";
    std::vector<std::string> python{
        "python3", "-c", "import gzip, sys\nfor f in sys.argv[1:]: sys.stdout.buffer.write(gzip.open(f).read())"};
    python.insert(python.end(), files.begin(), files.end());
    const test::TRunResult byPython = test::RunProgram(python);
    EXPECT_EQ(byPython.ExitCode, 0) << byPython.Err;
    EXPECT_TRUE(byPython.Out == expected) << "python3's gzip";
}
#endif

TEST(TgZipThreads, EveryThreadCountAndPieceBoundaryGivesTheContent) {
    const std::vector<std::size_t> sizes{kPiece - 1,     kPiece,         kPiece + 1,          2 * kPiece - 1,
                                         2 * kPiece,     2 * kPiece + 1, 5 * kPiece + 12345};
    std::vector<Bytes> members;
    Bytes contents;
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(testing::Message() << size << " bytes");
        const Bytes content = Content(size, static_cast<unsigned>(size % 7));
        TgZip one(kEngine);
        one.SetThreads(1);
        const Bytes single = CompressWith(one, content);
        EXPECT_EQ(ZlibGunzip(single), content);
        Bytes several;
        for (const unsigned threads : {2u, 3u, 8u}) {
            SCOPED_TRACE(testing::Message() << threads << " threads");
            TgZip gz(kEngine);
            gz.SetThreads(threads);
            const Bytes out = CompressWith(gz, content);
            EXPECT_EQ(ZlibGunzip(out), content);
            // A piece's bytes do not depend on the thread that made it.
            if (several.empty()) {
                several = out;
            } else {
                EXPECT_EQ(out, several);
            }
            // The cuts cost a few bytes each, nothing of the ratio.
            EXPECT_LE(out.size(), single.size() + single.size() / 1000 + 64);
        }
        // Up to one piece, every thread count compresses as one stream.
        if (size <= kPiece) {
            EXPECT_EQ(several, single);
        }
        members.push_back(several);
        contents.insert(contents.end(), content.begin(), content.end());
    }
#ifndef _WIN32
    ExpectGzipToolsRead(members, contents);
#endif
}

TEST(TgZipThreads, AStreamThatHandsOutLessPerReadLosesNothing) {
    const Bytes content = Content(3 * kPiece + 777);
    for (const unsigned threads : {1u, 3u}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        TgZip trickled(kEngine);
        trickled.SetThreads(threads);
        TTrickleStream in(content, 7000);
        TMemoryStream out;
        trickled.Compress(in, out);
        EXPECT_EQ(ZlibGunzip(out.Data()), content);
        // Pieces are read whole, however the stream hands them out.
        if (threads > 1) {
            TgZip whole(kEngine);
            whole.SetThreads(threads);
            EXPECT_EQ(out.Data(), CompressWith(whole, content));
        }
    }
}

TEST(TgZipThreads, AnAbortStopsTheRunAndTheCodecWorksAgain) {
    const Bytes content = Content(6 * kPiece);
    TgZip gz(kEngine);
    gz.SetThreads(4);
    std::size_t events = 0;
    gz.SetOnProgress([&](TgZip&, std::uint32_t in, std::uint32_t) {
        if (in >= 3 * kPiece) throw EAbort();
        ++events;
    });
    EXPECT_THROW((void)CompressWith(gz, content), EAbort);
    EXPECT_EQ(events, 3 * kPiece / kCodecBufferSize);  // none after the abort
    EXPECT_EQ(gz.LastAction(), gzErrorOnCompressAction);
    gz.SetOnProgress({});
    EXPECT_EQ(ZlibGunzip(CompressWith(gz, content)), content);
}

TEST(TgZipThreads, AFailingStreamEndsTheRunWithTheCodecsText) {
    const Bytes content = Content(4 * kPiece + 5);
    // A refused write in the header, the first piece, a later piece, the end.
    for (const std::size_t limit : {std::size_t{5}, std::size_t{100}, std::size_t{300000}, std::size_t{1000000}}) {
        SCOPED_TRACE(limit);
        TMemoryStream in(content);
        TShortWriteStream out(limit);
        TgZip gz(kEngine);
        gz.SetThreads(3);
        try {
            gz.Compress(in, out);
            FAIL() << "no exception";
        } catch (const EZCompressionError& e) {
            EXPECT_STREQ(e.what(), "stream write error");
        }
        EXPECT_EQ(gz.LastAction(), gzErrorOnCompressAction);
    }
    // A read that fails in the first piece, between pieces, in the last.
    for (const std::size_t good : {std::size_t{0}, 2 * kPiece, 4 * kPiece}) {
        SCOPED_TRACE(good);
        TFailingReadStream in(content, good);
        TMemoryStream out;
        TgZip gz(kEngine);
        gz.SetThreads(3);
        try {
            gz.Compress(in, out);
            FAIL() << "no exception";
        } catch (const EZCompressionError& e) {
            EXPECT_STREQ(e.what(), "file error");
        }
    }
}

// ---------------------------------------------------------------- TimeStamp

TEST(TgZipTimeStamp, MTimeIsTimeStampPlusOffsetBothWays) {
    struct TCase {
        std::int32_t timeStamp;
        Bytes mtime;
    };
    const std::vector<TCase> cases{
        {0, {0xD1, 0x50, 0x4E, 0x10}},
        {-273567953, {0x00, 0x00, 0x00, 0x00}},
        {1, {0xD2, 0x50, 0x4E, 0x10}},
        {INT32_MAX, {0xD0, 0x50, 0x4E, 0x90}},
        {-273567954, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeStamp);
        TgZip writer(kEngine);
        writer.SetTimeStamp(c.timeStamp);
        const Bytes out = CompressWith(writer, Text("data"));
        EXPECT_EQ(Bytes(out.begin() + 4, out.begin() + 8), c.mtime);
        EXPECT_EQ(writer.TimeStamp(), c.timeStamp);

        TgZip reader(kEngine);
        reader.SetTimeStamp(12345);
        EXPECT_EQ(DecompressWith(reader, out), Text("data"));
        EXPECT_EQ(reader.TimeStamp(), c.timeStamp);
    }
}

TEST(TgZipTimeStamp, DecompressThenCompressKeepsTheMTimeRead) {
    TGzipHeaderSpec h;
    h.mtime = 0x5F3A1B2C;
    TgZip gz(kEngine);
    (void)DecompressWith(gz, Member(Text("save"), h));
    const Bytes out = CompressWith(gz, Text("save"));
    EXPECT_EQ(Bytes(out.begin() + 4, out.begin() + 8), (Bytes{0x2C, 0x1B, 0x3A, 0x5F}));
}

TEST(TgZipTimeStamp, PassThroughLeavesTimeStampAsItWas) {
    TgZip gz(kEngine);
    gz.SetTimeStamp(777);
    (void)DecompressWith(gz, Text("plain"));
    EXPECT_EQ(gz.TimeStamp(), 777);
}

// ---------------------------------------------------------------- Decompress

// An engine may take input ahead of where the deflate data ends (into a bit
// buffer): wherever that end falls around an input fill, the trailer and the
// next member are still read from the bytes right after it. A content of
// exactly one output block makes the engine stop on a full output just before
// the end, and finish on the next call, after the next input fill.
TEST(TgZipDecompress, MemberEndingAroundAnInputFill) {
    const Bytes second = Content(3000, 5);
    for (const std::size_t contentSize : {std::size_t{10000}, kCodecBufferSize}) {
        const Bytes first = Content(contentSize, 4);
        for (std::size_t total = kCodecBufferSize - 4; total <= kCodecBufferSize + 12; ++total) {
            SCOPED_TRACE(std::to_string(contentSize) + " in a member of " + std::to_string(total));
            TgZip gz(kEngine);
            EXPECT_EQ(DecompressWith(gz, MemberOfSize(first, total) + Member(second)), first + second);
            EXPECT_EQ(gz.HeaderCounter(), 3u);
        }
    }
}

// Every engine of the build reads what every other one writes, at every level.
TEST(TgZipDecompress, ReadsTheMembersOfEveryEngine) {
    const Bytes content = Content(200000, 6);
    for (const TDeflateEngine writerEngine : BuiltDeflateEngines()) {
        for (const TZCompressionLevel level : {zcNone, zcFastest, zcDefault, zcMax}) {
            SCOPED_TRACE(std::string(DeflateEngineName(writerEngine)) + " level " + std::to_string(level));
            TgZip writer(writerEngine);
            writer.SetCompressionLevel(level);
            TgZip reader(kEngine);
            EXPECT_EQ(DecompressWith(reader, CompressWith(writer, content)), content);
        }
    }
}

struct TDecompressCase {
    std::string name;
    std::function<Bytes()> input;
    std::function<Bytes()> expected;
    std::uint32_t headerCounter;
};

void PrintTo(const TDecompressCase& c, std::ostream* os) { *os << c.name; }

class TgZipDecompress : public testing::TestWithParam<TDecompressCase> {};

TEST_P(TgZipDecompress, GivesContentAndCountsHeaderChecks) {
    const auto& c = GetParam();
    TgZip gz(kEngine);
    gz.SetOriginalFileName("stale");
    gz.SetFileComment("stale");
    const Bytes out = DecompressWith(gz, c.input());
    EXPECT_EQ(out, c.expected());
    EXPECT_EQ(gz.LastAction(), gzDecompressAction);
    EXPECT_EQ(gz.HeaderCounter(), c.headerCounter);
    // The last check found the end of the input or pass-through data.
    EXPECT_EQ(gz.OriginalFileName(), "");
    EXPECT_EQ(gz.FileComment(), "");
}

const Bytes kA = Content(10000, 1);
const Bytes kB = Content(10000, 2);
const Bytes kBig = Content(40000, 3);

// 16383 bytes of member, so the byte after it is the last of the first 16384-byte fill.
Bytes FillMinusOne() { return MemberOfSize(kA, 16383); }

INSTANTIATE_TEST_SUITE_P(
    Cases, TgZipDecompress,
    testing::Values(
        TDecompressCase{"Empty", [] { return Bytes{}; }, [] { return Bytes{}; }, 1},
        TDecompressCase{"PlainText", [] { return Text("hello world"); }, [] { return Text("hello world"); }, 1},
        TDecompressCase{"LargePlain", [] { return kBig; }, [] { return kBig; }, 1},
        TDecompressCase{"MagicFirstByteOnly", [] { return Bytes{0x1F, 0x41}; }, [] { return Bytes{0x1F, 0x41}; }, 1},
        TDecompressCase{"LoneTrailing1F", [] { return Bytes{0x1F}; }, [] { return Bytes{0x1F}; }, 1},
        TDecompressCase{"OneMember", [] { return Member(kBig); }, [] { return kBig; }, 2},
        TDecompressCase{"EmptyMember", [] { return Member({}); }, [] { return Bytes{}; }, 2},
        TDecompressCase{"NameAndComment",
                       [] {
                           TGzipHeaderSpec h;
                           h.name = "x";
                           h.comment = "a comment";
                           return Member(kA, h);
                       },
                       [] { return kA; }, 2},
        TDecompressCase{"ExtraAndHeaderCrc",
                       [] {
                           TGzipHeaderSpec h;
                           h.extra = Text("AB\x04\x00" "data");
                           h.headerCrc = true;
                           h.name = "n";
                           return Member(kA, h);
                       },
                       [] { return kA; }, 2},
        TDecompressCase{"TwoMembersBoundaryInsideBlock", [] { return Member(kA) + Member(kB); },
                       [] { return kA + kB; }, 3},
        TDecompressCase{"ThreeMembersAcrossBlocks", [] { return Member(kBig) + Member(kA) + Member(kBig); },
                       [] { return kBig + kA + kBig; }, 4},
        TDecompressCase{"MemberThenText", [] { return Member(kA) + Text("ABC"); }, [] { return kA + Text("ABC"); },
                       2},
        TDecompressCase{"MemberThen1F41", [] { return Member(kA) + Bytes{0x1F, 0x41}; },
                       [] { return kA + Bytes{0x1F, 0x41}; }, 2},
        TDecompressCase{"MemberThenLone1F", [] { return Member(kA) + Bytes{0x1F}; },
                       [] { return kA + Bytes{0x1F}; }, 2},
        TDecompressCase{"MemberThenLargePlain", [] { return Member(kA) + kBig; }, [] { return kA + kBig; }, 2},
        // The byte after the member is the last of one input fill, the next
        // fill starts with the byte that decides.
        TDecompressCase{"PutBack1FAcrossRefill", [] { return FillMinusOne() + Bytes{0x1F, 0x41, 0x42}; },
                       [] { return kA + Bytes{0x1F, 0x41, 0x42}; }, 2},
        TDecompressCase{"Lone1FAtEndOfFill", [] { return FillMinusOne() + Bytes{0x1F}; },
                       [] { return kA + Bytes{0x1F}; }, 2},
        TDecompressCase{"MagicSplitAcrossRefill", [] { return FillMinusOne() + Member(kB); },
                       [] { return kA + kB; }, 3},
        TDecompressCase{"MemberExactlyOneFill", [] { return MemberOfSize(kA, 16384) + Text("tail"); },
                       [] { return kA + Text("tail"); }, 2}),
    [](const testing::TestParamInfo<TDecompressCase>& info) { return info.param.name; });

// ---------------------------------------------------------------- Events

TEST(TgZipEvents, NewHeaderHandlerSeesTheHeaderJustRead) {
    TGzipHeaderSpec h;
    h.name = "x";
    h.comment = "c";
    struct TCall {
        bool transparent;
        std::string name, comment;
    };
    std::vector<TCall> calls;
    TgZip gz(kEngine);
    gz.SetOnNewHeader([&](TgZip& sender, bool transparent, std::uint32_t, std::uint32_t, bool&) {
        calls.push_back({transparent, sender.OriginalFileName(), sender.FileComment()});
    });
    EXPECT_EQ(DecompressWith(gz, Member(kA, h) + Text("tail")), kA + Text("tail"));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_FALSE(calls[0].transparent);
    EXPECT_EQ(calls[0].name, "x");
    EXPECT_EQ(calls[0].comment, "c");
    EXPECT_TRUE(calls[1].transparent);
    EXPECT_EQ(calls[1].name, "");
    EXPECT_EQ(gz.OriginalFileName(), "");
    EXPECT_EQ(gz.HeaderCounter(), 2u);
}

TEST(TgZipEvents, AbortStopsWithEAbortAndRewindsInput) {
    const Bytes input = Member(kA) + Member(kB);
    ASSERT_LT(input.size(), 16384u);  // one fill: the second check begins at the end of the input
    for (int abortAt : {1, 2}) {
        SCOPED_TRACE(abortAt);
        TMemoryStream in(input), out;
        TgZip gz(kEngine);
        int calls = 0;
        gz.SetOnNewHeader([&](TgZip&, bool, std::uint32_t, std::uint32_t, bool& abort) {
            if (++calls == abortAt) {
                in.Seek(5);  // the rewind must not depend on where the stream is
                abort = true;
            }
        });
        EXPECT_THROW(gz.Decompress(in, out), EAbort);
        EXPECT_EQ(gz.LastAction(), gzAbortOnDecompressAction);
        EXPECT_EQ(gz.HeaderCounter(), static_cast<std::uint32_t>(abortAt));
        // Back where the header check began: the start for the first check,
        // past everything read into the buffer for the second.
        EXPECT_EQ(in.Position(), abortAt == 1 ? 0 : static_cast<std::int64_t>(input.size()));
        // The block being filled is not written.
        EXPECT_TRUE(out.Data().empty());
    }
}

TEST(TgZipEvents, DecompressProgressOncePerOutputBlock) {
    TgZip gz(kEngine);
    std::vector<std::uint32_t> totalsOut;
    gz.SetOnProgress([&](TgZip&, std::uint32_t, std::uint32_t totalOut) { totalsOut.push_back(totalOut); });
    (void)DecompressWith(gz, Member(kBig) + Member(kA));  // 50000 bytes: four blocks
    EXPECT_EQ(totalsOut, (std::vector<std::uint32_t>{0, 0, 0, 40000}));
}

// ---------------------------------------------------------------- Errors

struct TErrorCase {
    std::string name;
    std::function<Bytes()> input;
    std::string message;
    std::uint32_t headerCounter;
};

void PrintTo(const TErrorCase& c, std::ostream* os) { *os << c.name; }

class TgZipDecompressError : public testing::TestWithParam<TErrorCase> {};

TEST_P(TgZipDecompressError, RaisesTheCodecMessage) {
    const auto& c = GetParam();
    TgZip gz(kEngine);
    try {
        (void)DecompressWith(gz, c.input());
        FAIL() << "no exception";
    } catch (const EZDecompressionError& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(gz.LastAction(), gzErrorOnDecompressAction);
    EXPECT_EQ(gz.HeaderCounter(), c.headerCounter);
}

Bytes WithByte(Bytes b, std::size_t index, unsigned char value) {
    b.at(index) = value;
    return b;
}

Bytes WithoutLast(Bytes b, std::size_t n) {
    b.resize(b.size() - n);
    return b;
}

Bytes WithFlippedLastBit(Bytes b, std::size_t fromEnd) {
    b.at(b.size() - fromEnd) ^= 0x01;
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TgZipDecompressError,
    testing::Values(
        TErrorCase{"ChangedCrc", [] { return WithFlippedLastBit(Member(kA), 8); }, "crc error", 1},
        TErrorCase{"ChangedSize", [] { return WithFlippedLastBit(Member(kA), 4); }, "size mismarch", 1},
        TErrorCase{"SecondMemberChangedCrc", [] { return Member(kA) + WithFlippedLastBit(Member(kB), 8); },
                  "crc error", 2},
        TErrorCase{"Method7", [] { return WithByte(Member(kA), 2, 7); }, "data error", 0},
        TErrorCase{"ReservedFlag20", [] { return WithByte(Member(kA), 3, 0x20); }, "data error", 0},
        TErrorCase{"MagicOnly", [] { return Bytes{0x1F, 0x8B}; }, "data error", 0},
        TErrorCase{"HeaderCutInName",
                  [] {
                      TGzipHeaderSpec h;
                      h.name = "name";
                      return WithoutLast(HeaderBytes(h), 1);  // no zero byte after the name
                  },
                  "data error", 1},
        TErrorCase{"HeaderWithoutData", [] { return HeaderBytes({}); }, "buffer error", 1},
        TErrorCase{"DeflateCutShort", [] { return WithoutLast(Member(kBig), 8 + 40); }, "buffer error", 1},
        TErrorCase{"DeflateInvalidBlockType", [] { return WithByte(Member(kA), 10, 0x07); }, "data error", 1},
        TErrorCase{"TrailerCutInCrc", [] { return WithoutLast(Member(kA), 6); }, "crc error", 1},
        TErrorCase{"TrailerWithoutSize", [] { return WithoutLast(Member(kA), 4); }, "size mismarch", 1},
        TErrorCase{"TrailerCutInSize", [] { return WithoutLast(Member(kA), 1); }, "size mismarch", 1},
        TErrorCase{"SecondMemberHeaderBad", [] { return Member(kA) + WithByte(Member(kB), 3, 0x40); },
                  "data error", 1}),
    [](const testing::TestParamInfo<TErrorCase>& info) { return info.param.name; });

// Wherever the input ends inside the deflate data, the member is incomplete:
// "buffer error", also when an output block fills up just as the input ends
// (an engine still holding input of its own then gives more output first).
TEST(TgZipErrors, InputEndingInsideTheDeflateDataIsABufferError) {
    const Bytes member = Member(Content(200000, 7));
    for (std::size_t cut = 11; cut < member.size() - 8; cut += 97) {
        TgZip gz(kEngine);
        try {
            (void)DecompressWith(gz, Bytes(member.begin(), member.begin() + static_cast<long>(cut)));
            ADD_FAILURE() << "no failure for a cut at " << cut;
        } catch (const EZDecompressionError& e) {
            EXPECT_STREQ(e.what(), "buffer error") << "cut at " << cut;
        }
    }
}

TEST(TgZipErrors, ShortWritesGiveStreamWriteErrorOfTheOperation) {
    const Bytes content = Content(60000);
    const Bytes member = Member(content);
    // Limits inside the header, the first data block, and a later block.
    for (std::size_t limit : {std::size_t{0}, std::size_t{5}, std::size_t{12}, std::size_t{20000}}) {
        SCOPED_TRACE(limit);
        {
            TMemoryStream in(content);
            TShortWriteStream out(limit);
            TgZip gz(kEngine);
            try {
                gz.Compress(in, out);
                FAIL() << "no exception";
            } catch (const EZCompressionError& e) {
                EXPECT_STREQ(e.what(), "stream write error");
            }
            EXPECT_EQ(gz.LastAction(), gzErrorOnCompressAction);
        }
        {
            TMemoryStream in(member);
            TShortWriteStream out(limit);
            TgZip gz(kEngine);
            try {
                gz.Decompress(in, out);
                FAIL() << "no exception";
            } catch (const EZDecompressionError& e) {
                EXPECT_STREQ(e.what(), "stream write error");
            }
            EXPECT_EQ(gz.LastAction(), gzErrorOnDecompressAction);
        }
    }
}

TEST(TgZipErrors, FailedReadGivesFileErrorOfTheOperation) {
    const Bytes content = Content(60000);
    struct TCase {
        std::string name;
        Bytes data;
        std::size_t good;
        bool compress;
    };
    const std::vector<TCase> cases{
        {"compress first read", content, 0, true},
        {"compress later read", content, 40000, true},
        {"decompress header", Member(content), 0, false},
        {"decompress data", Member(content), 16384, false},
        {"decompress pass-through", kBig, 16384, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFailingReadStream in(c.data, c.good);
        TMemoryStream out;
        TgZip gz(kEngine);
        try {
            if (c.compress)
                gz.Compress(in, out);
            else
                gz.Decompress(in, out);
            FAIL() << "no exception";
        } catch (const EZCompressionError& e) {
            EXPECT_TRUE(c.compress);
            EXPECT_STREQ(e.what(), "file error");
        } catch (const EZDecompressionError& e) {
            EXPECT_FALSE(c.compress);
            EXPECT_STREQ(e.what(), "file error");
        }
        EXPECT_EQ(gz.LastAction(), c.compress ? gzErrorOnCompressAction : gzErrorOnDecompressAction);
    }
}

TEST(TgZipErrors, InstanceIsReusableAfterAFailure) {
    TgZip gz(kEngine);
    EXPECT_THROW((void)DecompressWith(gz, WithFlippedLastBit(Member(kA), 8)), EZDecompressionError);
    EXPECT_EQ(DecompressWith(gz, Member(kB)), kB);
    EXPECT_EQ(ZlibGunzip(CompressWith(gz, kA)), kA);
}

TEST(TgZipMessages, TableHoldsTheTextsByCode) {
    EXPECT_EQ(ZErrorMessage(2), "need dictionary");
    EXPECT_EQ(ZErrorMessage(0), "");
    EXPECT_EQ(ZErrorMessage(-1), "file error");
    EXPECT_EQ(ZErrorMessage(-6), "incompatible version");
    EXPECT_EQ(ZErrorMessage(-8), "");
    EXPECT_EQ(ZErrorMessage(-10), "stream write error");
    EXPECT_EQ(ZErrorMessage(-12), "size mismarch");
    EXPECT_EQ(ZErrorMessage(-13), "");
}

}  // namespace
}  // namespace q4
