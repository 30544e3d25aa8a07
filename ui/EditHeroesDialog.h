#pragma once

#include <array>

#include <QDialog>

#include "model/HeroEdits.h"

class QComboBox;
class QLineEdit;
class QListWidget;

namespace q4 {
class TEditingSession;
}

namespace q4::ui {

// Edit Selected Heroes: the fields of the Heroes and Hero Magic pages, each
// left as it is unless the player gives it a value. An empty number, a box
// at "(unchanged)" and a spell with its check half set leave the field alone;
// a checked spell is learned, a cleared one forgotten. What it collects is
// checked and applied by the core (EditHeroes), as `q4edit apply` applies
// its edits.
class TEditHeroesDialog final : public QDialog {
    Q_OBJECT

public:
    // heroCount: how many heroes the edits are for (named in the title).
    TEditHeroesDialog(const TEditingSession& session, int heroCount, QWidget* parent = nullptr);

    [[nodiscard]] THeroEdits Edits() const;

private:
    THeroNumberArray<QLineEdit*> numbers_{};
    THeroChoiceArray<QComboBox*> choices_{};
    std::array<QComboBox*, kSkillCount> skills_{};
    QListWidget* spells_ = nullptr;
};

}  // namespace q4::ui
