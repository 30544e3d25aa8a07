#include "ui/HeroEditHistory.h"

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

}  // namespace q4::ui
