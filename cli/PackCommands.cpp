// q4edit pack / unpack: the gzip codec between two files.

#include <CLI/CLI.hpp>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "cli/Commands.h"
#include "storage/FileStream.h"
#include "storage/SafeFile.h"
#include "storage/ZLibEx2.h"

namespace q4::cli {

namespace {

struct PackOptions {
    std::string in;
    std::string out;
    std::int64_t timeStamp = 0;
};

// Runs one codec operation from the file `in` into the file `out`. The output
// goes to a temporary sibling that replaces `out` only once it is complete, so
// a failure leaves an existing `out` as it was. Codec failures carry the
// editor's prefix.
void RunCodec(const std::string& in, const std::string& out, bool compress, std::int32_t timeStamp) {
    TFileStream input(in, fmOpenRead | fmShareDenyWrite);
    TSafeFile output(out);
    TgZip gz;
    gz.SetTimeStamp(timeStamp);
    gz.InStream = &input;
    gz.OutStream = &output.Stream();
    try {
        if (compress)
            gz.Compress();
        else
            gz.Decompress();
    } catch (const EZLibError& e) {
        throw Exception(std::string("gZip Error :") + e.what());
    }
    output.Commit();
}

}  // namespace

void AddPackCommands(CLI::App& app) {
    auto unpack = std::make_shared<PackOptions>();
    CLI::App* unpackCmd = app.add_subcommand(
        "unpack", "Decompress a gzip file (one or more members; data that is not gzip is copied unchanged)");
    unpackCmd->add_option("IN", unpack->in, "Compressed input, e.g. a .q4s save")->required();
    unpackCmd->add_option("OUT", unpack->out, "Decompressed output (replaced only when complete)")->required();
    unpackCmd->callback([unpack] { RunCodec(unpack->in, unpack->out, false, 0); });

    auto pack = std::make_shared<PackOptions>();
    CLI::App* packCmd = app.add_subcommand("pack", "Compress a file into one gzip member");
    packCmd->add_option("IN", pack->in, "Input to compress")->required();
    packCmd->add_option("OUT", pack->out, "Compressed output (replaced only when complete)")->required();
    packCmd->add_option("--timestamp", pack->timeStamp,
                        "Time stamp, a signed 32-bit number; the header's MTIME is this plus 273567953 "
                        "(default 0)");
    packCmd->callback([pack] {
        if (pack->timeStamp < std::numeric_limits<std::int32_t>::min() ||
            pack->timeStamp > std::numeric_limits<std::int32_t>::max())
            throw UsageError("--timestamp: " + std::to_string(pack->timeStamp) +
                             " is out of range (a signed 32-bit number)");
        RunCodec(pack->in, pack->out, true, static_cast<std::int32_t>(pack->timeStamp));
    });
}

}  // namespace q4::cli
