#include "ui/HeroEditHistory.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QUndoCommand>
#include <QUndoStack>

#include "model/EditingSession.h"

namespace q4::ui {

// One step: a hero's state before and after it. The hero is named by its
// record (offset and name as stored), which stays where it is for the life of
// the open save.
class TEditStep final : public QUndoCommand {
public:
    TEditStep(THeroEditHistory& history, THeroRecordInfo hero, THeroEditState before, THeroEditState after,
              int mergeKey, const QString& text, bool applied)
        : QUndoCommand(text),
          history_(history),
          hero_(std::move(hero)),
          before_(std::move(before)),
          after_(std::move(after)),
          mergeKey_(mergeKey),
          applied_(applied) {}

    void undo() override { history_.Apply(before_); }
    void redo() override {
        // A recorded edit has already happened when it is pushed.
        if (applied_) {
            applied_ = false;
            return;
        }
        history_.Apply(after_);
    }
    [[nodiscard]] int id() const override { return mergeKey_; }
    bool mergeWith(const QUndoCommand* other) override {
        const auto* next = static_cast<const TEditStep*>(other);
        if (next->hero_.Offset != hero_.Offset) return false;
        after_ = next->after_;
        return true;
    }
    [[nodiscard]] const THeroRecordInfo& Hero() const { return hero_; }
    // The spells are on the Hero Magic page; everything else is on the Heroes
    // page, which is shown when a step changed both.
    [[nodiscard]] THeroEditHistory::TPage Page() const {
        return before_.Values == after_.Values ? THeroEditHistory::TPage::HeroMagic : THeroEditHistory::TPage::Hero;
    }

private:
    THeroEditHistory& history_;
    THeroRecordInfo hero_;
    THeroEditState before_, after_;
    int mergeKey_;
    bool applied_;
};

// Edit Selected Heroes: one step for many heroes.
class TBulkEditStep final : public QUndoCommand {
public:
    TBulkEditStep(THeroEditHistory& history, std::vector<THeroEditHistory::THeroChange> changes, const QString& text)
        : QUndoCommand(text), history_(history), changes_(std::move(changes)) {}

