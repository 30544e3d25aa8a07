#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "storage/FileStream.h"
#include "storage/Stream.h"
#include "storage/ZLibEx2.h"

namespace q4 {

enum class TCodecOperation : std::uint8_t { Compress, Decompress };

// Told the input's position and size after each block of a codec run;
// returning false cancels the run, which then throws EAbort. (The working
// copy's TProgress is the same type.)
using TCodecProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// The codec's face to the rest of the program: run one operation between two
// streams, and tell its failure as the user reads it. The engines, their
// buffers and result codes stay inside the storage layer.

// Runs one operation of codec from in to out, the one way every caller runs
// the codec between two streams. The streams and the progress handler are the
// codec's for this run only: afterwards, also after a failure, it holds no
// stream and its own progress handler again. Throws what the operation
// throws: EZLibError with the bare text (FailureText adds the prefix), EAbort
// when progress cancels, EReadError from the streams.
void RunCodec(TgZip& codec, TCodecOperation operation, TStream& in, TStream& out,
              const TCodecProgress& progress = {});

// RunCodec into a file: the codec tells what failed, the file tells why. A
// failure of the file (a full disk, no permission) adds its cause to the
// codec's text on a second line; a codec failure stays an EZLibError.
void RunCodecIntoFile(TgZip& codec, TCodecOperation operation, TStream& in, TFileStream& out,
                      const TCodecProgress& progress = {});

// A codec failure as the user reads it: "gZip Error :" and the codec's text.
[[nodiscard]] std::string CodecFailureText(const std::string& cause);

// What the user reads for a failure of a run, or of anything else the core
// raised: a codec failure (EZLibError) through CodecFailureText, any other
// its own message. The one translation, for the editor's messages and
// q4edit's alike.
[[nodiscard]] std::string FailureText(const std::exception& failure);

}  // namespace q4
