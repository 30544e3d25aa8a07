#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/ByteSpan.h"
#include "model/HeroLookup.h"
#include "model/HeroScan.h"
#include "storage/USrchFileStream.h"

namespace q4 {

// Finds heroes by name with Find Hero's rules (FindHeroRecord) while the save
// changes between the lookups, as when many heroes are edited in one pass:
// the names known in advance are looked up together in one pass over the
// save, and a hit is reused as long as no change since can have moved it.
class THeroFinder {
public:
    THeroFinder(TSrchFileStream& stream, const std::vector<std::string>& names);

    // The record FindHeroRecord finds for name in the save as it is now
    // (its Name is the stored form, wrapped in "_" when that form was found),
    // or nullopt when it finds none. Any name may be asked for; the ones given
    // to the constructor cost no search until a change concerns them.
    [[nodiscard]] std::optional<THeroRecordInfo> Find(const std::string& name);

    // The bytes of span may have changed since the last lookups.
    void Invalidate(const TByteSpan& span);

private:
    struct TCachedHit {
        THeroHit Hit;
        std::size_t CheckedChanges = 0;  // the changes the hit is known to outlast
    };
    [[nodiscard]] bool Outlasts(const std::string& name, const THeroHit& hit, const TByteSpan& change);

    TSrchFileStream& stream_;
    std::map<std::string, TCachedHit> hits_;
    std::vector<TByteSpan> changes_;
};

}  // namespace q4
