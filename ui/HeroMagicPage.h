#pragma once

#include <vector>

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace q4 {
class TEditingSession;
}

namespace q4::ui {

class TSpellItemDelegate;

// The Hero Magic page: the 192 spells as a colour-coded check list in three
// columns that fill top to bottom and scroll sideways, the school legend,
// Check All / Uncheck All, the sort order, a filter field, a "known spells
// only" toggle and the count of the spells the hero knows.
//
// The list's item at position i always shows the session's Spells()[i]; the
// filter only hides items, it never moves them, so positions stay aligned.
class THeroMagicPage final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kItemHeight = 13;
    static constexpr int kColumns = 3;

    explicit THeroMagicPage(TEditingSession& session, QWidget* parent = nullptr);

    // Shows the session's spell list (texts, checks, schools) and, while a
    // hero is loaded, its spell block offset. blank: the checks belong to a
    // save that is no longer open, so none is shown.
    void Refresh(bool blank = false);

    // Check All / Uncheck All: every item, or with a filter typed or known
    // spells only, the shown ones (the buttons then say how many); marks the
    // save unsaved even when no check changes.
    void HeroMagicBtnCheckAllClick();
    void HeroMagicBtnUnCheckAllClick();
    // The numbers of the spells the filter shows.
    [[nodiscard]] std::vector<int> ShownSpells() const;

signals:
    // The user changed the hero's spells (a check, Check All, Uncheck All);
    // change names it for Undo and Redo.
    void Edited(const QString& change);
    // What a button did, for the status bar ("Checked the 5 spells shown").
    void Told(const QString& whatHappened);

private:  // the widgets; tests find them by their object names
    QLabel* LifeColor = nullptr;
    QLabel* OrderColor = nullptr;
    QLabel* ChaosColor = nullptr;
    QLabel* NatureColor = nullptr;
    QLabel* DeathColor = nullptr;
    QPushButton* HeroMagicBtnCheckAll = nullptr;
    QPushButton* HeroMagicBtnUnCheckAll = nullptr;
    QGroupBox* SpellsSort = nullptr;
    QButtonGroup* SpellsSortItems = nullptr;
    QLabel* HeroSpellsOffset = nullptr;
    QLineEdit* SpellFilter = nullptr;
    QCheckBox* SpellsKnownOnly = nullptr;
    QLabel* KnownSpellsCount = nullptr;
    QListWidget* HeroMagic = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CheckShown(bool checked, const QString& change);
    [[nodiscard]] int SpellAt(int pos) const;  // the number of the spell row pos shows
    void ApplyFilter();
    [[nodiscard]] bool Filtered() const;
    // The buttons' captions and the count of known spells.
    void ShowCounts();
    void LayOutColumns();

    TEditingSession& session_;
    TSpellItemDelegate* delegate_ = nullptr;
    bool updating_ = false;
};

}  // namespace q4::ui
