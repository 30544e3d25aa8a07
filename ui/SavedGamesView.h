#pragma once

#include <memory>

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace q4::platform {
class TPrivateFolder;
}

namespace q4::ui {

// Where a player starts while no save is open: the saves closed in this run
// (most recent first), then the ".q4s" saves of the game's saved-games folder
// (newest first), each with its map, difficulty, date and number of heroes.
// These are read from the file without opening it (ReadSaveSummary: no
// working copy is made). A double-click or Enter on a row asks to open it.
class TSavedGamesView final : public QWidget {
    Q_OBJECT

public:
    enum TColumn { kName, kMap, kDifficulty, kDate, kHeroes, kColumnCount };

    explicit TSavedGamesView(QWidget* parent = nullptr);
    ~TSavedGamesView() override;

    // Lists recent, then the saves of folder that are not among them. A save
    // read before and unchanged since (size and time) is not read again.
    void List(const QStringList& recent, const QString& folder);
    // The full names listed, in their order.
    [[nodiscard]] QStringList Listed() const;
    // The list takes the keyboard focus, on its first row.
    void FocusList();

signals:
    void OpenRequested(const QString& name);

private:  // the widgets; tests find them by their object names
    QLabel* SavedGamesCaption = nullptr;
    QTreeWidget* SavedGamesList = nullptr;
    QLabel* SavedGamesEmpty = nullptr;

private:
    struct TRow {
        qint64 Size = -1;
        QDateTime Modified;
        QStringList Texts;  // one per column
        QString Problem;    // why the save could not be read, for its tooltip
    };
    [[nodiscard]] const TRow& RowOf(const QString& name);
    [[nodiscard]] QString ScratchFile();

    QHash<QString, TRow> rows_;
    std::unique_ptr<platform::TPrivateFolder> scratch_;  // made at the first compressed save
};

}  // namespace q4::ui
