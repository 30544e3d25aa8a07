#include "tests/support/SessionModel.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "model/EditingSession.h"
#include "model/HeroRecord.h"
#include "tests/support/GzipFiles.h"
#include "tests/support/SaveBuilder.h"
#include "tests/support/TempDir.h"

namespace q4::test {

namespace {

using Bytes = std::vector<unsigned char>;

constexpr std::int32_t kLevelOffset = 12;  // from HeroPos, 2 bytes
constexpr std::size_t kCutBytes = 1;       // the last hero's record loses this much

// The decompressed content of a save file, or nothing when it cannot be read
// as gzip.
std::optional<Bytes> Decompressed(const std::string& name) {
    try {
        return ReadDecompressed(name);
    } catch (...) {
        return std::nullopt;
    }
}

std::string WithExtension(const std::string& name, const std::string& ext) {
    const auto slash = name.find_last_of('/');
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name + ext;
    return name.substr(0, dot) + ext;
}

bool HasExtension(const std::string& name, const std::string& lowerExt) {
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == lowerExt;
}

// The reference model's own naming rules (written here, not taken from the
// code under test).
std::string ModelWorkingName(const std::string& name) {
    return HasExtension(name, ".tmp") ? name : WithExtension(name, ".tmp");
}
std::string ModelCompressedName(const std::string& name) {
    return HasExtension(name, ".q4s") ? name : WithExtension(name, ".q4s");
}

// Answers questions at random and counts the errors shown.
class TRandomPrompts final : public TUserPrompts {
public:
    explicit TRandomPrompts(const TChoice& choose) : choose_(choose) {}

    TMsgButton Message(const std::string& text, TMsgKind kind, const std::vector<TMsgButton>& buttons) override {
        if (kind == TMsgKind::Error) {
            ++Errors;
            LastError = text;
        }
        if (kind == TMsgKind::Confirm && !buttons.empty()) {
            ++Questions;
            Answer = buttons[choose_(static_cast<std::uint32_t>(buttons.size()))];
            return *Answer;
        }
        return buttons.empty() ? TMsgButton::Ok : buttons.front();
    }
    void NewStep() {
        Errors = 0;
        Answer.reset();
        LastError.clear();
    }

    int Errors = 0;
    std::size_t Questions = 0;
    std::optional<TMsgButton> Answer;
    std::string LastError;

private:
    TChoice choose_;
};

// A file the model knows byte for byte, and whether this session made it.
struct TKnownFile {
    Bytes Content;
    bool Ours = false;
};

class TModel {
public:
    TModel(const TChoice& choose, const TFaultHooks& faults, const std::function<void(const std::string&)>& log)
        : choose_(choose), faults_(faults), log_(log), prompts_(choose), otherPrompts_(choose) {
        TSaveSpec plan;
        plan.Size = 3000;
        THeroSpec gorlag;
        gorlag.Name = "Gorlag";
        gorlag.Level = 12;
        gorlag.Spells = THeroSpec::SpellBitmap({1, 5, 100});
        THeroSpec mira;
        mira.Name = "Mira";
        mira.Marker = kMarkerExtended;
        THeroSpec tail;
        tail.Name = "Tail";
        plan.Heroes = {gorlag, mira, tail};
        const TBuiltSave built = BuildSave(plan);
        base_ = built.Bytes;
        firstHeroPos_ = built.HeroPos[0];
        // Tail's record runs past the end: its spell points are cut.
        const std::size_t tailEnd = static_cast<std::size_t>(built.HeroPos[2]) - 1 + HeroRecordExtent(tail);
        base_.resize(tailEnd - kCutBytes);

        Saved("a.q4s", base_);
        Saved("B.Q4S", base_);
        WriteFileBytes(Path("c.tmp"), base_);
        files_[Path("c.tmp")] = {base_, false};
        session_.OnProgress = [this](std::uint64_t, std::uint64_t) {
            if (!cancelNext_) return true;
            cancelled_ = true;
            return false;
        };
    }

