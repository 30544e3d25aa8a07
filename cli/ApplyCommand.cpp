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
#include "model/HeroFinder.h"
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
    for (std::size_t i = 0; i < kHeroFields.size(); ++i) {
        const THeroField& field = kHeroFields[i];
        const std::optional<std::string>& given = entry.FixedTexts[i];
        if (!given) continue;
        const std::string stored = field.Shown(hero);
        if (AsciiLower(*given) != AsciiLower(stored))
            throw EUsageError(std::string(field.Key) + ": \"" + *given + "\" cannot be changed; the record holds \"" +
                              stored + "\"");
    }
    for (const THeroField& field : kHeroChoices) {
        const auto& stored = entry.StoredChoices[field.Choice];
        if (stored && *stored != hero.Choices[field.Choice])
            throw EUsageError(std::string(field.IndexKey) + ": " + std::to_string(*stored) + " is not accepted; it takes " +
                              ChoiceIndexText(field));
    }
    for (std::size_t s = 0; s < entry.StoredSkills.size(); ++s)
        if (entry.StoredSkills[s] && *entry.StoredSkills[s] != hero.Skills[s])
            throw EUsageError(std::string(kSkillsField.Key) + ": " + std::string(kSkillsField.ItemNames[s]) + " " +
                              std::to_string(*entry.StoredSkills[s]) +
                              " is not accepted; it takes a level name or a number " +
                              ChoiceValuesPhrase(kSkillsField));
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
    if (!entry.Name) throw EHeroNotFound("No hero record that heroes lists lies at offset " + offset);
    opened.LoadHero(*entry.Name);
    if (opened.Session().Anchors().HeroPos != *entry.Offset)
        throw EUsageError("Offset: the hero of that name lies at " +
                         HeroOffsetText(opened.Session().Anchors().HeroPos) + ", not at " +
                         offset);
}

// The finder for the entries chosen by name alone, with all their names
// looked up in one pass over the save.
THeroFinder NameFinder(TSaveSession& opened, const std::vector<TApplyEntry>& entries) {
    std::vector<std::string> names;
    for (const TApplyEntry& entry : entries)
        if (entry.Name && !entry.Offset) names.push_back(*entry.Name);
    TSrchFileStream* stream = opened.Session().WorkingCopyStream();
    if (!stream) throw Exception("The working copy is not open");
    return THeroFinder(*stream, names);
}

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
    if (toOutput) RequireOutputApartFromSave(cmd.Save, cmd.Output);
    TSessionOptions options;
    options.Backup = !toOutput && !cmd.NoBackup;
    TSaveSession opened(cmd.Save, toOutput ? TSaveUse::EditToOutput : TSaveUse::Edit, options);

    // Each hero is loaded (which stores the one before into the private
    // working copy), checked and edited; nothing reaches SAVE or OUT until
    // every entry has passed.
    THeroFinder finder = NameFinder(opened, entries);
    std::optional<std::vector<THeroRecordInfo>> scan;
    std::set<std::int32_t> edited;
    std::vector<THeroResult> results;
    for (const TApplyEntry& entry : entries) {
        try {
            if (entry.Offset) {
                LoadEntryHeroByOffset(opened, entry, scan);
            } else {
                // The edits so far go into the working copy first, so that the
                // finder sees the save as Find Hero would.
                opened.StoreHero();
                opened.LoadFound(finder.Find(*entry.Name), *entry.Name);
            }
            const THeroFields before = FieldsOfLoadedHero(opened);
            if (!edited.insert(before.Offset).second)
                throw EUsageError("the hero at offset " + HeroOffsetText(before.Offset) +
                                 " is named by an earlier entry too");
            CheckUnchangeable(entry, before);
            // The hero's record is about to change.
            finder.Invalidate(HeroRecordSpan(before));
            ApplyHeroEdits(opened.Session(), entry.Edits);
            results.push_back({before.Name, before.Offset, CompareHeroFields(before, FieldsOfLoadedHero(opened))});
        } catch (const EUsageError& e) {
            throw EUsageError(entry.Label() + ": " + e.what());
        } catch (const EHeroNotFound& e) {
            throw EHeroNotFound(entry.Label() + ": " + e.what());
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
                      "write the result here (compressed when it ends in .q4s) and leave SAVE as it is; OUT "
                      "must not be SAVE");
    apply->add_flag("--no-backup", o->NoBackup, "do not keep SAVE as SAVE.bak before replacing it");
    apply->add_flag("--dry-run", o->DryRun, "write nothing; show what would change");
    apply->add_flag("--json", o->Json, "print the changes as JSON");
    std::string fieldKeys;
    for (const THeroField& field : kHeroNumbers) fieldKeys += std::string(field.Key) + ", ";
    for (const THeroField& field : kHeroChoices)
        fieldKeys += std::string(field.Key) + " or " + std::string(field.IndexKey) + ", ";
    const std::string skills(kSkillsField.Key), spells(kSpellsField.Key);
    apply->footer(
        "EDITS is a JSON array with one object per hero: \"Name\" (found as hero finds it) or \"Offset\" (8 hex "
        "digits, as heroes prints it), and the keys of hero --json that set can change: " + fieldKeys + skills +
        " (skill name to level), " + spells + " (the whole known set, by "
        "number), Learn and Forget (spell numbers or names). For example:\n"
        "  [{\"Name\": \"Gorlag\", \"Level\": 30, \"" + skills + "\": {\"Chaos Magic\": \"Expert\"}, \"Learn\": "
        "[\"Fireball\"]},\n   {\"Offset\": \"00001A2B\", \"" + spells + "\": [0, 5, 17]}]\n"
        "Every entry is checked before anything is written: an unknown key, a value out of range, an ambiguous "
        "name or a hero named twice is a usage error (exit 2), a hero not found exits with 3, and nothing is "
        "written. Without -o the result replaces SAVE, which is first kept as SAVE.bak. Prints, per hero, each "
        "field that changed (or with --dry-run would change), old and new.\n");
    apply->callback([o] { RunApply(*o); });
}

}  // namespace q4::cli