    void undo() override { (void)history_.ApplyEach(changes_, false); }
    void redo() override {
        // Made by EditHeroes before it is pushed.
        if (std::exchange(applied_, false)) return;
        (void)history_.ApplyEach(changes_, true);
    }

private:
    THeroEditHistory& history_;
    std::vector<THeroEditHistory::THeroChange> changes_;
    bool applied_ = true;
};

THeroEditHistory::THeroEditHistory(TEditingSession& session, QObject* parent)
    : QObject(parent), session_(session), stack_(new QUndoStack(this)) {}

THeroEditState THeroEditHistory::Capture() const {
    THeroEditState state;
    state.Values = session_.Values();
    for (const TSpellRecord& spell : session_.Spells())
        if (spell.Number >= 0 && spell.Number < kSpellCount)
            state.CheckedByNumber[static_cast<std::size_t>(spell.Number)] = spell.Checked;
    return state;
}

void THeroEditHistory::Follow() {
    if (applying_) return;
    if (session_.OpenSerial() != saveOf_) {
        saveOf_ = session_.OpenSerial();
        stack_->clear();
    }
    const std::int32_t hero = session_.HeroLoaded() ? session_.Anchors().HeroPos : 0;
    if (hero == heroOf_) return;
    heroOf_ = hero;
    current_ = stored_ = Capture();
}

void THeroEditHistory::Record(int mergeKey, const QString& change) {
    if (applying_ || !session_.HeroLoaded()) return;
    THeroEditState now = Capture();
    if (now == current_) return;
    THeroEditState before = std::exchange(current_, now);
    THeroRecordInfo hero;
    hero.Offset = session_.Anchors().HeroPos;
    hero.Name = session_.Anchors().CurHeroName;
    stack_->push(new TEditStep(*this, std::move(hero), std::move(before), std::move(now), mergeKey, change, true));
    // Typing the saved value back leaves nothing to save.
    session_.ClearUnsavedIfAsSaved();
}

bool THeroEditHistory::LoadHeroOf(int index) {
    if (dynamic_cast<const TBulkEditStep*>(stack_->command(index)) != nullptr) {
        // The step loads its heroes itself; the loaded hero must be left
        // first, which a refused field stops.
        if (!session_.StoreHero()) return false;
        emit StepShown(TPage::Hero);
        return true;
    }
    const auto* step = dynamic_cast<const TEditStep*>(stack_->command(index));
    if (step == nullptr) return false;
    if (!session_.HeroLoaded() || session_.Anchors().HeroPos != step->Hero().Offset) {
        if (!session_.LoadHeroAt(step->Hero())) return false;
    }
    emit StepShown(step->Page());
    return true;
}

void THeroEditHistory::Undo() {
    if (stack_->canUndo() && LoadHeroOf(stack_->index() - 1)) stack_->undo();
}

void THeroEditHistory::Redo() {
    if (stack_->canRedo() && LoadHeroOf(stack_->index())) stack_->redo();
}

void THeroEditHistory::MarkStored() { stored_ = current_ = Capture(); }

bool THeroEditHistory::HasUnstoredEdits() const { return session_.HeroLoaded() && !(Capture() == stored_); }

void THeroEditHistory::Revert() {
    if (!HasUnstoredEdits()) return;
    THeroRecordInfo hero;
    hero.Offset = session_.Anchors().HeroPos;
    hero.Name = session_.Anchors().CurHeroName;
    stack_->push(new TEditStep(*this, std::move(hero), Capture(), stored_, kNoMerge, tr("Revert Hero"), false));
}

void THeroEditHistory::Apply(const THeroEditState& state) {
    if (!session_.HeroLoaded()) return;
    applying_ = true;
    session_.Values() = state.Values;
    std::vector<int> known, unknown;
    for (int number = 0; number < kSpellCount; ++number)
        (state.CheckedByNumber[static_cast<std::size_t>(number)] != 0 ? known : unknown).push_back(number);
    // Both mark the save unsaved and show the session's values on the pages.
    session_.SetSpellsKnown(known, true);
    session_.SetSpellsKnown(unknown, false);
    current_ = state;
    applying_ = false;
    // Undone back to what the saved file holds, for every hero: nothing is
    // left to save.
    session_.ClearUnsavedIfAsSaved();
}

namespace {

// Captures each hero's state before and after the core edits it.
class TCaptureEach final : public THeroEditObserver {
public:
    explicit TCaptureEach(std::function<THeroEditState()> capture) : capture_(std::move(capture)) {}
    void Before(const THeroRecordInfo& hero) override { before_ = capture_(); hero_ = hero; }
    void After(const THeroRecordInfo&) override { states_.push_back({hero_, before_, capture_()}); }
    struct TState {
        THeroRecordInfo Hero;
        THeroEditState Before, After;
    };
    std::vector<TState> states_;

private:
    std::function<THeroEditState()> capture_;
    THeroRecordInfo hero_;
    THeroEditState before_;
};

}  // namespace

std::optional<std::string> THeroEditHistory::EditHeroes(const std::vector<THeroRecordInfo>& heroes,
                                                        const THeroEdits& edits, const QString& change) {
    std::optional<THeroRecordInfo> loaded;
    if (session_.HeroLoaded()) loaded = THeroRecordInfo{session_.Anchors().HeroPos, {}, session_.Anchors().CurHeroName};
    TCaptureEach capture([this] { return Capture(); });
    std::optional<std::string> refusal = q4::EditHeroes(session_, heroes, edits, &capture);
    std::vector<THeroChange> changes;
    for (auto& state : capture.states_)
        if (!(state.Before == state.After)) changes.push_back({state.Hero, state.Before, state.After});
    // What was edited before a hero failed to load is one step all the same.
    if (loaded && session_.HeroLoaded() && session_.Anchors().HeroPos != loaded->Offset)
        (void)session_.LoadHeroAt(*loaded);
    heroOf_ = session_.HeroLoaded() ? session_.Anchors().HeroPos : 0;
    current_ = Capture();
    if (!changes.empty()) stack_->push(new TBulkEditStep(*this, std::move(changes), change));
    session_.ClearUnsavedIfAsSaved();
    return refusal;
}

bool THeroEditHistory::ApplyEach(const std::vector<THeroChange>& changes, bool after) {
    std::optional<THeroRecordInfo> loaded;
    if (session_.HeroLoaded()) loaded = THeroRecordInfo{session_.Anchors().HeroPos, {}, session_.Anchors().CurHeroName};
    bool all = true;
    for (const THeroChange& change : changes) {
        if (!session_.HeroLoaded() || session_.Anchors().HeroPos != change.Hero.Offset) {
            if (!session_.LoadHeroAt(change.Hero)) {
                all = false;
                break;
            }
        }
        Apply(after ? change.After : change.Before);
    }
    if (loaded && session_.HeroLoaded() && session_.Anchors().HeroPos != loaded->Offset) (void)session_.LoadHeroAt(*loaded);
    heroOf_ = session_.HeroLoaded() ? session_.Anchors().HeroPos : 0;
    current_ = stored_ = Capture();
    session_.ClearUnsavedIfAsSaved();
    return all;
}

}  // namespace q4::ui