    TModelStats Run(std::size_t steps) {
        for (std::size_t i = 0; i < steps; ++i) {
            try {
                Step();
            } catch (const std::exception& e) {
                Fail("B", std::string("an unexpected failure: ") + e.what());
            }
            ++stats_.Steps;
        }
        stats_.Questions = prompts_.Questions;
        session_.Close();
        CloseInModel();
        if (other_) ReleaseOther();
        Check("end");
        return stats_;
    }

private:
    // ---- helpers --------------------------------------------------------------
    std::string Path(const std::string& name) const { return dir_.File(name); }
    std::uint32_t Pick(std::uint32_t bound) { return choose_(bound); }

    void Saved(const std::string& name, const Bytes& content) {
        WriteCompressed(Path(name), content, 0);
        saved_[Path(name)] = content;
    }

    [[noreturn]] void Fail(const std::string& invariant, const std::string& what) const {
        throw TModelViolation{invariant + " after step " + std::to_string(stats_.Steps) + " (" + step_ + "): " + what};
    }
    void Expect(bool ok, const char* invariant, const std::string& what) const {
        if (!ok) Fail(invariant, what);
    }

    bool LevelValid() const { return !CheckEditField(THeroNumber::Level, level_).has_value(); }

    // The working copy once the pages are stored into it.
    Bytes StoredInto(Bytes content) const {
        if (!heroLoaded_) return content;
        if (LevelValid()) {
            const auto level = static_cast<std::uint32_t>(std::stoul(level_));
            content.at(static_cast<std::size_t>(heroPos_ + kLevelOffset)) = static_cast<unsigned char>(level & 0xFF);
            content.at(static_cast<std::size_t>(heroPos_ + kLevelOffset + 1)) = static_cast<unsigned char>(level >> 8);
        }
        for (int k = 0; k < kSpellCount / 8; ++k) {
            unsigned char byte = 0;
            for (int bit = 0; bit < 8; ++bit)
                if (spells_.contains(8 * k + bit)) byte = static_cast<unsigned char>(byte | (1 << bit));
            content.at(static_cast<std::size_t>(spellPos_ + k)) = byte;
        }
        return content;
    }

    Bytes& Working() { return files_.at(working_).Content; }

    // After a step that stored the pages: the working copy holds all of them,
    // or, when an injected failure cut the store short, each byte is either
    // as it was or as the pages say (nothing else is touched).
    bool AdoptStore(bool failed) {
        const Bytes full = StoredInto(Working());
        if (!failed) {
            // (After a Save As the old copy may be gone already; what it
            // held is checked in the new save.)
            if (FileExists(working_))
                Expect(ReadFileBytes(working_) == full, "B", "the working copy does not hold the stored pages");
            Working() = full;
            return true;
        }
        const Bytes actual = ReadFileBytes(working_);
        Expect(actual.size() == full.size(), "B", "a failed store changed the working copy's size");
        for (std::size_t i = 0; i < actual.size(); ++i)
            Expect(actual[i] == full[i] || actual[i] == Working()[i], "B", "a failed store wrote a foreign byte");
        Working() = actual;
        return false;
    }

    void CloseInModel() {
        if (!open_.empty()) {
            if (files_.at(working_).Ours) {
                files_.erase(working_);
                gone_.insert(working_);
            }
        }
        open_.clear();
        working_.clear();
        heroLoaded_ = false;
        unsaved_ = false;
    }

    void LoadPagesFromWorkingCopy() {
        const THeroAnchors& anchors = session_.Anchors();
        heroPos_ = anchors.HeroPos;
        spellPos_ = anchors.HeroDataPos + anchors.SpellBlockOffset;
        const Bytes& w = Working();
        level_ = std::to_string(w.at(static_cast<std::size_t>(heroPos_ + kLevelOffset)) |
                                w.at(static_cast<std::size_t>(heroPos_ + kLevelOffset + 1)) << 8);
        spells_.clear();
        for (int n = 0; n < kSpellCount; ++n)
            if (w.at(static_cast<std::size_t>(spellPos_ + n / 8)) & (1 << (n % 8))) spells_.insert(n);
        heroLoaded_ = true;
    }

