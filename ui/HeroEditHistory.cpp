#include "ui/HeroEditHistory.h"

#include <vector>

#include <QUndoCommand>
#include <QUndoStack>

#include "model/EditingSession.h"

namespace q4::ui {

// One step: the hero's state before and after it.
class TEditStep final : public QUndoCommand {
public:
    TEditStep(THeroEditHistory& history, THeroEditState before, THeroEditState after, int mergeKey,
              const QString& text, bool applied)
        : QUndoCommand(text),
          history_(history),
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
        after_ = static_cast<const TEditStep*>(other)->after_;
        return true;
    }

private:
    THeroEditHistory& history_;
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
    const std::string hero =
        session_.HeroLoaded() ? session_.OpenName() + '\n' + std::to_string(session_.Anchors().HeroPos) : std::string();
    if (hero == heroOf_) return;
    heroOf_ = hero;
    stack_->clear();
    current_ = stored_ = Capture();
}

void THeroEditHistory::Record(int mergeKey, const QString& change) {
    if (applying_ || !session_.HeroLoaded()) return;
    THeroEditState now = Capture();
    if (now == current_) return;
    THeroEditState before = std::exchange(current_, now);
    stack_->push(new TEditStep(*this, std::move(before), std::move(now), mergeKey, change, true));
    // Typing the saved value back leaves nothing to save.
    session_.ClearUnsavedIfAsSaved();
}

void THeroEditHistory::MarkStored() { stored_ = current_ = Capture(); }

bool THeroEditHistory::HasUnstoredEdits() const { return session_.HeroLoaded() && !(Capture() == stored_); }

void THeroEditHistory::Revert() {
    if (!HasUnstoredEdits()) return;
    stack_->push(new TEditStep(*this, Capture(), stored_, kNoMerge, tr("Revert Hero"), false));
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
    // Undone back to what the saved file holds: nothing is left to save.
    session_.ClearUnsavedIfAsSaved();
}

}  // namespace q4::ui
