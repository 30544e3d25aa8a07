#include "tests/support/SessionModel.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <variant>
#include <vector>

#include "model/EditingSession.h"
#include "model/HeroEdits.h"
#include "model/SaveDiff.h"
#include "storage/FileStream.h"
#include "storage/WorkingCopy.h"
#include "model/HeroFieldTable.h"
#include "model/HeroRecord.h"
#include "tests/support/GzipFiles.h"
#include "tests/support/SaveBuilder.h"
#include "tests/support/TempDir.h"

namespace q4::test {

namespace {

using Bytes = std::vector<unsigned char>;

// The programs that write saves: this session, a second editor's session,
// and a q4edit-like writer.
constexpr int kMain = 0, kOther = 1, kWriter = 2, kPastRun = 3;

constexpr std::int32_t kLevelOffset = 12;  // from HeroPos, 2 bytes (the other programs' edit)
constexpr std::size_t kCutBytes = 1;       // the last hero's record loses this much

// The decompressed content of a save file, or nothing when it cannot be read
// as gzip.
// A comparison as one text, so that two can be compared and shown.
std::string DiffText(const TSaveFieldsDiff& diff) {
    const auto value = [](const TFieldValue& v) {
        return std::visit(
            [](const auto& x) -> std::string {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::monostate>) return "-";
                else if constexpr (std::is_same_v<T, std::int64_t>) return std::to_string(x);
                else if constexpr (std::is_same_v<T, std::string>) return x;
                else {
                    std::string text;
                    for (const std::int32_t n : x) text += std::to_string(n) + ',';
                    return text;
                }
            },
            v);
    };
    std::ostringstream out;
    for (const TFieldChange& c : diff.Header) out << "header " << c.Field << ' ' << value(c.Old) << " -> " << value(c.New) << '\n';
    for (const THeroDiff& h : diff.Heroes) {
        out << "hero " << h.Name << " at " << h.Offset << '\n';
        for (const TFieldChange& c : h.Changes) out << "  " << c.Field << ' ' << value(c.Old) << " -> " << value(c.New) << '\n';
    }
    for (const THeroRecordInfo& r : diff.OnlyInA) out << "only in the saved file: " << r.Name << " at " << r.Offset << '\n';
    for (const THeroRecordInfo& r : diff.OnlyInB) out << "only in the working copy: " << r.Name << " at " << r.Offset << '\n';
    return out.str();
}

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
            AllErrors += text + "\n";
        }
        if (kind == TMsgKind::Confirm && !buttons.empty()) {
            ++Questions;
            ++StepQuestions;
            Answer = buttons[choose_(static_cast<std::uint32_t>(buttons.size()))];
            if (!FirstAnswer) {
                FirstAnswer = Answer;
                FirstQuestion = text;
            }
            return *Answer;
        }
        return buttons.empty() ? TMsgButton::Ok : buttons.front();
    }
    void NewStep() {
        Errors = 0;
        StepQuestions = 0;
        Answer.reset();
        FirstAnswer.reset();
        FirstQuestion.clear();
        LastError.clear();
        AllErrors.clear();
    }

    int Errors = 0;
    std::size_t Questions = 0;
    std::size_t StepQuestions = 0;
    std::optional<TMsgButton> Answer;       // the last question's
    std::optional<TMsgButton> FirstAnswer;  // the step's first question's
    std::string FirstQuestion;
    std::string LastError;
    std::string AllErrors;

private:
    TChoice choose_;
};

// A file a save writes on its way: the new file or a backup before its
// rename.
bool IsTemporary(const std::string& name) {
    return name.find(".part-") != std::string::npos || IsPendingBackupName(name);
}

// Little-endian numbers of width bytes in a file's content.
std::uint32_t GetNumber(const Bytes& content, std::int64_t pos, std::int32_t width) {
    std::uint32_t value = 0;
    for (std::int32_t i = width - 1; i >= 0; --i)
        value = value << 8 | content.at(static_cast<std::size_t>(pos + i));
    return value;
}
void PutNumber(Bytes& content, std::int64_t pos, std::uint32_t value, std::int32_t width) {
    for (std::int32_t i = 0; i < width; ++i)
        content.at(static_cast<std::size_t>(pos + i)) = static_cast<unsigned char>(value >> (8 * i));
}

// A number field's text on the page, and its value when the field takes it
// (nothing: the text is refused).
struct TPageNumber {
    std::string Text;
    std::optional<std::int64_t> Value;
};

// A file the model knows byte for byte, and whether this session made it.
struct TKnownFile {
    Bytes Content;
    bool Ours = false;
};

class TModel {
public:
    TModel(const TChoice& choose, const TFaultHooks& faults, const std::function<void(const std::string&)>& log)
        : choose_(choose), faults_(faults), log_(log), prompts_(choose), otherPrompts_(choose), writerPrompts_(choose) {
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
        // A compressed file that is no save: opening it never replaces a
        // working copy beside it.
        Saved("bad.q4s", Bytes(base_.begin() + 100, base_.end()));
        notSaves_.insert(Path("bad.q4s"));
        WriteFileBytes(Path("c.tmp"), base_);
        files_[Path("c.tmp")] = {base_, false};
        StartEditor();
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
        session_->Close();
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
        ++version_[Path(name)];
    }

    [[noreturn]] void Fail(const std::string& invariant, const std::string& what) const {
        // The step's messages, so that a violation shows what the player saw.
        const std::string messages = prompts_.AllErrors.empty() ? "" : "\nmessages: " + prompts_.AllErrors;
        throw TModelViolation{invariant + " after step " + std::to_string(stats_.Steps) + " (" + step_ + "): " + what +
                              messages};
    }
    void Expect(bool ok, const char* invariant, const std::string& what) const {
        if (!ok) Fail(invariant, what);
    }

    // Whether every number on the page is taken, and the label of the first
    // that is not.
    bool AllValid() const { return RefusedLabel().empty(); }
    std::string RefusedLabel() const {
        for (const THeroField& field : kHeroNumbers)
            if (!numbers_[static_cast<std::size_t>(field.Number)].Value) return std::string(field.Label);
        return {};
    }

    std::int64_t PosOf(const THeroField& field, std::int32_t item = 0) const {
        return FieldPos(field, heroPos_, heroDataPos_, spellBlockOffset_, item);
    }

