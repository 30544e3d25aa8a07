#pragma once

// The gzip container codec (RFC 1952). A deflate engine does the raw deflate
// and inflate (RFC 1951); this unit writes and parses the gzip framing itself:
// the member header, the trailer with its CRC-32 and size, the chaining of
// members, and a pass-through mode that copies input which is not gzip
// unchanged. The engine is chosen per instance; no engine type shows here.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "storage/Exceptions.h"
#include "storage/Stream.h"

namespace q4 {

// The raw deflate engines the codec can run on. Which are built, and which
// one a TgZip uses unless told otherwise, is decided when the program is
// built (CMake option Q4_DEFLATE_ENGINE): ISA-L's igzip is the fast one, zlib
// the portable one and the tests' independent reference.
enum class TDeflateEngine : std::uint8_t { Isal, Zlib };

// The engines of this build; the default one first.
[[nodiscard]] std::vector<TDeflateEngine> BuiltDeflateEngines();
[[nodiscard]] TDeflateEngine DefaultDeflateEngine();
[[nodiscard]] std::string_view DeflateEngineName(TDeflateEngine engine);

// The deflate level used by TgZip::Compress.
enum TZCompressionLevel : std::uint8_t { zcNone, zcFastest, zcDefault, zcMax };

// The deflate strategy used by TgZip::Compress.
enum TZCompressionStrategy : std::uint8_t { zcsDefault, zcsFiltered, zcsHuffmanOnly };

// The outcome of the last operation of a TgZip.
enum TgzAction : std::uint8_t {
    gzNoneAction,
    gzCompressAction,
    gzDecompressAction,
    gzErrorOnCompressAction,
    gzErrorOnDecompressAction,
    gzAbortOnDecompressAction,
};

// Every codec failure; the message is the bare text of ZErrorMessages, the
// caller adds its own prefix ("gZip Error :"). The result code travels with
// it, so that an explanation in plain words is chosen by the code, never by
// the text.
class EZLibError : public Exception {
public:
    EZLibError(int code, const std::string& text) : Exception(text), code_(code) {}
    [[nodiscard]] int Code() const { return code_; }

private:
    int code_;
};

class EZCompressionError : public EZLibError {
public:
    using EZLibError::EZLibError;
};

class EZDecompressionError : public EZLibError {
public:
    using EZLibError::EZLibError;
};

// The result codes of the raw deflate engines (zlib's numbering, which every
// engine's results are mapped onto) and of the codec's own checks.
inline constexpr int kZOk = 0;
inline constexpr int kZStreamEnd = 1;
inline constexpr int kZNeedDict = 2;
inline constexpr int kZErrNo = -1;
inline constexpr int kZStreamError = -2;
inline constexpr int kZDataError = -3;
inline constexpr int kZMemError = -4;
inline constexpr int kZBufError = -5;
inline constexpr int kZVersionError = -6;

// Message texts by result code, the engines' codes 2 to -6 and the codec's
// own -10 to -12. Index = kZErrorFirstCode - code.
inline constexpr int kZErrorFirstCode = 2;
inline constexpr int kZErrorLastCode = -12;
inline constexpr std::array<std::string_view, 15> ZErrorMessages{
    "need dictionary",       //  2
    "stream end",            //  1
    "",                      //  0
    "file error",            // -1
    "stream error",          // -2
    "data error",            // -3
    "insufficient memory",   // -4
    "buffer error",          // -5
    "incompatible version",  // -6
    "",                      // -7
    "",                      // -8
    "",                      // -9
    "stream write error",    // -10
    "crc error",             // -11
    "size mismarch",         // -12
};

// The text for a result code; empty for a code outside the table.
[[nodiscard]] std::string_view ZErrorMessage(int code);

// Result codes the codec detects itself, beyond the engines' own.
inline constexpr int kZStreamWriteError = -10;
inline constexpr int kZCrcError = -11;
inline constexpr int kZSizeError = -12;

// The gzip magic, the offset between the MTIME field and TimeStamp, and the
// size of both work buffers (also the size of every read of InStream and of
// every full write of OutStream).
inline constexpr std::array<unsigned char, 2> GzipMagic{0x1F, 0x8B};
inline constexpr std::uint32_t kMTimeOffset = 273567953;  // 0x104E50D1
inline constexpr std::size_t kCodecBufferSize = 16384;

class TgZip;
class TRawDeflater;

// What a deflate engine works on: the pending input, the free output, and the
// totals a stream has taken and given (which the events report).
struct TDeflateBuffers {
    unsigned char* next_in = nullptr;
    std::size_t avail_in = 0;
    unsigned char* next_out = nullptr;
    std::size_t avail_out = 0;
    std::uint64_t total_in = 0;
    std::uint64_t total_out = 0;
};

// Called once for each block of data.
using TgzProgressEvent = std::function<void(TgZip& Sender, std::uint32_t total_in, std::uint32_t total_out)>;

// Called after each header check during decompression. Setting Abort stops the
// decompression with EAbort and puts InStream back where the check began.
using TgzNewHeaderEvent = std::function<void(TgZip& Sender, bool Transparent, std::uint32_t total_in,
                                             std::uint32_t total_out, bool& Abort)>;

// Turns a stream into one gzip member, and gzip data of one or more members
// (with any non-gzip data passed through) back into its content, stream to
// stream through two buffers of kCodecBufferSize bytes that exist only during
// an operation. One operation at a time; what an operation leaves in the
// properties (TimeStamp above all) is what the next one starts from.
class TgZip {
public:
    explicit TgZip(TDeflateEngine engine = DefaultDeflateEngine());
    ~TgZip();
    TgZip(const TgZip&) = delete;
    TgZip& operator=(const TgZip&) = delete;