    // ---- the steps ------------------------------------------------------------
    void Step() {
        prompts_.NewStep();
        expectedErrors_ = 0;
        cancelNext_ = false;
        cancelled_ = false;
        fired_ = false;
        const std::uint32_t kind = Pick(16);
        const bool writes = kind <= 1 || (kind >= 8 && kind <= 12) || kind == 13;
        armed_ = writes && faults_.Arm && Pick(4) == 0;
        std::string fault;
        if (armed_) {
            ++stats_.Faults;
            const std::size_t n = 1 + Pick(6);
            const int failure = static_cast<int>(Pick(3));
            fault = " [fault at call " + std::to_string(n) + ", kind " + std::to_string(failure) + "]";
            faults_.Arm(dir_.Path(), n, failure);
        }
        if (kind <= 1 || kind == 10 || kind == 11) cancelNext_ = Pick(8) == 0;
        switch (kind) {
            case 0: OpenCompressed(std::vector<std::string>{"a.q4s", "B.Q4S", "n.q4s"}[Pick(3)]); break;
            case 1: OpenDirect(); break;
            case 2: PlantForeign(std::vector<std::string>{"a.tmp", "B.tmp", "n.tmp"}[Pick(3)]); break;
            case 3: ToggleOther(); break;
            case 4: SetLevel(); break;
            case 5: ToggleSpell(); break;
            case 6: CheckAll(); break;
            case 7: step_ = "nothing"; break;
            case 8: FindHero(std::vector<std::string>{"Gorlag", "mira", "Nobody", "Tail"}[Pick(4)]); break;
            case 9: StoreHero(); break;
            case 10: Save(); break;
            case 11: SaveAs(std::vector<std::string>{"n.q4s", "a.q4s", "B.Q4S", "c.q4s"}[Pick(4)]); break;
            case 12: CloseHero(); break;
            case 13: OpenCompressed("a.q4s"); break;
            default: Close(); break;
        }
        if (armed_) fired_ = faults_.Disarm() || fired_;
        if (cancelled_) ++stats_.Cancels;
        step_ += fault + (fired_ ? " fired" : "") + (cancelled_ ? " cancelled" : "");
        Check(step_);
        if (log_) log_(step_);
    }

    void Disarm() {
        if (armed_) {
            fired_ = faults_.Disarm();
            armed_ = false;
        }
    }

    // What an open of a compressed save should have done, given how it ended.
    void AfterOpenCompressed(const std::string& name, TLoadOutcome outcome, bool otherHeld) {
        const std::string tmp = ModelWorkingName(name);
        const bool exists = saved_.contains(name);
        const auto known = files_.find(tmp);
        const bool foreign = known != files_.end() && !otherHeld;
        if (otherHeld) {
            Expect(outcome == TLoadOutcome::Failed && !prompts_.Answer, "A",
                   "a working copy another session holds was not refused without a question");
            expectedErrors_ += 1;
            return;
        }
        Expect(foreign == prompts_.Answer.has_value(), "A", "the question about an existing working copy");
        if (foreign && *prompts_.Answer == TMsgButton::Cancel) {
            Expect(outcome == TLoadOutcome::Cancelled, "B", "cancelled question did not cancel");
            return;
        }
        const bool recover = foreign && *prompts_.Answer == TMsgButton::Recover;
        if (outcome == TLoadOutcome::Cancelled) {
            Expect(cancelled_ && !recover, "B", "an open was cancelled that nobody cancelled");
            return;
        }
        if (outcome == TLoadOutcome::Failed) {
            Expect(!exists || fired_, "B", "an open failed without a cause");
            expectedErrors_ += 1;
            return;
        }
        Expect(exists || recover, "B", "a missing save opened");
        open_ = name;
        working_ = tmp;
        if (!recover) {
            files_[tmp] = {saved_.at(name), true};
            gone_.erase(tmp);
        }
        unsaved_ = recover;
    }

