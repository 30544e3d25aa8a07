#include "model/HeroLookup.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "model/CheckByteScan.h"
#include "model/HeroVocabulary.h"

namespace q4 {

namespace {

// The search compares at most kMaxHeroNameLength bytes of a name and folds
// the ASCII letters only.
constexpr auto kMaxCompared = static_cast<std::size_t>(kMaxHeroNameLength);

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

// Every stored length a record can have: a candidate whose length is not
// wanted costs two byte reads and no key.
using TLengthSet = std::vector<bool>;

// Calls found(pos, key) for every check byte in [from, to) of the file that
// is followed by a complete length-prefixed name of a wanted length (a
// candidate HeroPos p = check byte + 1); stops early when found returns false.
template <typename Found>
void ForEachCandidate(TStream& stream, std::int64_t from, std::int64_t to, const TLengthSet& lengths, Found found) {
    constexpr std::int64_t kReach = kNameOffset + 1 + static_cast<std::int64_t>(kMaxCompared);
    ForEachCheckByte(stream, from, to, kReach, [&](std::int64_t pos, const unsigned char* record, std::size_t available) {
        if (available < static_cast<std::size_t>(kNameOffset)) return true;
        const std::size_t length = record[kNameLengthOffset] | (record[kNameLengthOffset + 1] << 8);
        if (!lengths[length]) return true;
        const std::size_t compared = std::min(length, kMaxCompared);
        // The search only finds a pattern that ends inside the file.
        if (kNameOffset + compared > available) return true;
        return found(pos, Key(length, record + kNameOffset, compared));
    });
}

TLengthSet LengthsOf(std::initializer_list<std::size_t> lengths) {
    TLengthSet set(kMaxStoredNameLength + 1, false);
    for (const std::size_t length : lengths) set[length] = true;
    return set;
}

}  // namespace

std::vector<THeroHit> FindHeroRecords(TStream& stream, const std::vector<std::string>& names) {
    // Every form wanted (bare and wrapped) by its key; the first hit of each.
    std::unordered_map<std::string, std::int32_t> first;
    TLengthSet lengths(kMaxStoredNameLength + 1, false);
    std::unordered_set<std::string> bareKeys;
    for (const std::string& name : names) {
        if (name.empty() || name.size() > kMaxStoredNameLength) continue;
        bareKeys.insert(KeyOf(name));
        for (const std::string& form : {name, "_" + name + "_"}) {
            if (form.size() > kMaxStoredNameLength) continue;
            first.emplace(KeyOf(form), -1);
            lengths[form.size()] = true;
        }
    }
    // A name is settled once its bare form is found, which is preferred to the
    // wrapped one wherever that lies: then the scan can stop.
    std::size_t unsettled = bareKeys.size();
    if (unsettled > 0)
        ForEachCandidate(stream, 0, std::numeric_limits<std::int64_t>::max(), lengths,
                         [&](std::int64_t pos, const std::string& key) {
                             const auto it = first.find(key);
                             if (it != first.end() && it->second < 0) {
                                 it->second = static_cast<std::int32_t>(pos);
                                 if (bareKeys.contains(key)) --unsettled;
                             }
                             return unsettled > 0;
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
    ForEachCandidate(stream, from - 1, to - 1, LengthsOf({form.size()}), [&](std::int64_t pos, const std::string& key) {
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
