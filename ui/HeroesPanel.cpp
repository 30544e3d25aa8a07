#include "ui/HeroesPanel.h"

#include <algorithm>
#include <limits>

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "model/EditingSession.h"
#include "model/HeroFields.h"
#include "model/HexText.h"
#include "model/SaveHeader.h"
#include "ui/TextConversion.h"

namespace q4::ui {

namespace {

enum TColumn { kName, kLevel, kClass, kLayout, kOffset };
constexpr int kRecordRole = Qt::UserRole;  // the row's index into the records
constexpr int kLeastChars = 20;      // the list's width when the pages need all the rest
constexpr int kLeastNameChars = 12;  // what the Name column keeps beside the other columns
constexpr auto kEditedTip = "Edited since the last save";

// The class the scan read: its name, or the stored number without a name.
QString ClassText(std::int64_t stored) {
    const std::optional<std::string_view> name = NameOfValue(ChoiceField(THeroChoice::Class), stored);
    return name ? FromSaveText(*name) : QString::number(stored);
}

// The mark of a hero edited since the last save: a dot in the highlight
// colour, which stands out in light and dark palettes; on the selected row,
// whose background is that colour, in the highlighted text's colour.
QIcon EditedMark(const QPalette& palette) {
    const auto dot = [](const QColor& outline, const QColor& fill) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(outline, 1));
        p.setBrush(fill);
        p.drawEllipse(QRectF(4.5, 4.5, 7, 7));
        return pixmap;
    };
    QIcon icon(dot(palette.color(QPalette::Text), palette.color(QPalette::Highlight)));
    icon.addPixmap(dot(palette.color(QPalette::HighlightedText), palette.color(QPalette::HighlightedText)),
                   QIcon::Selected);
    return icon;
}

// An unmarked row keeps the mark's room, so that a name does not move when
// its hero is edited.
QIcon NoMark() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    return QIcon(pixmap);
}

QString LayoutText(TSpellLayout layout) {
    switch (layout) {
        case TSpellLayout::Standard: return QStringLiteral("standard");
        case TSpellLayout::Extended: return QStringLiteral("extended");
        case TSpellLayout::Unknown: break;
    }
    return QStringLiteral("unknown");
}

}  // namespace

THeroesPanel::THeroesPanel(TEditingSession& session, QWidget* parent)
    : QDockWidget(QStringLiteral("Heroes of this save"), parent), session_(session) {
    setObjectName(QStringLiteral("HeroesPanel"));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);

    auto* content = new QWidget(this);
    filter_ = new QLineEdit(content);
    filter_->setObjectName(QStringLiteral("HeroesFilter"));
    filter_->setPlaceholderText(QStringLiteral("Show only heroes containing..."));
    filter_->setClearButtonEnabled(true);
    list_ = new QTreeWidget(content);
    list_->setObjectName(QStringLiteral("HeroesList"));
    filter_->setAccessibleName(QStringLiteral("Filter heroes"));
    list_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Level"), QStringLiteral("Class"),
                            QStringLiteral("Layout"), QStringLiteral("Offset")});
    list_->setAccessibleName(QStringLiteral("Heroes of this save"));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setAllColumnsShowFocus(true);
    // Ctrl- and Shift-click select several heroes for Edit Selected Heroes.
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The names get the spare width; the other columns are as wide as their
    // contents.
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list_->header()->setSectionResizeMode(kName, QHeaderView::Stretch);
    // Name, level and class are what a player looks for; the layout and the
    // offset are there from the header's context menu.
    list_->header()->setContextMenuPolicy(Qt::ActionsContextMenu);
    const char* columnNames[] = {"Name", "Level", "Class", "Layout", "Offset"};
    for (int column = kLevel; column <= kOffset; ++column) {
        auto* show = new QAction(QString::fromLatin1(columnNames[column]), list_->header());
        show->setObjectName(QStringLiteral("HeroesColumn%1").arg(QString::fromLatin1(columnNames[column])));
        show->setCheckable(true);
        show->setChecked(column < kLayout);
        list_->setColumnHidden(column, column >= kLayout);
        connect(show, &QAction::toggled, this, [this, column](bool shown) {
            list_->setColumnHidden(column, !shown);
            ApplyWidth();  // the Name column's room beside the columns shown
        });
        list_->header()->addAction(show);
    }
    // File order first; a click on a column's header sorts by it.
    list_->setSortingEnabled(true);
    list_->sortByColumn(kOffset, Qt::AscendingOrder);
    empty_ = new QLabel(QStringLiteral("No heroes in this save"), content);
    empty_->setObjectName(QStringLiteral("HeroesNone"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->hide();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(filter_);
    layout->addWidget(empty_);
    layout->addWidget(list_, 1);
    setWidget(content);
    setFocusProxy(list_);

    connect(filter_, &QLineEdit::textChanged, this, &THeroesPanel::ApplyFilter);
    filter_->installEventFilter(this);
    list_->installEventFilter(this);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &THeroesPanel::SelectionChanged);
    // Double-click, or Enter on the current row.
    connect(list_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        const auto index = static_cast<std::size_t>(item->data(kName, kRecordRole).toInt());
        if (index < records_.size()) emit RecordActivated(records_[index]);
    });
}

