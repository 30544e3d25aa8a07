#pragma once

#include <set>
#include <string>
#include <vector>

#include <QDockWidget>

#include "model/HeroScan.h"

class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace q4 {
class TEditingSession;
}

namespace q4::ui {

// The heroes of the open save as a dockable list: every hero record that the
// hero scan finds, with its name, level, class, layout and offset, sorted by
// any column, and a filter field. Double-click or Enter on a row asks for
// that record to be loaded (by its offset, so that two heroes of one name can
// both be reached); the row of the loaded hero is selected and shows the
// hero's level and class as edited. Ctrl- and Shift-click select several
// heroes, and Ctrl+A every hero the filter shows, for Edit Selected Heroes.
// Heroes edited since the last save carry a mark. The list is scanned again when another save is open (Open, Save
// As, Close).
class THeroesPanel final : public QDockWidget {
    Q_OBJECT

public:
    explicit THeroesPanel(TEditingSession& session, QWidget* parent = nullptr);

    // Follows the session: scans again when the open save changed, and
    // selects the loaded hero's row.
    void Refresh();
    // Refresh, with the loaded hero's row alone selected (after a switch
    // that was refused, the row clicked is no longer selected).
    void SelectLoaded();
    // The records of the open save, in ascending offsets.
    [[nodiscard]] const std::vector<THeroRecordInfo>& Records() const { return records_; }
    // The heroes selected among those the filter shows, in ascending offsets.
    [[nodiscard]] std::vector<THeroRecordInfo> SelectedRecords() const;
    // Selects every hero the filter shows (Ctrl+A in the list).
    void SelectShown();
    // The hero at this offset was edited: its row is marked (until nothing is
    // left unsaved) and shows the edit.
    void MarkEdited(std::int32_t offset);
    // Shows the panel and puts the focus into its filter.
    void FocusFilter();
    // The most width the list may ask for (the room the pages leave); it
    // asks for less when its names are shorter, and for a narrow least.
    void LimitWidth(int most);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // The user chose the record to load.
    void RecordActivated(const q4::THeroRecordInfo& record);
    // The heroes selected changed.
    void SelectionChanged();

private:
    void Fill();
    void ApplyFilter();
    void ShowEditMarks();
    void ApplyWidth();
    void ShowLoadedValues(QTreeWidgetItem* item);

    TEditingSession& session_;
    std::string scannedFor_;  // the open save the records belong to
    std::vector<THeroRecordInfo> records_;
    int wantedWidth_ = 0;                  // room for the longest name and class
    int widthLimit_ = 1 << 20;
    std::set<std::int32_t> edited_;
    std::int32_t selectedFor_ = -1;  // the loaded hero when its row was last selected
    std::int32_t sortedFor_ = -1;  // the loaded hero when the rows were last sorted  // offsets of the heroes edited since the last save
    QLineEdit* filter_ = nullptr;
    QLabel* empty_ = nullptr;  // "No heroes in this save"
    QTreeWidget* list_ = nullptr;
};

}  // namespace q4::ui
