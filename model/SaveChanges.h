#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "model/ByteSpan.h"
#include "model/HeroRecord.h"
#include "model/SaveDiff.h"
#include "storage/Stream.h"

namespace q4 {

// What the open save's working copy changed against the saved file, field by
// field, as `q4edit diff` of the two would tell it, without reading either
// whole again. The fields of the saved file are read once, when the working
// copy is known to hold it (after an open or a save); from then on the
// working copy changes only where hero records are stored, so a comparison
// reads again only the records a stored record can have made or broken (those
// whose bytes reach into it) and takes every other one as it was.
class TChangeTracker {
public:
    // Nothing is known of the saved file (no save open, or the working copy
    // holds more than its save: a recovered copy).
    void Forget();
    // The working copy holds the saved file: its fields are read whole.
    void TakeSaved(TStream& copy, const TSaveHeader& header);
    // The working copy holds more than the saved file (a recovered copy):
    // the saved file's fields are read from saved, the copy's whole.
    void TakeApart(TStream& saved, const TSaveHeader& savedHeader, TStream& copy, const TSaveHeader& copyHeader);
    // The working copy was just written as the save: what it holds now is
    // the saved file (read as Current reads it).
    void Saved(TStream& copy);
    // A hero record with these anchors was written into the working copy.
    void Written(const THeroAnchors& anchors);

    [[nodiscard]] bool Known() const { return saved_ != nullptr; }
    // The working copy's fields now; nullopt when nothing is known or its
    // header is no longer a save's.
    [[nodiscard]] std::optional<TSaveFields> Current(TStream& copy, const THeroAnchors* alsoWritten = nullptr) const;
    // The saved file against the working copy (A the saved file, B the copy).
    // alsoWritten: a record written into copy since, but not recorded by
    // Written (the loaded hero's values, stored into a TPendingWrites).
    [[nodiscard]] std::optional<TSaveFieldsDiff> Changes(TStream& copy, const THeroAnchors* alsoWritten = nullptr) const;

private:
    std::shared_ptr<const TSaveFields> saved_;
    // The working copy as it was when written_ began (the saved file itself,
    // unless a save turned the copy into it since).
    std::shared_ptr<const TSaveFields> base_;
    std::map<std::int32_t, TByteSpan> written_;  // by HeroPos
};

}  // namespace q4