    void OpenCompressed(const std::string& shortName) {
        const std::string name = Path(shortName);
        step_ = "open " + shortName;
        const bool otherHeld = other_ && ModelWorkingName(name) == Path("a.tmp");
        CloseInModel();
        const TLoadOutcome outcome = session_.Open(name).Outcome;
        Disarm();
        AfterOpenCompressed(name, outcome, otherHeld);
    }

    void OpenDirect() {
        step_ = "open c.tmp";
        CloseInModel();
        const TLoadOutcome outcome = session_.Open(Path("c.tmp")).Outcome;
        if (!files_.contains(Path("c.tmp"))) {
            // The player chose to replace it with a fresh copy, which Close
            // then deleted as the session's own.
            Expect(outcome == TLoadOutcome::Failed, "B", "a deleted .tmp opened");
            expectedErrors_ += 1;
            return;
        }
        Expect(outcome == TLoadOutcome::Loaded, "B", "a direct .tmp did not open");
        open_ = working_ = Path("c.tmp");
        unsaved_ = false;
    }

    void PlantForeign(const std::string& shortName) {
        const std::string name = Path(shortName);
        step_ = "plant " + shortName;
        if (name == working_ || (other_ && name == Path("a.tmp"))) return;
        // Another run's edits: a hero level the saves never had.
        Bytes content = base_;
        content.at(static_cast<std::size_t>(firstHeroPos_ + kLevelOffset)) = static_cast<unsigned char>(200 + Pick(50));
        WriteFileBytes(name, content);
        files_[name] = {content, false};
        gone_.erase(name);
    }

    void ReleaseOther() {
        other_->Close();
        other_.reset();
        files_.erase(Path("a.tmp"));
        gone_.insert(Path("a.tmp"));
    }

    void ToggleOther() {
        step_ = "second session";
        if (other_) {
            step_ += " lets go";
            ReleaseOther();
            return;
        }
        const std::string tmp = Path("a.tmp");
        if (!saved_.contains(Path("a.q4s")) || files_.contains(tmp)) return;
        step_ += " holds a.tmp";
        other_ = std::make_unique<TEditingSession>(otherPrompts_);
        Expect(other_->Open(Path("a.q4s")).Outcome == TLoadOutcome::Loaded, "B", "the second session could not open");
        files_[tmp] = {saved_.at(Path("a.q4s")), false};
        gone_.erase(tmp);
    }

    void SetLevel() {
        step_ = "set level";
        if (!heroLoaded_) return;
        const std::uint32_t how = Pick(5);
        level_ = how == 0 ? "70000" : how == 1 ? "abc" : std::to_string(Pick(65536));
        step_ += " " + level_;
        session_.Values().Numbers[THeroNumber::Level] = level_;
        session_.MarkUnsaved();
        unsaved_ = true;
    }

    void ToggleSpell() {
        step_ = "toggle spell";
        if (!heroLoaded_) return;
        const int number = static_cast<int>(Pick(kSpellCount));
        session_.SetSpellKnown(number, !session_.SpellKnown(number));
        if (!spells_.erase(number)) spells_.insert(number);
        unsaved_ = true;
    }

    void CheckAll() {
        step_ = "check all";
        if (!heroLoaded_) return;
        const bool checked = Pick(2) == 0;
        session_.CheckAllSpells(checked);
        spells_.clear();
        if (checked)
            for (int n = 0; n < kSpellCount; ++n) spells_.insert(n);
        unsaved_ = true;
    }

    // The store at the start of a hero step; false when it failed (the hero
    // must then stay loaded with its pages). In a hero step every write is
    // the store's, so an injected failure that happened is the store's.
    bool StoreStep() { return StoreStep(fired_); }
    bool StoreStep(bool failed) {
        if (!heroLoaded_) return true;
        const bool complete = AdoptStore(failed);
        if (!complete) {
            expectedErrors_ += 1;
            return false;
        }
        if (!LevelValid()) expectedErrors_ += 1;
        return true;
    }