void THeroesPanel::Refresh() {
    if (scannedFor_ != session_.OpenName()) {
        scannedFor_ = session_.OpenName();
        records_ = session_.ScanHeroes();
        edited_.clear();
        Fill();
    }
    // Nothing unsaved: every edit is in the file (or was undone).
    if (!session_.Unsaved()) edited_.clear();
    ShowEditMarks();
    // The loaded hero's row is selected; the list does not jump otherwise.
    const std::int32_t loaded = session_.HeroLoaded() ? session_.Anchors().HeroPos : -1;
    if (loaded != sortedFor_) {
        // The rows take the places their edits give them once the hero is
        // left, not while its level is typed.
        sortedFor_ = loaded;
        list_->sortItems(list_->header()->sortIndicatorSection(), list_->header()->sortIndicatorOrder());
    }
    for (int row = 0; row < list_->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list_->topLevelItem(row);
        const auto index = static_cast<std::size_t>(item->data(kName, kRecordRole).toInt());
        const bool isLoaded = records_[index].Offset == loaded;
        // Another hero loaded selects its row alone; the heroes the user
        // selected beside it stay selected while it is edited.
        if (loaded != selectedFor_ && item->isSelected() != isLoaded) item->setSelected(isLoaded);
        if (isLoaded) {
            ShowLoadedValues(item);
            if (loaded != selectedFor_) {
                list_->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
                list_->scrollToItem(item);
            }
        }
    }
    selectedFor_ = loaded;
}

void THeroesPanel::SelectLoaded() {
    selectedFor_ = std::numeric_limits<std::int32_t>::min();
    Refresh();
}

std::vector<THeroRecordInfo> THeroesPanel::SelectedRecords() const {
    std::vector<THeroRecordInfo> selected;
    for (int row = 0; row < list_->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = list_->topLevelItem(row);
        if (!item->isSelected() || item->isHidden()) continue;
        const auto index = static_cast<std::size_t>(item->data(kName, kRecordRole).toInt());
        if (index < records_.size()) selected.push_back(records_[index]);
    }
    std::sort(selected.begin(), selected.end(),
              [](const THeroRecordInfo& a, const THeroRecordInfo& b) { return a.Offset < b.Offset; });
    return selected;
}

void THeroesPanel::SelectShown() {
    for (int row = 0; row < list_->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list_->topLevelItem(row);
        item->setSelected(!item->isHidden());
    }
}

void THeroesPanel::FocusFilter() {
    show();
    raise();
    filter_->setFocus(Qt::ShortcutFocusReason);
    filter_->selectAll();
}

bool THeroesPanel::eventFilter(QObject* watched, QEvent* event) {
    // Select All takes the heroes the filter shows, never the hidden ones.
    if (watched == list_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::SelectAll)) {
        SelectShown();
        return true;
    }
    // Enter or Down in the filter goes on to the heroes it leaves: the
    // current row if it is shown, else the first one shown.
    if (watched == filter_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) {
            QTreeWidgetItem* target = list_->currentItem();
            if (target == nullptr || target->isHidden()) {
                target = nullptr;
                for (int row = 0; row < list_->topLevelItemCount() && target == nullptr; ++row) {
                    QTreeWidgetItem* item = list_->topLevelItem(row);
                    if (!item->isHidden()) target = item;
                }
            }
            if (target != nullptr) {
                list_->setFocus(Qt::TabFocusReason);
                list_->setCurrentItem(target, 0, QItemSelectionModel::NoUpdate);
            }
            return true;
        }
    }
    return QDockWidget::eventFilter(watched, event);
}

void THeroesPanel::LimitWidth(int most) {
    widthLimit_ = most;
    ApplyWidth();
}

void THeroesPanel::ApplyWidth() {
    // The other columns keep their contents' width, so the Name column,
    // which stretches, is the one a narrow list would starve (a large font,
    // a scaled screen): the least width keeps room for a name beside them.
    const int letter = list_->fontMetrics().averageCharWidth();
    int besideName = 2 * list_->frameWidth() + list_->verticalScrollBar()->sizeHint().width() + list_->iconSize().width();
    for (int column = 0; column < list_->columnCount(); ++column)
        if (column != kName && !list_->isColumnHidden(column)) besideName += list_->header()->sectionSize(column);
    const int least = std::max(letter * kLeastChars, besideName + letter * kLeastNameChars);
    list_->setMinimumWidth(std::min(wantedWidth_, std::max(least, widthLimit_)));
}

