#pragma once

#include <string>
#include <vector>

#include <QDockWidget>

#include "model/HeroScan.h"

class QLineEdit;
class QTreeWidget;

namespace q4 {
class TEditingSession;
}

namespace q4::ui {

// The heroes of the open save as a dockable list: every hero record that the
// hero scan finds, with its name, layout and offset, and a filter field.
// Double-click or Enter on a row asks for that record to be loaded (by its
// offset, so that two heroes of one name can both be reached); the row of the
// loaded hero is selected. The list is scanned again when another save is
// open (Open, Save As, Close).
class THeroesPanel final : public QDockWidget {
    Q_OBJECT

public:
    explicit THeroesPanel(TEditingSession& session, QWidget* parent = nullptr);

    // Follows the session: scans again when the open save changed, and
    // selects the loaded hero's row.
    void Refresh();
    // The records of the open save, in ascending offsets.
    [[nodiscard]] const std::vector<THeroRecordInfo>& Records() const { return records_; }

signals:
    // The user chose the record to load.
    void RecordActivated(const q4::THeroRecordInfo& record);

private:
    void Fill();
    void ApplyFilter();

    TEditingSession& session_;
    std::string scannedFor_;  // the open save the records belong to
    std::vector<THeroRecordInfo> records_;
    QLineEdit* filter_ = nullptr;
    QTreeWidget* list_ = nullptr;
};

}  // namespace q4::ui
