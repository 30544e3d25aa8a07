#include "cli/SaveAccess.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <utility>

#include "cli/Commands.h"
#include "cli/TerminalText.h"
#include "model/HeroRecord.h"
#include "model/Latin1.h"
#include "storage/Exceptions.h"
#include "storage/FileNames.h"
#include "storage/SaveTargets.h"

namespace q4::cli {

TMsgButton TCliPrompts::Message(const std::string& text, TMsgKind kind, const std::vector<TMsgButton>& buttons) {
    if (kind == TMsgKind::Error) {
        errors_ += (errors_.empty() ? "" : "\r") + text;
    } else {
        // The only text here with bytes from the save in it is the layout
        // warning; the rest is ASCII or already UTF-8.
        const std::string shown = kind == TMsgKind::Warning ? Latin1ToUtf8(text) : text;
        std::cerr << ForTerminal(shown) << '\n';
    }
    for (const TMsgButton b : buttons)
        if (b == TMsgButton::Cancel) return b;
    return buttons.empty() ? TMsgButton::Ok : buttons.front();
}

std::string TCliPrompts::TakeErrors() { return std::exchange(errors_, std::string()); }

std::string TPrivateDir::File(std::string_view name) const { return folder_.Path() + "/" + std::string(name); }

bool IsCompressedSaveName(std::string_view name) { return TWorkingCopy::IsCompressedName(std::string(name)); }

void RequireOutputApartFromSave(const std::string& save, const std::string& output) {
    const bool sameFile = IsSameFile(save, output) ||
                          ExpandFileName(RealSaveName(save)) == ExpandFileName(RealSaveName(output));
    if (sameFile)
        throw EUsageError("-o: \"" + output + "\" is SAVE itself, which -o leaves as it is; leave out -o to replace "
                          "SAVE (kept as SAVE.bak)");
}

std::string NameFromArgument(std::string_view utf8) {
    auto latin1 = Utf8ToLatin1(utf8);
    if (!latin1)
        throw EUsageError("NAME: \"" + std::string(utf8) + "\": " + std::string(kNameOutsideLatin1));
    return *latin1;
}

std::string ShownText(std::string_view raw) { return Latin1ToUtf8(raw.substr(0, raw.find('\0'))); }

TSaveSession::TSaveSession(const std::string& save, TSaveUse use, TSessionOptions options)
    : workingCopy_(dir_.File("working.tmp")), compressed_(IsCompressedSaveName(save)) {
    session_ = std::make_unique<TEditingSession>(prompts_, options);
    // A command that writes the save back takes its turn before reading it:
    // another run of ours then writes before this one reads, or after this
    // one has written, never in between.
    if (use == TSaveUse::Edit) ThrowUnlessLoaded(session_->HoldForWriting(save));
    if (compressed_) {
        // Through the session's codec, which keeps the gzip time stamp for the
        // compression that writes the result.
        ThrowUnlessLoaded(session_->DecompressFile(save, workingCopy_));
    } else if (use == TSaveUse::Read) {
        ThrowUnlessLoaded(session_->OpenWorkingCopy(save, save, TWorkingCopy::TAccess::ReadOnly));
        return;
    } else {
        ThrowUnlessLoaded(session_->CopyFile(save, workingCopy_));
    }
    ThrowUnlessLoaded(session_->OpenWorkingCopy(workingCopy_, save));
}

TSaveSession::~TSaveSession() { session_.reset(); }

void TSaveSession::LoadHero(const std::string& latin1Name) { ThrowUnlessLoaded(session_->FindHero(latin1Name)); }

void TSaveSession::LoadHeroAt(const THeroRecordInfo& record) { ThrowUnlessLoaded(session_->LoadHeroAt(record)); }

void TSaveSession::LoadFound(const std::optional<THeroRecordInfo>& record, const std::string& latin1Name) {
    if (!record) throw EHeroNotFound(Latin1ToUtf8(HeroNotFoundMessage(latin1Name)));
    ThrowUnlessLoaded(session_->LoadHeroAt(*record));
}

void TSaveSession::StoreHero() {
    if (!session_->StoreHero()) throw Exception(prompts_.TakeErrors());
}

void TSaveSession::WriteTo(const std::string& target, bool compressed) {
    if (!session_->WriteTo(target, compressed)) throw Exception(prompts_.TakeErrors());
}

void TSaveSession::ThrowUnlessLoaded(const TLoadResult& result) {
    switch (result.Outcome) {
        case TLoadOutcome::Loaded: return;
        // The not-found text names the hero in the save's Latin-1.
        case TLoadOutcome::NotFound: throw EHeroNotFound(Latin1ToUtf8(prompts_.TakeErrors()));
        case TLoadOutcome::Cancelled:
        case TLoadOutcome::Failed: break;
    }
    throw Exception(prompts_.TakeErrors());
}

}  // namespace q4::cli
