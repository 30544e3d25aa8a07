// The Hero Magic page: the list mirrors the session's spell list in every
// sort order, a toggled check, Check All and Uncheck All change the right
// spells, school colours, the three-column layout, and the filter field.
#include <set>

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTest>

#include "model/SpellCatalogue.h"
#include "tests/gui/GuiFixture.h"
#include "ui/HeroMagicPage.h"
#include "ui/SpellItemDelegate.h"
#include "ui/TextConversion.h"

namespace q4::test {
namespace {

using ui::TFrmMain;
using ui::THeroMagicPage;

// Each test starts with a fresh save open and Gorlag loaded, so his three known spells are the
// baseline for the expected bitmaps and counts. page_ is found inside the window and must not be
// used once window_ is reset.
class HeroMagic : public GuiTest {
protected:
    void SetUp() override {
        window_ = MakeWindow();
        save_ = WriteQ4s("s.q4s");
        Open(*window_, save_);
        FindHero(*window_, QStringLiteral("Gorlag"));  // knows spells 0, 13 and 43
        page_ = Child<ui::THeroMagicPage>(*window_, "TabHeroMagic");
    }
    void TearDown() override {
        window_.reset();
        GuiTest::TearDown();
    }
    // Needed before a test clicks at pixels, grabs an image or measures items, because item
    // rectangles mean something only once the page is current and laid out. The ASSERT leaves only
    // this helper: the calling test goes on after a failure here.
    void Show() {
        Child<QTabWidget>(*window_, "PageControl1")->setCurrentIndex(3);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    QListWidget& List() { return *Child<QListWidget>(*page_, "HeroMagic"); }
    // The session's list in its current order: the index is a position in the list, not a spell
    // number. Use the record's Number to tell which spell it is.
    [[nodiscard]] const TSpellList& Spells() const { return window_->Session().Spells(); }

    // Every item shows the spell at its position, with its check.
    void ExpectListMirrorsSpells() {
        // Compares by position, so it holds under every sort order and also for hidden rows. The
        // first mismatch ends the helper, and the streamed pos tells where.
        for (int pos = 0; pos < kSpellCount; ++pos) {
            const TSpellRecord& spell = Spells()[static_cast<std::size_t>(pos)];
            ASSERT_EQ(List().item(pos)->text(), ui::FromSaveText(SpellItemText(spell))) << pos;
            ASSERT_EQ(List().item(pos)->checkState() == Qt::Checked, spell.Checked != 0) << pos;
        }
    }
    // The hero's spell bitmap as the save on disk holds it after Save.
    std::array<std::uint8_t, 24> SavedSpells() {
        // Reading has a side effect: it saves first, so unsaved changes are gone after each call.
        Child<QAction>(*window_, "AFileSave")->trigger();
        const std::vector<unsigned char> bytes = Decompressed(save_);
        // The offset comes from a freshly built save, 171 bytes past the start of the first hero's
        // record. It fits only the hero and the save that SetUp uses, and only while saving leaves
        // that record where it was.
        const std::size_t at = static_cast<std::size_t>(BuildSave(ThreeHeroSave()).HeroPos[0]) + 16 + 6 + 149;
        std::array<std::uint8_t, 24> bitmap{};
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), 24, bitmap.begin());
        return bitmap;
    }
    // Clicks the check box of the item at pos, as the user does.
    void ClickCheck(int pos) {
        // The style works out where the check box lies from the features set here; without
        // HasCheckIndicator it reserves no place for one. The rectangle is in viewport
        // coordinates, so the click goes to the viewport, and the item must be scrolled into view
        // beforehand.
        QStyleOptionViewItem option;
        option.initFrom(&List());
        option.rect = List().visualItemRect(List().item(pos));
        option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        const QRect check = List().style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &List());
        QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, check.center());
    }

    std::unique_ptr<TFrmMain> window_;
    QString save_;
    THeroMagicPage* page_ = nullptr;
};

// Builds the bitmap a save should hold: spell n is bit n % 8, counted from the lowest, of byte n /
// 8. Spell 13 is 0x20 in byte 1, and spell 43 is 0x08 in byte 5. The 24 bytes have room for
// numbers 0 to 191; nothing checks the range.
std::array<std::uint8_t, 24> Bits(std::initializer_list<int> spells) {
    std::array<std::uint8_t, 24> bitmap{};
    for (const int n : spells) bitmap[static_cast<std::size_t>(n / 8)] |= static_cast<std::uint8_t>(1u << (n % 8));
    return bitmap;
}

