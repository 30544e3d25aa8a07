#include "model/HeroScan.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "model/HeroFieldTable.h"

namespace q4 {

namespace {

// The file is read in chunks of this size; each chunk is read together with
// the bytes a record starting at its end can reach, so no record is missed at
// a chunk boundary.
constexpr std::int64_t kChunkSize = std::int64_t{1} << 20;
// From the check byte at p - 1 to the end of the longest record's data.
constexpr std::int64_t kMaxRecordReach =
    1 + kNameOffset + kMaxHeroNameLength +
    std::max(HeroDataLength(TSpellLayout::Standard), HeroDataLength(TSpellLayout::Extended));

bool IsNameByte(unsigned char c) { return (c >= 0x20 && c <= 0x7E) || c >= 0xA0; }

}  // namespace

std::vector<THeroRecordInfo> ScanHeroRecords(TStream& stream) {
    std::vector<THeroRecordInfo> records;
    // Offsets in the save are signed 32-bit numbers: nothing beyond is a record.
    const std::int64_t size = std::min<std::int64_t>(stream.Size(), std::numeric_limits<std::int32_t>::max());
    std::vector<unsigned char> buffer(static_cast<std::size_t>(kChunkSize + kMaxRecordReach));

    for (std::int64_t base = 0; base < size; base += kChunkSize) {
        const auto wanted = static_cast<std::size_t>(std::min(size - base, kChunkSize + kMaxRecordReach));
        const std::size_t have = ReadFullyAt(stream, base, buffer.data(), wanted);
        const unsigned char* data = buffer.data();
        // Check bytes in this chunk: q = p - 1.
        const auto chunkEnd = static_cast<std::size_t>(std::min<std::int64_t>(kChunkSize, static_cast<std::int64_t>(have)));
        const unsigned char* q = data;
        const unsigned char* end = data + chunkEnd;
        while ((q = static_cast<const unsigned char*>(std::memchr(q, kHeroCheckByte, static_cast<std::size_t>(end - q))))) {
            const std::size_t p = static_cast<std::size_t>(q - data) + 1;
            ++q;
            if (p + kNameOffset > have) continue;
            const std::size_t length = data[p + kNameLengthOffset] | (data[p + kNameLengthOffset + 1] << 8);
            if (length < 1 || length > static_cast<std::size_t>(kMaxHeroNameLength)) continue;
            const auto dataPos = static_cast<std::size_t>(HeroDataPosOf(static_cast<std::int64_t>(p), length));
            const std::size_t marker = dataPos + kLayoutMarkerOffset;
            if (marker + kLayoutMarkerSize > have) continue;
            const unsigned char* name = data + p + kNameOffset;
            if (!std::all_of(name, name + length, IsNameByte)) continue;
            const TSpellLayout layout =
                LayoutOfMarker(data[marker] | (data[marker + 1] << 8) | (std::uint32_t{data[marker + 2]} << 16));
            if (layout == TSpellLayout::Unknown) continue;
            // A record cut short by the end of the file is no hero: loading
            // refuses it too.
            if (dataPos + static_cast<std::size_t>(HeroDataLength(layout)) > have) continue;
            records.push_back({static_cast<std::int32_t>(base + static_cast<std::int64_t>(p)), layout,
                               std::string(reinterpret_cast<const char*>(name), length)});
        }
    }
    return records;
}

}  // namespace q4
