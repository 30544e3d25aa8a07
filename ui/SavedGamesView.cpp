/*
 * Shows saves in a table and passes the full name of an activated row on through OpenRequested.
 * List gathers the names from the recent list and the folder, asks RowOf for the texts of each and
 * builds the items anew. RowOf reads a save only when its size or time differs from what rows_
 * remembers, so listing again costs little. The full name is stored in each item's first column,
 * where both the activation and Listed pick it up.
 */
#include "ui/SavedGamesView.h"

#include <algorithm>
#include <exception>
#include <optional>

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "model/OpenFailureText.h"
#include "model/SaveSummary.h"
#include "storage/FileNames.h"
#include "storage/Platform.h"
#include "ui/TextConversion.h"

namespace q4::ui {

namespace {

// QDir matches name filters without regard to case unless told otherwise, so "ABC.Q4S" is listed
// as well.
constexpr auto kSaveFilePattern = "*.q4s";
// The first column shows only the last part of the name, which two folders can share; the full
// name travels under this role.
constexpr auto kNameRole = Qt::UserRole;

// The same file, however its name is written (the recent list holds full
// names as they were opened).
bool SameSave(const QString& a, const QString& b) { return SameFileName(ToFileSystem(a), ToFileSystem(b)); }

}  // namespace

TSavedGamesView::TSavedGamesView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SavedGamesView"));
    SavedGamesCaption = new QLabel(this);
    SavedGamesCaption->setObjectName(QStringLiteral("SavedGamesCaption"));
    SavedGamesCaption->setWordWrap(true);
    SavedGamesList = new QTreeWidget(this);
    SavedGamesList->setObjectName(QStringLiteral("SavedGamesList"));
    SavedGamesList->setAccessibleName(QStringLiteral("Saved Games"));
    SavedGamesList->setRootIsDecorated(false);
    SavedGamesList->setUniformRowHeights(true);
    SavedGamesList->setAllColumnsShowFocus(true);
    SavedGamesList->setHeaderLabels({QStringLiteral("Saved Game"), QStringLiteral("Map"), QStringLiteral("Difficulty"),
                                     QStringLiteral("Date"), QStringLiteral("Heroes")});
    // Otherwise Heroes, the last column, would take the spare width that is meant for Map.
    SavedGamesList->header()->setStretchLastSection(false);
    SavedGamesList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Has to follow the call above, which sets the mode of all columns and would undo this one.
    // Both need the header labels set first, since a mode can only be given to a column that
    // exists.
    SavedGamesList->header()->setSectionResizeMode(kMap, QHeaderView::Stretch);
    SavedGamesEmpty = new QLabel(this);
    SavedGamesEmpty->setObjectName(QStringLiteral("SavedGamesEmpty"));
    SavedGamesEmpty->setWordWrap(true);
    SavedGamesEmpty->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SavedGamesCaption);
    layout->addWidget(SavedGamesList, 1);
    layout->addWidget(SavedGamesEmpty);

    // Activation is a double-click or Enter (the platform's rule for a
    // single click is left alone: a click only selects).
    connect(SavedGamesList, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        if (item != nullptr) emit OpenRequested(item->data(kName, kNameRole).toString());
    });
}

// Defined here because the header only declares TPrivateFolder, and unique_ptr needs the complete
// type to delete it.
TSavedGamesView::~TSavedGamesView() = default;

QString TSavedGamesView::ScratchFile() {
    // The folder is made on the first call, which is when RowOf first has to read a save, and then
    // kept for the life of the view. The path returned is the same each time, so the saves have to
    // be read one after another.
    if (!scratch_) scratch_ = std::make_unique<platform::TPrivateFolder>("q4editor-list-");
    return FromFileSystem(scratch_->Path()) + QStringLiteral("/unpacked.tmp");
}

