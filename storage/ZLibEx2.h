#pragma once

// The gzip container codec (RFC 1952). A deflate engine does the raw deflate
// and inflate (RFC 1951); this unit writes and parses the gzip framing itself:
// the member header, the trailer with its CRC-32 and size, the chaining of
// members, and a pass-through mode that copies input which is not gzip
// unchanged. The engine is chosen per instance; no engine type, buffer or
// result code shows here. Callers run it through RunCodec
// (storage/CodecRun.h); the operations themselves are for that helper and
// for the codec's own tests, which watch its blocks directly.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "storage/CodecTypes.h"
#include "storage/Stream.h"

namespace q4 {

// The outcome of the last operation of a TgZip.
enum TgzAction : std::uint8_t {
    gzNoneAction,
    gzCompressAction,
    gzDecompressAction,
    gzErrorOnCompressAction,
    gzErrorOnDecompressAction,
    gzAbortOnDecompressAction,
};

// The gzip magic, the offset between the MTIME field and TimeStamp, and the
// size of both work buffers (also the size of every read of the input and of
// every full write of the output, but for compression in pieces, which reads
// a piece at a time and writes each piece's output whole; the progress events
// still come per block of this size).
inline constexpr std::array<unsigned char, 2> GzipMagic{0x1F, 0x8B};
inline constexpr std::uint32_t kMTimeOffset = 273567953;  // 0x104E50D1
inline constexpr std::size_t kCodecBufferSize = 16384;

class TgZip;

// Called once for each block of data.
using TgzProgressEvent = std::function<void(TgZip& Sender, std::uint32_t total_in, std::uint32_t total_out)>;

// Called after each header check during decompression. Setting Abort stops the
// decompression with EAbort and puts the input back where the check began.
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

    // Back to the initial settings: level and strategy default, threads
    // following the cores, empty name and comment, TimeStamp 0, LastAction
    // gzNoneAction. The event handlers and HeaderCounter stay.
    void Reset();

    // Writes everything from in's position to its end as one gzip member to
    // out. The streams are the caller's and are held for this call only.
    // Throws EZCompressionError.
    void Compress(TStream& in, TStream& out);

    // Writes the content of the gzip data (one or more members; input that is
    // not gzip is copied unchanged) from in's position to its end to out.
    // Throws EZDecompressionError, or EAbort when a new-header handler asks
    // to abort (in then stands where that header check began).
    void Decompress(TStream& in, TStream& out);

    // Header checks made by the last decompression (0 after anything else).
    [[nodiscard]] std::uint32_t HeaderCounter() const;
    [[nodiscard]] TgzAction LastAction() const { return lastAction_; }
    [[nodiscard]] TDeflateEngine Engine() const { return engine_; }

    [[nodiscard]] TZCompressionLevel CompressionLevel() const { return level_; }
    void SetCompressionLevel(TZCompressionLevel value) { level_ = value; }
    [[nodiscard]] TZCompressionStrategy CompressionStrategy() const { return strategy_; }
    void SetCompressionStrategy(TZCompressionStrategy value) { strategy_ = value; }

    // How many threads Compress may use; 0 (the default) follows the cores
    // the process may run on. With more than one, on the ISA-L engine at the default
    // strategy, an input longer than one piece (1 MiB) is cut into pieces
    // compressed side by side and joined into the same single member; one
    // thread, or a short input, compresses as one stream on the calling
    // thread. Either way the events come on the calling thread.
    [[nodiscard]] unsigned Threads() const { return threads_; }
    void SetThreads(unsigned value) { threads_ = value; }
    // Whether Compress would cut the rest of in into pieces: then it reads
    // ahead by itself, a piece per call.
    [[nodiscard]] bool CompressesInPieces(TStream& in) const;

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
    // One operation's streams, buffers, engine stream and pending input
    // (ZLibEx2.cpp); it exists only while the operation runs.
    class TOperation;

    int ReadByte();
    void PutBack(unsigned char byte);
    std::uint32_t ReadLong();
    int ReadHeader();
    int CompressCheck(int code) const;
    [[nodiscard]] unsigned PieceThreads(TStream& in) const;
    std::uint64_t CompressStream();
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
    TOperation* op_ = nullptr;  // the running operation's, else none
};

}  // namespace q4
