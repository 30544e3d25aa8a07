/*
 * Compares two saves at two levels. The field level reads each save's header and hero records,
 * matches them up and collects the byte spans of every field that differs, in either file, as the
 * explained spans. The byte level then walks both files side by side and reports the differing
 * stretches that those spans do not cover. It relies on the spans being sorted and disjoint, which
 * Merged provides, because it passes through them once, moving forward only.
 */
#include "model/SaveDiff.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <utility>

#include "storage/AlignedBuffer.h"
#include "storage/Exceptions.h"
#include "storage/USrchFileStream.h"

namespace q4 {

namespace {

constexpr std::size_t kCompareChunk = std::size_t{1} << 20;

void Append(std::vector<TByteSpan>& into, const std::vector<TByteSpan>& spans) {
    into.insert(into.end(), spans.begin(), spans.end());
}

// Sorts the spans and joins those that overlap or touch.
std::vector<TByteSpan> Merged(std::vector<TByteSpan> spans) {
    // With ascending offsets, only the last merged span can meet the next one.
    std::sort(spans.begin(), spans.end(), [](const TByteSpan& x, const TByteSpan& y) { return x.Offset < y.Offset; });
    std::vector<TByteSpan> merged;
    for (const TByteSpan& s : spans) {
        if (s.Length <= 0) continue;
        // The <= also joins spans that merely touch: offset 10 length 5 and offset 15 length 3
        // become offset 10 length 8. The max keeps the longer end when one span lies inside the
        // other.
        if (!merged.empty() && s.Offset <= merged.back().Offset + merged.back().Length)
            merged.back().Length = std::max(merged.back().Length, s.Offset + s.Length - merged.back().Offset);
        else
            merged.push_back(s);
    }
    return merged;
}

}  // namespace

std::vector<TSavedHero> ReadHeroesBetween(TStream& stream, std::int64_t from, std::int64_t to) {
    std::vector<TSavedHero> heroes;
    for (THeroRecordInfo& record : ScanHeroRecords(stream, from, to)) {
        // Read before record is moved into the list, since the reading needs it intact.
        THeroFields fields = ReadHeroFields(stream, record);
        heroes.push_back({std::move(record), std::move(fields)});
    }
    return heroes;
}

TSaveFields ReadSaveFields(TStream& stream, const TSaveHeader& header) {
    return {header, ReadHeroesBetween(stream, 0, std::numeric_limits<std::int64_t>::max())};
}

TSaveFieldsDiff CompareSaveFields(const TSaveFields& a, const TSaveFields& b) {
    TSaveFieldsDiff diff;
    std::vector<TByteSpan> explained;

    for (std::size_t i = 0; i < kGeneralFields.size(); ++i) {
        const TGeneralField& field = kGeneralFields[i];
        const std::string& textA = a.Header.Info.*field.Text;
        const std::string& textB = b.Header.Info.*field.Text;
        if (textA == textB) continue;
        diff.Header.push_back({std::string(field.Key), textA, textB});
        // Spans runs parallel to kGeneralFields. Both files' spans are kept, as the same field may
        // lie at different offsets in each.
        explained.push_back(a.Header.Spans[i]);
        explained.push_back(b.Header.Spans[i]);
    }

    // Records are matched by offset and stored name; both lists are in
    // ascending offsets.
    std::map<std::pair<std::int32_t, std::string>, const TSavedHero*> inB;
    for (const TSavedHero& h : b.Heroes) inB.emplace(std::pair{h.Record.Offset, h.Record.Name}, &h);
    for (const TSavedHero& h : a.Heroes) {
        const auto match = inB.find({h.Record.Offset, h.Record.Name});
        if (match == inB.end()) {
            diff.OnlyInA.push_back(h.Record);
            Append(explained, HeroRecordSpans(h.Fields));
            continue;
        }
        const THeroFields& fieldsB = match->second->Fields;
        // What is left in the map after this loop are b's records without a partner. fieldsB
        // refers into b itself, not into the map, so it outlives the erase.
        inB.erase(match);
        THeroDiff hero{h.Record.Name, h.Record.Offset, CompareHeroFields(h.Fields, fieldsB)};
        if (hero.Changes.empty()) continue;
        for (const TFieldChange& change : hero.Changes) {
            Append(explained, HeroFieldSpans(h.Fields, change));
            Append(explained, HeroFieldSpans(fieldsB, change));
        }
        diff.Heroes.push_back(std::move(hero));
    }
    for (const TSavedHero& h : b.Heroes) {
        if (!inB.contains({h.Record.Offset, h.Record.Name})) continue;
        diff.OnlyInB.push_back(h.Record);
        Append(explained, HeroRecordSpans(h.Fields));
    }
    diff.Explained = Merged(std::move(explained));
    return diff;
}

TSaveFieldsDiff CompareSaveFields(TStream& a, const TSaveHeader& headerA, TStream& b, const TSaveHeader& headerB) {
    return CompareSaveFields(ReadSaveFields(a, headerA), ReadSaveFields(b, headerB));
}

// Returns whether the files differ at all, even when explained covers every difference and onRange
// is never called. Ranges are reported in ascending offsets.
bool CompareSaveBytes(TStream& a, TStream& b, const std::vector<TByteSpan>& explained,
                      const std::function<void(const TByteRange&)>& onRange) {
    const std::int64_t sizeA = a.Size(), sizeB = b.Size();
    const std::int64_t common = std::min(sizeA, sizeB);
    TAlignedBuffer bufferA(kCompareChunk), bufferB(kCompareChunk);
    a.Seek(0);
    b.Seek(0);

    bool differs = sizeA != sizeB;
    std::int64_t runStart = -1;  // the open run of unexplained differing bytes
    // Closes the open run, if there is one; at is the first offset behind it, so a run from 100
    // closed at 104 has length 4.
    auto endRun = [&](std::int64_t at) {
        if (runStart < 0) return;
        onRange({runStart, at - runStart, TByteRange::TSide::Both});
        runStart = -1;
    };
    auto span = explained.begin();
    for (std::int64_t base = 0; base < common; base += static_cast<std::int64_t>(kCompareChunk)) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(common - base, kCompareChunk));
        if (ReadFully(a, bufferA.data(), want) != want || ReadFully(b, bufferB.data(), want) != want)
            throw EReadError("The saves could not be read to their end");
        if (std::memcmp(bufferA.data(), bufferB.data(), want) == 0) {
            // A run may stay open across a chunk border, so that it is reported as one range. An
            // equal chunk ends it at the chunk's start.
            endRun(base);
            continue;
        }
        differs = true;
        for (std::size_t i = 0; i < want;) {
            // Equal stretches are skipped a block at a time.
            constexpr std::size_t kBlock = 64;
            // Skips only while no run is open, since an open run must end at its first equal byte.
            // After a difference at index 70, bytes are compared singly until index 128, where
            // skipping can resume.
            if (runStart < 0 && i % kBlock == 0 && i + kBlock <= want &&
                std::memcmp(bufferA.data() + i, bufferB.data() + i, kBlock) == 0) {
                i += kBlock;
                continue;
            }
            const std::int64_t at = base + static_cast<std::int64_t>(i);
            while (span != explained.end() && span->Offset + span->Length <= at) ++span;
            const bool inSpan = span != explained.end() && span->Offset <= at;
            // An explained byte ends a run even though it differs: if 10 to 19 differ and 13 and
            // 14 are explained, the ranges are 10 length 3 and 15 length 5.
            if (bufferA[i] != bufferB[i] && !inSpan) {
                if (runStart < 0) runStart = at;
            } else {
                endRun(at);
            }
            ++i;
        }
    }
    // Ends a run that reaches the end of the shorter file, before the tail is reported.
    endRun(common);
    // The longer file's tail is one range of its own, whatever explained holds: sizes 100 and 120
    // give offset 100, length 20, OnlyB.
    if (sizeA != sizeB)
        onRange({common, std::max(sizeA, sizeB) - common,
                 sizeA > sizeB ? TByteRange::TSide::OnlyA : TByteRange::TSide::OnlyB});
    return differs;
}

}  // namespace q4
