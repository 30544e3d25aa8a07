#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/EditingSession.h"
#include "model/UserPrompts.h"
#include "storage/Platform.h"

namespace q4::cli {

// The session's messages on a terminal. Warnings (the layout warning) and
// notes are printed to standard error at once and the work goes on; errors
// are kept, and the step that failed throws them, so that the command reports
// each failure once, with its own exit code. Questions are printed and
// answered with Cancel: the tool never waits for input. Texts from the save
// are Latin-1 and printed as UTF-8; a carriage return becomes a line break.
class TCliPrompts final : public TUserPrompts {
public:
    TMsgButton Message(const std::string& text, TMsgKind kind, const std::vector<TMsgButton>& buttons) override;
    // The errors told since the last call, one per line.
    [[nodiscard]] std::string TakeErrors();

private:
    std::string errors_;
};

// A directory of this run's own under the system's temporary folder, removed
// with its content when the object goes: the working copies of q4edit live
// here, never beside the save (the ".tmp" sibling belongs to the editor).
// The run holds its directory locked while it lives; directories of killed
// runs, which nobody holds, are removed when the next run makes its own.
class TPrivateDir {
public:
    TPrivateDir() : folder_("q4edit-") {}
    [[nodiscard]] std::string File(std::string_view name) const;

private:
    platform::TPrivateFolder folder_;
};

// True for a compressed save: the extension ".q4s" in any letter case.
[[nodiscard]] bool IsCompressedSaveName(std::string_view name);

// -o OUT promises to leave SAVE as it is, so an OUT that is SAVE itself
// (spelled otherwise, through a link, another name of the file) is refused
// before the save is read: replacing SAVE is what leaving out -o does, with
// its backup. Throws EUsageError.
void RequireOutputApartFromSave(const std::string& save, const std::string& output);

// A name typed on the command line (UTF-8) as the Latin-1 bytes a save
// stores. Throws EUsageError for a character outside Latin-1.
[[nodiscard]] std::string NameFromArgument(std::string_view utf8);

// A text read from the save as it is shown: up to its first zero byte, each
// byte a Latin-1 character, as UTF-8.
[[nodiscard]] std::string ShownText(std::string_view raw);

// What a command does with its save: only reads it (info, heroes, hero),
// edits and writes it back (set, apply), or edits and writes the result to
// another file (set -o, apply -o).
enum class TSaveUse { Read, Edit, EditToOutput };

// One save opened for a command: a private working copy (SAVE decompressed
// into it, or copied when SAVE is not compressed and the command edits)
// opened by an editing session. SAVE itself is only read: a command that
// only reads an uncompressed save reads it in place, without a copy. The session's steps return their
// outcomes; these calls turn a failed one into the exception that main()
// maps to an exit code: q4::Exception with the system's texts ("Cannot
// open file %s", "gZip Error :" + the codec's message, "Invalid file
// format"), EHeroNotFound with the not-found text.
class TSaveSession {
public:
    TSaveSession(const std::string& save, TSaveUse use, TSessionOptions options = {});
    ~TSaveSession();
    TSaveSession(const TSaveSession&) = delete;
    TSaveSession& operator=(const TSaveSession&) = delete;

    [[nodiscard]] TEditingSession& Session() { return *session_; }
    [[nodiscard]] bool SaveIsCompressed() const { return compressed_; }

    // Looks the hero up and loads it the way Find Hero does. Throws
    // EHeroNotFound with the not-found text, or q4::Exception for any other
    // failure the session reported.
    void LoadHero(const std::string& latin1Name);
    // Loads a record that the session's hero scan listed, by its offset.
    // Throws q4::Exception for any failure the session reported.
    void LoadHeroAt(const THeroRecordInfo& record);
    // Loads the record found for the name typed, or throws EHeroNotFound with
    // the not-found text when there is none.
    void LoadFound(const std::optional<THeroRecordInfo>& record, const std::string& latin1Name);
    // Stores the loaded hero's edits into the working copy. Throws
    // q4::Exception with the failure the session reported.
    void StoreHero();

    // Writes the working copy with the loaded hero stored to target,
    // compressed or not, through the session's save pipeline (failures
    // throw q4::Exception with its text).
    void WriteTo(const std::string& target, bool compressed);

private:
    // Returns when the step worked; throws EHeroNotFound with the not-found
    // text, or q4::Exception with the failure's message.
    void ThrowUnlessLoaded(const TLoadResult& result);

    TCliPrompts prompts_;
    TPrivateDir dir_;
    std::string workingCopy_;
    bool compressed_ = false;
    std::unique_ptr<TEditingSession> session_;  // goes before dir_ is removed
};

}  // namespace q4::cli
