#include "storage/ZLibEx2.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "storage/AlignedBuffer.h"
#include "storage/CodecCodes.h"
#include "storage/DeflateEngine.h"
#include "storage/ParallelDeflate.h"
#include "storage/Platform.h"

namespace q4 {

namespace {

// Room in front of the input block for bytes put back by a header check (the
// magic's 0x1F may come from the previous fill, the mismatching byte is then
// the first of the current one) or by an inflater that read ahead of the end
// of a member's deflate data.
constexpr std::size_t kPutBackRoom = 2 + kInflaterGiveBackRoom;
// Where the input block starts in its buffer: past the put-back room, on the
// alignment that makes reads into it fast.
constexpr std::size_t kInBlockOffset = kReadAlignment;
static_assert(kInBlockOffset >= kPutBackRoom);

// RFC 1952 header: ID1 ID2 CM FLG MTIME(4) XFL OS.
constexpr std::size_t kHeaderSize = 10;
constexpr unsigned char kMethodDeflate = 8;
constexpr unsigned char kFlagHeaderCrc = 0x02;
constexpr unsigned char kFlagExtra = 0x04;
constexpr unsigned char kFlagName = 0x08;
constexpr unsigned char kFlagComment = 0x10;
constexpr unsigned char kFlagsReserved = 0xE0;

void PutLong(unsigned char* to, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) to[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

std::vector<TDeflateEngine> BuiltDeflateEngines() {
#ifdef Q4_HAVE_ISAL
    return {TDeflateEngine::Isal, TDeflateEngine::Zlib};
#else
    return {TDeflateEngine::Zlib};
#endif
}

TDeflateEngine DefaultDeflateEngine() { return BuiltDeflateEngines().front(); }

std::string_view DeflateEngineName(TDeflateEngine engine) {
    return engine == TDeflateEngine::Isal ? "isa-l" : "zlib";
}

std::string_view ZErrorMessage(int code) {
    if (code > kZErrorFirstCode || code < kZErrorLastCode) return {};
    return ZErrorMessages[static_cast<std::size_t>(kZErrorFirstCode - code)];
}

TCodecFault FaultOfCode(int code) {
    switch (code) {
        case kZBufError: return TCodecFault::DataEndsEarly;
        case kZDataError: return TCodecFault::DataCorrupt;
        case kZCrcError: return TCodecFault::CrcMismatch;
        case kZSizeError: return TCodecFault::SizeMismatch;
        case kZErrNo: return TCodecFault::ReadFailed;
        case kZStreamWriteError: return TCodecFault::WriteFailed;
        case kZMemError: return TCodecFault::OutOfMemory;
        default: return TCodecFault::Other;
    }
}

// Holds the streams, the buffers and the engine's stream of one operation:
// however the operation ends, the stream is ended (once it was started), both
// buffers are released and the codec holds no stream.
class TgZip::TOperation {
public:
    enum class TKind : std::uint8_t { Compress, Decompress };

    TOperation(TgZip& owner, TKind kind, TStream& in, TStream& out)
        : Kind(kind),
          In(in),
          Out(out),
          InBuffer(kInBlockOffset + kCodecBufferSize),
          OutBuffer(new unsigned char[kCodecBufferSize]),
          owner_(owner) {
        owner_.op_ = this;
    }
    ~TOperation() { owner_.op_ = nullptr; }
    TOperation(const TOperation&) = delete;
    TOperation& operator=(const TOperation&) = delete;

    const TKind Kind;
    TStream& In;
    TStream& Out;
    // InBuffer has a few bytes in front of the block that is read into it, so
    // that the magic's first byte can be put back even when it came from the
    // previous fill.
    TAlignedBuffer InBuffer;
    [[nodiscard]] unsigned char* InBlock() { return InBuffer.data() + kInBlockOffset; }
    const std::unique_ptr<unsigned char[]> OutBuffer;
    // The pending input, the free output and the totals (zeroed as the
    // operation starts), which the events report.
    TDeflateBuffers Z{};

    // Starts the engine's compression stream; the check raises on failure.
    TRawDeflater& StartDeflater() {
        TEngineStart<TRawDeflater> start;
#ifdef Q4_HAVE_ISAL
        if (owner_.engine_ == TDeflateEngine::Isal && IsalCanDeflate(owner_.level_, owner_.strategy_))
            start = StartIsalDeflater(owner_.level_);
        else
#endif
            start = StartZlibDeflater(owner_.level_, owner_.strategy_);
        owner_.CompressCheck(start.Code);
        deflater_ = std::move(start.Stream);
        return *deflater_;
    }
    [[nodiscard]] TRawDeflater& Deflater() { return *deflater_; }

    TRawInflater& StartInflater() {
        TEngineStart<TRawInflater> start;
#ifdef Q4_HAVE_ISAL
        if (owner_.engine_ == TDeflateEngine::Isal)
            start = StartIsalInflater();
        else
#endif
            start = StartZlibInflater();
        owner_.DecompressCheck(start.Code);
        inflater_ = std::move(start.Stream);
        return *inflater_;
    }

private:
    TgZip& owner_;
    std::unique_ptr<TRawDeflater> deflater_;
    std::unique_ptr<TRawInflater> inflater_;
};

TgZip::TgZip(TDeflateEngine engine) : engine_(engine) { Reset(); }

TgZip::~TgZip() { Reset(); }

void TgZip::Reset() {
    level_ = zcDefault;
    strategy_ = zcsDefault;
    crc_ = 0;
    lastAction_ = gzNoneAction;
    originalFileName_.clear();
    fileComment_.clear();
    timeStamp_ = 0;
    threads_ = 0;
}

std::uint32_t TgZip::HeaderCounter() const {
    switch (lastAction_) {
        case gzDecompressAction:
        case gzErrorOnDecompressAction:
        case gzAbortOnDecompressAction:
            return HeaderCount;
        default:
            return 0;
    }
}

int TgZip::CompressCheck(int code) const {
    if (code < 0) throw EZCompressionError(FaultOfCode(code), std::string(ZErrorMessage(code)));
    return code;
}

int TgZip::DecompressCheck(int code) const {
    if (code < 0) throw EZDecompressionError(FaultOfCode(code), std::string(ZErrorMessage(code)));
    return code;
}

int TgZip::Check(int code) const {
    return op_->Kind == TOperation::TKind::Compress ? CompressCheck(code) : DecompressCheck(code);
}

std::uint32_t TgZip::UpdateCrc32(std::uint32_t crc, const unsigned char* bytes, std::size_t count) {
    return GzipCrc32(crc, bytes, count);
}

void TgZip::DoProgress() {
    if (onProgress_) onProgress_(*this, static_cast<std::uint32_t>(op_->Z.total_in), MembersTotal);
}

bool TgZip::DoNewHeader() {
    ++HeaderCount;
    if (!onNewHeader_) return false;
    bool abort = false;
    onNewHeader_(*this, Transparent, static_cast<std::uint32_t>(op_->Z.total_in), MembersTotal, abort);
    if (abort) op_->In.Seek(HeaderStart);
    return abort;
}

// A read that fails (the stream throws EReadError instead of returning a
// count) ends the running operation like any other codec failure: with the
// operation's own exception class and the text of code -1, "file error", so
// the caller shows it with its usual prefix and LastAction keeps its error
// state.
std::size_t TgZip::ReadInput(unsigned char* buffer, std::size_t count) {
    try {
        return op_->In.Read(buffer, count);
    } catch (const EReadError&) {
        Check(kZErrNo);
        throw;  // not reached: Check raises for every negative code
    }
}

void TgZip::WriteOutput(const void* buffer, std::size_t count) {
    if (op_->Out.Write(buffer, count) != count) Check(kZStreamWriteError);
}

int TgZip::ReadByte() {
    if (op_->Z.avail_in == 0) {
        if (EndOfInput) return -1;
        unsigned char* const block = op_->InBlock();
        const std::size_t n = ReadInput(block, kCodecBufferSize);
        op_->Z.next_in = block;
        op_->Z.avail_in = n;
        if (n == 0) {
            EndOfInput = true;
            return -1;
        }
    }
    --op_->Z.avail_in;
    return *op_->Z.next_in++;
}

// Steps the pending input back by one byte and stores the byte there, so it is
// delivered again even when its block has since been overwritten by a refill.
void TgZip::PutBack(unsigned char byte) {
    const auto offset = static_cast<std::size_t>(op_->Z.next_in - op_->InBuffer.data());
    if (offset == 0) return;  // never more than kPutBackRoom bytes are put back after a refill
    op_->InBuffer[offset - 1] = byte;
    --op_->Z.next_in;
    ++op_->Z.avail_in;
}

// Four bytes, little-endian; an end of input enters the sum as -1, so a cut
// trailer never matches the expected CRC or size.
std::uint32_t TgZip::ReadLong() {
    std::int64_t sum = 0;
    for (int i = 0; i < 4; ++i) sum += static_cast<std::int64_t>(ReadByte()) << (8 * i);
    return static_cast<std::uint32_t>(sum);
}

// One header check. Returns kZOk when a member header was read or when bytes
// that are not gzip follow (Transparent is then set), kZStreamEnd at the end
// of the input, kZDataError for a header that is not ours or is cut short.
int TgZip::ReadHeader() {
    crc_ = 0;
    Transparent = false;
    HeaderStart = op_->In.Position();
    originalFileName_.clear();
    fileComment_.clear();

    int result = kZOk;
    bool isMember = false;
    const int id1 = ReadByte();
    if (id1 != GzipMagic[0]) {
        if (id1 >= 0) {
            PutBack(static_cast<unsigned char>(id1));
            Transparent = true;
        }
    } else {
        const int id2 = ReadByte();
        if (id2 != GzipMagic[1]) {
            if (id2 >= 0) PutBack(static_cast<unsigned char>(id2));
            PutBack(GzipMagic[0]);
            // A 0x1F with nothing after it is data like any other byte, so it
            // is passed through too rather than lost.
            Transparent = true;
        } else {
            isMember = true;
        }
    }

    if (!isMember) {
        result = op_->Z.avail_in == 0 ? kZStreamEnd : kZOk;
    } else {
        const int method = ReadByte();
        const int flags = ReadByte();
        // An end of input reads as -1, which has every reserved bit set.
        if (method != kMethodDeflate || (flags & kFlagsReserved) != 0) return kZDataError;

        timeStamp_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(ReadLong()) - kMTimeOffset);
        ReadByte();  // XFL
        ReadByte();  // OS
        if ((flags & kFlagExtra) != 0) {
            const int lo = ReadByte();
            const int hi = ReadByte();
            if (!EndOfInput) {
                for (int i = lo + hi * 256; i > 0 && ReadByte() >= 0; --i) {
                }
            }
        }
        const auto readZeroTerminated = [this](std::string& into) {
            for (int c = ReadByte(); c > 0; c = ReadByte()) into += static_cast<char>(c);
        };
        if ((flags & kFlagName) != 0) readZeroTerminated(originalFileName_);
        if ((flags & kFlagComment) != 0) readZeroTerminated(fileComment_);
        if ((flags & kFlagHeaderCrc) != 0) {
            ReadByte();
            ReadByte();
        }
        result = EndOfInput ? kZDataError : kZOk;
    }

    if (DoNewHeader()) lastAction_ = gzAbortOnDecompressAction;
    return result;
}

// The threads a compression of the rest of in runs on; 1 for one stream on
// the calling thread: for one thread, for settings only zlib has a mode for,
// and for input that fits into one piece.
unsigned TgZip::PieceThreads(TStream& in) const {
#ifdef Q4_HAVE_ISAL
    if (engine_ != TDeflateEngine::Isal || !IsalCanDeflate(level_, strategy_)) return 1;
    unsigned threads = threads_ != 0 ? threads_ : platform::UsableCores();
    threads = std::min(threads, kMaxDeflateThreads);
    if (threads <= 1) return 1;
    try {
        if (in.Size() - in.Position() <= static_cast<std::int64_t>(kDeflatePieceSize)) return 1;
    } catch (const EReadError&) {
        return 1;  // the stream's own reads then tell what is wrong
    }
    return threads;
#else
    return 1;
#endif
}

bool TgZip::CompressesInPieces(TStream& in) const { return PieceThreads(in) > 1; }

void TgZip::Compress(TStream& in, TStream& out) {
    TOperation operation(*this, TOperation::TKind::Compress, in, out);
    lastAction_ = gzErrorOnCompressAction;
    crc_ = 0;
    const unsigned threads = PieceThreads(in);
    if (threads <= 1) (void)operation.StartDeflater();

    unsigned char header[kHeaderSize] = {GzipMagic[0], GzipMagic[1], kMethodDeflate, 0};
    if (!originalFileName_.empty()) header[3] |= kFlagName;
    if (!fileComment_.empty()) header[3] |= kFlagComment;
    PutLong(header + 4, static_cast<std::uint32_t>(timeStamp_) + kMTimeOffset);
    header[8] = 0;  // XFL: never set, whatever the level
    header[9] = 0;  // OS
    WriteOutput(header, kHeaderSize);
    // Each text with its zero byte in one write.
    if (!originalFileName_.empty()) WriteOutput(originalFileName_.c_str(), originalFileName_.size() + 1);
    if (!fileComment_.empty()) WriteOutput(fileComment_.c_str(), fileComment_.size() + 1);

    // The trailer's size is what was actually compressed, so a stream that does
    // not stand at its start still gives a valid member.
    const std::uint64_t size = threads <= 1 ? CompressStream() : CompressPieces(threads);

    unsigned char field[4];
    PutLong(field, crc_);
    WriteOutput(field, sizeof field);
    PutLong(field, static_cast<std::uint32_t>(size));
    WriteOutput(field, sizeof field);

    lastAction_ = gzCompressAction;
}

std::uint64_t TgZip::CompressStream() {
    TRawDeflater& engine = op_->Deflater();
    unsigned char* const in = op_->InBlock();
    unsigned char* const out = op_->OutBuffer.get();
    std::uint64_t size = 0;
    std::size_t n = ReadInput(in, kCodecBufferSize);
    op_->Z.next_out = out;
    op_->Z.avail_out = kCodecBufferSize;
    do {
        DoProgress();
        op_->Z.next_in = in;
        op_->Z.avail_in = n;
        while (op_->Z.avail_in > 0) {
            if (op_->Z.avail_out == 0) {
                WriteOutput(out, kCodecBufferSize);
                op_->Z.next_out = out;
                op_->Z.avail_out = kCodecBufferSize;
            }
            CompressCheck(engine.Deflate(op_->Z, false));
        }
        crc_ = UpdateCrc32(crc_, in, n);
        size += n;
        n = ReadInput(in, kCodecBufferSize);
    } while (n != 0);

    for (bool done = false;;) {
        const std::size_t pending = kCodecBufferSize - op_->Z.avail_out;
        if (pending > 0) {
            WriteOutput(out, pending);
            op_->Z.next_out = out;
            op_->Z.avail_out = kCodecBufferSize;
        }
        if (done) break;
        const int r = engine.Deflate(op_->Z, true);
        if (pending != 0 || r != kZBufError) CompressCheck(r);
        done = op_->Z.avail_out > 0 || r == kZStreamEnd;
    }
    return size;
}

// Each piece is read in one call, so the file sees a few large reads (on
// Windows every call is dear); the progress events then come for each of the
// codec's blocks of it, as in one stream, so a cancel is seen within a piece.
// The threads see none of the streams or events.
std::uint64_t TgZip::CompressPieces(unsigned threads) {
    const TPiecesResult result = DeflateInPieces(
        level_, threads,
        [this](unsigned char* to, std::size_t count) {
            std::size_t have = 0;
            for (std::size_t n; have < count && (n = ReadInput(to + have, count - have)) != 0;) have += n;
            for (std::size_t done = 0; done < have;) {
                const std::size_t block = std::min(kCodecBufferSize, have - done);
                DoProgress();
                op_->Z.total_in += block;
                done += block;
            }
            return have;
        },
        [this](const unsigned char* bytes, std::size_t count) { WriteOutput(bytes, count); });
    crc_ = result.Crc;
    return result.Size;
}

void TgZip::Decompress(TStream& input, TStream& output) {
    TOperation operation(*this, TOperation::TKind::Decompress, input, output);
    lastAction_ = gzErrorOnDecompressAction;
    EndOfInput = false;
    MembersTotal = 0;
    HeaderCount = 0;
    unsigned char* const in = operation.InBlock();
    unsigned char* const out = operation.OutBuffer.get();
    op_->Z.next_in = in;
    op_->Z.avail_in = 0;
    TRawInflater& engine = operation.StartInflater();

    // Inside a member's deflate data: the input must not end here. An engine
    // holds input of its own (zlib a pending copy, igzip a bit buffer), so an
    // output block can fill up just as the input ends with the member still
    // incomplete; the next pass then finds that no progress is possible and
    // fails with "buffer error", as when the input ends mid-block.
    bool inMember = DecompressCheck(ReadHeader()) == kZOk && !Transparent;
    if (lastAction_ == gzAbortOnDecompressAction) throw EAbort();

    // One output block per pass. Input put back by a header check at the very
    // end of the input is still pending when EndOfInput is set.
    while (!EndOfInput || op_->Z.avail_in > 0 || inMember) {
        DoProgress();
        op_->Z.next_out = out;
        op_->Z.avail_out = kCodecBufferSize;
        unsigned char* mark = out;  // start of the current member's output not yet in crc_
        int r = kZOk;
        bool passedThrough = false;

        while (op_->Z.avail_out > 0) {
            if (Transparent) {
                // Not gzip: the pending input, then the rest of the stream read
                // straight into the output block.
                const std::size_t take = std::min(op_->Z.avail_in, op_->Z.avail_out);
                std::memcpy(op_->Z.next_out, op_->Z.next_in, take);
                op_->Z.next_in += take;
                op_->Z.avail_in -= take;
                op_->Z.next_out += take;
                op_->Z.avail_out -= take;
                std::size_t got = 0;
                if (op_->Z.avail_out > 0 && !EndOfInput) {
                    got = ReadInput(op_->Z.next_out, op_->Z.avail_out);
                    op_->Z.next_out += got;
                    op_->Z.avail_out -= got;
                }
                op_->Z.total_in += take + got;
                op_->Z.total_out += take + got;
                passedThrough = true;
                break;
            }

            if (op_->Z.avail_in == 0 && !EndOfInput) {
                const std::size_t n = ReadInput(in, kCodecBufferSize);
                op_->Z.next_in = in;
                op_->Z.avail_in = n;
                if (n == 0) EndOfInput = true;
            }
            r = engine.Inflate(op_->Z);
            if (r < 0) break;
            if (r != kZStreamEnd) continue;

            // The member's deflate data is complete: its trailer follows in the
            // same input, then either another member, pass-through bytes or the
            // end of the input.
            inMember = false;
            crc_ = UpdateCrc32(crc_, mark, static_cast<std::size_t>(op_->Z.next_out - mark));
            mark = op_->Z.next_out;
            const auto storedCrc = static_cast<std::uint32_t>(ReadLong());
            const auto storedSize = static_cast<std::uint32_t>(ReadLong());
            if (storedCrc != crc_) {
                r = kZCrcError;
            } else if (storedSize != static_cast<std::uint32_t>(op_->Z.total_out)) {
                r = kZSizeError;
            } else {
                r = ReadHeader();
                if (lastAction_ == gzAbortOnDecompressAction) throw EAbort();
            }
            if (r == kZOk) {
                inMember = !Transparent;
                MembersTotal += static_cast<std::uint32_t>(op_->Z.total_out);
                // total_in runs on over the members, total_out starts again.
                engine.Reset();
                op_->Z.total_out = 0;
                mark = op_->Z.next_out;
            }
            if (r != kZOk || EndOfInput) break;
        }

        if (!passedThrough) {
            DecompressCheck(r);
            crc_ = UpdateCrc32(crc_, mark, static_cast<std::size_t>(op_->Z.next_out - mark));
        }
        const auto count = static_cast<std::size_t>(op_->Z.next_out - out);
        if (count == 0) break;
        WriteOutput(out, count);
    }

    lastAction_ = gzDecompressAction;
}

}  // namespace q4
