/*
 * Builds save files for tests from a plan: a header, generated filler and hero records at known
 * positions. BuildSave writes the header, pads it to the asked size, puts heroes with a fixed
 * offset over the filler and appends the others, then returns the bytes with each hero's position.
 * A position names the byte after the check byte, so a record starts one byte before it.
 * HeroRecordExtent and PutHeroRecord describe the same layout and must change together. One
 * generator runs through a whole build, so an added or moved draw changes the bytes that follow.
 */
#include "tests/support/SaveBuilder.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string_view>

namespace q4::test {

namespace {

constexpr unsigned char kCheckByte = 0x2E;

// A small, fast, seeded generator (SplitMix64): the same seed gives the same
// save on every platform.
class TRandom {
public:
    explicit TRandom(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A value in [lo, hi].
    std::uint32_t Between(std::uint32_t lo, std::uint32_t hi) {
        // The span is computed in 64 bits, so the full range 0 to 0xFFFFFFFF gives 2^32 and not a
        // division by zero. lo must not be above hi.
        return lo + static_cast<std::uint32_t>(Next() % (static_cast<std::uint64_t>(hi) - lo + 1));
    }

private:
    std::uint64_t state_;
};

// The length of this list takes part in the draw, so adding a word changes the filler that
// existing seeds give.
constexpr std::string_view kWords[] = {"tower", "guard", "bridge", "mill",  "forest", "gold",   "ore",
                                       "crystal", "gem", "sulfur", "mercury", "wood", "shrine", "keep",
                                       "harbor", "gate", "road",  "swamp",  "altar",  "obelisk"};

// Overwrites width bytes in place, lowest first, and never grows the vector: the caller makes sure
// at + width fits. 300 in two bytes is 2C 01.
void PutLE(std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

void AppendLE(std::vector<unsigned char>& bytes, std::uint32_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Appends about count bytes of game-like data: runs of zeros, records of
// small little-endian numbers, length-prefixed lower-case words and a little
// noise. The check byte never occurs, so filler never looks like a hero.
void AppendFiller(std::vector<unsigned char>& out, std::size_t count, TRandom& random) {
    const std::size_t end = out.size() + count;
    while (out.size() < end) {
        // The number of case labels sets the weights: four-byte records get three of the ten
        // values, words only one.
        switch (random.Between(0, 9)) {
            case 0:
            case 1:
                out.insert(out.end(), random.Between(4, 48), 0);
                break;
            case 2:
            case 3:
            case 4:
                for (std::uint32_t n = random.Between(2, 8); n > 0; --n) AppendLE(out, random.Between(0, 300), 4);
                break;
            case 5:
            case 6:
                for (std::uint32_t n = random.Between(2, 8); n > 0; --n) AppendLE(out, random.Between(0, 40), 2);
                break;
            case 7: {
                const std::string_view word = kWords[random.Between(0, std::size(kWords) - 1)];
                AppendLE(out, static_cast<std::uint32_t>(word.size()), 2);
                out.insert(out.end(), word.begin(), word.end());
                break;
            }
            default:
                for (std::uint32_t n = random.Between(4, 24); n > 0; --n) {
                    auto b = static_cast<unsigned char>(random.Next() >> 56);
                    out.push_back(b == kCheckByte ? static_cast<unsigned char>(b + 1) : b);
                }
                break;
        }
    }
    // The last item may run past the end, a run of 48 zeros by up to 47 bytes, so the surplus is
    // cut to give exactly count bytes.
    out.resize(end);
}

// Distance from the end of the name to the spell bitmap. Any marker but the extended one gets the
// shorter layout.
std::int32_t SpellBlockFor(std::uint32_t marker) { return marker == kMarkerExtended ? 185 : 149; }

}  // namespace

// Wrapping adds two bytes, which count in the stored length and in the record's extent, so both
// must use this name and not hero.Name.
std::string StoredName(const THeroSpec& hero) { return hero.Wrapped ? "_" + hero.Name + "_" : hero.Name; }

// An unwrapped four-byte name gives 1 + 16 + 4 + 149 + 24 + 2 = 196 bytes in the standard layout
// and 232 in the extended one.
std::size_t HeroRecordExtent(const THeroSpec& hero) {
    // Check byte, 16 head bytes, the name, then the data up to the end of the
    // spell points that follow the bitmap.
    return 1 + 16 + StoredName(hero).size() + static_cast<std::size_t>(SpellBlockFor(hero.Marker)) + 24 + 2;
}

std::vector<unsigned char> BuildHeader(const THeaderSpec& header) {
    const bool v2 = header.Version == TSaveVersion::V2;
    // V2 moves the map kind and all that follows by four bytes: the kind is at offset 25 instead
    // of 21.
    const std::size_t a = v2 ? 4 : 0;
    std::vector<unsigned char> bytes = {'Q', '4', '_', 'S', 'A', 'V', 'E', '_', 'G', 'A', 'M', 'E', 0,
                                        static_cast<unsigned char>(v2 ? 0x39 : 0x2F)};
    // Bytes the editor does not read: something other than zeros, so that a
    // reader that looks at the wrong place shows it.
    while (bytes.size() < a + 21) bytes.push_back(static_cast<unsigned char>(0x10 + bytes.size()));
    bytes.push_back(header.MapKind);
    AppendLE(bytes, static_cast<std::uint32_t>(header.MapPath.size()), 2);
    bytes.insert(bytes.end(), header.MapPath.begin(), header.MapPath.end());
    bytes.insert(bytes.end(), {0x01, 0x02, 0x03});
    AppendLE(bytes, static_cast<std::uint32_t>(header.MapName.size()), 2);
    bytes.insert(bytes.end(), header.MapName.begin(), header.MapName.end());
    AppendLE(bytes, header.MapSize, 2);
    AppendLE(bytes, header.Sides, 2);
    bytes.insert(bytes.end(), {0x04, 0x05, 0x06});
    bytes.push_back(header.Difficulty);
    return bytes;
}

std::vector<unsigned char> MakeFiller(std::size_t size, std::uint32_t seed) {
    TRandom random(seed);
    std::vector<unsigned char> bytes;
    // The spare 64 bytes cover the filler's temporary overshoot, so the vector does not
    // reallocate.
    bytes.reserve(size + 64);
    AppendFiller(bytes, size, random);
    return bytes;
}

// Writes one record over whatever the bytes hold there. It checks neither the header nor other
// heroes; BuildSave does that with its claims before it calls this.
void PutHeroRecord(std::vector<unsigned char>& bytes, std::int32_t heroPos, const THeroSpec& hero) {
    if (heroPos < 1) throw std::invalid_argument("a hero record needs room for its check byte");
    const std::string name = StoredName(hero);
    // The length field at pos + 14 is two bytes wide; a longer name would be stored with a wrong
    // length.
    if (name.size() > 0xFFFF) throw std::invalid_argument("a hero name has at most 65535 bytes");
    const auto start = static_cast<std::size_t>(heroPos) - 1;
    const std::size_t end = start + HeroRecordExtent(hero);
    // Grows with zeros when the record passes the end, and never shortens: bytes after the record
    // stay.
    if (bytes.size() < end) bytes.resize(end, 0);

    const auto pos = static_cast<std::size_t>(heroPos);
    bytes[start] = hero.CheckByte;
    // Head bytes the editor never touches get recognisable values.
    PutLE(bytes, pos + 0, 0x0003, 2);
    PutLE(bytes, pos + 2, hero.Class, 2);
    PutLE(bytes, pos + 4, 0x00019C, 3);
    PutLE(bytes, pos + 7, static_cast<std::uint32_t>(hero.Experience), 4);
    bytes[pos + 11] = 0x07;
    PutLE(bytes, pos + 12, hero.Level, 2);
    PutLE(bytes, pos + 14, static_cast<std::uint32_t>(name.size()), 2);
    std::copy(name.begin(), name.end(), bytes.begin() + static_cast<std::ptrdiff_t>(pos + 16));

    // The fields from here on move with the length of the name, so their offsets count from its
    // end. Skill 3, for example, is at data + 2 + 12.
    const std::size_t data = pos + 16 + name.size();
    PutLE(bytes, data + 0, hero.Portrait, 2);
    for (std::size_t s = 0; s < hero.Skills.size(); ++s)
        PutLE(bytes, data + 2 + 4 * s, static_cast<std::uint32_t>(hero.Skills[s]), 4);
    PutLE(bytes, data + 146, hero.Marker & 0xFFFFFF, 3);
    const auto spells = static_cast<std::size_t>(SpellBlockFor(hero.Marker));
    // The extended layout's 36 bytes before its bitmap are not the editor's.
    for (std::size_t i = 149; i < spells; ++i) bytes[data + i] = static_cast<unsigned char>(0x40 + (i - 149));
    std::copy(hero.Spells.begin(), hero.Spells.end(), bytes.begin() + static_cast<std::ptrdiff_t>(data + spells));
    PutLE(bytes, data + spells + 24, hero.SpellPoints, 2);
}

TBuiltSave BuildSave(const TSaveSpec& plan) {
    TRandom random(plan.Seed);
    TBuiltSave save;
    save.Bytes = BuildHeader(plan.Header);
    const std::size_t headerEnd = save.Bytes.size();
    // A size smaller than the header is no error: the save then starts out as the header alone.
    if (plan.Size > headerEnd) AppendFiller(save.Bytes, plan.Size - headerEnd, random);

    struct TRange {
        std::size_t Begin, End;
    };
    std::vector<TRange> taken{{0, headerEnd}};
    // Ranges are half-open, so a record may begin exactly where another ends. Filler is not
    // claimed, which lets a fixed hero overwrite it.
    auto claim = [&](std::size_t begin, std::size_t end) {
        for (const TRange& r : taken)
            if (begin < r.End && r.Begin < end)
                throw std::invalid_argument("hero record overlaps the header or another hero");
        taken.push_back({begin, end});
    };

    // Sized up front because the two passes fill it out of order; entry h still belongs to
    // plan.Heroes[h].
    save.HeroPos.assign(plan.Heroes.size(), 0);
    // Heroes with a fixed offset go first, since they may lengthen the save. The second pass then
    // appends after the final end and cannot land on them.
    for (std::size_t h = 0; h < plan.Heroes.size(); ++h) {
        const THeroSpec& hero = plan.Heroes[h];
        if (!hero.Offset) continue;
        if (*hero.Offset < 1) throw std::invalid_argument("a hero record needs room for its check byte");
        const auto begin = static_cast<std::size_t>(*hero.Offset) - 1;
        claim(begin, begin + HeroRecordExtent(hero));
        PutHeroRecord(save.Bytes, *hero.Offset, hero);
        save.HeroPos[h] = *hero.Offset;
    }
    bool appended = false;
    for (std::size_t h = 0; h < plan.Heroes.size(); ++h) {
        const THeroSpec& hero = plan.Heroes[h];
        if (hero.Offset) continue;
        AppendFiller(save.Bytes, random.Between(16, 48), random);
        const std::size_t begin = save.Bytes.size();
        claim(begin, begin + HeroRecordExtent(hero));
        // begin is the check byte's place, so the position is one more: a record starting at 500
        // has position 501.
        save.HeroPos[h] = static_cast<std::int32_t>(begin + 1);
        PutHeroRecord(save.Bytes, save.HeroPos[h], hero);
        appended = true;
    }
    // Keeps the last appended record away from the end of the file. Without appended heroes the
    // save keeps its planned size, unless the header or a fixed record reaches further.
    if (appended) AppendFiller(save.Bytes, 64, random);
    return save;
}

void WriteSave(const std::string& fileName, const std::vector<unsigned char>& bytes) {
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot create " + fileName);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write that fails only then is still caught by the check
    // below.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + fileName);
}

void WriteSave(const std::string& fileName, const TBuiltSave& save) { WriteSave(fileName, save.Bytes); }

}  // namespace q4::test
