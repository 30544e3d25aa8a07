#include "storage/CodecRun.h"

#include <optional>

#include "storage/BufferedStreams.h"
#include "storage/CodecCodes.h"
#include "storage/Exceptions.h"

namespace q4 {

namespace {

// The codec reads and writes its streams in blocks of kCodecBufferSize; the
// files beneath see blocks of this size, so that a pass over a large save
// costs a few hundred system calls, not tens of thousands.
constexpr std::size_t kFileBlockSize = std::size_t{256} << 10;

// The run's progress handler is the codec's for the run only, so the one it
// had is put back on the way out; the handler cancels by throwing EAbort
// through the codec, which releases the engine's state as it unwinds.
class TCodecProgressScope {
public:
    TCodecProgressScope(TgZip& codec, TStream& in, const TCodecProgress& progress)
        : codec_(codec), previous_(codec.OnProgress()) {
        // The input's size is taken once: it is asked for after every block.
        if (progress)
            codec_.SetOnProgress([&in, &progress, total = static_cast<std::uint64_t>(in.Size())](
                                     TgZip&, std::uint32_t, std::uint32_t) {
                if (!progress(static_cast<std::uint64_t>(in.Position()), total)) throw EAbort();
            });
    }
    ~TCodecProgressScope() { codec_.SetOnProgress(previous_); }
    TCodecProgressScope(const TCodecProgressScope&) = delete;
    TCodecProgressScope& operator=(const TCodecProgressScope&) = delete;

private:
    TgZip& codec_;
    TgzProgressEvent previous_;
};

}  // namespace

void RunCodec(TgZip& codec, TCodecOperation operation, TStream& in, TStream& out, const TCodecProgress& progress) {
    // Compression in pieces reads a piece per call into the piece's own
    // buffer while the threads compress the pieces before it: a read-ahead
    // in front would only copy every byte once more and take a core's time
    // from the compression (a tenth of a pack on 2 cores).
    std::optional<TReadAheadStream> readAhead;
    if (operation == TCodecOperation::Decompress || !codec.CompressesInPieces(in)) readAhead.emplace(in, kFileBlockSize);
    TStream& input = readAhead ? static_cast<TStream&>(*readAhead) : in;
    TWriteBehindStream output(out, kFileBlockSize);
    {
        TCodecProgressScope scope(codec, input, progress);
        if (operation == TCodecOperation::Compress)
            codec.Compress(input, output);
        else
            codec.Decompress(input, output);
    }
    // The last block reaches out only now; refused, it fails the run as the
    // codec fails a short write of its own.
    if (!output.Drain()) {
        const std::string text(ZErrorMessage(kZStreamWriteError));
        if (operation == TCodecOperation::Compress) throw EZCompressionError(TCodecFault::WriteFailed, text);
        throw EZDecompressionError(TCodecFault::WriteFailed, text);
    }
}

void RunCodecIntoFile(TgZip& codec, TCodecOperation operation, TStream& in, TFileStream& out,
                      const TCodecProgress& progress) {
    try {
        RunCodec(codec, operation, in, out, progress);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        const std::string cause = out.FailureCause();
        if (cause.empty()) throw;
        const std::string text = std::string(e.what()) + "\r" + cause;
        if (const auto* codecError = dynamic_cast<const EZLibError*>(&e)) throw EZLibError(codecError->Fault(), text);
        throw Exception(text);
    }
}

std::string CodecFailureText(const std::string& cause) { return "gZip Error :" + cause; }

std::string FailureText(const std::exception& failure) {
    if (dynamic_cast<const EZLibError*>(&failure) != nullptr) return CodecFailureText(failure.what());
    return failure.what();
}

}  // namespace q4
