#pragma once

#include <array>

#include <QWidget>

#include "model/HeroNumbers.h"
#include "model/HeroVocabulary.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace q4 {
class TEditingSession;
}

namespace q4::ui {

// The Heroes page: the loaded hero's name, level, experience, class,
// portrait, spell points and the levels of its 36 skills. It shows the
// session's page values and writes what the user changes back into them,
// marking the save unsaved; storing them into the save is the session's job.
//
// Each numeric field of the hero has one edit (Hero1Level, Hero1Experience,
// Hero2SpellPoints: kNumberControls in the source), and the skill boxes are
// bound to skill numbers by the digits after "HeroSkill" in their names.
class THeroPage final : public QWidget {
    Q_OBJECT

public:
    explicit THeroPage(TEditingSession& session, QWidget* parent = nullptr);

    // Shows the session's values. Until resetCaptions is first true the name
    // and offset captions keep their design-time texts ("HeroName",
    // "HeroOffset"); afterwards, with no hero loaded, they read " -  " and "".
    // blank: the values belong to a save that is no longer open, so every
    // field shows empty instead.
    void Refresh(bool resetCaptions, bool blank = false);

    // The refusal message of a number edit whose text is not a number in its
    // field's range (shown as the edit's tool tip), or "" when it is valid
    // (or the edit is no number edit of this page).
    [[nodiscard]] static QString InvalidReason(const QLineEdit& edit);
    // Puts the focus on the control of a field (a skill's box by item), so
    // that a row of the Changes view leads to it.
    void FocusField(const THeroField& field, int item);

signals:
    // The user changed a value. Typing into one number field reports the
    // same mergeKey each time (the field's index + 1), any other change -1.
    // change names it for Undo and Redo ("Level Change").
    void Edited(int mergeKey, const QString& change);

private:  // the widgets; tests find them by their object names
    QGroupBox* HeroName = nullptr;
    THeroNumberArray<QLineEdit*> NumberEdits;  // Hero1Level, Hero1Experience, Hero2SpellPoints
    THeroChoiceArray<QComboBox*> ChoiceBoxes;  // Hero1Class
    QLabel* HeroPortrait = nullptr;
    QLabel* HeroOffset = nullptr;
    std::array<QComboBox*, kSkillCount> HeroSkillBoxes{};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PrepareSkillBoxes();
    void Hero1LevelChange();
    void EditChanged(THeroNumber field);
    void ShowValidity(QLineEdit* edit);

    TEditingSession& session_;
    bool updating_ = false;  // the page is being filled from the session
};

}  // namespace q4::ui
