#pragma once

#include <cstdint>
#include <functional>

#include <QDockWidget>

#include "model/HeroScan.h"

class QLabel;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace q4 {
class TEditingSession;
struct THeroField;
}  // namespace q4

namespace q4::ui {

// The Changes view: every field that differs between the saved file (as last
// written or opened) and what Save would write now, grouped by hero
// ("Level 9 → 30", "Learned: Fireball, Heal"), as the session's Changes()
// computes it. Double-click or Enter on a row asks for its hero to be loaded
// and its field shown. It follows the session while it is shown.
class TChangesPanel final : public QDockWidget {
    Q_OBJECT

public:
    explicit TChangesPanel(TEditingSession& session, QWidget* parent = nullptr);

    // Computes the changes again once control returns to the event loop (the
    // session reports several changes for one command); nothing while hidden.
    void RefreshSoon();
    // Computes and shows them now.
    void Refresh();
    // True while long work uses the working copy: the changes wait for it.
    std::function<bool()> IsBusy;

signals:
    // A row was activated: its hero, and the field (nullptr for the hero's
    // own row) with the skill it names.
    void ChangeActivated(const q4::THeroRecordInfo& hero, const q4::THeroField* field, int item);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Activate(QTreeWidgetItem* item);

    TEditingSession& session_;
    QTimer* refresh_ = nullptr;
    QLabel* none_ = nullptr;  // shown instead of an empty list
    QTreeWidget* list_ = nullptr;
};

}  // namespace q4::ui
