#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "model/HeroEdits.h"
#include "model/HeroRecord.h"
#include "model/SpellCatalogue.h"

class QUndoStack;

namespace q4 {
class TEditingSession;
}

namespace q4::ui {

// A hero's edits as far as the user can undo them: the page values and the
// known spells (by spell number, so that sorting the list in between changes
// nothing).
struct THeroEditState {
    THeroValues Values;
    std::array<std::uint8_t, kSpellCount> CheckedByNumber{};
    bool operator==(const THeroEditState&) const = default;
};

// Undo and redo of every hero edit of the open save. The pages report each
// edit of the loaded hero; it becomes one step (typing into one number field
// merges into one step) that belongs to that hero. Undoing or redoing a step
// of a hero that is not loaded loads that hero first (storing the loaded one,
// as the heroes panel does), and the page where the step changed something
// is shown. The history ends when the open save is left or another one is
// opened (Open, Save As, Close); a Save keeps it. Revert goes back to the
// values the loaded hero had when it was loaded or last saved, as one more
// step that can itself be undone.
class THeroEditHistory final : public QObject {
    Q_OBJECT

public:
    // mergeKey of an edit that never merges.
    static constexpr int kNoMerge = -1;
    // Which page shows what a step changed.
    enum class TPage { Hero, HeroMagic };

    explicit THeroEditHistory(TEditingSession& session, QObject* parent = nullptr);

    [[nodiscard]] QUndoStack& Stack() { return *stack_; }
    // After every change of the session: another open save (or none) starts
    // an empty history; another hero is the one Revert and new steps are for.
    void Follow();
    // The pages changed the session's values: one step named change ("Level
    // Change", so that the commands read "Undo Level Change"), merged with
    // the step before when both have the same mergeKey (not kNoMerge) and
    // belong to the same hero.
    void Record(int mergeKey, const QString& change);
    // Undo and Redo of the step at hand, loading its hero first. Nothing
    // happens when the loaded hero cannot be left (a refused field, which
    // the session has told).
    void Undo();
    void Redo();
    // The loaded hero's values are now what the working copy holds.
    void MarkStored();
    [[nodiscard]] bool HasUnstoredEdits() const;
    void Revert();
    // Edit Selected Heroes: the edits made to every hero by the core's
    // EditHeroes, as one step named change. Undoing or redoing it loads each
    // hero in turn and leaves the hero loaded that was loaded before. Returns
    // the refusal (naming its hero) when the edits were refused, with
    // nothing changed.
    [[nodiscard]] std::optional<std::string> EditHeroes(const std::vector<THeroRecordInfo>& heroes,
                                                        const THeroEdits& edits, const QString& change);

signals:
    // A step was undone or redone: page shows what changed.
    void StepShown(q4::ui::THeroEditHistory::TPage page);

private:
    friend class TEditStep;
    friend class TBulkEditStep;
    struct THeroChange {
        THeroRecordInfo Hero;
        THeroEditState Before, After;
    };
    // Puts each hero's state (Before or After) back, loading it, then loads
    // again the hero that was loaded. False when a hero could not be loaded.
    bool ApplyEach(const std::vector<THeroChange>& changes, bool after);
    [[nodiscard]] THeroEditState Capture() const;
    void Apply(const THeroEditState& state);
    // Loads the hero of the step at index (of the stack) unless it is loaded.
    [[nodiscard]] bool LoadHeroOf(int index);

    TEditingSession& session_;
    QUndoStack* stack_ = nullptr;
    std::uint64_t saveOf_ = 0;  // the open save the history belongs to (its OpenSerial)
    std::int32_t heroOf_ = 0;   // the loaded hero's offset, 0 for none
    THeroEditState current_;
    THeroEditState stored_;
    bool applying_ = false;
};

}  // namespace q4::ui