// The parameter is the sort mode, with -1 for a list that no order was chosen for.
class ToggleUnderSortOrder : public HeroMagic, public ::testing::WithParamInterface<int> {};

TEST_P(ToggleUnderSortOrder, ChangesTheSpellAtTheClickedPosition) {
    const int mode = GetParam();
    Show();
    EXPECT_EQ(Child<QButtonGroup>(*page_, "SpellsSortItems")->checkedId(), -1);  // no order selected at start
    if (mode >= 0) Child<QButtonGroup>(*page_, "SpellsSortItems")->button(mode)->click();
    EXPECT_EQ(window_->Session().SortMode(), mode);
    ExpectListMirrorsSpells();

    // Toggle by a click on a check box, and by the space bar.
    const int clicked = 40, spaced = 150;
    // The numbers are taken before the toggles because each order puts other spells at these
    // positions, while the bitmap goes by number. Neither position may hold 0, 13 or 43 in any
    // order, since a toggle would then uncheck the spell.
    const int clickedSpell = Spells()[clicked].Number, spacedSpell = Spells()[spaced].Number;
    List().scrollToItem(List().item(clicked));
    ClickCheck(clicked);
    List().setCurrentRow(spaced);
    List().setFocus();
    QTest::keyClick(&List(), Qt::Key_Space);
    ExpectListMirrorsSpells();
    // A toggle must not sort the list again, or the next click would land on another spell.
    EXPECT_EQ(Spells()[clicked].Number, clickedSpell);  // nothing moved
    EXPECT_EQ(Spells()[clicked].Checked, 1);
    EXPECT_EQ(Spells()[spaced].Checked, 1);
    EXPECT_TRUE(Child<QAction>(*window_, "AFileSave")->isEnabled());
    // The spells known before must survive beside the two new ones, whichever order the list is
    // in.
    EXPECT_EQ(SavedSpells(), Bits({0, 13, 43, clickedSpell, spacedSpell}));

    Child<QPushButton>(*page_, "HeroMagicBtnUnCheckAll")->click();
    ExpectListMirrorsSpells();
    EXPECT_EQ(SavedSpells(), Bits({}));
    Child<QPushButton>(*page_, "HeroMagicBtnCheckAll")->click();
    ExpectListMirrorsSpells();
    // 192 spells fill the 24 bytes exactly, so with all checked no bit stays clear.
    std::array<std::uint8_t, 24> all{};
    all.fill(0xFF);
    EXPECT_EQ(SavedSpells(), all);
}

// Shifts the mode by one so that -1 picks "None" and 3 picks "BySchool". A new sort mode needs its
// name here too, or the index runs past the array.
std::string OrderName(const ::testing::TestParamInfo<int>& info) {
    static const char* const names[] = {"None", "ByNumber", "ByName", "ByLevel", "BySchool"};
    return names[info.param + 1];
}

INSTANTIATE_TEST_SUITE_P(Orders, ToggleUnderSortOrder,
                         ::testing::Values(-1, kSortByNumber, kSortByName, kSortByLevel, kSortBySchool), OrderName);

TEST_F(HeroMagic, TheOrderChosenStaysForTheNextHero) {
    Child<QButtonGroup>(*page_, "SpellsSortItems")->button(kSortByName)->click();
    FindHero(*window_, QStringLiteral("Mira"));
    EXPECT_EQ(Child<QButtonGroup>(*page_, "SpellsSortItems")->checkedId(), kSortByName);
    ExpectListMirrorsSpells();
    // The order is the one the catalogue's name sort gives from number order.
    TSpellList byName;
    // The expected order is built apart from the session, and both bounds given to the sort are
    // inclusive. Comparing numbers instead of names means that spells equal in name must also fall
    // in the same order.
    BuildSpellCatalogue(byName);
    SortSpells(byName, kSortByName, 0, kSpellCount - 1);
    for (int pos = 0; pos < kSpellCount; ++pos)
        ASSERT_EQ(Spells()[static_cast<std::size_t>(pos)].Number, byName[static_cast<std::size_t>(pos)].Number) << pos;
}

