#pragma once

#include <QDialog>
#include <QUrl>

class QAction;
class QTextBrowser;

namespace q4::ui {

// The user guide (docs/GUIDE.md with its pictures), built into the program
// as a resource so that every build has it without a network or any file
// beside the program, in a window of its own that stays open beside the
// main window while the user works.
class TFrmUserGuide final : public QDialog {
    Q_OBJECT

public:
    explicit TFrmUserGuide(QWidget* parent = nullptr);

    // Where the guide lies among the program's resources; its pictures lie
    // beside it.
    [[nodiscard]] static QUrl Source();

private:  // the widgets; tests find them by their object names
    QTextBrowser* GuideText = nullptr;
};

// The command that shows the guide, "&User Guide" (F1): an action of window,
// so that its key works wherever the window has the focus. The guide's
// window is made when first asked for, and raised again after that.
[[nodiscard]] QAction* MakeUserGuideAction(QWidget& window);

}  // namespace q4::ui
