#include "model/HeroLookup.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "model/HeroVocabulary.h"

namespace q4 {

namespace {

// The search compares at most kMaxHeroNameLength bytes of a name and folds
// the ASCII letters only.
constexpr auto kMaxCompared = static_cast<std::size_t>(kMaxHeroNameLength);
constexpr std::int64_t kChunk = std::int64_t{1} << 20;

unsigned char Upper(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

// The key a record is matched by: its exact length bytes and the compared
// part of the name, upper-cased.
std::string Key(std::size_t length, const unsigned char* name, std::size_t compared) {
    std::string key;
    key.push_back(static_cast<char>(length & 0xFF));
    key.push_back(static_cast<char>(length >> 8));
    for (std::size_t i = 0; i < compared; ++i) key.push_back(static_cast<char>(Upper(name[i])));
    return key;
}

std::string KeyOf(std::string_view form) {
    return Key(form.size(), reinterpret_cast<const unsigned char*>(form.data()), std::min(form.size(), kMaxCompared));
}

// Calls found(pos, key) for every check byte in [from, to) of the file that
// is followed by a complete length-prefixed name (a candidate HeroPos p =
// check byte + 1); stops early when found returns false.
template <typename Found>
void ForEachCandidate(TStream& stream, std::int64_t from, std::int64_t to, Found found) {
    const std::int64_t size = std::min<std::int64_t>(stream.Size(), std::numeric_limits<std::int32_t>::max());
    to = std::min(to, size);
    from = std::max<std::int64_t>(from, 0);
    constexpr std::int64_t kReach = kNameOffset + 1 + static_cast<std::int64_t>(kMaxCompared);
    std::vector<unsigned char> buffer;
    for (std::int64_t base = from; base < to; base += kChunk) {
        const std::int64_t chunkEnd = std::min(to, base + kChunk);
        const auto want = static_cast<std::size_t>(std::min(size, chunkEnd + kReach) - base);
        buffer.resize(want);
        const std::size_t have = ReadFullyAt(stream, base, buffer.data(), want);
        const unsigned char* data = buffer.data();
        const unsigned char* q = data;
        const unsigned char* end = data + (chunkEnd - base);
        while ((q = static_cast<const unsigned char*>(std::memchr(q, kHeroCheckByte, static_cast<std::size_t>(end - q))))) {
            const std::size_t p = static_cast<std::size_t>(q - data) + 1;  // HeroPos in the buffer
            ++q;
            if (p + kNameOffset > have) continue;
            const std::size_t length = data[p + kNameLengthOffset] | (data[p + kNameLengthOffset + 1] << 8);
            const std::size_t compared = std::min(length, kMaxCompared);
            // The search only finds a pattern that ends inside the file.
            if (length == 0 || p + kNameOffset + compared > have) continue;
            if (!found(base + static_cast<std::int64_t>(p), Key(length, data + p + kNameOffset, compared))) return;
        }
    }
}

}  // namespace

std::vector<THeroHit> FindHeroRecords(TStream& stream, const std::vector<std::string>& names) {
    // Every form wanted (bare and wrapped) by its key; the first hit of each.
    std::unordered_map<std::string, std::int32_t> first;
    for (const std::string& name : names) {
        if (name.empty()) continue;
        for (const std::string& form : {name, "_" + name + "_"})
            if (form.size() <= kMaxStoredNameLength) first.emplace(KeyOf(form), -1);
    }
    std::size_t open = first.size();
    if (open > 0)
        ForEachCandidate(stream, 0, std::numeric_limits<std::int64_t>::max(), [&](std::int64_t pos, const std::string& key) {
            const auto it = first.find(key);
            if (it != first.end() && it->second < 0) {
                it->second = static_cast<std::int32_t>(pos);
                --open;
            }
            return open > 0;
        });

    std::vector<THeroHit> hits;
    for (const std::string& name : names) {
        THeroHit hit;
        hit.Name = name;
        if (!name.empty()) {
            const std::string wrapped = "_" + name + "_";
            if (const auto bare = first.find(KeyOf(name)); bare != first.end() && bare->second >= 0) {
                hit.Pos = bare->second;
            } else if (const auto w = first.find(KeyOf(wrapped)); w != first.end() && w->second >= 0) {
                hit.Pos = w->second;
                hit.Name = wrapped;
            }
        }
        hits.push_back(std::move(hit));
    }
    return hits;
}

std::int32_t FindHeroHitIn(TStream& stream, std::string_view form, std::int64_t from, std::int64_t to) {
    if (form.empty() || form.size() > kMaxStoredNameLength || to <= from) return -1;
    const std::string wanted = KeyOf(form);
    std::int32_t hit = -1;
    // Candidates are found by their check byte, one byte before HeroPos.
    ForEachCandidate(stream, from - 1, to - 1, [&](std::int64_t pos, const std::string& key) {
        if (key != wanted) return true;
        hit = static_cast<std::int32_t>(pos);
        return false;
    });
    return hit;
}

std::int64_t HeroHitExtent(std::size_t formLength) {
    return 1 + kNameOffset + static_cast<std::int64_t>(std::min(formLength, kMaxCompared));
}

}  // namespace q4
