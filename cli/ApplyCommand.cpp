// q4edit apply: the edits of many heroes from one JSON file, in one pass over
// the save. Every entry is checked before anything is written; then the save
// is decompressed once, each hero is loaded and stored through the editing
// session exactly as `set` does it, and the result is compressed once and
// written with set's safe write and backup rule.

#include <CLI/CLI.hpp>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "model/HexText.h"
#include "cli/Commands.h"
#include "cli/EditsFile.h"
#include "cli/FieldChanges.h"
#include "cli/JsonWriter.h"
#include "cli/LoadedHeroFields.h"
#include "cli/SaveAccess.h"
#include "model/EditingSession.h"
#include "model/HeroLookup.h"
#include "model/SaveDiff.h"
#include "model/SaveHeader.h"
#include "storage/Exceptions.h"
#include "storage/FileNames.h"

namespace q4::cli {

namespace {

struct TApplyCommand {
    std::string Save, Edits, Output;
    bool NoBackup = false, DryRun = false, Json = false;
};

struct THeroResult {
    std::string Name;
    std::int32_t Offset = 0;
    std::vector<TFieldChange> Changes;
};

std::string ReadEditsText(const std::string& name) {
    if (name == "-") return {std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    std::ifstream in(name, std::ios::binary);
    if (!in) throw EFOpenError(name);
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw EReadError("Cannot read file " + name);
    return text.str();
}

// Values the entry gives that cannot be edited must be the record's own.
void CheckUnchangeable(const TApplyEntry& entry, const THeroFields& hero) {
    auto refuse = [](std::string_view key, const std::string& given, const std::string& stored) {
        throw UsageError(std::string(key) + ": \"" + given + "\" cannot be changed; the record holds \"" + stored + "\"");
    };
    if (entry.Portrait && AsciiLower(*entry.Portrait) != AsciiLower(PortraitText(hero.Portrait)))
        refuse("Portrait", *entry.Portrait, PortraitText(hero.Portrait));
    const std::string spellsOffset = SpellBlockText(hero.SpellsOffset);
    if (entry.SpellsOffset && AsciiLower(*entry.SpellsOffset) != AsciiLower(spellsOffset))
        refuse("SpellsOffset", *entry.SpellsOffset, spellsOffset);
    if (entry.Layout && AsciiLower(*entry.Layout) != LayoutName(hero.Layout))
        refuse("Layout", *entry.Layout, std::string(LayoutName(hero.Layout)));
    if (entry.StoredClass && *entry.StoredClass != hero.ClassIndex)
        throw UsageError("ClassIndex: " + std::to_string(*entry.StoredClass) +
                         " is not accepted; it takes a class index from 0 to 49");
    for (std::size_t s = 0; s < entry.StoredSkills.size(); ++s)
        if (entry.StoredSkills[s] && *entry.StoredSkills[s] != hero.Skills[s])
            throw UsageError("Skills: " + std::string(SkillNames[s]) + " " + std::to_string(*entry.StoredSkills[s]) +
                             " is not accepted; it takes a level name or a number from -1 to 4");
}

// Loads the hero of an entry that gives an offset. An offset alone must be a
// record that the hero scan lists. A name and an offset (as `hero --json` prints
// them) name that listed record, or else the hero that Find Hero finds by the
// name, which must lie at the offset: so every hero that `hero` shows can be
// applied back, also one whose layout the scan does not know.
void LoadEntryHeroByOffset(TSaveSession& opened, const TApplyEntry& entry,
                           std::optional<std::vector<THeroRecordInfo>>& scan) {
    if (!scan) scan = opened.Session().ScanHeroes();
    const std::string offset = HeroOffsetText(*entry.Offset);
    const auto record = std::find_if(scan->begin(), scan->end(),
                                     [&](const THeroRecordInfo& r) { return r.Offset == *entry.Offset; });
    if (record != scan->end() && (!entry.Name || AsciiLower(*entry.Name) == AsciiLower(record->Name))) {
        opened.LoadHeroAt(*record);
        return;
    }
    if (!entry.Name) throw HeroNotFound("No hero record that heroes lists lies at offset " + offset);
    opened.LoadHero(*entry.Name);
    if (opened.Session().Anchors().HeroPos != *entry.Offset)
        throw UsageError("Offset: the hero of that name lies at " +
                         HeroOffsetText(opened.Session().Anchors().HeroPos) + ", not at " +
                         offset);
}

// What one pass over the save found for the entries chosen by name alone,
// and whether it still holds once earlier entries have been stored: the edits
// only change bytes inside the records they edit, so a hit can only appear or
// vanish where its bytes reach into one of those records.
class TNameLookups {
public:
    TNameLookups(TSaveSession& opened, const std::vector<TApplyEntry>& entries) : opened_(opened) {
        std::vector<std::string> names;
        for (const TApplyEntry& entry : entries)
            if (entry.Name && !entry.Offset) {
                index_[entry.Index] = names.size();
                names.push_back(*entry.Name);
            }
        if (TStream* stream = opened.Session().WorkingCopyStream(); stream && !names.empty())
            hits_ = FindHeroRecords(*stream, names);
    }

    // Loads the entry's hero as Find Hero would find it now: through the
    // pass's hit while no stored edit can have moved it, else by Find Hero.
    void Load(const TApplyEntry& entry) {
        const THeroHit& hit = hits_.at(index_.at(entry.Index));
        // The edits so far go into the working copy first, as the load would.
        opened_.Session().StoreHero();
        if (hit.Pos >= 0 && StillFirst(*entry.Name, hit))
            opened_.LoadHeroAt({hit.Pos, TSpellLayout::Standard, hit.Name});
        else
            opened_.LoadHero(*entry.Name);
    }

    // The loaded hero is about to be edited: its record may now change.
    void Editing(const THeroFields& hero) {
        const std::int64_t end = std::int64_t{hero.Offset} + kNameOffset + static_cast<std::int64_t>(hero.Name.size()) +
                                 HeroDataLength(hero.Layout);
        edited_.push_back({hero.Offset, end - hero.Offset});
    }

private:
    bool StillFirst(const std::string& name, const THeroHit& hit) {
        TStream* stream = opened_.Session().WorkingCopyStream();
        if (!stream) return false;
        const std::string wrapped = "_" + name + "_";
        const bool hitWrapped = hit.Name != name;
        const std::int64_t hitExtent = HeroHitExtent(hit.Name.size());
        for (const TByteSpan& r : edited_) {
            if (hit.Pos - 1 < r.Offset + r.Length && r.Offset < hit.Pos - 1 + hitExtent) return false;
            for (const bool isWrapped : {false, true}) {
                const std::string& form = isWrapped ? wrapped : name;
                if (isWrapped && !hitWrapped) continue;  // the bare form wins wherever it is
                // HeroPos values whose hit bytes reach into the record.
                const std::int64_t extent = HeroHitExtent(form.size());
                const std::int32_t other = FindHeroHitIn(*stream, form, r.Offset - extent + 2, r.Offset + r.Length + 1);
                if (other < 0) continue;
                if ((!isWrapped && hitWrapped) || other < hit.Pos) return false;
            }
        }
        return true;
    }

    TSaveSession& opened_;
    std::map<std::size_t, std::size_t> index_;  // entry index -> names index
    std::vector<THeroHit> hits_;
    std::vector<TByteSpan> edited_;
};

void PrintResults(const std::vector<THeroResult>& results, const TApplyCommand& cmd) {
    if (cmd.Json) {
        TJsonWriter w(std::cout);
        w.BeginObject();
        w.Key("DryRun");
        w.Bool(cmd.DryRun);
        w.Key("Heroes");
        w.BeginArray();
        for (const THeroResult& r : results) WriteHeroChanges(w, r.Name, r.Offset, r.Changes);
        w.EndArray();
        w.EndObject();
        return;
    }
    for (const THeroResult& r : results) {
        std::cout << HeroHeading(r.Name, r.Offset) << (r.Changes.empty() ? ": no change\n" : ":\n");
        PrintChanges(std::cout, r.Changes);
    }
}

void RunApply(const TApplyCommand& cmd) {
    const std::vector<TApplyEntry> entries = ParseEditsFile(ReadEditsText(cmd.Edits));

    const bool toOutput = !cmd.Output.empty();
    TSessionOptions options;
    options.Backup = !toOutput && !cmd.NoBackup;
    TSaveSession opened(cmd.Save, options);

    // Each hero is loaded (which stores the one before into the private
    // working copy), checked and edited; nothing reaches SAVE or OUT until
    // every entry has passed.
    TNameLookups lookups(opened, entries);
    std::optional<std::vector<THeroRecordInfo>> scan;
    std::set<std::int32_t> edited;
    std::vector<THeroResult> results;
    for (const TApplyEntry& entry : entries) {
        try {
            if (entry.Offset) LoadEntryHeroByOffset(opened, entry, scan);
            else lookups.Load(entry);
            const THeroFields before = FieldsOfLoadedHero(opened);
            if (!edited.insert(before.Offset).second)
                throw UsageError("the hero at offset " + HeroOffsetText(before.Offset) +
                                 " is named by an earlier entry too");
            CheckUnchangeable(entry, before);
            lookups.Editing(before);
            ApplySetEdits(opened.Session(), entry.Edits);
            results.push_back({before.Name, before.Offset, CompareHeroFields(before, FieldsOfLoadedHero(opened))});
        } catch (const UsageError& e) {
            throw UsageError(entry.Label() + ": " + e.what());
        } catch (const HeroNotFound& e) {
            throw HeroNotFound(entry.Label() + ": " + e.what());
        }
    }

    if (!cmd.DryRun) {
        if (toOutput) opened.WriteTo(cmd.Output, IsCompressedSaveName(cmd.Output));
        else opened.WriteTo(cmd.Save, opened.SaveIsCompressed());
    }
    PrintResults(results, cmd);
}

}  // namespace

void AddApplyCommand(CLI::App& app) {
    auto o = std::make_shared<TApplyCommand>();
    CLI::App* apply = app.add_subcommand("apply", "Change many heroes from a JSON file of edits, and write the save once");
    apply->add_option("SAVE", o->Save, "the save (.q4s compressed, else uncompressed)")->required();
    apply->add_option("EDITS", o->Edits, "the JSON file of edits, or - for standard input")->required();
    apply->add_option("-o,--output", o->Output,
                      "write the result here (compressed when it ends in .q4s) and leave SAVE as it is");
    apply->add_flag("--no-backup", o->NoBackup, "do not keep SAVE as SAVE.bak before replacing it");
    apply->add_flag("--dry-run", o->DryRun, "write nothing; show what would change");
    apply->add_flag("--json", o->Json, "print the changes as JSON");
    std::string numberKeys;
    for (const THeroNumberField& field : kHeroNumbers) numberKeys += std::string(field.Key) + ", ";
    apply->footer(
        "EDITS is a JSON array with one object per hero: \"Name\" (found as hero finds it) or \"Offset\" (8 hex "
        "digits, as heroes prints it), and the keys of hero --json that set can change: " + numberKeys +
        "Class or ClassIndex, Skills (skill name to level), Spells (the whole known set, by "
        "number), Learn and Forget (spell numbers or names). For example:\n"
        "  [{\"Name\": \"Gorlag\", \"Level\": 30, \"Skills\": {\"Chaos Magic\": \"Expert\"}, \"Learn\": "
        "[\"Fireball\"]},\n   {\"Offset\": \"00001A2B\", \"Spells\": [0, 5, 17]}]\n"
        "Every entry is checked before anything is written: an unknown key, a value out of range, an ambiguous "
        "name or a hero named twice is a usage error (exit 2), a hero not found exits with 3, and nothing is "
        "written. Without -o the result replaces SAVE, which is first kept as SAVE.bak. Prints, per hero, each "
        "field that changed (or with --dry-run would change), old and new.\n");
    apply->callback([o] { RunApply(*o); });
}

}  // namespace q4::cli
