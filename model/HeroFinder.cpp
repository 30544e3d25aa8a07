#include "model/HeroFinder.h"

#include "model/HeroRecord.h"
#include "model/HeroVocabulary.h"

namespace q4 {

THeroFinder::THeroFinder(TSrchFileStream& stream, const std::vector<std::string>& names) : stream_(stream) {
    if (names.empty()) return;
    const std::vector<THeroHit> hits = FindHeroRecords(stream, names);
    for (std::size_t i = 0; i < names.size(); ++i) hits_.try_emplace(names[i], TCachedHit{hits[i], 0});
}

std::optional<THeroRecordInfo> THeroFinder::Find(const std::string& name) {
    auto cached = hits_.find(name);
    bool valid = cached != hits_.end();
    if (valid)
        for (std::size_t i = cached->second.CheckedChanges; valid && i < changes_.size(); ++i)
            valid = Outlasts(name, cached->second.Hit, changes_[i]);
    if (!valid) {
        THeroHit hit{-1, name};
        hit.Pos = FindHeroRecord(stream_, hit.Name);
        cached = hits_.insert_or_assign(name, TCachedHit{std::move(hit), 0}).first;
    }
    cached->second.CheckedChanges = changes_.size();
    const THeroHit& hit = cached->second.Hit;
    if (hit.Pos < 0) return std::nullopt;
    const std::uint32_t marker =
        ReadNumber(stream_, static_cast<std::int32_t>(HeroDataPosOf(hit.Pos, hit.Name.size()) + kLayoutMarkerOffset),
                   kLayoutMarkerSize);
    return THeroRecordInfo{hit.Pos, LayoutOfMarker(marker), hit.Name};
}

void THeroFinder::Invalidate(const TByteSpan& span) { changes_.push_back(span); }

// A hit is made of the check byte, the name's length and its bytes: it can
// only appear or vanish where those bytes overlap a change. The bare form wins
// over the wrapped one wherever it lies; within a form the first hit wins.
bool THeroFinder::Outlasts(const std::string& name, const THeroHit& hit, const TByteSpan& change) {
    const std::int64_t changeEnd = change.Offset + change.Length;
    if (hit.Pos < 0) return false;  // a change may have made one: search again
    if (hit.Pos - 1 < changeEnd && change.Offset < hit.Pos - 1 + HeroHitExtent(hit.Name.size())) return false;
    const std::string wrapped = "_" + name + "_";
    const bool hitWrapped = hit.Name != name;
    for (const bool isWrapped : {false, true}) {
        if (isWrapped && !hitWrapped) continue;
        const std::string& form = isWrapped ? wrapped : name;
        // The HeroPos values whose hit bytes reach into the change.
        const std::int64_t extent = HeroHitExtent(form.size());
        const std::int32_t other = FindHeroHitIn(stream_, form, change.Offset - extent + 2, changeEnd + 1);
        if (other < 0) continue;
        if ((!isWrapped && hitWrapped) || other < hit.Pos) return false;
    }
    return true;
}

}  // namespace q4