// The reference points into rows_. The next call may insert a row and move the others, so a caller
// must finish with one row before asking for another.
const TSavedGamesView::TRow& TSavedGamesView::RowOf(const QString& name) {
    const QFileInfo file(name);
    TRow& row = rows_[name];
    // A row just inserted has Size -1, which no file has, so it goes on to be read. A save whose
    // read failed matches here too and keeps its Problem until the file's size or time changes.
    if (row.Size == file.size() && row.Modified == file.lastModified() && !row.Texts.isEmpty()) return row;
    // Size and time are stored before the read, so a failed read is remembered like a good one.
    // Problem is emptied, which drops an earlier failure.
    row = TRow{file.size(), file.lastModified(), {}, {}};
    // Gives each column a text before any is assigned by index; those not filled in below stay
    // empty.
    row.Texts.resize(kColumnCount);
    row.Texts[kName] = file.fileName();
    row.Texts[kDate] = QLocale().toString(file.lastModified(), QLocale::ShortFormat);
    try {
        // There are three outcomes: a summary, no value for a file that is not a save, or an
        // exception when reading fails. The last two leave a note in the Map column and the reason
        // in Problem.
        const std::optional<TSaveSummary> summary = ReadSaveSummary(ToFileSystem(name), ToFileSystem(ScratchFile()));
        if (summary) {
            row.Texts[kMap] = FromSaveText(summary->MapName);
            row.Texts[kDifficulty] = FromSaveText(summary->GameDifficulty);
            row.Texts[kHeroes] = QString::number(summary->HeroCount);
        } else {
            row.Texts[kMap] = QStringLiteral("(not a saved game)");
            row.Problem = FromFileSystem(NotASaveText(ToFileSystem(name))).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        }
    } catch (const std::exception& e) {
        // The row stays, so that opening it tells the whole story.
        row.Texts[kMap] = QStringLiteral("(cannot be read)");
        row.Problem = FromFileSystem(OpenFailureText(ToFileSystem(name), e)).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    return row;
}

void TSavedGamesView::List(const QStringList& recent, const QString& folder) {
    QStringList names;
    for (const QString& name : recent)
        if (QFileInfo::exists(name)) names << name;
    // Taken before the folder's saves are added, so a lower index means a recently closed one:
    // with 2 recent and 3 from the folder, rows 0 and 1 get the "Recently closed" tooltip.
    const qsizetype recentCount = names.size();
    if (!folder.isEmpty()) {
        const QDir dir(folder);
        const QFileInfoList saves =
            dir.entryInfoList({QString::fromLatin1(kSaveFilePattern)}, QDir::Files, QDir::Time);  // newest first
        for (const QFileInfo& save : saves) {
            const QString name = QDir::toNativeSeparators(save.absoluteFilePath());
            // Compared as files, not as text, so a save that is also in the recent list appears
            // once, at its recent place.
            if (std::none_of(names.cbegin(), names.cend(), [&](const QString& n) { return SameSave(n, name); }))
                names << name;
        }
    }

    SavedGamesCaption->setText(
        folder.isEmpty() ? QStringLiteral("Saves closed in this run. Open File (Ctrl+O) finds any other.")
                         : QStringLiteral("Saves closed in this run first, then the saved games in ") +
                               QDir::toNativeSeparators(QDir::cleanPath(folder)) +
                               QStringLiteral(". Double-click one, or press Enter, to open it."));
    // Deletes the items only; the texts already read stay in rows_ for the rebuilding below.
    SavedGamesList->clear();
    for (qsizetype i = 0; i < names.size(); ++i) {
        const TRow& row = RowOf(names[i]);
        auto* item = new QTreeWidgetItem(SavedGamesList, row.Texts);
        item->setData(kName, kNameRole, names[i]);
        item->setTextAlignment(kHeroes, Qt::AlignRight | Qt::AlignVCenter);
        const QString where = i < recentCount ? QStringLiteral("Recently closed: ") : QString();
        for (int column = 0; column < kColumnCount; ++column)
            item->setToolTip(column, row.Problem.isEmpty() ? where + names[i] : row.Problem);
    }
    // Gives the keyboard a row to start from, so Enter works as soon as the list has the focus.
    if (SavedGamesList->topLevelItemCount() > 0) SavedGamesList->setCurrentItem(SavedGamesList->topLevelItem(0));
    SavedGamesEmpty->setVisible(names.isEmpty());
    SavedGamesEmpty->setText(folder.isEmpty() ? QStringLiteral("No saved game to list yet.")
                                              : QStringLiteral("No saved game in ") + QDir::toNativeSeparators(QDir::cleanPath(folder)) +
                                                    QStringLiteral(" yet."));
}

QStringList TSavedGamesView::Listed() const {
    QStringList names;
    for (int i = 0; i < SavedGamesList->topLevelItemCount(); ++i)
        names << SavedGamesList->topLevelItem(i)->data(kName, kNameRole).toString();
    return names;
}

void TSavedGamesView::FocusList() { SavedGamesList->setFocus(Qt::OtherFocusReason); }

}  // namespace q4::ui
