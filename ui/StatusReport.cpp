#include "ui/StatusReport.h"

#include <QStatusBar>

namespace q4::ui {

void TStatusBarReport::Tell(const QString& whatHappened) {
    // No time-out: the last action stays told until the next one.
    bar_.showMessage(whatHappened);
}

}  // namespace q4::ui
