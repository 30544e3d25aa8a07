#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <QObject>

#include "model/HeroRecord.h"
#include "model/SpellCatalogue.h"

class QUndoStack;

namespace q4 {
class TEditingSession;
}

namespace q4::ui {

// The loaded hero's edits as far as the user can undo them: the page values
// and the known spells (by spell number, so that sorting the list in between
// changes nothing).
struct THeroEditState {
    THeroValues Values;
    std::array<std::uint8_t, kSpellCount> CheckedByNumber{};
    bool operator==(const THeroEditState&) const = default;
};

// Undo and redo of the loaded hero's edits. The pages report each edit; it
// becomes one step (typing into one number field merges into one step). The
// history belongs to the hero: it starts empty whenever another hero is
// loaded, the hero is closed or the save closes. Revert goes back to the
// values last stored into the working copy (at the load or the last save),
// as one more step that can itself be undone.
class THeroEditHistory final : public QObject {
    Q_OBJECT

public:
    // mergeKey of an edit that never merges.
    static constexpr int kNoMerge = -1;

    explicit THeroEditHistory(TEditingSession& session, QObject* parent = nullptr);

    [[nodiscard]] QUndoStack& Stack() { return *stack_; }
    // After every change of the session: a different hero (or none) starts
    // an empty history.
    void Follow();
    // The pages changed the session's values: one step named change ("Level
    // Change", so that the commands read "Undo Level Change"), merged with
    // the step before when both have the same mergeKey (not kNoMerge).
    void Record(int mergeKey, const QString& change);
    // The hero's values are now what the working copy holds.
    void MarkStored();
    [[nodiscard]] bool HasUnstoredEdits() const;
    void Revert();

private:
    friend class TEditStep;
    [[nodiscard]] THeroEditState Capture() const;
    void Apply(const THeroEditState& state);

    TEditingSession& session_;
    QUndoStack* stack_ = nullptr;
    std::string heroOf_;  // the open save and hero offset the history belongs to
    THeroEditState current_;
    THeroEditState stored_;
    bool applying_ = false;
};

}  // namespace q4::ui