    void FindHero(const std::string& name) {
        step_ = "find " + name;
        if (open_.empty()) return;
        const TLoadOutcome outcome = session_.FindHero(name).Outcome;
        Disarm();
        if (!StoreStep()) {
            Expect(outcome == TLoadOutcome::Failed && session_.HeroLoaded(), "B", "a failed store unloaded the hero");
            return;
        }
        heroLoaded_ = false;
        if (name == "Nobody") {
            Expect(outcome == TLoadOutcome::NotFound, "B", "an absent hero was found");
            expectedErrors_ += 1;
        } else if (name == "Tail") {
            Expect(outcome == TLoadOutcome::Failed, "B", "a hero cut by the end of the file loaded");
            expectedErrors_ += 1;
        } else {
            Expect(outcome == TLoadOutcome::Loaded, "B", "a present hero was not loaded");
            LoadPagesFromWorkingCopy();
        }
    }

    void StoreHero() {
        step_ = "store hero";
        if (!heroLoaded_) return;
        const bool ok = session_.StoreHero();
        Disarm();
        const bool stored = StoreStep();
        Expect(ok == (stored && LevelValid()), "B", "StoreHero's result");
    }

    void CloseHero() {
        step_ = "close hero";
        if (!heroLoaded_) return;
        session_.CloseHero();
        Disarm();
        if (StoreStep()) heroLoaded_ = false;
    }

    void Save() {
        step_ = "save";
        if (open_.empty()) return;
        const std::string target = ModelCompressedName(open_);
        const bool refused = heroLoaded_ && !LevelValid();
        const TSaveResult result = session_.Save();
        const TSaveOutcome outcome = result.Outcome;
        Disarm();
        ++stats_.Saves;
        const bool stored = StoreStep(result.Failure == TSaveFailure::Store);
        if (!stored) {
            Expect(outcome == TSaveOutcome::Failed, "B", "a save went on after a failed store");
            open_ = target;
            return;
        }
        switch (outcome) {
            case TSaveOutcome::Saved:
            case TSaveOutcome::Refused:
                Expect((outcome == TSaveOutcome::Refused) == refused, "D", "Save's outcome and the refused field");
                saved_[target] = Working();
                unsaved_ = refused;
                gone_.erase(target);
                break;
            case TSaveOutcome::Failed:
                Expect(fired_, "B", "a save failed without a cause");
                expectedErrors_ += 1;
                break;
            case TSaveOutcome::Cancelled:
                Expect(cancelled_, "B", "a save was cancelled that nobody cancelled");
                return;  // the name stays
        }
        open_ = target;
    }

    void SaveAs(const std::string& shortName) {
        const std::string target = Path(shortName);
        step_ = "save as " + shortName;
        if (open_.empty()) return;
        const bool refused = heroLoaded_ && !LevelValid();
        const bool otherHeld = other_ != nullptr;
        const TSaveResult result = session_.SaveAs(target);
        const TSaveOutcome outcome = result.Outcome;
        Disarm();
        ++stats_.Saves;
        if (!StoreStep(result.Failure == TSaveFailure::Store)) {
            Expect(outcome == TSaveOutcome::Failed, "B", "a save as went on after a failed store");
            return;
        }
        switch (outcome) {
            case TSaveOutcome::Refused:
                Expect(refused, "B", "Save As refused without a refused field");
                return;
            case TSaveOutcome::Failed:
                Expect(fired_, "B", "a save as failed without a cause");
                expectedErrors_ += 1;
                return;
            case TSaveOutcome::Cancelled: Expect(cancelled_, "B", "an uncalled-for cancel"); return;
            case TSaveOutcome::Saved: break;
        }
        Expect(!refused, "B", "Save As wrote past a refused field");
        saved_[target] = Working();
        gone_.erase(target);
        const std::string newWorking = ModelWorkingName(target);
        if (!files_.at(working_).Ours && newWorking == working_) {
            // The player's own file stays the working copy (E).
            open_ = target;
            heroLoaded_ = false;
            unsaved_ = false;
            Expect(!prompts_.Answer, "A", "Save As asked about the player's own working copy");
            return;
        }
        CloseInModel();
        const TLoadOutcome reopened = session_.IsOpen()                    ? TLoadOutcome::Loaded
                                      : prompts_.Answer == TMsgButton::Cancel ? TLoadOutcome::Cancelled
                                                                             : TLoadOutcome::Failed;
        AfterOpenCompressed(target, reopened, otherHeld && newWorking == Path("a.tmp"));
    }