TEST_F(HeroMagic, ItemsAreDrawnInTheirSchoolsColours) {
    // The legend labels hold the colours.
    EXPECT_EQ(Child<QLabel>(*page_, "LifeColor")->palette().color(QPalette::Window), QColor(240, 128, 192));
    EXPECT_EQ(Child<QLabel>(*page_, "OrderColor")->palette().color(QPalette::Window), QColor(0, 144, 255));
    EXPECT_EQ(Child<QLabel>(*page_, "DeathColor")->palette().color(QPalette::Window), QColor(128, 128, 128));
    EXPECT_EQ(Child<QLabel>(*page_, "ChaosColor")->palette().color(QPalette::Window), QColor(255, 128, 0));
    EXPECT_EQ(Child<QLabel>(*page_, "NatureColor")->palette().color(QPalette::Window), QColor(0, 160, 0));
    EXPECT_EQ(Child<QLabel>(*page_, "LifeColor")->text(), QStringLiteral("  Life      "));

    Show();
    // Spell 0 Chaos, 1 Death, 3 Nature, 5 Order, 8 Life, 20 no school.
    const QColor listBackground = List().palette().color(QPalette::Base);
    // The positions serve as spell numbers here, which holds because no sort order has been
    // chosen.
    const std::pair<int, QColor> expected[] = {{0, QColor(255, 128, 0)}, {1, QColor(128, 128, 128)},
                                               {3, QColor(0, 160, 0)},   {5, QColor(0, 144, 255)},
                                               {8, QColor(240, 128, 192)}, {20, listBackground}};
    List().setCurrentRow(5);  // a selected spell of a school keeps its colour
    const QImage image = List().viewport()->grab().toImage();
    for (const auto& [pos, colour] : expected) {
        const QRect rect = List().visualItemRect(List().item(pos));
        // Samples close to the right edge at mid-height, to meet the item's background instead of
        // its text.
        EXPECT_EQ(image.pixelColor(rect.right() - 2, rect.center().y()), colour) << "spell " << pos;
        // 13 pixels, or what the user's font needs.
        EXPECT_EQ(rect.height(), std::max(THeroMagicPage::kItemHeight, List().fontMetrics().height()));
    }
}

TEST_F(HeroMagic, ThreeColumnsFillTopToBottomAndScrollSideways) {
    Show();
    const QRect first = List().visualItemRect(List().item(0));
    const QRect second = List().visualItemRect(List().item(1));
    EXPECT_EQ(second.left(), first.left());
    // QRect::bottom() is the last row of pixels inside the rectangle, so an item directly below
    // starts one further down.
    EXPECT_EQ(second.top(), first.bottom() + 1);
    // Counts the items of the first column: the loop stops at the first item with another left
    // edge, which heads the second column.
    int rows = 1;
    while (List().visualItemRect(List().item(rows)).left() == first.left()) ++rows;
    const QRect nextColumn = List().visualItemRect(List().item(rows));
    EXPECT_EQ(nextColumn.top(), first.top());
    // One pixel of tolerance covers the rounding when the width does not divide by three.
    EXPECT_NEAR(nextColumn.left() - first.left(), List().viewport()->width() / 3, 1);
    // The division drops the remainder, so this asks for at least four full columns, one more than
    // the view shows at once. That is why the scroll bar must have a range.
    EXPECT_GT(kSpellCount / rows, 3);
    EXPECT_GT(List().horizontalScrollBar()->maximum(), 0);
}

TEST_F(HeroMagic, TheFilterHidesWithoutMovingAndCheckAllActsOnTheShownItems) {
    // Sorting by school first makes positions differ from spell numbers, so a mix-up of the two
    // would show.
    Child<QButtonGroup>(*page_, "SpellsSortItems")->button(kSortBySchool)->click();
    Type(Child<QLineEdit>(*page_, "SpellFilter"), QStringLiteral("FIRE"));
    std::vector<int> shownSpells;
    for (int pos = 0; pos < List().count(); ++pos) {
        if (List().isRowHidden(pos)) continue;
        EXPECT_TRUE(List().item(pos)->text().contains(QStringLiteral("fire"), Qt::CaseInsensitive));
        shownSpells.push_back(Spells()[static_cast<std::size_t>(pos)].Number);
    }
    EXPECT_EQ(page_->ShownSpells(), shownSpells);
    // Guards the rest of the test: a filter that matched nothing or nearly everything would prove
    // little.
    ASSERT_GE(shownSpells.size(), 5u);
    EXPECT_LT(shownSpells.size(), 20u);
    ExpectListMirrorsSpells();

    Child<QPushButton>(*page_, "HeroMagicBtnUnCheckAll")->click();  // spell 43 "Fireball" is one of them
    Child<QPushButton>(*page_, "HeroMagicBtnCheckAll")->click();
    // Spells 0 and 13 are expected whether or not the filter shows them: hidden they are left
    // alone, shown they are checked again.
    std::array<std::uint8_t, 24> expected = Bits({0, 13});
    for (const int n : shownSpells)
        expected[static_cast<std::size_t>(n / 8)] |= static_cast<std::uint8_t>(1u << (n % 8));
    EXPECT_EQ(SavedSpells(), expected);

    // A filter that shows nothing changes no check but marks the save.
    Type(Child<QLineEdit>(*page_, "SpellFilter"), QStringLiteral("no such spell"));
    EXPECT_TRUE(page_->ShownSpells().empty());
    Child<QPushButton>(*page_, "HeroMagicBtnUnCheckAll")->click();
    // SavedSpells has just saved, so it is this click that must enable Save again, though no check
    // changed.
    EXPECT_TRUE(Child<QAction>(*window_, "AFileSave")->isEnabled());
    EXPECT_EQ(SavedSpells(), expected);

    // Emptied, the filter shows every item and the buttons act on all.
    Type(Child<QLineEdit>(*page_, "SpellFilter"), QString());
    EXPECT_EQ(page_->ShownSpells().size(), static_cast<std::size_t>(kSpellCount));
    Child<QPushButton>(*page_, "HeroMagicBtnUnCheckAll")->click();
    EXPECT_EQ(SavedSpells(), Bits({}));
}

