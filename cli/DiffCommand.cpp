// q4edit diff: what differs between two saves. The general information, then
// each hero record found in either save (matched by offset and name) with the
// fields that differ, then the records only one save holds, and last the runs
// of differing bytes outside every field listed, so that no change goes
// unseen. Compressed saves are decompressed into private files and both saves
// are read in chunks, so memory does not grow with their size.

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <optional>

#include "cli/Commands.h"
#include "cli/FieldChanges.h"
#include "cli/JsonWriter.h"
#include "cli/SaveAccess.h"
#include "model/HexText.h"
#include "model/SaveDiff.h"
#include "model/SaveHeader.h"
#include "storage/CodecRun.h"
#include "storage/Exceptions.h"
#include "storage/FileStream.h"

namespace q4::cli {

namespace {

// A save opened for reading only: an uncompressed one as it is, a compressed
// one through a decompressed copy in the run's private directory.
class TReadOnlySave {
public:
    TReadOnlySave(const std::string& save, const TPrivateDir& dir, const std::string& copyName) {
        std::string name = save;
        if (IsCompressedSaveName(save)) {
            name = dir.File(copyName);
            TFileStream in(save, fmOpenRead | fmShareDenyWrite);
            TFileStream out(name, fmCreate);
            TgZip codec;
            RunCodecIntoFile(codec, TCodecOperation::Decompress, in, out);
        }
        stream_ = std::make_unique<TFileStream>(name, fmOpenRead | fmShareDenyWrite);
        header_ = LoadSaveHeader(*stream_);
        if (!header_) throw Exception(save + ": Invalid file format");
    }
    [[nodiscard]] TStream& Stream() { return *stream_; }
    [[nodiscard]] const TSaveHeader& Header() const { return *header_; }

private:
    std::unique_ptr<TFileStream> stream_;
    std::optional<TSaveHeader> header_;
};

std::string_view SideName(TByteRange::TSide side) {
    switch (side) {
        case TByteRange::TSide::OnlyA: return "A";
        case TByteRange::TSide::OnlyB: return "B";
        case TByteRange::TSide::Both: break;
    }
    return "both";
}

void WriteRecords(TJsonWriter& w, const std::vector<THeroRecordInfo>& records) {
    w.BeginArray();
    for (const THeroRecordInfo& r : records) {
        w.BeginObject();
        WriteHeroRecordKeys(w, r.Name, r.Offset);
        w.EndObject();
    }
    w.EndArray();
}

// Returns whether the saves differ. The ranges are printed as the comparison
// finds them, never collected.
bool RunDiff(const std::string& nameA, const std::string& nameB, bool json) {
    const TPrivateDir dir;
    TReadOnlySave a(nameA, dir, "a.tmp");
    TReadOnlySave b(nameB, dir, "b.tmp");
    const TSaveFieldsDiff fields = CompareSaveFields(a.Stream(), a.Header(), b.Stream(), b.Header());

    if (json) {
        TJsonWriter w(std::cout);
        w.BeginObject();
        w.Key("Header");
        WriteChanges(w, fields.Header);
        w.Key("Heroes");
        w.BeginArray();
        for (const THeroDiff& h : fields.Heroes) WriteHeroChanges(w, h.Name, h.Offset, h.Changes);
        w.EndArray();
        w.Key("OnlyInA");
        WriteRecords(w, fields.OnlyInA);
        w.Key("OnlyInB");
        WriteRecords(w, fields.OnlyInB);
        w.Key("Ranges");
        w.BeginArray();
        const bool differs = CompareSaveBytes(a.Stream(), b.Stream(), fields.Explained, [&w](const TByteRange& r) {
            w.BeginObject();
            w.Key("Offset");
            w.String(HeroOffsetText(r.Offset));
            w.Key("Length");
            w.Number(r.Length);
            w.Key("In");
            w.String(SideName(r.Side));
            w.EndObject();
        });
        w.EndArray();
        w.Key("Equal");
        w.Bool(!differs);
        w.EndObject();
        return differs;
    }

    if (!fields.Header.empty()) {
        std::cout << "Header:\n";
        PrintChanges(std::cout, fields.Header);
    }
    for (const THeroDiff& h : fields.Heroes) {
        std::cout << "Hero " << HeroHeading(h.Name, h.Offset) << ":\n";
        PrintChanges(std::cout, h.Changes);
    }
    for (const THeroRecordInfo& r : fields.OnlyInA) std::cout << "Only in A: hero " << HeroHeading(r.Name, r.Offset) << '\n';
    for (const THeroRecordInfo& r : fields.OnlyInB) std::cout << "Only in B: hero " << HeroHeading(r.Name, r.Offset) << '\n';
    return CompareSaveBytes(a.Stream(), b.Stream(), fields.Explained, [](const TByteRange& r) {
        std::cout << "Bytes at " << HeroOffsetText(r.Offset) << ", " << r.Length
                  << (r.Length == 1 ? " byte" : " bytes");
        if (r.Side != TByteRange::TSide::Both) std::cout << ", only in " << SideName(r.Side);
        std::cout << '\n';
    });
}

}  // namespace

void AddDiffCommand(CLI::App& app, int& exitCode) {
    struct TOptions {
        std::string A, B;
        bool Json = false;
    };
    auto o = std::make_shared<TOptions>();
    CLI::App* diff = app.add_subcommand("diff", "Show what differs between two saves");
    diff->add_option("A", o->A, "the first save (.q4s compressed, else uncompressed)")->required();
    diff->add_option("B", o->B, "the second save, likewise")->required();
    diff->add_flag("--json", o->Json, "print JSON");
    diff->footer(
        "Lists the general information that differs; for each hero record found in either save (matched by "
        "offset and name) the fields that differ, old (A) and new (B), in the order and names of hero; the "
        "heroes only in A or only in B; and the byte ranges that differ outside every field listed, as offset "
        "and length. Prints nothing when the saves are equal.\n"
        "Exit codes: 0 the saves are equal; 4 they differ; 1 a save could not be read or is not a save; 2 a "
        "usage error.\n");
    diff->callback([o, &exitCode] { exitCode = RunDiff(o->A, o->B, o->Json) ? kExitDiffer : kExitOk; });
}

}  // namespace q4::cli
