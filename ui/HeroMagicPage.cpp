/*
 * Shows the session's spell list as a checkable, filterable list in columns and turns the user's
 * clicks into session changes. The session owns the spells, their order and the sort mode; Refresh
 * copies them into a fixed set of rows, and the handlers translate a row back to a spell number
 * before they write. The updating_ flag separates the two directions, so that filling the widgets
 * is not taken for user input. The filter hides rows without touching the session, but it decides
 * which spells the two check buttons act on. After a change of spells the page emits Edited, and
 * the buttons also emit Told with a sentence for the user.
 */
#include "ui/HeroMagicPage.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "model/EditingSession.h"
#include "model/HexText.h"
#include "ui/SpellItemDelegate.h"
#include "ui/TextConversion.h"

namespace q4::ui {

namespace {

// The colour is kept in the label's palette, where it can be read back. A QLabel does not paint
// its Window colour unless autoFillBackground is on, and the text is set to black so that a dark
// desktop theme cannot make it unreadable on these colours.
QLabel* LegendLabel(const char* name, const char* caption, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(QString::fromLatin1(caption), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, color);
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    label->setMinimumWidth(45);
    return label;
}

}  // namespace

THeroMagicPage::THeroMagicPage(TEditingSession& session, QWidget* parent) : QWidget(parent), session_(session) {
    // The school colours live here, in the legend, and the list takes them
    // from the labels.
    LifeColor = LegendLabel("LifeColor", "  Life      ", QColor(240, 128, 192), this);
    OrderColor = LegendLabel("OrderColor", "  Order   ", QColor(0, 144, 255), this);
    ChaosColor = LegendLabel("ChaosColor", "  Chaos ", QColor(255, 128, 0), this);
    NatureColor = LegendLabel("NatureColor", "  Nature ", QColor(0, 160, 0), this);
    DeathColor = LegendLabel("DeathColor", "  Death ", QColor(128, 128, 128), this);

    HeroMagicBtnCheckAll = new QPushButton(QStringLiteral("Check All"), this);
    HeroMagicBtnCheckAll->setObjectName(QStringLiteral("HeroMagicBtnCheckAll"));
    HeroMagicBtnUnCheckAll = new QPushButton(QStringLiteral("Uncheck All"), this);
    HeroMagicBtnUnCheckAll->setObjectName(QStringLiteral("HeroMagicBtnUnCheckAll"));
    // Wide enough for the filtered captions, so that typing a filter does
    // not move the page about.
    for (QPushButton* button : {HeroMagicBtnCheckAll, HeroMagicBtnUnCheckAll}) {
        const QString caption = button->text();
        // The minimum width is measured with the longest caption ShowCounts can set, then the real
        // caption is put back.
        button->setText(QStringLiteral("Uncheck Shown"));
        button->setMinimumWidth(button->sizeHint().width());
        button->setText(caption);
    }

    SpellsSort = new QGroupBox(QStringLiteral(" Spells Sorting  "), this);
    SpellsSort->setObjectName(QStringLiteral("SpellsSort"));
    SpellsSortItems = new QButtonGroup(SpellsSort);
    SpellsSortItems->setObjectName(QStringLiteral("SpellsSortItems"));
    auto* sortGrid = new QGridLayout(SpellsSort);
    const char* sortCaptions[] = {"By Number", "By Name", "By Level", "By Magic School"};
    for (int mode = 0; mode < 4; ++mode) {
        auto* item = new QRadioButton(QString::fromLatin1(sortCaptions[mode]), SpellsSort);
        // The button's id is the sort mode itself: the toggle handler passes it to SetSortMode,
        // and Refresh finds the button by SortMode(). Reordering the captions would change what
        // each mode is called.
        SpellsSortItems->addButton(item, mode);
        // Filled column by column: mode 1 goes to row 1, column 0, and mode 2 to row 0, column 1.
        sortGrid->addWidget(item, mode % 2, mode / 2);  // two columns
    }

    HeroSpellsOffset = new QLabel(this);
    HeroSpellsOffset->setObjectName(QStringLiteral("HeroSpellsOffset"));
    HeroSpellsOffset->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    HeroSpellsOffset->setMinimumWidth(40);

    SpellFilter = new QLineEdit(this);
    SpellFilter->setObjectName(QStringLiteral("SpellFilter"));
    SpellFilter->setPlaceholderText(QStringLiteral("Show only spells containing..."));
    SpellFilter->setClearButtonEnabled(true);
    SpellFilter->setAccessibleName(QStringLiteral("Filter"));
    SpellsKnownOnly = new QCheckBox(QStringLiteral("&Known spells only"), this);
    SpellsKnownOnly->setObjectName(QStringLiteral("SpellsKnownOnly"));
    KnownSpellsCount = new QLabel(this);
    KnownSpellsCount->setObjectName(QStringLiteral("KnownSpellsCount"));

    HeroMagic = new QListWidget(this);
    HeroMagic->setObjectName(QStringLiteral("HeroMagic"));
    HeroMagic->setAccessibleName(QStringLiteral("Hero Spells"));
    HeroMagic->setFlow(QListView::TopToBottom);
    // With the top-to-bottom flow, wrapping starts a new column when the height is used up, so the
    // list grows sideways.
    HeroMagic->setWrapping(true);
    HeroMagic->setResizeMode(QListView::Adjust);
    HeroMagic->setUniformItemSizes(true);
    // Both scroll bars are fixed on or off, so the viewport's size does not depend on the contents
    // and laying out the columns cannot set off another resize.
    HeroMagic->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    HeroMagic->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    HeroMagic->setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    // The labels go in with Death before Chaos and Nature, unlike the legend row, where Death is
    // last; rearranging the legend must leave this order alone.
    delegate_ = new TSpellItemDelegate({LifeColor, OrderColor, DeathColor, ChaosColor, NatureColor}, kItemHeight,
                                       HeroMagic);
    HeroMagic->setItemDelegate(delegate_);
    // One row for each spell is made here and kept; sorting rewrites the rows and filtering hides
    // them. This runs before itemChanged is connected, so the first check states do not reach the
    // session.
    for (int pos = 0; pos < kSpellCount; ++pos) {
        auto* item = new QListWidgetItem(HeroMagic);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // Resize events arrive at the viewport, but a font change arrives at the list itself, so both
    // are watched.
    HeroMagic->viewport()->installEventFilter(this);
    HeroMagic->installEventFilter(this);

    // Layout: legend, buttons and sort order across the top, then the
    // captions and the filter, then the list.
    auto* legend = new QHBoxLayout;
    legend->setSpacing(3);
    for (QLabel* label : {LifeColor, OrderColor, ChaosColor, NatureColor, DeathColor}) legend->addWidget(label);
    legend->addStretch(1);
    auto* captions = new QHBoxLayout;
    captions->addWidget(new QLabel(QStringLiteral("Hero Spells (level):"), this));
    captions->addSpacing(24);
    captions->addWidget(new QLabel(QStringLiteral("Spells Offset:"), this));
    captions->addWidget(HeroSpellsOffset);
    captions->addStretch(1);
    auto* left = new QVBoxLayout;
    left->addLayout(legend);
    left->addStretch(1);
    left->addLayout(captions);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(HeroMagicBtnCheckAll);
    buttons->addWidget(HeroMagicBtnUnCheckAll);
    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(buttons);
    top->addWidget(SpellsSort);
    auto* filter = new QHBoxLayout;
    filter->addWidget(new QLabel(QStringLiteral("Filter:"), this));
    filter->addWidget(SpellFilter, 1);
    filter->addWidget(SpellsKnownOnly);
    filter->addWidget(KnownSpellsCount);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(filter);
    layout->addWidget(HeroMagic, 1);

    // itemChanged fires for a change of text or school as well as of the check, whoever made it,
    // which is why the updating_ test has to come first.
    connect(HeroMagic, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        // The list has toggled the item's check: the spell shown at its
        // position follows, and the save is marked unsaved.
        if (updating_) return;
        const int number = SpellAt(HeroMagic->row(item));
        // The session's value is flipped, not copied from the item, so row and session must agree
        // before the click.
        session_.SetSpellKnown(number, !session_.SpellKnown(number));
        // Sent after the session has changed, because THeroEditHistory::Record reads the new state
        // from the session.
        emit Edited(QStringLiteral("Spell Change"));
    });
    connect(HeroMagicBtnCheckAll, &QPushButton::clicked, this, &THeroMagicPage::HeroMagicBtnCheckAllClick);
    connect(HeroMagicBtnUnCheckAll, &QPushButton::clicked, this, &THeroMagicPage::HeroMagicBtnUnCheckAllClick);
    // Only a change of the selected item sorts; picking the selected one
    // again does nothing.
    connect(SpellsSortItems, &QButtonGroup::idToggled, this, [this](int mode, bool checked) {
        // A change of sort order toggles two buttons, one off and one on; checked lets the second
        // through. updating_ keeps the setChecked call in Refresh from setting the mode again.
        if (checked && !updating_) session_.SetSortMode(mode);
    });
    connect(SpellFilter, &QLineEdit::textChanged, this, &THeroMagicPage::ApplyFilter);
    connect(SpellsKnownOnly, &QCheckBox::toggled, this, &THeroMagicPage::ApplyFilter);

    Refresh();
}

// Brings the rows, the sort buttons and the offset in line with the session. With blank set, the
// spells are still listed but shown unchecked, whatever the session holds. Values are compared
// before they are set, which spares needless change signals and repaints.
void THeroMagicPage::Refresh(bool blank) {
    // Without this, each setCheckState below would run the itemChanged handler and flip the spell
    // in the session.
    updating_ = true;
    const TSpellList& spells = session_.Spells();
    for (int pos = 0; pos < kSpellCount; ++pos) {
        const TSpellRecord& spell = spells[static_cast<std::size_t>(pos)];
        QListWidgetItem* item = HeroMagic->item(pos);
        const QString text = FromSaveText(SpellItemText(spell));
        if (item->text() != text) item->setText(text);
        // A role that was never set reads as 0 through toInt, so without the isValid test a new
        // row of school 0 would never get its school stored.
        if (item->data(kSchoolRole).toInt() != spell.School || !item->data(kSchoolRole).isValid())
            item->setData(kSchoolRole, static_cast<int>(spell.School));
        const Qt::CheckState state = spell.Checked != 0 && !blank ? Qt::Checked : Qt::Unchecked;
        if (item->checkState() != state) item->setCheckState(state);
    }
    // button() returns null for an id that no button has; the present choice then stays.
    if (QAbstractButton* item = SpellsSortItems->button(session_.SortMode())) {
        if (!item->isChecked()) item->setChecked(true);
    }
    // With no hero loaded and blank not set, the offset shown before is left standing.
    if (session_.HeroLoaded())
        HeroSpellsOffset->setText(FromSaveText(SpellBlockText(session_.Anchors().SpellBlockOffset)));
    else if (blank)
        HeroSpellsOffset->clear();
    updating_ = false;
    // Comes last because the filter reads the texts and check states just written.
    ApplyFilter();
}

// Turns a row into a spell number, which differ once the list is sorted: by name, row 0 may hold
// spell 12. A position outside the list makes at() throw.
int THeroMagicPage::SpellAt(int pos) const {
    // Row pos shows entry pos of the session's list, in its present order.
    return session_.Spells().at(static_cast<std::size_t>(pos)).Number;
}

// Returns spell numbers, not rows, so the result stays valid when the list is sorted or filtered
// again.
std::vector<int> THeroMagicPage::ShownSpells() const {
    std::vector<int> shown;
    for (int pos = 0; pos < HeroMagic->count(); ++pos)
        if (!HeroMagic->isRowHidden(pos)) shown.push_back(SpellAt(pos));
    return shown;
}

bool THeroMagicPage::Filtered() const { return !SpellFilter->text().isEmpty() || SpellsKnownOnly->isChecked(); }

// Serves both buttons. Without a filter the whole list is changed in one call; otherwise just the
// rows in view are, and hidden spells keep their state. With no row in view the list is empty, and
// the message speaks of "the 0 spells shown".
void THeroMagicPage::CheckShown(bool checked, const QString& change) {
    const QString done = checked ? QStringLiteral("Checked ") : QStringLiteral("Unchecked ");
    if (!Filtered()) {
        session_.CheckAllSpells(checked);
        emit Edited(change);
        emit Told(done + QStringLiteral("all %1 spells").arg(kSpellCount));
        return;
    }
    // Collected before the session changes, since unchecking under "Known spells only" can hide
    // the very rows that were meant.
    const std::vector<int> shown = ShownSpells();
    // What was shown is told: once unchecked, known spells only hides them.
    const QString which = SpellsKnownOnly->isChecked() ? QStringLiteral("known ") : QString();
    const QString how = SpellFilter->text().isEmpty() ? QString() : QStringLiteral(" by the filter \"%1\"").arg(SpellFilter->text());
    session_.SetSpellsKnown(shown, checked);
    emit Edited(change);
    // Unchecking three spells with known only on and the filter "fire" gives: Unchecked the 3
    // known spells shown by the filter "fire". The filter text is inserted last, so a "%1" typed
    // by the user is not taken for a placeholder.
    emit Told(done + QStringLiteral("the %1 %2spell%3 shown%4")
                         .arg(shown.size())
                         .arg(which)
                         .arg(shown.size() == 1 ? "" : "s")
                         .arg(how));
}

void THeroMagicPage::HeroMagicBtnCheckAllClick() { CheckShown(true, QStringLiteral("Check All")); }

void THeroMagicPage::HeroMagicBtnUnCheckAllClick() { CheckShown(false, QStringLiteral("Uncheck All")); }

void THeroMagicPage::ApplyFilter() {
    const QString filter = SpellFilter->text();
    const bool knownOnly = SpellsKnownOnly->isChecked();
    for (int pos = 0; pos < HeroMagic->count(); ++pos) {
        const QListWidgetItem* item = HeroMagic->item(pos);
        // The two conditions add up: a row stays in view if it contains the filter text, in either
        // case of letters, and is checked when known only is on. An empty filter text hides
        // nothing.
        const bool hide = (!filter.isEmpty() && !item->text().contains(filter, Qt::CaseInsensitive)) ||
                          (knownOnly && item->checkState() != Qt::Checked);
        if (HeroMagic->isRowHidden(pos) != hide) HeroMagic->setRowHidden(pos, hide);
    }
    // The counts follow the hiding because the button tips count the rows still in view.
    ShowCounts();
}

void THeroMagicPage::ShowCounts() {
    int known = 0;
    // Hidden rows count too, so the number known does not vary with the filter.
    for (int pos = 0; pos < HeroMagic->count(); ++pos)
        if (HeroMagic->item(pos)->checkState() == Qt::Checked) ++known;
    KnownSpellsCount->setText(QStringLiteral("(%1 of %2)").arg(known).arg(kSpellCount));
    KnownSpellsCount->setToolTip(QStringLiteral("The hero knows %1 of the %2 spells").arg(known).arg(kSpellCount));
    // A filtered Check All says what it checks: the spells shown, and how
    // many they are.
    if (Filtered()) {
        const auto shown = static_cast<int>(ShownSpells().size());
        const QString spells = shown == 1 ? QStringLiteral("spell") : QStringLiteral("spells");
        HeroMagicBtnCheckAll->setText(QStringLiteral("Check Shown"));
        HeroMagicBtnCheckAll->setToolTip(QStringLiteral("Checks the %1 %2 shown").arg(shown).arg(spells));
        HeroMagicBtnUnCheckAll->setText(QStringLiteral("Uncheck Shown"));
        HeroMagicBtnUnCheckAll->setToolTip(QStringLiteral("Unchecks the %1 %2 shown").arg(shown).arg(spells));
    } else {
        HeroMagicBtnCheckAll->setText(QStringLiteral("Check All"));
        HeroMagicBtnCheckAll->setToolTip(QStringLiteral("Checks all %1 spells").arg(kSpellCount));
        HeroMagicBtnUnCheckAll->setText(QStringLiteral("Uncheck All"));
        HeroMagicBtnUnCheckAll->setToolTip(QStringLiteral("Unchecks all %1 spells").arg(kSpellCount));
    }
}

void THeroMagicPage::LayOutColumns() {
    // Three columns fill the visible width; more columns scroll sideways.
    // The items are as high as the user's font needs, 13 pixels at least.
    const int height = std::max(kItemHeight, HeroMagic->fontMetrics().height());
    // The division rounds down so that three columns fit: a viewport 500 pixels wide gives 166
    // each, with 2 left over. The minimum of 1 matters at width 0, because an empty grid size
    // would switch QListView's grid off.
    const QSize grid(std::max(1, HeroMagic->viewport()->width() / kColumns), height);
    // Setting the grid size makes the list lay itself out again, so an unchanged size is skipped.
    if (HeroMagic->gridSize() != grid) HeroMagic->setGridSize(grid);
}

// The events are just observed: the base class's result is returned, so the list still handles its
// own resize and font change.
bool THeroMagicPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == HeroMagic->viewport() && event->type() == QEvent::Resize) LayOutColumns();
    if (watched == HeroMagic && event->type() == QEvent::FontChange) LayOutColumns();
    return QWidget::eventFilter(watched, event);
}

}  // namespace q4::ui