TEST_F(HeroMagic, KnownSpellsOnlyShowsAndCountsTheKnownAndAFilteredCheckAllSaysWhatItChecks) {
    Show();
    auto* known = Child<QCheckBox>(*page_, "SpellsKnownOnly");
    auto* count = Child<QLabel>(*page_, "KnownSpellsCount");
    auto* check = Child<QPushButton>(*page_, "HeroMagicBtnCheckAll");
    auto* uncheck = Child<QPushButton>(*page_, "HeroMagicBtnUnCheckAll");
    // A set, because these checks are about which spells show and not in what order.
    const auto shownSet = [this] {
        const std::vector<int> shown = page_->ShownSpells();
        return std::set<int>(shown.begin(), shown.end());
    };
    EXPECT_EQ(count->text(), "(3 of 192)");
    EXPECT_EQ(check->text(), "Check All");

    QTest::mouseClick(known, Qt::LeftButton);
    ASSERT_TRUE(known->isChecked());
    EXPECT_EQ(shownSet(), (std::set<int>{0, 13, 43}));
    EXPECT_EQ(check->text(), "Check Shown");
    EXPECT_EQ(uncheck->toolTip(), "Unchecks the 3 spells shown");

    // Unchecked, a spell leaves the known ones and the count.
    int pos13 = 0;
    while (Spells()[static_cast<std::size_t>(pos13)].Number != 13) ++pos13;
    // No scrolling is needed first, since only three items are showing.
    ClickCheck(pos13);
    EXPECT_EQ(count->text(), "(2 of 192)");
    EXPECT_EQ(shownSet(), (std::set<int>{0, 43}));
    QTest::mouseClick(uncheck, Qt::LeftButton);
    // The count is that of the spells shown at the click, although each of them drops out of the
    // known-only view once unchecked.
    EXPECT_EQ(window_->statusBar()->currentMessage(), "Unchecked the 2 known spells shown");
    EXPECT_EQ(count->text(), "(0 of 192)");
    EXPECT_TRUE(page_->ShownSpells().empty());

    // Off again by the keyboard: every spell shows and the buttons act on all.
    known->setFocus();
    QTest::keyClick(known, Qt::Key_Space);
    EXPECT_FALSE(known->isChecked());
    EXPECT_EQ(page_->ShownSpells().size(), static_cast<std::size_t>(kSpellCount));
    EXPECT_EQ(check->text(), "Check All");

    // A typed filter: the button says what it checks, the status bar what it did.
    auto* filter = Child<QLineEdit>(*page_, "SpellFilter");
    filter->setFocus();
    QTest::keyClicks(filter, QStringLiteral("fire"));
    // Taken before the click and used in all the texts below, so the test does not depend on how
    // many names contain "fire".
    const std::size_t fire = page_->ShownSpells().size();
    ASSERT_GE(fire, 5u);
    EXPECT_EQ(check->toolTip(), QStringLiteral("Checks the %1 spells shown").arg(fire));
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_EQ(window_->statusBar()->currentMessage(),
              QStringLiteral("Checked the %1 spells shown by the filter \"fire\"").arg(fire));
    // Every spell was unchecked above, so the known ones are now exactly those the filter shows.
    EXPECT_EQ(count->text(), QStringLiteral("(%1 of 192)").arg(fire));
    std::array<std::uint8_t, 24> fireBits{};
    for (const int n : page_->ShownSpells()) fireBits[static_cast<std::size_t>(n / 8)] |= static_cast<std::uint8_t>(1u << (n % 8));
    EXPECT_EQ(SavedSpells(), fireBits);
}

}  // namespace
}  // namespace q4::test
