// q4edit's commands on a save: info, spells, heroes, hero and set. Every one
// works through the editing session, so a hero is found, loaded and stored by
// exactly the editor's code: set on a private working copy, the others on a
// private copy of a compressed save or in place on an uncompressed one.

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "cli/Commands.h"
#include "cli/HeroPrinting.h"
#include "cli/JsonWriter.h"
#include "cli/LoadedHeroFields.h"
#include "cli/SaveAccess.h"
#include "cli/SetOptions.h"
#include "model/EditingSession.h"
#include "model/HeroFields.h"
#include "model/HeroRecord.h"
#include "model/HeroVocabulary.h"
#include "model/HexText.h"
#include "model/SaveHeader.h"
#include "model/SpellCatalogue.h"
#include "storage/FileNames.h"

namespace q4::cli {

namespace {

// ---- info -----------------------------------------------------------------------

void RunInfo(const std::string& save, bool json) {
    // Read use: info only looks at the save. A failure while opening leaves this function as an
    // exception, before anything has been printed.
    TSaveSession opened(save, TSaveUse::Read);
    // A reference, not a copy, so opened has to stay in scope until the last field is printed.
    const TGeneralInfo& info = opened.Session().Header()->Info;
    if (json) {
        TJsonWriter w(std::cout);
        w.BeginObject();
        // Each row holds a pointer to a member of TGeneralInfo, which info.*field.Text follows.
        // Both forms walk the same table, JSON with Key and plain text with Caption, so a new row
        // shows up in both in table order.
        for (const TGeneralField& field : kGeneralFields) {
            w.Key(field.Key);
            w.String(ShownText(info.*field.Text));
        }
        w.EndObject();
        return;
    }
    for (const TGeneralField& field : kGeneralFields)
        std::cout << field.Caption << ": " << ShownText(info.*field.Text) << '\n';
}

// ---- spells ---------------------------------------------------------------------

int SortModeByName(const std::string& name) {
    // The comparison is exact, so the caller passes lower case. Whatever matches none of the
    // three, "number" included, means number order; the option's own check has already turned
    // other words away.
    if (name == "name") return kSortByName;
    if (name == "level") return kSortByLevel;
    if (name == "school") return kSortBySchool;
    return kSortByNumber;
}

void RunSpells(const std::string& sort, bool json) {
    // The catalogue is built in number order; the chosen order is sorted from
    // there, as the editor shows it right after a hero is loaded.
    TSpellList spells;
    BuildSpellCatalogue(spells);
    // Sorts the list in place, so the catalogue has to be built first. Sorting by number also
    // passes through here, on a list that already has that order.
    SortSpells(spells, SortModeByName(sort), 0, kLastSpell);
    if (!json) {
        for (const TSpellRecord& r : spells) std::cout << ShownText(SpellItemText(r)) << '\n';
        return;
    }
    TJsonWriter w(std::cout);
    w.BeginArray();
    // Number stays the spell's own number whatever the order chosen, so a reader of the JSON must
    // not take the place in the array for it. School is written as a number, Level and Name as
    // text.
    for (const TSpellRecord& r : spells) {
        w.BeginObject();
        w.Key("Number");
        w.Number(r.Number);
        w.Key("School");
        w.Number(r.School);
        w.Key("Level");
        w.String(ShownText(r.Level));
        w.Key("Name");
        w.String(ShownText(r.Name));
        w.EndObject();
    }
    w.EndArray();
}

// ---- heroes ---------------------------------------------------------------------

void RunHeroes(const std::string& save, bool json) {
    TSaveSession opened(save, TSaveUse::Read);
    // The whole scan is done before the first output, so a scan that throws leaves no half-written
    // JSON behind. With no heroes the JSON is an empty array and the plain form prints nothing.
    const std::vector<THeroRecordInfo> heroes = opened.Session().ScanHeroes();
    if (!json) {
        for (const THeroRecordInfo& h : heroes)
            std::cout << HeroOffsetText(h.Offset) << "  " << LayoutName(h.Layout) << "  "
                      << ShownText(h.Name) << '\n';
        return;
    }
    TJsonWriter w(std::cout);
    w.BeginArray();
    for (const THeroRecordInfo& h : heroes) {
        w.BeginObject();
        w.Key("Offset");
        // The same text as in the plain list, and so a JSON string rather than a number.
        w.String(HeroOffsetText(h.Offset));
        w.Key("Layout");
        w.String(LayoutName(h.Layout));
        w.Key("Name");
        w.String(ShownText(h.Name));
        w.EndObject();
    }
    w.EndArray();
}

// ---- hero -----------------------------------------------------------------------

void RunHero(const std::string& save, const std::string& name, bool json) {
    // Converted before the save is opened, so an argument that fails here costs no file access.
    const std::string latin1Name = NameFromArgument(name);
    TSaveSession opened(save, TSaveUse::Read);
    // Has to come before FieldsOfLoadedHero, which reads the hero the session has loaded.
    // Exceptions are not caught here: they pass through the parser to main, which picks the exit
    // code.
    opened.LoadHero(latin1Name);
    PrintHero(FieldsOfLoadedHero(opened), json);
}

// ---- set ------------------------------------------------------------------------

struct TSetCommand {
    std::string Save, Name;
    // CLI11 fills Skills, Learn and Forget directly; Numbers and Choices are copied in by set's
    // callback, and only for options that were given.
    TSetArguments Edits;
    // Empty means that the result replaces Save.
    std::string Output;
    // Matters only without Output, since RunSet keeps no backup when it writes elsewhere.
    bool NoBackup = false;
    bool Json = false;
};

void RunSet(const TSetCommand& cmd) {
    // Everything the command line says is checked before the save is touched.
    const std::string latin1Name = NameFromArgument(cmd.Name);
    const THeroEdits edits = ResolveSetEdits(cmd.Edits);

    const bool toOutput = !cmd.Output.empty();
    // With an output no backup is kept, so an output that is the save itself would replace it with
    // nothing to go back to. The check comes before the save is opened.
    if (toOutput) RequireOutputApartFromSave(cmd.Save, cmd.Output);
    TSessionOptions options;
    // A backup is kept for a plain set, but not with --no-backup, and not with -o, which leaves
    // the save as it is.
    options.Backup = !toOutput && !cmd.NoBackup;
    TSaveSession opened(cmd.Save, toOutput ? TSaveUse::EditToOutput : TSaveUse::Edit, options);
    opened.LoadHero(latin1Name);
    ApplyHeroEdits(opened.Session(), edits);
    // With -o the new name decides the form: a compressed save written to "demo.bin" comes out
    // uncompressed. Without it the save keeps the form it had.
    if (toOutput) opened.WriteTo(cmd.Output, IsCompressedSaveName(cmd.Output));
    else opened.WriteTo(cmd.Save, opened.SaveIsCompressed());
    // Reached only once the write has returned, so a failed write never shows the hero as changed.
    PrintHero(FieldsOfLoadedHero(opened), cmd.Json);
}

}  // namespace

// Only registers the commands. The callback of the chosen one runs later, inside app.parse, after
// its options have been filled in.
void AddSaveCommands(CLI::App& app) {
    // The options live as long as the application: CLI11 fills them in while
    // parsing and the callbacks read them afterwards.
    struct TOptions {
        // Save, Name and Json are shared by several commands. That works because main requires
        // exactly one subcommand, so only one of them fills and reads them in a run.
        std::string Save, Name, Sort = "number";
        bool Json = false;
        TSetCommand Set;
        // Raw text of set's options. An empty string here does not tell whether the option was
        // given, which is why the callback asks the option's count.
        THeroNumberArray<std::string> Numbers;
        THeroChoiceArray<std::string> Choices;
    };
    // Each callback captures o by value and so shares ownership after this function returns. The
    // references handed to add_option point into this same object.
    auto o = std::make_shared<TOptions>();
    // Help texts of the arguments more than one command takes.
    constexpr char kSaveHelp[] = "the save (.q4s compressed, else uncompressed)";
    constexpr char kNameHelp[] = "the hero's name (letter case ignored)";
    const std::string kSpellHelp = "spell number " + SpellNumberRangeText() + ", all, or spell name (repeatable)";

    CLI::App* info = app.add_subcommand("info", "Show the save's general information");
    info->add_option("SAVE", o->Save, kSaveHelp)->required();
    info->add_flag("--json", o->Json, "print JSON");
    info->callback([o] { RunInfo(o->Save, o->Json); });

    CLI::App* spells = app.add_subcommand("spells", "List the spell catalogue");
    spells->add_option("--sort", o->Sort, "order: number (default), name, level or school")
        ->check(CLI::IsMember({"number", "name", "level", "school"}, CLI::ignore_case));
    spells->add_flag("--json", o->Json, "print JSON");
    // The check above ignores letter case, so "Level" is lowered here to match the words
    // SortModeByName compares with.
    spells->callback([o] { RunSpells(AsciiLower(o->Sort), o->Json); });

    CLI::App* heroes = app.add_subcommand("heroes", "List the hero records of a save by offset");
    heroes->add_option("SAVE", o->Save, kSaveHelp)->required();
    heroes->add_flag("--json", o->Json, "print JSON");
    heroes->callback([o] { RunHeroes(o->Save, o->Json); });

    CLI::App* hero = app.add_subcommand("hero", "Show the hero that Find Hero would load for NAME");
    hero->add_option("SAVE", o->Save, kSaveHelp)->required();
    hero->add_option("NAME", o->Name, kNameHelp)->required();
    hero->add_flag("--json", o->Json, "print JSON");
    hero->callback([o] { RunHero(o->Save, o->Name, o->Json); });

    CLI::App* set = app.add_subcommand("set", "Change a hero, write the save, and show the hero");
    set->add_option("SAVE", o->Set.Save, kSaveHelp)->required();
    set->add_option("NAME", o->Set.Name, kNameHelp)->required();
    // The option handles are kept under the same index as the texts, so that the callback can pair
    // them.
    THeroNumberArray<CLI::Option*> numbers;
    for (const THeroField& field : kHeroNumbers)
        numbers[field.Number] = set->add_option(FieldOption(field), o->Numbers[field.Number], FieldHelp(field));
    THeroChoiceArray<CLI::Option*> choices;
    for (const THeroField& field : kHeroChoices)
        choices[field.Choice] = set->add_option(FieldOption(field), o->Choices[field.Choice], FieldHelp(field));
    // By default a vector option goes on taking the arguments after it. With this off, "--learn 5
    // demo.q4s" takes only 5 and leaves demo.q4s to be SAVE; several values need the option
    // repeated.
    set->add_option("--skill", o->Set.Edits.Skills, SkillHelp())->allow_extra_args(false);
    set->add_option("--learn", o->Set.Edits.Learn, kSpellHelp)->allow_extra_args(false);
    set->add_option("--forget", o->Set.Edits.Forget, kSpellHelp)->allow_extra_args(false);
    set->add_option("-o,--output", o->Set.Output,
                    "write the result here (compressed when it ends in .q4s) and leave SAVE as it is; OUT must "
                    "not be SAVE");
    set->add_flag("--no-backup", o->Set.NoBackup, "do not keep SAVE as SAVE.bak before replacing it");
    set->add_flag("--json", o->Set.Json, "print the hero as JSON");
    set->footer(
        "Without -o the result replaces SAVE, which is first kept as SAVE.bak. Values out of range, unknown "
        "names and ambiguous spell names are usage errors (exit 2) and nothing is written.\n");
    // The handle arrays are copied into the callback because the locals are gone by the time it
    // runs; the options they point to belong to app.
    set->callback([o, numbers, choices] {
        TSetArguments& e = o->Set.Edits;
        // Options left out stay nullopt, which ResolveSetEdits passes on as no edit.
        for (const THeroField& field : kHeroNumbers)
            if (numbers[field.Number]->count() > 0) e.Numbers[field.Number] = o->Numbers[field.Number];
        for (const THeroField& field : kHeroChoices)
            if (choices[field.Choice]->count() > 0) e.Choices[field.Choice] = o->Choices[field.Choice];
        RunSet(o->Set);
    });
}

}  // namespace q4::cli
