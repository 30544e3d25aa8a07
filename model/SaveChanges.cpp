/*
 * Keeps two sets of save fields, the saved file's and a base taken from the working copy, plus the
 * spans stored since that base. Current turns the spans into windows of check-byte offsets, scans
 * the copy again inside them and takes the base's records everywhere else; Changes compares that
 * result with the saved file. The spans mean something only against their base, so whatever
 * replaces the base also clears them.
 */
#include "model/SaveChanges.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "model/HeroFieldTable.h"
#include "model/HeroScan.h"

namespace q4 {

namespace {

// The check-byte offsets [from, to) of the records that a write of span can
// have changed, made or broken: those whose reach overlaps it.
std::vector<TByteSpan> CheckBytesReaching(const std::map<std::int32_t, TByteSpan>& written) {
    std::vector<TByteSpan> windows;  // Offset = from, Length = to - from
    for (const auto& [pos, span] : written) {
        // A check byte counts when its record's reach gets to the span: with a reach of 300 and a
        // span at 1000, the first such offset is 701.
        const std::int64_t from = std::max<std::int64_t>(0, span.Offset - HeroRecordReach() + 1);
        const std::int64_t to = span.Offset + span.Length;
        // The map runs in ascending HeroPos, which is also the span's offset, so a new window can
        // only meet the last one. Joining them keeps a record from being read twice.
        if (!windows.empty() && from <= windows.back().Offset + windows.back().Length)
            windows.back().Length = std::max(windows.back().Length, to - windows.back().Offset);
        else
            windows.push_back({from, to - from});
    }
    return windows;
}

// Storing writes from the record head to the spell points, wherever the
// layout puts them.
TByteSpan StoreSpan(const THeroAnchors& anchors) {
    const std::int64_t end =
        std::int64_t{anchors.HeroDataPos} +
        std::max(HeroDataLength(TSpellLayout::Standard), HeroDataLength(TSpellLayout::Extended));
    return {anchors.HeroPos, end - anchors.HeroPos};
}

}  // namespace

void TChangeTracker::Forget() {
    saved_.reset();
    base_.reset();
    written_.clear();
}

void TChangeTracker::TakeSaved(TStream& copy, const TSaveHeader& header) {
    // Both pointers share one object, which is const, so neither can change under the other.
    saved_ = base_ = std::make_shared<const TSaveFields>(ReadSaveFields(copy, header));
    written_.clear();
}

void TChangeTracker::TakeApart(TStream& saved, const TSaveHeader& savedHeader, TStream& copy,
                               const TSaveHeader& copyHeader) {
    saved_ = std::make_shared<const TSaveFields>(ReadSaveFields(saved, savedHeader));
    base_ = std::make_shared<const TSaveFields>(ReadSaveFields(copy, copyHeader));
    written_.clear();
}

void TChangeTracker::Saved(TStream& copy) {
    // Must come before base_ and written_ are replaced, because Current builds its answer from
    // them.
    std::optional<TSaveFields> now = Current(copy);
    if (!now) {
        Forget();
        return;
    }
    saved_ = base_ = std::make_shared<const TSaveFields>(std::move(*now));
    written_.clear();
}

void TChangeTracker::Written(const THeroAnchors& anchors) {
    // A HeroPos of 0 stands for no record. A later store at the same HeroPos replaces the earlier
    // span.
    if (!saved_ || anchors.HeroPos == 0) return;
    written_[anchors.HeroPos] = StoreSpan(anchors);
}

std::optional<TSaveFields> TChangeTracker::Current(TStream& copy, const THeroAnchors* alsoWritten) const {
    if (!base_) return std::nullopt;
    std::optional<TSaveHeader> header = LoadSaveHeader(copy);
    if (!header) return std::nullopt;
    TSaveFields now{std::move(*header), {}};
    // Works on a copy, so alsoWritten counts for this call alone and the tracker's own spans stay
    // as they were.
    std::map<std::int32_t, TByteSpan> written = written_;
    if (alsoWritten && alsoWritten->HeroPos != 0) written[alsoWritten->HeroPos] = StoreSpan(*alsoWritten);
    const std::vector<TByteSpan> windows = CheckBytesReaching(written);
    now.Heroes.reserve(base_->Heroes.size());
    // Both the base's records and the windows are in ascending offsets: the
    // records of a window are read again in its place.
    auto window = windows.begin();
    for (const TSavedHero& hero : base_->Heroes) {
        const std::int64_t checkByte = std::int64_t{hero.Record.Offset} - 1;
        // Windows that end at or before this check byte are read first, which keeps now.Heroes
        // ascending.
        while (window != windows.end() && window->Offset + window->Length <= checkByte) {
            for (TSavedHero& h : ReadHeroesBetween(copy, window->Offset, window->Offset + window->Length))
                now.Heroes.push_back(std::move(h));
            ++window;
        }
        // The base's version of a record inside a window is dropped; reading the window brings it
        // back if the copy still holds a valid record there.
        if (window != windows.end() && window->Offset <= checkByte) continue;
        now.Heroes.push_back(hero);
    }
    // Windows not yet passed, such as one that holds the last base record.
    for (; window != windows.end(); ++window)
        for (TSavedHero& h : ReadHeroesBetween(copy, window->Offset, window->Offset + window->Length))
            now.Heroes.push_back(std::move(h));
    return now;
}

std::optional<TSaveFieldsDiff> TChangeTracker::Changes(TStream& copy, const THeroAnchors* alsoWritten) const {
    if (!saved_) return std::nullopt;
    std::optional<TSaveFields> now = Current(copy, alsoWritten);
    if (!now) return std::nullopt;
    return CompareSaveFields(*saved_, *now);
}

}  // namespace q4
