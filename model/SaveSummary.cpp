/*
 * Finds the map name, difficulty and hero count of one save, plain or compressed, through a single
 * summarising step. A name that marks compression first sends the content through decompression
 * into the scratch file, which is then read in the save's place. The header is checked first, and
 * the hero scan runs only once it is accepted.
 */
#include "model/SaveSummary.h"

#include "model/HeroScan.h"
#include "model/SaveHeader.h"
#include "storage/CodecRun.h"
#include "storage/FileStream.h"
#include "storage/Platform.h"
#include "storage/WorkingCopy.h"

namespace q4 {

namespace {

std::optional<TSaveSummary> Summarise(TStream& content) {
    const std::optional<TSaveHeader> header = LoadSaveHeader(content);
    if (!header) return std::nullopt;
    return TSaveSummary{header->Info.MapName, header->Info.GameDifficulty, ScanHeroRecords(content).size()};
}

// Removes the scratch file however the summary ends.
struct TScratchFile {
    const std::string& Name;
    ~TScratchFile() { (void)q4_platform_remove(Name.c_str()); }
};

}  // namespace

std::optional<TSaveSummary> ReadSaveSummary(const std::string& save, const std::string& scratch) {
    if (!TWorkingCopy::IsCompressedName(save)) {
        TFileStream content(save, fmOpenRead | fmShareDenyNone);
        return Summarise(content);
    }
    // Declared before the streams, so it is destroyed after them: scratch is closed before it is
    // removed, also when decompression throws.
    const TScratchFile removal{scratch};
    {
        // Both streams close at the end of this block, before scratch is opened again with writers
        // denied.
        TFileStream in(save, fmOpenRead | fmShareDenyNone);
        TFileStream out(scratch, fmCreate);
        TgZip codec;
        RunCodec(codec, TCodecOperation::Decompress, in, out);
    }
    TFileStream content(scratch, fmOpenRead | fmShareDenyWrite);
    return Summarise(content);
}

}  // namespace q4
