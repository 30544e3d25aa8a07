// What players trip over when they try the editor: the mouse wheel over the
// skill boxes, legibility under light and dark palettes, the state at
// start-up, the tab order, tool tips, and sharp toolbar icons.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>

#include <memory>

#include "tests/gui/DarkPalette.h"
#include "tests/gui/GuiFixture.h"
#include "ui/Contrast.h"
#include "ui/SpellItemDelegate.h"
#include "ui/ToolBarIcons.h"
#include "ui/UAbout.h"

namespace q4::test {
namespace {

using ui::ContrastRatio;

// These tests build the main window, or call one ui helper directly, and judge the result as a
// user would meet it: pixel colours, contrast ratios, box indexes and focus order. The free
// functions supply a palette, the strongest colour in a grabbed image and a wheel event. The
// fixture owns the window but leaves it null until OpenWithHero runs, so a test that uses window_
// calls that first, while tests of the start state build a local window. The palette and font of
// QApplication are shared by the whole process, so a test that replaces one puts it back.
QPalette LightPalette() {
    // The style is needed only for this call: the palette is returned by value and outlives it.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion->standardPalette();
}

// The colour of the image's pixels that stands out most from background.
QColor MostContrasting(const QImage& image, const QColor& background) {
    // Starting from the background itself, which has the lowest possible ratio of 1, means a
    // uniform image gives the background back. The strict comparison below keeps the first pixel
    // found among equals.
    QColor best = background;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (ContrastRatio(c, background) > ContrastRatio(best, background)) best = c;
        }
    return best;
}

// One notch of the mouse wheel (down) over the middle of widget. True when
// the widget took it; the application passes a wheel event that a widget
// leaves to its parents, up to the page's scroll area.
bool WheelOver(QWidget& widget) {
    const QPoint at = widget.rect().center();
    // The angle is in eighths of a degree, so -120 is 15 degrees towards the user. The pixel delta
    // stays null, as with a plain mouse wheel.
    QWheelEvent wheel(at, widget.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Delivery finishes before sendEvent returns, so the accept flag can be read straight away.
    QApplication::sendEvent(&widget, &wheel);
    return wheel.isAccepted();
}

class Usability : public GuiTest {
protected:
    // The window at its minimum size with Gorlag loaded.
    void OpenWithHero() {
        window_ = MakeWindow();
        Open(*window_, WriteQ4s("s.q4s"));
        FindHero(*window_, QStringLiteral("Gorlag"));
        window_->resize(644, 452);
        // Keyboard focus needs an active window, and the wheel and Tab tests depend on it.
        ASSERT_TRUE(ShowActive(*window_));
    }
    void TearDown() override {
        // The window goes before the base class cleans up; left to the destructor, it would
        // outlive that step. For a test that never opened one, reset does nothing.
        window_.reset();
        GuiTest::TearDown();
    }

    std::unique_ptr<ui::TFrmMain> window_;
};

TEST(ContrastRatio, FollowsTheUsualFormula) {
    // Black has luminance 0 and white 1, so the ratio is (1 + 0.05) / (0 + 0.05) = 21. Grey 128
    // has a luminance of about 0.216, giving 1.05 / 0.266 = 3.95, in either order of the
    // arguments.
    EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(ContrastRatio(QColor(128, 128, 128), Qt::white), 3.95, 0.01);
    EXPECT_NEAR(ContrastRatio(Qt::white, QColor(128, 128, 128)), 3.95, 0.01);
}

TEST_F(Usability, TheWheelOverAClosedBoxScrollsThePageInsteadOfChangingTheHero) {
    OpenWithHero();
    Child<QTabWidget>(*window_, "PageControl1")->setCurrentIndex(2);
    auto* box = Child<QComboBox>(*window_, "HeroSkill4");
    const int before = box->currentIndex();
    // Without the focus and with it: the wheel goes on to the page.
    for (const bool focused : {false, true}) {
        if (focused) box->setFocus();
        EXPECT_FALSE(WheelOver(*box)) << focused;
        EXPECT_EQ(box->currentIndex(), before) << focused;
        // Checking the session too catches a change that reached the hero although the box shows
        // its old item.
        EXPECT_FALSE(window_->Session().Unsaved()) << focused;
    }
}

TEST_F(Usability, SpellTextsAreReadableOnEverySchoolColourInBothPalettesEnabledOrNot) {
    OpenWithHero();
    auto* list = Child<QListWidget>(*window_, "HeroMagic");
    auto* delegate = qobject_cast<ui::TSpellItemDelegate*>(list->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    // The palette travels in the style option, so the application's own palette stays untouched
    // here.
    for (const auto& [paletteName, palette] : {std::pair{"light", LightPalette()}, std::pair{"dark", DarkPalette()}}) {
        for (int pos = 0; pos < list->count(); ++pos) {
            const QModelIndex index = list->model()->index(pos, 0);
            const int school = index.data(ui::kSchoolRole).toInt();
            if (!delegate->SchoolColor(school).isValid()) continue;  // the palette's own colours
            for (const bool enabled : {true, false})
                for (const bool selected : {true, false}) {
                    QStyleOptionViewItem option;
                    option.palette = palette;
                    option.state = QStyle::State_None;
                    if (enabled) option.state |= QStyle::State_Enabled;
                    if (selected) option.state |= QStyle::State_Selected;
                    const double ratio = ContrastRatio(delegate->TextColor(option, index), delegate->FillColor(option, index));
                    // On a disabled page the spells look disabled: the school
                    // colour fades.
                    if (!enabled) {
                        // The copy differs only in the enabled flag, so a different fill can come
                        // only from that state.
                        QStyleOptionViewItem shown = option;
                        shown.state |= QStyle::State_Enabled;
                        EXPECT_NE(delegate->FillColor(option, index), delegate->FillColor(shown, index))
                            << paletteName << " school " << school;
                    }
                    ASSERT_GE(ratio, 4.5) << paletteName << " school " << school << " enabled " << enabled
                                          << " selected " << selected;
                }
        }
    }
}

TEST_F(Usability, TheInvalidMarkerAndTheAboutLinkAreReadableUnderADarkPalette) {
    const QPalette original = QApplication::palette();
    // Set before the window is built, so that its widgets are created under the dark palette.
    QApplication::setPalette(DarkPalette());  // as a dark desktop theme sets it
    OpenWithHero();
    Child<QTabWidget>(*window_, "PageControl1")->setCurrentIndex(2);
    auto* level = Child<QLineEdit>(*window_, "Hero1Level");
    Type(level, QStringLiteral("abc"));
    const QImage field = level->grab().toImage();
    // Sampled near the right edge at half height, clear of the short text at the left, so it gives
    // the field's background.
    const QColor marker = field.pixelColor(field.width() - 4, field.height() / 2);
    const QColor text = MostContrasting(field, marker);

    ui::TFrmAbout about(dialogs_);
    about.show();
    const QImage box = about.grab().toImage();
    const QImage link = box.copy(Child<QLabel>(about, "L3")->geometry());
    const QColor linkBackground = link.pixelColor(0, 0);
    const QColor linkText = MostContrasting(link, linkBackground);
    // The colours are already copied out, and restoring before the checks keeps the dark palette
    // from later tests whatever the checks find.
    QApplication::setPalette(original);

    // Without this, an unmarked field with readable text would pass the contrast check below.
    EXPECT_NE(marker, DarkPalette().color(QPalette::Base));  // the field is marked
    EXPECT_GE(ContrastRatio(text, marker), 4.5) << text.name().toStdString() << " on " << marker.name().toStdString();
    EXPECT_GE(ContrastRatio(linkText, linkBackground), 4.5)
        << linkText.name().toStdString() << " on " << linkBackground.name().toStdString();
}

TEST_F(Usability, TheSpellListFollowsTheUsersFontSize) {
    const QFont original = QApplication::font();
    QFont large = original;
    large.setPointSize(20);
    QApplication::setFont(large);
    auto window = MakeWindow();
    auto* list = Child<QListWidget>(*window, "HeroMagic");
    const int fontHeight = list->fontMetrics().height();
    const int itemHeight = list->visualItemRect(list->item(0)).height();
    // Both heights are measured before this, because restoring the font would also reach the open
    // window.
    QApplication::setFont(original);
    EXPECT_GE(fontHeight, QFontMetrics(large).height());
    EXPECT_GE(itemHeight, fontHeight);
}

TEST_F(Usability, AtStartTheSkillBoxesShowTheirFirstItem) {
    auto window = MakeWindow();
    // n counts from 1 for the messages while SkillBox takes n - 1, so the indexes run from 0 to
    // 35.
    for (int n = 1; n <= 36; ++n) {
        const QComboBox* box = SkillBox(*window, n - 1);
        EXPECT_EQ(box->currentIndex(), 0) << n;
        EXPECT_FALSE(box->currentText().isEmpty()) << n;
    }
}

TEST_F(Usability, TabGoesThroughTheHeroFieldsInReadingOrder) {
    OpenWithHero();
    Child<QTabWidget>(*window_, "PageControl1")->setCurrentIndex(2);
    Child<QLineEdit>(*window_, "Hero1Level")->setFocus();
    QStringList order;
    for (int i = 0; i < 4; ++i) {
        // Each Tab goes to the widget the previous one reached, so the list records a chain that
        // starts after Hero1Level.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(order, (QStringList{"Hero1Experience", "Hero1Class", "Hero2SpellPoints", "HeroSkill1"}));
}

TEST_F(Usability, RecentFilesShowTheirFullNameAsToolTip) {
    auto window = MakeWindow();
    // A QMenu does not show its actions' tool tips unless this property is turned on.
    EXPECT_TRUE(Child<QMenu>(*window, "MFile")->toolTipsVisible());
}

TEST(ToolBarIcons, AreSharpAtHighScaling) {
    for (int index = 0; index < ui::kToolBarIconCount; ++index)
        for (const double scale : {1.0, 1.5, 2.0}) {
            // QIcon does not enlarge a pixmap beyond its source, so a missing large drawing shows
            // up as a smaller size. At 1.5 the expected size is 24 by 24.
            const QPixmap pixmap = ui::ToolBarIcon(index).pixmap(QSize(16, 16), scale);
            EXPECT_EQ(pixmap.size(), QSize(16, 16) * scale) << index << " at " << scale;
        }
}

TEST(ToolBarIcons, KeepTheirOutlineOnADarkToolbar) {
    // Every pixel at the drawing's outer edge stands out from a dark
    // toolbar's background.
    const QColor toolbar = DarkPalette().color(QPalette::Window);
    for (int index = 0; index < ui::kToolBarIconCount; ++index) {
        const QImage icon = ui::ToolBarIcon(index).pixmap(QSize(16, 16), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        QImage shown(icon.size(), QImage::Format_ARGB32);
        shown.fill(toolbar);
        // The temporary painter is destroyed at the end of the statement, which finishes the
        // painting before shown is read.
        QPainter(&shown).drawImage(0, 0, icon);
        int edge = 0, faint = 0;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x) {
                // Pixels less than half opaque count as outside the drawing, here and for the
                // neighbours below.
                if (qAlpha(icon.pixel(x, y)) < 128) continue;
                bool atEdge = false;
                for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint next = QPoint(x, y) + step;
                    // A neighbour beyond the image counts as outside, so an opaque pixel at x = 0
                    // is an edge. Testing valid first keeps pixel from being called out of range.
                    atEdge = atEdge || !icon.valid(next) || qAlpha(icon.pixel(next)) < 128;
                }
                if (!atEdge) continue;
                ++edge;
                // The blended colour is measured, so a partly transparent edge pixel is judged as
                // it looks on the toolbar.
                if (ContrastRatio(shown.pixelColor(x, y), toolbar) < 3.0) ++faint;
            }
        // A blank icon would otherwise pass the next check with 0 <= 0.
        ASSERT_GT(edge, 0) << index;
        // Up to a tenth of the edge may be faint, in whole numbers: of 40 edge pixels, 4 pass (40
        // <= 40) and 5 fail (50 > 40).
        EXPECT_LE(faint * 10, edge) << "icon " << index << ": " << faint << " of " << edge << " edge pixels faint";
    }
}

}  // namespace
}  // namespace q4::test
