#include "ui/HeroesPanel.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "model/EditingSession.h"
#include "model/HexText.h"
#include "model/SaveHeader.h"
#include "ui/TextConversion.h"

namespace q4::ui {

namespace {

enum TColumn { kName, kLayout, kOffset };
constexpr int kRecordRole = Qt::UserRole;  // the row's index into the records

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
    list_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Layout"), QStringLiteral("Offset")});
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setAllColumnsShowFocus(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->header()->setSectionResizeMode(kName, QHeaderView::Stretch);
    list_->header()->setStretchLastSection(false);
    for (const int column : {kLayout, kOffset})
        list_->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(filter_);
    layout->addWidget(list_, 1);
    setWidget(content);
    setFocusProxy(list_);

    connect(filter_, &QLineEdit::textChanged, this, &THeroesPanel::ApplyFilter);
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
        Fill();
    }
    // The loaded hero's row is selected; the list does not jump otherwise.
    const std::int32_t loaded = session_.HeroLoaded() ? session_.Anchors().HeroPos : -1;
    for (int row = 0; row < list_->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list_->topLevelItem(row);
        const auto index = static_cast<std::size_t>(item->data(kName, kRecordRole).toInt());
        const bool isLoaded = records_[index].Offset == loaded;
        if (item->isSelected() != isLoaded) item->setSelected(isLoaded);
        if (isLoaded) {
            list_->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
            list_->scrollToItem(item);
        }
    }
}

void THeroesPanel::Fill() {
    list_->clear();
    for (std::size_t i = 0; i < records_.size(); ++i) {
        const THeroRecordInfo& record = records_[i];
        auto* item = new QTreeWidgetItem(list_);
        item->setText(kName, FromSaveText(record.Name));
        item->setData(kName, kRecordRole, static_cast<int>(i));
        item->setText(kLayout, LayoutText(record.Layout));
        item->setText(kOffset, FromSaveText(HeroOffsetText(record.Offset)));
        item->setTextAlignment(kOffset, Qt::AlignRight | Qt::AlignVCenter);
    }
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
