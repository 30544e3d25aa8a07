#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QCompleter;
class QPushButton;
class QStandardItemModel;

namespace q4::ui {

class TEditorDialogs;

// The hero search dialog: an editable combo box whose drop-down list is the
// search history (most recent first, at most ten names, kept for this run
// only), and the buttons Search (default) and Cancel.
class TFrmSearchForHero final : public QDialog {
    Q_OBJECT

public:
    static constexpr int kHistorySize = 10;

    explicit TFrmSearchForHero(QWidget* parent = nullptr);

    // Prepares the dialog (FormShow) and runs it modally through dialogs;
    // returns QDialog::Accepted for Search.
    int Execute(TEditorDialogs& dialogs);
    // Selects the most recent name, so it stands in the text field, and gives
    // the field the focus. With an empty history nothing is selected.
    void FormShow();

    // The text field's content.
    [[nodiscard]] QString Text() const;
    // The history rule, run by Find Hero with the non-empty text: a typed
    // (or changed) text is inserted at the top, even when the history already
    // holds it; a name kept or picked from the list moves to the top. Names
    // beyond the tenth drop out.
    void UpdateHistory(const QString& text);
    [[nodiscard]] QStringList History() const;
    // The history item that the text field shows, -1 when the user typed.
    [[nodiscard]] int SelectedItem() const { return selected_; }

    // Names offered as completions while typing (the heroes of the open save).
    void SetCompletions(const QStringList& names);
    [[nodiscard]] QStringList Completions() const;

    // Closing the dialog also closes the completions' list.
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:  // the widgets; tests find them by their object names
    QComboBox* SearchForHeroED = nullptr;
    QPushButton* btnSearch = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    int selected_ = -1;
    QStandardItemModel* completions_ = nullptr;
    QCompleter* completer_ = nullptr;
};

}  // namespace q4::ui
