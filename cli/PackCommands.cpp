// q4edit pack / unpack: the gzip codec between two files.

#include <CLI/CLI.hpp>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "cli/Commands.h"
#include "storage/CodecRun.h"
#include "storage/FileStream.h"
#include "storage/SafeFile.h"

namespace q4::cli {

namespace {

struct TPackOptions {
    std::string In;
    std::string Out;
    std::int64_t TimeStamp = 0;
};

// Runs one codec operation from the file `in` into the file `out`. The output
// goes to a temporary sibling that replaces `out` only once it is complete, so
// a failure leaves an existing `out` as it was. A failure of the output
// carries its cause (a full disk); main prints it as the user reads it.
void RunCodec(const std::string& in, const std::string& out, bool compress, std::int32_t timeStamp) {
    TFileStream input(in, fmOpenRead | fmShareDenyWrite);
    TSafeFile output(out);
    TgZip gz;
    gz.SetTimeStamp(timeStamp);
    RunCodecIntoFile(gz, compress ? TCodecOperation::Compress : TCodecOperation::Decompress, input,
                     output.Stream());
    output.Commit();
}

}  // namespace

void AddPackCommands(CLI::App& app) {
    auto unpack = std::make_shared<TPackOptions>();
    CLI::App* unpackCmd = app.add_subcommand(
        "unpack", "Decompress a gzip file (one or more members; data that is not gzip is copied unchanged)");
    unpackCmd->add_option("IN", unpack->In, "Compressed input, e.g. a .q4s save")->required();
    unpackCmd->add_option("OUT", unpack->Out, "Decompressed output (replaced only when complete)")->required();
    unpackCmd->callback([unpack] { RunCodec(unpack->In, unpack->Out, false, 0); });

    auto pack = std::make_shared<TPackOptions>();
    CLI::App* packCmd = app.add_subcommand("pack", "Compress a file into one gzip member");
    packCmd->add_option("IN", pack->In, "Input to compress")->required();
    packCmd->add_option("OUT", pack->Out, "Compressed output (replaced only when complete)")->required();
    packCmd->add_option("--timestamp", pack->TimeStamp,
                        "Time stamp, a signed 32-bit number; the header's MTIME is this plus 273567953 "
                        "(default 0)");
    packCmd->callback([pack] {
        if (pack->TimeStamp < std::numeric_limits<std::int32_t>::min() ||
            pack->TimeStamp > std::numeric_limits<std::int32_t>::max())
            throw EUsageError("--timestamp: " + std::to_string(pack->TimeStamp) +
                             " is out of range (a signed 32-bit number)");
        RunCodec(pack->In, pack->Out, true, static_cast<std::int32_t>(pack->TimeStamp));
    });
}

}  // namespace q4::cli