    // The working copy once the pages are stored into it: every field the
    // page holds a value for; a refused number, or a choice or skill without
    // an item, keeps its bytes.
    Bytes StoredInto(Bytes content) const {
        if (!heroLoaded_) return content;
        for (const THeroField& field : kHeroNumbers)
            if (const auto& value = numbers_[static_cast<std::size_t>(field.Number)].Value)
                PutNumber(content, PosOf(field), static_cast<std::uint32_t>(*value), field.Bytes.Width);
        const THeroField& classField = ChoiceField(THeroChoice::Class);
        if (classItem_) PutNumber(content, PosOf(classField), static_cast<std::uint32_t>(*classItem_), classField.Bytes.Width);
        const THeroField& skills = FieldOfKind(THeroFieldKind::Skills);
        for (std::int32_t k = 0; k < kSkillCount; ++k)
            if (const auto& item = skillItems_[static_cast<std::size_t>(k)])
                PutNumber(content, PosOf(skills, k), static_cast<std::uint32_t>(*item - 1), skills.Bytes.Width);
        const std::int64_t spellPos = PosOf(FieldOfKind(THeroFieldKind::Spells));
        for (int k = 0; k < kSpellCount / 8; ++k) {
            unsigned char byte = 0;
            for (int bit = 0; bit < 8; ++bit)
                if (spells_.contains(8 * k + bit)) byte = static_cast<unsigned char>(byte | (1 << bit));
            content.at(static_cast<std::size_t>(spellPos + k)) = byte;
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

    // A step wrote working's record of save's current version. When a fault
    // fired, the record may also have kept its old content or be gone.
    void Recorded(const std::string& working, const std::string& save) {
        const std::string record = working + ".from";
        if (!FileExists(record)) {
            Expect(fired_, "A", record + " was not written");
            records_.erase(working);
            return;
        }
        const Bytes bytes = ReadFileBytes(record);
        const auto last = recordBytes_.find(working);
        if (fired_ && last != recordBytes_.end() && last->second == bytes) return;
        records_[working] = version_[save];
        recordBytes_[working] = bytes;
    }

    void CloseInModel() {
        if (!open_.empty()) {
            if (files_.at(working_).Ours) {
                files_.erase(working_);
                // A working copy whose delete failed stays behind: this run
                // still knows it as its own and reuses it without asking; the
                // next run finds it as a killed run's.
                // Its record stays known: the session deletes it with the
                // copy, and a copy whose delete fails keeps it.
                if (fired_ && FileExists(working_))
                    leftovers_.insert(working_);
                else
                    gone_.insert(working_);
            }
        }
        open_.clear();
        working_.clear();
        direct_ = false;
        asSaved_.reset();
        recovered_ = false;
        heroLoaded_ = false;
        unsaved_ = false;
    }

    void LoadPagesFromWorkingCopy() {
        const THeroAnchors& anchors = session_->Anchors();
        heroPos_ = anchors.HeroPos;
        heroDataPos_ = anchors.HeroDataPos;
        spellBlockOffset_ = anchors.SpellBlockOffset;
        ReadPages();
    }
    // The pages of the record the scan listed, placed as the record says.
    void LoadPagesOf(const THeroRecordInfo& record) {
        heroPos_ = record.Offset;
        heroDataPos_ = HeroDataPosOf(record.Offset, record.Name.size());
        spellBlockOffset_ = SpellBlockOffsetOf(record.Layout);
        ReadPages();
    }
    void ReadPages() {
        const Bytes& w = Working();
        for (const THeroField& field : kHeroNumbers) {
            const std::int32_t bits = 8 * field.Bytes.Width;
            std::int64_t value = GetNumber(w, PosOf(field), field.Bytes.Width);
            if (field.Signed && (value >> (bits - 1)) != 0) value -= std::int64_t{1} << bits;
            numbers_[static_cast<std::size_t>(field.Number)] = {std::to_string(value), value};
        }
        // A stored value without an item in its box shows no item.
        const THeroField& classField = ChoiceField(THeroChoice::Class);
        const std::uint32_t stored = GetNumber(w, PosOf(classField), classField.Bytes.Width);
        classItem_.reset();
        if (stored < kHeroClasses.size()) classItem_ = static_cast<std::int32_t>(stored);
        const THeroField& skills = FieldOfKind(THeroFieldKind::Skills);
        for (std::int32_t k = 0; k < kSkillCount; ++k) {
            const auto level = static_cast<std::int32_t>(GetNumber(w, PosOf(skills, k), skills.Bytes.Width));
            auto& item = skillItems_[static_cast<std::size_t>(k)];
            item.reset();
            if (level >= -1 && level < static_cast<std::int32_t>(kSkillLevels.size()) - 1) item = level + 1;
        }
        const std::int64_t spellPos = PosOf(FieldOfKind(THeroFieldKind::Spells));
        spells_.clear();
        for (int n = 0; n < kSpellCount; ++n)
            if (w.at(static_cast<std::size_t>(spellPos + n / 8)) & (1 << (n % 8))) spells_.insert(n);
        heroLoaded_ = true;
    }

    void StartEditor() {
        // As the editor runs it: with the Changes view.
        session_ = std::make_unique<TEditingSession>(prompts_, TSessionOptions{.Backup = true, .TrackChanges = true});
        // Cancel is pressed at the n-th progress call of a step: while a
        // save is decompressed or compressed, or while Save As opens what it
        // wrote, after its commit point.
        session_->OnProgress = [this](std::uint64_t, std::uint64_t) {
            if (cancelAt_ == 0 || ++progressCalls_ != cancelAt_) return true;
            cancelled_ = true;
            return false;
        };
    }

    // The editor is closed and started again on the same files: what the
    // last run wrote is foreign to the next.
    void RestartEditor() {
        step_ = "restart the editor";
        session_.reset();
        CloseInModel();
        seen_[kMain].clear();
        unsureSeen_.clear();
        // The ending session may have deleted a copy of its own whose delete
        // had failed before; one still there is foreign to the next run.
        for (const std::string& name : leftovers_) {
            if (FileExists(name))
                files_[name] = {ReadFileBytes(name), false};
            else
                gone_.insert(name);
        }
        leftovers_.clear();
        for (auto& [name, by] : writtenBy_)
            if (by == kMain) by = kPastRun;
        StartEditor();
    }

    // ---- the steps ------------------------------------------------------------
    void Step() {
        prompts_.NewStep();
        expectedErrors_ = 0;
        cancelAt_ = 0;
        progressCalls_ = 0;
        cancelled_ = false;
        fired_ = false;
        // Finding a hero and editing it take more of the steps: most other
        // steps leave the hero, and its fields are many.
        const std::uint32_t kind = Pick(26);
        const bool writes = kind <= 1 || (kind >= 8 && kind <= 13) || kind == 16 || kind == 17 || (kind >= 21 && kind <= 23);
        armed_ = writes && faults_.Arm && Pick(4) == 0;
        diskFull_ = false;
        std::string fault;
        if (armed_) {
            ++stats_.Faults;
            // Half the faults hit one of a step's first calls, half any call
            // of a save's whole run (a save makes some fifty).
            const std::size_t n = Pick(2) == 0 ? 1 + Pick(6) : 1 + Pick(64);
            const int failure = static_cast<int>(Pick(3));
            // Half the faults hit any call (an open, a read, a write, a
            // delete), half only writes: only a failed write is known to
            // be the disk's, whose message must say so.
            const bool everyCall = Pick(2) == 0;
            diskFull_ = failure != 0 && !everyCall;
            fault = " [fault at call " + std::to_string(n) + ", kind " + std::to_string(failure) +
                    (everyCall ? ", any call" : "") + "]";
            faults_.Arm(dir_.Path(), n, failure, everyCall);
        }
        if (kind <= 1 || kind == 10 || kind == 11 || kind == 13) cancelAt_ = Pick(6) == 0 ? 1 + Pick(3) : 0;
        switch (kind) {
            case 0: OpenCompressed(std::vector<std::string>{"a.q4s", "B.Q4S", "n.q4s", "bad.q4s"}[Pick(4)]); break;
            case 1: OpenDirect(); break;
            case 2: PlantForeign(std::vector<std::string>{"a.tmp", "B.tmp", "n.tmp", "bad.tmp"}[Pick(4)]); break;
            case 3: ToggleOther(); break;
            case 4:
            case 18:
            case 19:
            case 20: EditFields(); break;
            case 5: ToggleSpell(); break;
            case 6: CheckAll(); break;
            case 7: RestartEditor(); break;
            case 8: FindHero(std::vector<std::string>{"Gorlag", "mira", "Nobody", "Tail"}[Pick(4)]); break;
            case 21:
            case 22:
            case 23: FindHero(Pick(2) == 0 ? "Gorlag" : "mira"); break;
            case 9: StoreHero(); break;
            case 10: Save(); break;
            case 11:
                SaveAs(std::vector<std::string>{"n.q4s", "a.q4s", "B.Q4S", "c.q4s", "A.TMP", "n.tmp"}[Pick(6)]);
                break;
            case 12: CloseHero(); break;
            case 13: OpenCompressed("a.q4s"); break;
            case 14: ForeignWriter(std::vector<std::string>{"a.q4s", "B.Q4S"}[Pick(2)]); break;
            case 15: OtherSaves(); break;
            case 24: EditHeroes(); break;
            case 25: ViewChanges(); break;
            default: Close(); break;  // 16, 17
        }
        if (armed_) fired_ = faults_.Disarm() || fired_;
        // A step's close of the previous save may have failed to delete its
        // working copy: then it stays behind as the run's own.
        if (fired_) {
            for (auto it = gone_.begin(); it != gone_.end();) {
                if (FileExists(*it)) {
                    leftovers_.insert(*it);
                    it = gone_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        // A temporary file whose delete failed stays until a later write of
        // its target tidies it: litter, never a file anything reads.
        if (fired_) {
            for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
                if (IsTemporary(entry.path().filename().string())) litter_.insert(entry.path().string());
        }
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
            Expect(!exists || fired_ || (notSaves_.contains(name) && !recover), "B", "an open failed without a cause");
            expectedErrors_ += 1;
            // Replace gives the old copy up for a fresh one as soon as that
            // is known to be a save. A fault after that (the fresh copy not
            // read back) fails the open with the old copy gone, as the
            // player chose, and the fresh one deleted with its record; a
            // fault before it leaves the old copy as it was.
            if (foreign && *prompts_.Answer == TMsgButton::Replace && fired_ && !FileExists(tmp)) {
                files_.erase(tmp);
                records_.erase(tmp);
                recordBytes_.erase(tmp);
            }
            return;
        }
        Expect(exists || recover, "B", "a missing save opened");
        Expect(!notSaves_.contains(name) || recover, "B", "a file that is no save opened");
        open_ = name;
        working_ = tmp;
        if (!recover) {
            leftovers_.erase(tmp);
            files_[tmp] = {saved_.at(name), true};
            gone_.erase(tmp);
            seen_[kMain][name] = false;
            unsureSeen_.erase(name);
            Recorded(tmp, name);
        }
        // A recovered copy knows the save it came from when its record says
        // so; a planted one has none. The save counts as changed since unless
        // the record names the version it holds now, and then Save asks
        // before replacing it. A failed read of the record counts as none.
        if (recover) {
            const auto record = records_.find(tmp);
            const bool unchanged = record != records_.end() && record->second == version_[name];
            seen_[kMain][name] = !unchanged;
            if (unchanged && fired_) unsureSeen_.insert(name);
        }
        unsaved_ = recover;
        recovered_ = recover;
        // A recovered copy's saved file is the save beside it, when there is one.
        asSaved_.reset();
        if (!recover || (exists && !notSaves_.contains(name))) asSaved_ = saved_.at(name);
    }

    void OpenCompressed(const std::string& shortName) {
        const std::string name = Path(shortName);
        step_ = "open " + shortName;
        const bool otherHeld = other_ && ModelWorkingName(name) == Path("a.tmp");
        // A save whose working copy is the open one's is opened after
        // closing; any other is opened fully first, so that Cancel returns
        // to the save that was open.
        if (!open_.empty() && ModelWorkingName(name) == working_) CloseInModel();
        const TLoadOutcome outcome = session_->Open(name).Outcome;
        Disarm();
        LeaveAfterOpen(outcome);
        AfterOpenCompressed(name, outcome, otherHeld);
    }

    // An open leaves the save that was open once the new one is in hand: a
    // failure keeps it open, unless a fault struck after it was left.
    void LeaveAfterOpen(TLoadOutcome outcome) {
        if (outcome == TLoadOutcome::Loaded) {
            CloseInModel();
        } else if (outcome == TLoadOutcome::Failed && !open_.empty() && !session_->IsOpen()) {
            Expect(fired_, "B", "a failed open left the open save without a cause");
            CloseInModel();
        }
    }

    void OpenDirect() {
        step_ = "open c.tmp";
        // A replaced c.tmp whose delete failed is the run's own working copy;
        // opening it directly is not modelled.
        if (leftovers_.contains(Path("c.tmp"))) return;
        // The open save's own working copy is left before it is opened again.
        if (working_ == Path("c.tmp")) CloseInModel();
        const TLoadOutcome outcome = session_->Open(Path("c.tmp")).Outcome;
        Disarm();
        LeaveAfterOpen(outcome);
        if (outcome == TLoadOutcome::Failed && fired_) {
            // A failed open or read: nothing is open and the file stays.
            expectedErrors_ += 1;
            return;
        }
        if (!files_.contains(Path("c.tmp")) && fired_ && outcome == TLoadOutcome::Loaded) {
            // The open save's own copy, whose delete on leaving it failed: it
            // stays, and opened as it is it is the player's file from now on.
            files_[Path("c.tmp")] = {ReadFileBytes(Path("c.tmp")), false};
            gone_.erase(Path("c.tmp"));
            leftovers_.erase(Path("c.tmp"));
        }
        if (!files_.contains(Path("c.tmp"))) {
            // The player chose to replace it with a fresh copy, which Close
            // then deleted as the session's own.
            Expect(outcome == TLoadOutcome::Failed, "B", "a deleted .tmp opened");
            expectedErrors_ += 1;
            return;
        }
        Expect(outcome == TLoadOutcome::Loaded, "B", "a direct .tmp did not open");
        open_ = working_ = Path("c.tmp");
        direct_ = true;
        unsaved_ = false;
        asSaved_ = files_.at(working_).Content;
    }

    void PlantForeign(const std::string& shortName) {
        const std::string name = Path(shortName);
        step_ = "plant " + shortName;
        if (name == working_ || leftovers_.contains(name) || (other_ && name == Path("a.tmp"))) return;
        // Another run's edits: a hero level the saves never had.
        Bytes content = base_;
        content.at(static_cast<std::size_t>(firstHeroPos_ + kLevelOffset)) = static_cast<unsigned char>(200 + Pick(50));
        WriteFileBytes(name, content);
        // Written by another program, it carries no record of the save it
        // came from (an editor's record of an earlier copy would be stale).
        std::filesystem::remove(name + ".from");
        records_.erase(name);
        files_[name] = {content, false};
        gone_.erase(name);
    }

    void ReleaseOther() {
        other_->Close();
        other_.reset();
        // The next second session is another run: what this one wrote is
        // foreign to it.
        seen_[kOther].clear();
        for (auto& [name, by] : writtenBy_)
            if (by == kOther) by = kPastRun;
        files_.erase(Path("a.tmp"));
        gone_.insert(Path("a.tmp"));
        records_.erase(Path("a.tmp"));
    }

    void ToggleOther() {
        step_ = "second session";
        if (other_) {
            step_ += " lets go";
            ReleaseOther();
            return;
        }
        const std::string tmp = Path("a.tmp");
        // This run's leftover a.tmp would be a killed run's to the second
        // session, which the model does not answer for.
        if (!saved_.contains(Path("a.q4s")) || files_.contains(tmp) || leftovers_.contains(tmp)) return;
        step_ += " holds a.tmp";
        other_ = std::make_unique<TEditingSession>(otherPrompts_);
        Expect(other_->Open(Path("a.q4s")).Outcome == TLoadOutcome::Loaded, "B", "the second session could not open");
        seen_[kOther][Path("a.q4s")] = false;
        files_[tmp] = {saved_.at(Path("a.q4s")), false};
        gone_.erase(tmp);
    }

    // A few edits on the hero's pages.
    void EditFields() {
        step_ = "edit";
        if (!heroLoaded_) return;
        for (std::uint32_t n = 1 + Pick(3); n > 0; --n) EditField();
        session_->MarkUnsaved();
        unsaved_ = true;
    }

    // The player types a number (in its range, at its edges, past them, or
    // no number), picks a class or a skill's level.
    void EditField() {
        THeroValues& page = session_->Values();
        const std::uint32_t what = Pick(kHeroNumberCount + 2);
        if (what < kHeroNumberCount) {
            const THeroField& field = kHeroNumbers[what];
            TPageNumber& number = numbers_[static_cast<std::size_t>(field.Number)];
            switch (Pick(10)) {
                case 0: number = {std::to_string(Pick(2) == 0 ? field.Max + 1 : field.Min - 1), std::nullopt}; break;
                case 1: number = {"abc", std::nullopt}; break;
                case 2: {
                    const std::int64_t edge = Pick(2) == 0 ? field.Min : field.Max;
                    number = {std::to_string(edge), edge};
                    break;
                }
                default: {
                    const std::int64_t span = field.Max - field.Min + 1;
                    const std::int64_t value =
                        field.Min + (std::int64_t{Pick(65536)} << 16 | std::int64_t{Pick(65536)}) % span;
                    number = {std::to_string(value), value};
                    break;
                }
            }
            step_ += " " + std::string(field.Key) + " " + number.Text;
            page.Numbers[field.Number] = number.Text;
        } else if (what == kHeroNumberCount) {
            classItem_ = static_cast<std::int32_t>(Pick(kHeroClassCount));
            step_ += " class " + std::to_string(*classItem_);
            page.Choices[THeroChoice::Class] = classItem_;
        } else {
            const std::uint32_t skill = Pick(kSkillCount);
            auto& item = skillItems_[skill];
            item = static_cast<std::int32_t>(Pick(static_cast<std::uint32_t>(kSkillLevels.size())));
            step_ += " skill " + std::to_string(skill) + " " + std::to_string(*item);
            page.SkillItems[skill] = item;
        }
    }

    void ToggleSpell() {
        step_ = "toggle spell";
        if (!heroLoaded_) return;
        const int number = static_cast<int>(Pick(kSpellCount));
        session_->SetSpellKnown(number, !session_->SpellKnown(number));
        if (!spells_.erase(number)) spells_.insert(number);
        unsaved_ = true;
    }

    void CheckAll() {
        step_ = "check all";
        if (!heroLoaded_) return;
        const bool checked = Pick(2) == 0;
        session_->CheckAllSpells(checked);
        spells_.clear();
        if (checked)
            for (int n = 0; n < kSpellCount; ++n) spells_.insert(n);
        unsaved_ = true;
    }

    // The store at the start of a hero step; false when it failed (the hero
    // must then stay loaded with its pages). In a hero step that only stores,
    // an injected failure that happened is the store's.
    // A refused field is reported and the rest is stored; the steps that
    // leave the hero (stopOnRefusal) stop there, with the hero loaded.
    bool StoreStep(bool stopOnRefusal) { return StoreStep(fired_, stopOnRefusal); }
    bool StoreStep(bool failed, bool stopOnRefusal) {
        if (!heroLoaded_) return true;
        const bool complete = AdoptStore(failed);
        if (!complete) {
            expectedErrors_ += 1;
            return false;
        }
        if (AllValid()) return true;
        expectedErrors_ += 1;
        ExpectCause(RefusedLabel());
        return !stopOnRefusal;
    }

    // C: a save that failed on a full disk says so (writing the target or its
    // backup; a failed store is the hero record's own message).
    void ExpectDiskFullNamed(TSaveFailure failure) const {
        if (diskFull_ && (failure == TSaveFailure::Compression || failure == TSaveFailure::File ||
                          failure == TSaveFailure::Backup))
            ExpectCause("The disk is full.");
    }

    // C: the message names its cause.
    void ExpectCause(const std::string& cause) const {
        Expect(prompts_.AllErrors.find(cause) != std::string::npos, "C",
               "no message says \"" + cause + "\": " + prompts_.AllErrors);
    }

    void FindHero(const std::string& name) {
        step_ = "find " + name;
        if (open_.empty()) return;
        const TLoadOutcome outcome = session_->FindHero(name).Outcome;
        Disarm();
        // A failure that left the hero loaded was the store's; one after the
        // store (the search or the new hero's read) leaves none. A fault in
        // a read the find does without (the new hero's record kept for
        // telling its changes) fails nothing.
        if (!StoreStep(fired_ && outcome != TLoadOutcome::Loaded && session_->HeroLoaded(), true)) {
            Expect(outcome == TLoadOutcome::Failed && session_->HeroLoaded(), "B",
                   "a failed or refused store unloaded the hero");
            return;
        }
        heroLoaded_ = false;
        if (fired_ && outcome == TLoadOutcome::Failed) {
            expectedErrors_ += 1;
        } else if (name == "Nobody") {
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

    // Edit Selected Heroes: random edits of a random choice of the listed
    // heroes, in range or not. The model checks them itself: a number that
    // the page refuses, for the loaded hero (whose page is stored on the way)
    // or any chosen one, refuses the whole step with nothing changed;
    // otherwise each hero is loaded in turn (the one before stored) and
    // takes the edits, and the save is unsaved.
    void EditHeroes() {
        step_ = "edit heroes";
        if (open_.empty()) return;
        std::vector<THeroRecordInfo> chosen;
        for (const THeroRecordInfo& hero : session_->ScanHeroes())
            if (Pick(3) != 0) chosen.push_back(hero);
        if (chosen.empty()) return;
        THeroEdits edits;
        std::array<std::optional<TPageNumber>, kHeroNumberCount> numbers;
        for (const THeroField& field : kHeroNumbers) {
            if (Pick(3) != 0) continue;
            const std::int64_t value = Pick(8) == 0 ? field.Max + 1 : field.Min + Pick(1000);
            const bool taken = value <= field.Max;
            numbers[static_cast<std::size_t>(field.Number)] = {std::to_string(value), taken ? std::optional(value) : std::nullopt};
            edits.Numbers[field.Number] = std::to_string(value);
        }
        if (Pick(3) == 0) edits.Choices[THeroChoice::Class] = static_cast<std::int32_t>(Pick(HeroClassNames.size()));
        if (Pick(2) == 0) edits.SkillItems[Pick(kSkillCount)] = static_cast<std::int32_t>(Pick(static_cast<std::uint32_t>(kSkillLevels.size())));
        if (Pick(2) == 0) edits.Learn.insert(static_cast<std::int32_t>(Pick(kSpellCount)));
        if (Pick(3) == 0) {
            const auto forget = static_cast<std::int32_t>(Pick(kSpellCount));
            if (!edits.Learn.contains(forget)) edits.Forget.insert(forget);
        }
        step_ += " (" + std::to_string(chosen.size()) + " heroes)";

        const auto takes = [&](bool pageToo) {
            for (const THeroField& field : kHeroNumbers) {
                const auto& edited = numbers[static_cast<std::size_t>(field.Number)];
                if (edited ? !edited->Value : pageToo && !numbers_[static_cast<std::size_t>(field.Number)].Value) return false;
            }
            return true;
        };
        const bool loadedChosen = heroLoaded_ && std::any_of(chosen.begin(), chosen.end(), [&](const auto& h) {
                                      return h.Offset == heroPos_;
                                  });
        bool refused = !takes(false);
        // The loaded hero's page: edited when chosen, else stored as it is.
        if (heroLoaded_) {
            for (const THeroField& field : kHeroNumbers) {
                const auto& edited = numbers[static_cast<std::size_t>(field.Number)];
                const bool pageValid = numbers_[static_cast<std::size_t>(field.Number)].Value.has_value();
                if (loadedChosen ? (edited ? !edited->Value : !pageValid) : !pageValid) refused = true;
            }
        }
        const std::optional<std::string> refusal = q4::EditHeroes(*session_, chosen, edits);
        Disarm();
        Expect(refusal.has_value() == refused, "B",
               "Edit Selected Heroes " + std::string(refused ? "took a refused value" : "refused: " + refusal.value_or("")));
        if (refused) return;
        // The loaded hero takes them first.
        if (loadedChosen)
            std::stable_partition(chosen.begin(), chosen.end(), [&](const auto& h) { return h.Offset == heroPos_; });
        for (const THeroRecordInfo& hero : chosen) {
            if (!heroLoaded_ || heroPos_ != hero.Offset) {
                if (heroLoaded_) Working() = StoredInto(Working());
                LoadPagesOf(hero);
            }
            for (const THeroField& field : kHeroNumbers)
                if (const auto& edited = numbers[static_cast<std::size_t>(field.Number)])
                    numbers_[static_cast<std::size_t>(field.Number)] = *edited;
            if (const auto& item = edits.Choices[THeroChoice::Class]) classItem_ = *item;
            for (std::size_t k = 0; k < kSkillCount; ++k)
                if (edits.SkillItems[k]) skillItems_[k] = edits.SkillItems[k];
            for (const std::int32_t n : edits.Forget) spells_.erase(n);
            for (const std::int32_t n : edits.Learn) spells_.insert(n);
        }
        heroLoaded_ = true;
        unsaved_ = true;
        Expect(session_->Anchors().HeroPos == chosen.back().Offset, "B", "the last hero edited is not the one loaded");
        CompareChanges();
    }

    // The Changes view is looked at: the session's Changes() (the saved
    // file's fields kept from the open, records read again where stores
    // wrote) must equal a whole comparison, as `q4edit diff` makes it, of
    // the saved file the model knows and of what Save would write. The page
    // values reach the working copy on the way, as with every edit.
    void ViewChanges() {
        step_ = "view changes";
        if (open_.empty()) return;
        CompareChanges();
    }
    void CompareChanges() {
        const std::optional<TSaveFieldsDiff> changes = session_->Changes();
        if (!asSaved_) return;
        if (!changes) {
            // Only a failed read, at the open or since, leaves them unknown.
            Expect(stats_.Faults > 0, "G", "the changes are not known");
            return;
        }
        const std::string saved = diffDir_.File("saved.tmp"), now = diffDir_.File("now.tmp");
        WriteFileBytes(saved, *asSaved_);
        WriteFileBytes(now, StoredInto(Working()));
        TFileStream a(saved, fmOpenRead), b(now, fmOpenRead);
        const std::optional<TSaveHeader> headerA = LoadSaveHeader(a), headerB = LoadSaveHeader(b);
        Expect(headerA && headerB, "G", "the saved file or the working copy is no save");
        const std::string expected = DiffText(CompareSaveFields(a, *headerA, b, *headerB));
        const std::string actual = DiffText(*changes);
        Expect(actual == expected, "G", "the Changes view shows\n" + actual + "where the saves differ in\n" + expected);
    }

    void StoreHero() {
        step_ = "store hero";
        if (!heroLoaded_) return;
        const bool ok = session_->StoreHero();
        Disarm();
        const bool stored = StoreStep(false);
        Expect(ok == (stored && AllValid()), "B", "StoreHero's result");
    }

    void CloseHero() {
        step_ = "close hero";
        if (!heroLoaded_) return;
        session_->CloseHero();
        Disarm();
        if (StoreStep(true)) heroLoaded_ = false;
    }

    // Whether a save by session who onto target keeps the content it replaces:
    // when target exists and that content is not what who wrote there last
    // (however who has seen it since).
    bool BackupDue(int who, const std::string& target) const {
        if (!saved_.contains(target)) return false;
        const auto by = writtenBy_.find(target);
        return by == writtenBy_.end() || by->second != who;
    }

    // A save of target by who completed with content.
    void Written(int who, const std::string& target, const Bytes& content, bool backupDue, bool backupKept) {
        // A waiting backup of target is finished first by whoever writes it.
        if (const auto pending = pendingBackups_.find(target); pending != pendingBackups_.end() && backupKept) {
            backups_[target] = pending->second;
            pendingBackups_.erase(pending);
        }
        if (backupDue && backupKept) backups_[target] = saved_.at(target);
        saved_[target] = content;
        ++version_[target];
        gone_.erase(target);
        notSaves_.erase(target);
        writtenBy_[target] = who;
        for (int other : {kMain, kOther}) {
            if (other == who) continue;
            const auto seen = seen_[other].find(target);
            if (seen != seen_[other].end()) seen->second = true;
            if (other == kMain) unsureSeen_.erase(target);
        }
        if (who != kWriter) seen_[who][target] = false;
    }

    // After a save that wrote its target: whether the backup's rename failed
    // after the commit (the save stands; one message says so, and the
    // version it replaced waits, complete, under its pending name until a
    // later run gives it the backup's name).
    bool BackupKept(bool backupDue, const std::string& target) {
        if (prompts_.AllErrors.find("could not be given the name") == std::string::npos) return true;
        Expect(backupDue && fired_, "F", "a backup failed that was not due, or without a cause");
        expectedErrors_ += 1;
        pendingBackups_[target] = saved_.at(target);
        return false;
    }

    void Save() {
        step_ = "save";
        if (open_.empty()) return;
        const std::string target = ModelCompressedName(open_);
        const bool refused = heroLoaded_ && !AllValid();
        const TSaveResult result = session_->Save();
        const TSaveOutcome outcome = result.Outcome;
        Disarm();
        ++stats_.Saves;
        // Whether the save changed since: where the model cannot tell (a
        // recovered record that may have failed to read), the question
        // asked or not tells.
        if (unsureSeen_.erase(target) != 0) seen_[kMain][target] = prompts_.FirstAnswer.has_value();
        const auto seen = seen_[kMain].find(target);
        const bool changedOnDisk = saved_.contains(target) && seen != seen_[kMain].end() && seen->second;
        const bool backupDue = BackupDue(kMain, target);
        if (outcome == TSaveOutcome::Failed && result.Failure == TSaveFailure::Target) {
            // The file could not be read to tell whether it changed: nothing
            // is asked, stored or written.
            Expect(fired_ && !prompts_.Answer, "B", "a save failed its check of the file without a cause");
            expectedErrors_ += 1;
            return;
        }
        Expect(prompts_.Answer.has_value() == changedOnDisk, "F", "the question about a save changed on disk");
        if (changedOnDisk && *prompts_.Answer != TMsgButton::Replace) {
            // The default keeps both: nothing is stored or written.
            Expect(outcome == TSaveOutcome::Cancelled, "B", "a save went on without the player's yes");
            return;
        }
        // The version the player agreed to replace is not asked about again,
        // whatever becomes of this save.
        if (changedOnDisk) seen_[kMain][target] = false;
        const bool stored = StoreStep(result.Failure == TSaveFailure::Store, false);
        if (!stored) {
            Expect(outcome == TSaveOutcome::Failed, "B", "a save went on after a failed store");
            if (open_ != target) {
                unsaved_ = true;
                asSaved_.reset();  // the new name never held it
            }
            open_ = target;
            return;
        }
        switch (outcome) {
            case TSaveOutcome::Saved:
            case TSaveOutcome::Refused:
                Expect((outcome == TSaveOutcome::Refused) == refused, "D", "Save's outcome and the refused field");
                Written(kMain, target, Working(), backupDue, BackupKept(backupDue, target));
                if (!direct_) Recorded(working_, target);
                unsaved_ = refused;
                asSaved_ = Working();
                // Its content is saved: a recovered copy is the session's own now.
                if (outcome == TSaveOutcome::Saved && recovered_) {
                    files_.at(working_).Ours = true;
                    recovered_ = false;
                }
                break;
            case TSaveOutcome::Failed:
                Expect(fired_, "B", "a save failed without a cause");
                ExpectDiskFullNamed(result.Failure);
                expectedErrors_ += 1;
                if (open_ != target) {
                    unsaved_ = true;  // the new name does not hold it yet
                    asSaved_.reset();
                }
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
        const bool refused = heroLoaded_ && !AllValid();
        const bool heldByOther = other_ != nullptr && ModelWorkingName(target) == Path("a.tmp");
        const TSaveResult result = session_->SaveAs(target);
        const TSaveOutcome outcome = result.Outcome;
        Disarm();
        ++stats_.Saves;
        const bool askedChanged = prompts_.FirstQuestion.find("since this editor opened or saved it") != std::string::npos;
        if (unsureSeen_.erase(target) != 0) seen_[kMain][target] = askedChanged;
        const auto seen = seen_[kMain].find(target);
        const bool changedOnDisk = saved_.contains(target) && seen != seen_[kMain].end() && seen->second;
        const bool backupDue = BackupDue(kMain, target);
        if (!HasExtension(target, ".q4s")) {
            // Refused before anything is stored or written, saying why.
            Expect(outcome == TSaveOutcome::Failed && result.Failure == TSaveFailure::Target, "B",
                   "a working copy's name was taken as a Save As target");
            expectedErrors_ += 1;
            ExpectCause("\".q4s\"");
            return;
        }
        if (outcome == TSaveOutcome::Failed && result.Failure == TSaveFailure::Target && fired_ &&
            !prompts_.Answer) {
            // The file could not be read to tell whether it changed.
            expectedErrors_ += 1;
            return;
        }
        // A save this session read or wrote, changed on disk since: Save As
        // onto it asks as Save does, before anything is stored or written.
        Expect(changedOnDisk == askedChanged, "F", std::string("Save As's question about a save changed on disk") + (changedOnDisk ? " (expected)" : " (not expected)") + " first: " + prompts_.FirstQuestion.substr(0, 80));
        if (changedOnDisk && prompts_.FirstAnswer != TMsgButton::Replace) {
            Expect(outcome == TSaveOutcome::Cancelled, "B", "a save as went on without the player's yes");
            return;
        }
        if (changedOnDisk) seen_[kMain][target] = false;
        const std::size_t changedQuestions = changedOnDisk ? 1 : 0;
        if (!StoreStep(result.Failure == TSaveFailure::Store, true)) {
            Expect(outcome == TSaveOutcome::Failed || outcome == TSaveOutcome::Refused, "B",
                   "a save as went on after a failed store");
            return;
        }
        if (heldByOther) {
            Expect(outcome == TSaveOutcome::Failed && result.Failure == TSaveFailure::Target, "B",
                   "Save As wrote a save that another editor holds");
            expectedErrors_ += 1;
            ExpectCause("is open in the editor");
            return;
        }
        switch (outcome) {
            case TSaveOutcome::Refused: Fail("B", "Save As refused without a refused field");
            case TSaveOutcome::Failed:
                Expect(fired_, "B", "a save as failed without a cause");
                ExpectDiskFullNamed(result.Failure);
                expectedErrors_ += 1;
                return;
            case TSaveOutcome::Cancelled: Expect(cancelled_, "B", "an uncalled-for cancel"); return;
            case TSaveOutcome::Saved: break;
        }
        Expect(!refused, "B", "Save As wrote past a refused field");
        Written(kMain, target, Working(), backupDue, BackupKept(backupDue, target));
        // Onto the open save's own name, the working copy records the version
        // written, as Save's does.
        if (!direct_ && ModelCompressedName(open_) == target) Recorded(working_, target);
        const std::string newWorking = ModelWorkingName(target);
        if (!files_.at(working_).Ours && newWorking == working_) {
            // The player's own file stays the working copy (E); a recovered
            // copy, its content saved, is the session's own now, as after Save.
            if (recovered_) {
                files_.at(working_).Ours = true;
                recovered_ = false;
            }
            open_ = target;
            heroLoaded_ = false;
            unsaved_ = false;
            asSaved_ = Working();
            Expect(prompts_.StepQuestions == changedQuestions, "A", "Save As asked about the player's own working copy");
            return;
        }
        // Past the commit point nothing cancels. The new save is opened fully
        // before the old one is left; when it cannot be, the old one stays
        // open as it was (unless it was the same working copy).
        const bool sameWorking = newWorking == working_;
        // The question about the changed save came first: only a question
        // after it is the reopen's.
        if (prompts_.StepQuestions == changedQuestions) prompts_.Answer.reset();
        const TLoadOutcome reopened = session_->OpenName() == target              ? TLoadOutcome::Loaded
                                      : prompts_.Answer == TMsgButton::Cancel ? TLoadOutcome::Cancelled
                                                                             : TLoadOutcome::Failed;
        // A failure once the new copy is made and the old one left (reading
        // the new copy back) leaves nothing open: only a fault does that.
        const bool leftBeforeFailing = reopened == TLoadOutcome::Failed && !session_->IsOpen();
        Expect(!leftBeforeFailing || fired_, "B", "Save As left the open save without a cause");
        if (reopened == TLoadOutcome::Loaded || sameWorking || leftBeforeFailing) CloseInModel();
        const bool wasCancelled = cancelled_;
        cancelled_ = false;  // a cancel pressed now is not taken
        AfterOpenCompressed(target, reopened, false);
        cancelled_ = wasCancelled;
    }

    // A q4edit-like program sets Gorlag's level in a save: through a private
    // copy, refusing a save that an editor holds.
    void ForeignWriter(const std::string& shortName) {
        const std::string save = Path(shortName);
        step_ = "writer sets " + shortName;
        if (!saved_.contains(save)) return;
        const bool held = ModelWorkingName(save) == working_ || (other_ && save == Path("a.q4s"));
        const std::uint16_t level = nextForeignLevel_++;
        std::string refusal;
        {
            TEditingSession writer(writerPrompts_);
            const std::string copy = writerDir_.File("writer.tmp");
            Expect(writer.DecompressFile(save, copy) && writer.OpenWorkingCopy(copy, save), "B",
                   "the writer could not open " + shortName);
            Expect(writer.FindHero("Gorlag") == TLoadOutcome::Loaded, "B", "the writer found no hero");
            writer.Values().Numbers[THeroNumber::Level] = std::to_string(level);
            writer.MarkUnsaved();
            const TSaveResult written = writer.WriteTo(save, true);
            if (!written) refusal = writerPrompts_.LastError;
            writer.Close();
            std::filesystem::remove(copy);
        }
        Expect(refusal.empty() != held, "A", "the writer: " + (held ? "wrote a held save" : refusal));
        if (held) {
            Expect(refusal.find("is open in the editor") != std::string::npos, "C", "the writer's refusal: " + refusal);
            return;
        }
        step_ += " " + std::to_string(level);
        Bytes content = saved_.at(save);
        content.at(static_cast<std::size_t>(firstHeroPos_ + kLevelOffset)) = static_cast<unsigned char>(level & 0xFF);
        content.at(static_cast<std::size_t>(firstHeroPos_ + kLevelOffset + 1)) = static_cast<unsigned char>(level >> 8);
        Written(kWriter, save, content, true, true);
    }

    // The second session edits Gorlag in a.q4s and saves.
    void OtherSaves() {
        step_ = "second session saves";
        if (!other_) return;
        const std::string save = Path("a.q4s"), tmp = Path("a.tmp");
        otherPrompts_.NewStep();
        if (!other_->HeroLoaded())
            Expect(other_->FindHero("Gorlag") == TLoadOutcome::Loaded, "B", "the second session found no hero");
        const std::uint16_t level = nextForeignLevel_++;
        other_->Values().Numbers[THeroNumber::Level] = std::to_string(level);
        other_->MarkUnsaved();
        const auto seen = seen_[kOther].find(save);
        const bool changedOnDisk = saved_.contains(save) && seen != seen_[kOther].end() && seen->second;
        const bool backupDue = BackupDue(kOther, save);
        const TSaveOutcome outcome = other_->Save().Outcome;
        Expect(otherPrompts_.Answer.has_value() == changedOnDisk, "F",
               "the second session's question about a save changed on disk");
        if (changedOnDisk && *otherPrompts_.Answer != TMsgButton::Replace) {
            Expect(outcome == TSaveOutcome::Cancelled, "B", "the second session saved without a yes");
            return;
        }
        Expect(outcome == TSaveOutcome::Saved && otherPrompts_.Errors == 0, "B", "the second session's save");
        step_ += " " + std::to_string(level);
        Bytes& content = files_.at(tmp).Content;
        content.at(static_cast<std::size_t>(firstHeroPos_ + kLevelOffset)) = static_cast<unsigned char>(level & 0xFF);
        content.at(static_cast<std::size_t>(firstHeroPos_ + kLevelOffset + 1)) = static_cast<unsigned char>(level >> 8);
        Written(kOther, save, content, backupDue, true);
    }

    void Close() {
        step_ = "close";
        session_->Close();
        Disarm();
        CloseInModel();
    }

    // ---- the invariants -----------------------------------------------------------
    void Check(const std::string& step) {
        step_ = step;
        Expect(session_->IsOpen() == !open_.empty(), "E", "open or not");
        if (!open_.empty()) {
            Expect(session_->OpenName() == open_, "E", "open name " + session_->OpenName() + ", expected " + open_);
            Expect(session_->WorkingCopyName() == working_, "E", "working copy " + session_->WorkingCopyName());
            Expect(session_->StreamAvailable(), "B", "the working copy's stream is gone");
        }
        Expect(session_->Unsaved() == unsaved_, "D", std::string("unsaved flag ") + (unsaved_ ? "clear" : "set"));
        Expect(session_->HeroLoaded() == heroLoaded_, "B", "hero loaded or not");
        if (heroLoaded_) {
            const THeroValues& page = session_->Values();
            for (const THeroField& field : kHeroNumbers)
                Expect(page.Numbers[field.Number] == numbers_[static_cast<std::size_t>(field.Number)].Text, "B",
                       std::string(field.Key) + " on the page: " + page.Numbers[field.Number]);
            Expect(page.Choices[THeroChoice::Class] == classItem_, "B", "the class on the page");
            Expect(page.SkillItems == skillItems_, "B", "the skills on the page");
            std::set<int> checked;
            for (const TSpellRecord& spell : session_->Spells())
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
        // F: a backup changes only when a save of its file completes, and then
        // holds the complete content it replaced.
        for (const auto& [name, content] : saved_) {
            // A backup that waits under its pending name is complete there,
            // and takes the backup's name when the next run touches the save.
            if (const auto pending = pendingBackups_.find(name); pending != pendingBackups_.end()) {
                if (Decompressed(name + ".bak") == std::optional<Bytes>(pending->second)) {
                    backups_[name] = pending->second;
                    pendingBackups_.erase(pending);
                } else {
                    bool waiting = false;
                    const std::string prefix = std::filesystem::path(name).filename().string() + ".bak~";
                    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
                        if (entry.path().filename().string().starts_with(prefix) &&
                            IsPendingBackupName(entry.path().string()) &&
                            Decompressed(entry.path().string()) == std::optional<Bytes>(pending->second))
                            waiting = true;
                    Expect(waiting, "F", name + ": the version a save replaced is in neither its backup nor a pending one");
                }
            }
            const auto backup = backups_.find(name);
            if (backup == backups_.end()) {
                Expect(!FileExists(name + ".bak"), "F", name + ".bak was made");
                continue;
            }
            const std::optional<Bytes> actual = Decompressed(name + ".bak");
            Expect(actual.has_value() && *actual == backup->second, "F", name + ".bak does not hold what was replaced");
        }
        // D: with the flag clear, the pages and the working copy are what the
        // saved file holds.
        if (!open_.empty() && !unsaved_) {
            Expect(!heroLoaded_ || AllValid(), "D", "a refused field with the flag clear");
            const std::string compressed = ModelCompressedName(open_);
            const Bytes& reference = saved_.contains(compressed) && open_ == compressed ? saved_.at(compressed)
                                                                                       : files_.at(working_).Content;
            Expect(StoredInto(files_.at(working_).Content) == reference, "D",
                   "the flag is clear, but the pages or the working copy differ from " + compressed);
        }
        for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
            Expect(!IsTemporary(entry.path().filename().string()) || litter_.contains(entry.path().string()),
                   "A", "a temporary file was left: " + entry.path().string());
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
    std::set<std::string> notSaves_;           // compressed files that hold no save
    TRandomPrompts prompts_;
    TRandomPrompts otherPrompts_;
    std::unique_ptr<TEditingSession> session_;
    std::unique_ptr<TEditingSession> other_;
    TModelStats stats_;
    // The open save as the model sees it.
    std::string open_, working_;
    bool unsaved_ = false;
    bool recovered_ = false;  // the working copy was recovered and not saved yet
    bool heroLoaded_ = false;
    std::array<TPageNumber, kHeroNumberCount> numbers_;
    std::optional<std::int32_t> classItem_;
    std::array<std::optional<std::int32_t>, kSkillCount> skillItems_;
    std::int32_t heroPos_ = 0, heroDataPos_ = 0, spellBlockOffset_ = 0;
    std::set<int> spells_;
    // The step under way.
    std::string step_;
    int expectedErrors_ = 0;
    bool armed_ = false, fired_ = false, cancelled_ = false;
    bool diskFull_ = false;  // the armed fault is a full disk
    std::size_t cancelAt_ = 0, progressCalls_ = 0;
    // The backups: what each "<save>.bak" must hold (no entry: no such file).
    std::map<std::string, Bytes> backups_;
    std::map<std::string, Bytes> pendingBackups_;  // replaced versions waiting under a pending name
    // Who wrote each save last (kMain, kOther, kWriter; none: nobody here),
    // and, per session, the saves it has seen (opened or written) with
    // whether another program wrote them since.
    std::map<std::string, int> writtenBy_;
    std::map<std::string, bool> seen_[2];
    std::uint16_t nextForeignLevel_ = 1000;
    std::set<std::string> leftovers_;  // own working copies whose delete failed
    std::set<std::string> litter_;     // temporary files whose delete failed
    // Each save's version (a count of its writes), and the version each
    // working copy's record of its save names (none: no record). The bytes
    // of each record as last read tell whether a step cut short by a fault
    // replaced it.
    std::map<std::string, std::uint64_t> version_;
    std::map<std::string, std::uint64_t> records_;
    std::map<std::string, Bytes> recordBytes_;
    std::set<std::string> unsureSeen_;  // saves whose changed-since the next save's question tells
    bool direct_ = false;               // the open file is a .tmp opened as it is
    TRandomPrompts writerPrompts_;
    TempDir writerDir_;  // the q4edit-like writer's private copies
    TempDir diffDir_;    // the saves compared with the Changes view
    // What the saved file holds as the session last wrote or opened it
    // (nothing: not known, as for a recovered copy).
    std::optional<Bytes> asSaved_;
};

}  // namespace

TModelStats RunSessionModel(const TChoice& choose, std::size_t steps, const TFaultHooks& faults,
                            const std::function<void(const std::string&)>& log) {
    TModel model(choose, faults, log);
    return model.Run(steps);
}

}  // namespace q4::test
