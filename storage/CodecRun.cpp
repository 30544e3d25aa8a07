#include "storage/CodecRun.h"

#include "storage/Exceptions.h"

namespace q4 {

namespace {

// The codec keeps references to the streams after a run, so they are cleared
// on the way out; the progress handler cancels by throwing EAbort through the
// codec, which releases the engine's state as it unwinds.
class TCodecRunScope {
public:
    TCodecRunScope(TgZip& codec, TStream& in, TStream& out, const TCodecProgress& progress)
        : codec_(codec), previous_(codec.OnProgress()) {
        codec_.InStream = &in;
        codec_.OutStream = &out;
        if (progress)
            codec_.SetOnProgress([&in, &progress](TgZip&, std::uint32_t, std::uint32_t) {
                const auto total = static_cast<std::uint64_t>(in.Size());
                if (!progress(static_cast<std::uint64_t>(in.Position()), total)) throw EAbort();
            });
    }
    ~TCodecRunScope() {
        codec_.InStream = nullptr;
        codec_.OutStream = nullptr;
        codec_.SetOnProgress(previous_);
    }
    TCodecRunScope(const TCodecRunScope&) = delete;
    TCodecRunScope& operator=(const TCodecRunScope&) = delete;

private:
    TgZip& codec_;
    TgzProgressEvent previous_;
};

}  // namespace

void RunCodec(TgZip& codec, TCodecOperation operation, TStream& in, TStream& out, const TCodecProgress& progress) {
    TCodecRunScope scope(codec, in, out, progress);
    if (operation == TCodecOperation::Compress)
        codec.Compress();
    else
        codec.Decompress();
}

}  // namespace q4
