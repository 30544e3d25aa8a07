#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "model/ByteSpan.h"
#include "model/SaveHeaderLayout.h"
#include "storage/Stream.h"

namespace q4 {

struct TSaveHeader {
    TGeneralInfo Info;
    TSaveVersion Version;  // the row whose layout byte the magic holds
    // The bytes behind each field, in the order of kGeneralFields: the magic
    // for the version, a stored string's length and text for a map's path and
    // name; an empty span for a field that the version does not hold.
    std::array<TByteSpan, kGeneralFields.size()> Spans{};
};

// Checks the magic against the versions and reads the header fields through
// ReadAt by the steps of the version found. Returns nullopt when the file is
// not a save (no version's magic, or shorter than the magic). A file that ends
// inside the header reads its missing bytes as zeros.
[[nodiscard]] std::optional<TSaveHeader> LoadSaveHeader(TStream& stream,
                                                        std::span<const TSaveVersion> versions = kSaveVersions);

}  // namespace q4
