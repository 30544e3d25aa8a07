#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace q4::ui {

class TEditorDialogs;

// The About box: the program's title and version (L1), the maker's line
// (L2) and a link to the project's README (L3), which opens when clicked; with
// no README to be found there is no link.
class TFrmAbout final : public QDialog {
    Q_OBJECT

public:
    TFrmAbout(TEditorDialogs& dialogs, QWidget* parent = nullptr);

    // Fills L1 from the main window's caption (without the open save's name
    // that its title adds) and the program version, places the box 150
    // pixels right of and 50 below the main window's top-left corner and
    // shows it modally.
    int Execute(const QWidget& mainWindow, const QString& caption, const QString& version);
    // Opens the README that L3 links to (nothing when there is none).
    void L3Click();
    // The project's README as this program finds it: installed beside the
    // program or in its documentation folder, or in the source tree it was
    // built from. Empty when there is none.
    [[nodiscard]] static QString ProjectReadme();

    // The caption (a "&" in it shows as a plain character), " v." and the
    // version: "Quellmark IV Editor. v.1.0.1.5".
    [[nodiscard]] static QString TitleText(const QString& caption, const QString& version);

private:  // the widgets; tests find them by their object names
    QLabel* L1 = nullptr;
    QLabel* L2 = nullptr;
    QLabel* L3 = nullptr;
    QPushButton* Button1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FitToContents();

    TEditorDialogs& dialogs_;
    QString readme_;
};

}  // namespace q4::ui