    // Source and destination of the next operation, owned by the caller. Both
    // must be set before Compress or Decompress.
    TStream* InStream = nullptr;
    TStream* OutStream = nullptr;

    // Back to the initial settings: level and strategy default, threads
    // following the cores, no streams, empty name and comment, TimeStamp 0,
    // LastAction gzNoneAction. The event
    // handlers and HeaderCounter stay.
    void Reset();

    // Writes everything from InStream's position to its end as one gzip member
    // to OutStream. Throws EZCompressionError.
    void Compress();

    // Writes the content of the gzip data (one or more members; input that is
    // not gzip is copied unchanged) from InStream's position to its end to
    // OutStream. Throws EZDecompressionError, or EAbort when a new-header
    // handler asks to abort.
    void Decompress();

    // Header checks made by the last decompression (0 after anything else).
    [[nodiscard]] std::uint32_t HeaderCounter() const;
    [[nodiscard]] TgzAction LastAction() const { return lastAction_; }
    [[nodiscard]] TDeflateEngine Engine() const { return engine_; }

    [[nodiscard]] TZCompressionLevel CompressionLevel() const { return level_; }
    void SetCompressionLevel(TZCompressionLevel value) { level_ = value; }
    [[nodiscard]] TZCompressionStrategy CompressionStrategy() const { return strategy_; }
    void SetCompressionStrategy(TZCompressionStrategy value) { strategy_ = value; }

    // How many threads Compress may use; 0 (the default) follows the
    // machine's cores. With more than one, on the ISA-L engine at the default
    // strategy, an input longer than one piece (1 MiB) is cut into pieces
    // compressed side by side and joined into the same single member; one
    // thread, or a short input, compresses as one stream on the calling
    // thread. Either way the events come on the calling thread.
    [[nodiscard]] unsigned Threads() const { return threads_; }
    void SetThreads(unsigned value) { threads_ = value; }

    // The FNAME and FCOMMENT fields: written by Compress when not empty, set
    // by each header check.
    [[nodiscard]] const std::string& OriginalFileName() const { return originalFileName_; }
    void SetOriginalFileName(std::string value) { originalFileName_ = std::move(value); }
    [[nodiscard]] const std::string& FileComment() const { return fileComment_; }
    void SetFileComment(std::string value) { fileComment_ = std::move(value); }

    // The MTIME field less kMTimeOffset (modulo 2^32).
    [[nodiscard]] std::int32_t TimeStamp() const { return timeStamp_; }
    void SetTimeStamp(std::int32_t value) { timeStamp_ = value; }

    [[nodiscard]] const TgzNewHeaderEvent& OnNewHeader() const { return onNewHeader_; }
    void SetOnNewHeader(TgzNewHeaderEvent handler) { onNewHeader_ = std::move(handler); }
    [[nodiscard]] const TgzProgressEvent& OnProgress() const { return onProgress_; }
    void SetOnProgress(TgzProgressEvent handler) { onProgress_ = std::move(handler); }

private:
    class TOperation;
    enum class TOperationKind : std::uint8_t { None, Compress, Decompress };

    int ReadByte();
    void PutBack(unsigned char byte);
    std::uint32_t ReadLong();
    int ReadHeader();
    int CompressCheck(int code) const;
    [[nodiscard]] unsigned PieceThreads();
    std::uint64_t CompressStream(TRawDeflater& engine);
    std::uint64_t CompressPieces(unsigned threads);
    int DecompressCheck(int code) const;
    int Check(int code) const;
    static std::uint32_t UpdateCrc32(std::uint32_t crc, const unsigned char* bytes, std::size_t count);
    void DoProgress();
    bool DoNewHeader();
    std::size_t ReadInput(unsigned char* buffer, std::size_t count);
    void WriteOutput(const void* buffer, std::size_t count);

    TDeflateEngine engine_;
    TZCompressionLevel level_ = zcDefault;
    TZCompressionStrategy strategy_ = zcsDefault;
    unsigned threads_ = 0;
    TDeflateBuffers zStream_{};
    std::uint32_t crc_ = 0;
    TgzAction lastAction_ = gzNoneAction;
    std::string fileComment_;
    std::string originalFileName_;
    std::int32_t timeStamp_ = 0;
    bool Transparent = false;
    bool EndOfInput = false;
    std::int64_t HeaderStart = 0;
    std::uint32_t MembersTotal = 0;
    std::uint32_t HeaderCount = 0;
    TgzProgressEvent onProgress_;
    TgzNewHeaderEvent onNewHeader_;
    // InBuffer has a few bytes in front of the block that is read into it, so
    // that the magic's first byte can be put back even when it came from the
    // previous fill.
    std::unique_ptr<unsigned char[]> InBuffer;
    std::unique_ptr<unsigned char[]> OutBuffer;
    TOperationKind operation_ = TOperationKind::None;
};

}  // namespace q4
