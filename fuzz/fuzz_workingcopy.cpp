// Opens arbitrary bytes as a working copy and does what the editor does with
// it: reads the header, lists the hero records, looks up names, loads each
// hero found and stores it back unchanged.
//
// Properties: no crash; every failure is one of the core's exceptions; a
// store after a load without change leaves the file's bytes exactly as they
// were (size included); a found record really holds the name.
//
// Names looked up: those of the records the hero scan lists, plus two taken
// from the input itself (its last byte gives a length, the bytes before it
// the name), so that names the file does not hold, empty ones and long ones
// are tried too.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzFiles.h"
#include "model/HeroRecord.h"
#include "model/HeroScan.h"
#include "model/SaveHeader.h"
#include "model/SpellCatalogue.h"
#include "storage/Exceptions.h"
#include "storage/USrchFileStream.h"

namespace {

unsigned char Upper(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

void LoadAndStore(q4::TSrchFileStream& stream, const std::string& typedName, const std::string& fileName) {
    static const q4::TSpellList catalogue = [] {
        q4::TSpellList list;
        q4::BuildSpellCatalogue(list);
        return list;
    }();

    std::string name = typedName;
    std::int32_t pos = -1;
    try {
        pos = q4::FindHeroRecord(stream, name);
    } catch (const q4::Exception&) {
        return;
    }
    if (pos < 0) {
        FUZZ_CHECK(name == typedName);
        return;
    }
    FUZZ_CHECK(name == typedName || name == "_" + typedName + "_");

    const std::vector<unsigned char> before = q4::fuzz::ReadScratch(fileName);
    // The record's name length and (up to 253 bytes of) the name are there.
    const std::size_t lengthAt = static_cast<std::size_t>(pos) + 14;
    FUZZ_CHECK(lengthAt + 2 <= before.size());
    FUZZ_CHECK(static_cast<std::size_t>(before[lengthAt] | before[lengthAt + 1] << 8) == name.size());
    for (std::size_t k = 0; k < name.size() && k < 253; ++k) {
        FUZZ_CHECK(lengthAt + 2 + k < before.size());
        FUZZ_CHECK(Upper(before[lengthAt + 2 + k]) == Upper(static_cast<unsigned char>(name[k])));
    }

    q4::THeroAnchors anchors;
    anchors.CurHeroName = name;
    q4::TLoadedHero hero;
    try {
        hero = q4::LoadHero(stream, anchors, pos);
    } catch (const q4::Exception&) {
        return;
    }
    q4::TSpellList spells = catalogue;
    q4::UnpackSpellBitmap(spells, hero.SpellBitmap);
    std::vector<std::string> refused;
    try {
        refused = q4::StoreHero(stream, anchors, hero.Values, spells);
    } catch (const q4::Exception&) {
        // A store that is refused must not have changed anything either.
    }
    FUZZ_CHECK(refused.empty());
    const std::vector<unsigned char> after = q4::fuzz::ReadScratch(fileName);
    if (after != before) {
        std::fprintf(stderr, "store changed the file: size %zu -> %zu, HeroPos %d, name length %zu\n",
                     before.size(), after.size(), pos, name.size());
    }
    FUZZ_CHECK(after == before);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const q4::fuzz::TScratchCleanup cleanup{q4::fuzz::ScratchName("workingcopy")};
    const std::string& fileName = cleanup.name;
    q4::fuzz::WriteScratch(fileName, data, size);
    q4::TSrchFileStream stream(fileName, q4::fmOpenReadWrite | q4::fmShareDenyWrite);

    (void)q4::LoadSaveHeader(stream);

    std::vector<std::string> names;
    for (const auto& record : q4::ScanHeroRecords(stream)) {
        if (names.size() >= 4) break;
        names.push_back(record.Name);
    }
    if (size > 0) {
        const std::size_t length = data[size - 1];
        const std::size_t take = std::min(length, size - 1);
        names.emplace_back(reinterpret_cast<const char*>(data + size - 1 - take), take);
        // A long name made of the input's first bytes (past the 253 that the
        // search uses), so the long-name paths are exercised.
        if (length >= 250) names.emplace_back(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 300));
    }
    for (const auto& name : names) LoadAndStore(stream, name, fileName);
    return 0;
}
