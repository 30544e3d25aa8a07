/*
 * Fills a dock with a tree of the differences the session reports, and turns an activated row back
 * into a hero and a field. RefreshSoon and showEvent only start a single-shot timer; its timeout
 * runs Refresh, which rebuilds the whole tree, or tries again later while IsBusy returns true.
 * Hero rows and the rows below them carry an offset, a name and a field index as item data, which
 * Activate reads to emit ChangeActivated. An offset of 0 marks a row that leads to no hero.
 */
#include "ui/ChangesPanel.h"

#include <QHeaderView>
#include <QLabel>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "model/ChangeLines.h"
#include "model/EditingSession.h"
#include "model/HeroFieldTable.h"
#include "ui/TextConversion.h"

namespace q4::ui {

namespace {

// What a row leads to.
constexpr int kOffsetRole = Qt::UserRole, kNameRole = Qt::UserRole + 1, kFieldRole = Qt::UserRole + 2,
              kItemRole = Qt::UserRole + 3;
constexpr int kBusyRetryMs = 50;

// Only the Value kind has an old and a new text to show; every other kind is written as its label
// followed by the names in Spells.
QString LineText(const TChangeLine& line) {
    const QString label = FromSaveText(line.Label);
    if (line.Kind == TChangeLine::TKind::Value)
        return label + QLatin1Char(' ') + FromSaveText(line.Old) + QStringLiteral(" \u2192 ") + FromSaveText(line.New);
    QStringList names;
    for (const std::string& name : line.Spells) names << FromSaveText(name);
    return label + QStringLiteral(": ") + names.join(QStringLiteral(", "));
}

// The name is stored as raw bytes beside the displayed text, so Activate passes on exactly those
// bytes rather than text converted for display and back. The field index starts at -1, which
// Activate turns into a null field; a row for a single field overwrites it.
QTreeWidgetItem* HeroItem(const std::string& name, std::int32_t offset, const QString& text) {
    auto* item = new QTreeWidgetItem({text});
    item->setData(0, kOffsetRole, offset);
    item->setData(0, kNameRole, QByteArray(name.data(), static_cast<qsizetype>(name.size())));
    item->setData(0, kFieldRole, -1);
    return item;
}

}  // namespace

TChangesPanel::TChangesPanel(TEditingSession& session, QWidget* parent)
    : QDockWidget(QStringLiteral("Changes"), parent), session_(session) {
    setObjectName(QStringLiteral("ChangesPanel"));
    toggleViewAction()->setObjectName(QStringLiteral("AViewChanges"));
    toggleViewAction()->setText(QStringLiteral("&Changes"));
    auto* content = new QWidget(this);
    list_ = new QTreeWidget(content);
    list_->setObjectName(QStringLiteral("ChangesList"));
    list_->setAccessibleName(QStringLiteral("Changes since the save was opened or written"));
    list_->setHeaderHidden(true);
    list_->setUniformRowHeights(true);
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    none_ = new QLabel(QStringLiteral("No changes since the save was opened or written"), content);
    none_->setObjectName(QStringLiteral("ChangesNone"));
    none_->setAlignment(Qt::AlignCenter);
    none_->setWordWrap(true);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(none_);
    layout->addWidget(list_, 1);
    setWidget(content);
    setFocusProxy(list_);

    refresh_ = new QTimer(this);
    refresh_->setSingleShot(true);
    connect(refresh_, &QTimer::timeout, this, &TChangesPanel::Refresh);
    connect(list_, &QTreeWidget::itemActivated, this, &TChangesPanel::Activate);
}

// Starting a timer that is already pending restarts it, so several calls in a row still end in one
// Refresh.
void TChangesPanel::RefreshSoon() {
    if (isVisible()) refresh_->start(0);
}

// Requests made while the panel is hidden are dropped, so the list can be out of date by the time
// it is shown again.
void TChangesPanel::showEvent(QShowEvent* event) {
    QDockWidget::showEvent(event);
    refresh_->start(0);
}

void TChangesPanel::Refresh() {
    // The panel can be hidden between the start of the timer and its timeout; the next showEvent
    // then asks again.
    if (!isVisible()) return;
    // IsBusy may be left unset, and calling an empty std::function throws, hence the first test.
    // While busy, the old rows stay on screen and the timer keeps retrying.
    if (IsBusy && IsBusy()) {
        refresh_->start(kBusyRetryMs);
        return;
    }
    const std::optional<TSaveFieldsDiff> changes = session_.Changes();
    list_->clear();
    if (changes && !changes->Header.empty()) {
        auto* general = HeroItem({}, 0, QStringLiteral("General"));
        general->setData(0, kOffsetRole, 0);
        // These rows get no item data, so their offset reads back as 0 and activating them does
        // nothing.
        for (const TFieldChange& change : changes->Header)
            general->addChild(new QTreeWidgetItem({QString::fromLatin1(change.Field.data()) + QLatin1Char(' ') +
                                                   FromSaveText(std::get<std::string>(change.Old)) +
                                                   QStringLiteral(" \u2192 ") +
                                                   FromSaveText(std::get<std::string>(change.New))}));
        list_->addTopLevelItem(general);
    }
    if (changes) {
        for (const THeroDiff& hero : changes->Heroes) {
            auto* heroItem = HeroItem(hero.Name, hero.Offset, FromSaveText(hero.Name));
            for (const TChangeLine& line : ChangeLines(hero.Changes)) {
                auto* row = HeroItem(hero.Name, hero.Offset, LineText(line));
                // Source has to point into kHeroFields: its distance from the start of the table
                // is the index stored here, and Activate uses that index to find the same entry
                // again.
                row->setData(0, kFieldRole, static_cast<int>(line.Source - kHeroFields.data()));
                row->setData(0, kItemRole, line.Item);
                heroItem->addChild(row);
            }
            list_->addTopLevelItem(heroItem);
        }
        // Records that a store made or broke, which only the bytes tell.
        for (const THeroRecordInfo& gone : changes->OnlyInA)
            list_->addTopLevelItem(HeroItem(gone.Name, 0, FromSaveText(gone.Name) + QStringLiteral(": no longer a hero record")));
        for (const THeroRecordInfo& made : changes->OnlyInB)
            list_->addTopLevelItem(HeroItem(made.Name, made.Offset, FromSaveText(made.Name) + QStringLiteral(": a new hero record")));
    }
    list_->expandAll();
    const bool empty = list_->topLevelItemCount() == 0;
    // No result while a session is open means the comparison failed, which must not read as "no
    // changes". With no session open, the plain text is used.
    none_->setText(changes || !session_.IsOpen() ? QStringLiteral("No changes since the save was opened or written")
                                                 : QStringLiteral("The changes cannot be listed: the saved file could not be read"));
    none_->setVisible(empty);
    list_->setVisible(!empty);
}

void TChangesPanel::Activate(QTreeWidgetItem* item) {
    const std::int32_t offset = item->data(0, kOffsetRole).toInt();
    // Stops at the General row, the rows below it and the heroes that are no longer a record, none
    // of which has a place in the current data.
    if (offset == 0) return;
    THeroRecordInfo hero;
    hero.Offset = offset;
    hero.Name = item->data(0, kNameRole).toByteArray().toStdString();
    const int row = item->data(0, kFieldRole).toInt();
    // The range check turns the -1 of a hero's own row into a null field. Such a row has no item
    // stored either, so the signal carries 0 for it.
    const THeroField* field = row >= 0 && row < static_cast<int>(kHeroFields.size()) ? &kHeroFields[static_cast<std::size_t>(row)] : nullptr;
    emit ChangeActivated(hero, field, item->data(0, kItemRole).toInt());
}

}  // namespace q4::ui
