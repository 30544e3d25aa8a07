#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace q4 {

// What a file looked like at one moment: its size, its modification time and
// a CRC-32 of its first and last 64 KiB. Cheap to take for a save of any size,
// and a program that rewrites the file changes at least one of the three
// (a compressed save's gzip trailer, in its last bytes, holds the CRC of the
// whole content).
struct TFileFingerprint {
    std::int64_t Size = 0;
    std::int64_t Modified = 0;  // the file system's clock, in its own units
    std::uint32_t EdgesCrc = 0;
    bool operator==(const TFileFingerprint&) const = default;
};

class TFileStream;

// The fingerprint of a file in hand: its size and edges read through the
// open stream (whose position moves), its time taken by its name. Throws
// EReadError when the file cannot be read: a fingerprint is either the
// file's or none.
[[nodiscard]] TFileFingerprint FingerprintOf(TFileStream& file);

// The file's modification time, in the fingerprint's units; 0 when it cannot
// be had. A file keeps it through a rename, but on some systems closing a
// handle that wrote sets it, so a file just written is timed under its final
// name.
[[nodiscard]] std::int64_t ModifiedTimeOf(const std::string& name);

// The fingerprint of the file called name now; nothing when it is missing.
// Throws when it is there but cannot be read: whether it changed is then
// unknown, and a step that depends on it must not guess.
[[nodiscard]] std::optional<TFileFingerprint> FingerprintIfPresent(const std::string& name);

}  // namespace q4