void THeroesPanel::MarkEdited(std::int32_t offset) {
    edited_.insert(offset);
    Refresh();  // also the loaded row's level and class, typed one key at a time
}

void THeroesPanel::ShowEditMarks() {
    const QIcon mark = EditedMark(list_->palette());
    for (int row = 0; row < list_->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list_->topLevelItem(row);
        const auto index = static_cast<std::size_t>(item->data(kName, kRecordRole).toInt());
        const bool edited = edited_.count(records_[index].Offset) != 0;
        if (edited == !item->toolTip(kLevel).isEmpty()) continue;
        item->setIcon(kName, edited ? mark : NoMark());
        item->setToolTip(kLevel, edited ? QString::fromLatin1(kEditedTip) : QString());
    }
}

void THeroesPanel::ShowLoadedValues(QTreeWidgetItem* item) {
    // The loaded hero's row shows the level and class as they are on the
    // page, edited or not; the scan read them from the file.
    const THeroValues& values = session_.Values();
    bool isNumber = false;
    const int level = QString::fromStdString(values.Numbers[THeroNumber::Level]).toInt(&isNumber);
    const THeroField& classField = ChoiceField(THeroChoice::Class);
    const std::optional<std::int32_t> classItem = values.Choices[THeroChoice::Class];
    const QString heroClass = classItem && IsChoiceItem(classField, *classItem)
                                  ? FromSaveText(classField.Values[static_cast<std::size_t>(*classItem)].Name)
                                  : QString();
    // Shown without sorting again: a row does not move under the player's
    // typing (the list sorts when the hero is left).
    const QSignalBlocker quiet(list_->model());
    if (isNumber && item->data(kLevel, Qt::DisplayRole).toInt() != level) item->setData(kLevel, Qt::DisplayRole, level);
    if (!heroClass.isEmpty() && item->text(kClass) != heroClass) item->setText(kClass, heroClass);
    list_->viewport()->update();
}

void THeroesPanel::Fill() {
    list_->setSortingEnabled(false);  // rows keep their place while they are filled
    list_->clear();
    for (std::size_t i = 0; i < records_.size(); ++i) {
        const THeroRecordInfo& record = records_[i];
        auto* item = new QTreeWidgetItem(list_);
        item->setText(kName, FromSaveText(record.Name));
        item->setIcon(kName, NoMark());
        item->setToolTip(kName, item->text(kName));  // the whole name, also where the column cuts it
        item->setData(kName, kRecordRole, static_cast<int>(i));
        item->setData(kLevel, Qt::DisplayRole, static_cast<int>(record.Level));  // sorts as a number
        item->setTextAlignment(kLevel, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(kClass, ClassText(record.ClassIndex));
        item->setText(kLayout, LayoutText(record.Layout));
        item->setText(kOffset, FromSaveText(HeroOffsetText(record.Offset)));
        item->setTextAlignment(kOffset, Qt::AlignRight | Qt::AlignVCenter);
    }
    list_->setSortingEnabled(true);
    // Wide enough for the names and classes it holds (up to a limit; a longer
    // name shows whole in its tool tip), so that the window makes room for it
    // rather than cutting the names.
    constexpr int kCellPadding = 12;
    int wanted = 2 * list_->frameWidth() + list_->verticalScrollBar()->sizeHint().width() + list_->iconSize().width();
    for (int column = 0; column < list_->columnCount(); ++column) {
        int widest = list_->header()->sectionSizeHint(column);
        for (int row = 0; row < list_->topLevelItemCount(); ++row)
            widest = std::max(widest, list_->fontMetrics().horizontalAdvance(list_->topLevelItem(row)->text(column)) +
                                          kCellPadding);
        wanted += widest;
    }
    wantedWidth_ = wanted;
    ApplyWidth();
    // A save is open and the scan found no hero: say so instead of an empty list.
    const bool none = session_.IsOpen() && records_.empty();
    empty_->setVisible(none);
    list_->setVisible(!none);
    ApplyFilter();
}

void THeroesPanel::ApplyFilter() {
    const QString filter = filter_->text();
    for (int row = 0; row < list_->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list_->topLevelItem(row);
        item->setHidden(!filter.isEmpty() && !item->text(kName).contains(filter, Qt::CaseInsensitive));
    }
}

}  // namespace q4::ui