    void Close() {
        step_ = "close";
        session_.Close();
        CloseInModel();
    }

    // ---- the invariants -----------------------------------------------------------
    void Check(const std::string& step) {
        step_ = step;
        Expect(session_.IsOpen() == !open_.empty(), "E", "open or not");
        if (!open_.empty()) {
            Expect(session_.OpenName() == open_, "E", "open name " + session_.OpenName() + ", expected " + open_);
            Expect(session_.WorkingCopyName() == working_, "E", "working copy " + session_.WorkingCopyName());
            Expect(session_.StreamAvailable(), "B", "the working copy's stream is gone");
        }
        Expect(session_.Unsaved() == unsaved_, "D", std::string("unsaved flag ") + (unsaved_ ? "clear" : "set"));
        Expect(session_.HeroLoaded() == heroLoaded_, "B", "hero loaded or not");
        if (heroLoaded_) {
            Expect(session_.Values().Numbers[THeroNumber::Level] == level_, "B", "the level on the page " + session_.Values().Numbers[THeroNumber::Level]);
            std::set<int> checked;
            for (const TSpellRecord& spell : session_.Spells())
                if (spell.Checked) checked.insert(spell.Number);
            Expect(checked == spells_, "B", "the spells on the page");
        }
        for (const auto& [name, file] : files_) {
            Expect(FileExists(name), "A", name + " is gone");
            Expect(ReadFileBytes(name) == file.Content, "A", name + " does not hold what it should");
        }
        for (const std::string& name : gone_) Expect(!FileExists(name), "A", name + " was left behind");
        for (const auto& [name, content] : saved_) {
            const std::optional<Bytes> actual = Decompressed(name);
            Expect(actual.has_value(), "B", name + " does not open");
            Expect(*actual == content, "B", name + " does not hold the last save");
        }
        for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
            Expect(entry.path().filename().string().find(".part-") == std::string::npos, "A",
                   "a temporary file was left: " + entry.path().string());
        Expect(prompts_.Errors == expectedErrors_, "C",
               std::to_string(prompts_.Errors) + " messages for " + std::to_string(expectedErrors_) +
                   " failures; last: " + prompts_.LastError);
    }

    TChoice choose_;
    TFaultHooks faults_;
    std::function<void(const std::string&)> log_;
    TempDir dir_;
    Bytes base_;
    std::int32_t firstHeroPos_ = 0;
    std::map<std::string, TKnownFile> files_;  // raw files: working copies, the player's .tmp files
    std::map<std::string, Bytes> saved_;       // compressed saves: their content
    std::set<std::string> gone_;               // copies this session made and closed
    TRandomPrompts prompts_;
    TRandomPrompts otherPrompts_;
    TEditingSession session_{prompts_};
    std::unique_ptr<TEditingSession> other_;
    TModelStats stats_;
    // The open save as the model sees it.
    std::string open_, working_;
    bool unsaved_ = false;
    bool heroLoaded_ = false;
    std::string level_;
    std::int32_t heroPos_ = 0, spellPos_ = 0;
    std::set<int> spells_;
    // The step under way.
    std::string step_;
    int expectedErrors_ = 0;
    bool armed_ = false, fired_ = false, cancelNext_ = false, cancelled_ = false;
};

}  // namespace

TModelStats RunSessionModel(const TChoice& choose, std::size_t steps, const TFaultHooks& faults,
                            const std::function<void(const std::string&)>& log) {
    TModel model(choose, faults, log);
    return model.Run(steps);
}

}  // namespace q4::test
