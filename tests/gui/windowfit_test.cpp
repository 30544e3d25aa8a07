// The window as it opens with a save and a hero and the heroes panel: every
// control of the Heroes and Hero Magic pages lies inside it, uncut, in a
// light and a dark palette and with a 16 pt font, and the window lies inside
// the screen's available area. ctest runs these on a 1600 x 1000 screen, at
// scale factor 2 on a 3840 x 2160 screen, and (StaysOnScreen and the Name
// column's room only) at scale factors 1.5 and 2 on the 1600 x 1000 screen,
// where not everything can fit. A save
// opened second is fitted as the first one was.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QScrollArea>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "tests/gui/DarkPalette.h"
#include "tests/gui/GuiFixture.h"

namespace q4::test {
namespace {

struct TLook {
    const char* Name;
    bool Dark;
    int PointSize;  // 0: the platform's font
};

class WindowFit : public GuiTest, public ::testing::WithParamInterface<TLook> {
protected:
    void SetUp() override {
        font_ = QApplication::font();
        palette_ = QApplication::palette();
        if (GetParam().Dark) QApplication::setPalette(DarkPalette());
        if (GetParam().PointSize > 0) {
            QFont large = font_;
            large.setPointSize(GetParam().PointSize);
            QApplication::setFont(large);
        }
        window_ = MakeWindow();
        Open(*window_, WriteQ4s("s.q4s"));
        FindHero(*window_, QStringLiteral("Mira"));
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    void TearDown() override {
        window_.reset();
        QApplication::setFont(font_);
        QApplication::setPalette(palette_);
        GuiTest::TearDown();
    }

    // What of page lies outside the visible part of its tab, or is cut.
    std::string OutsideOrCut(const char* pageName) {
        auto* pages = Child<QTabWidget>(*window_, "PageControl1");
        QWidget* page = Child<QWidget>(*window_, pageName);
        auto* scroller = qobject_cast<QScrollArea*>(page->parentWidget()->parentWidget());
        pages->setCurrentWidget(scroller);
        QApplication::processEvents();
        const QRect visible = scroller->viewport()->rect();
        QStringList faults;
        for (QWidget* control : page->findChildren<QWidget*>()) {
            const bool isControl = qobject_cast<QLineEdit*>(control) || qobject_cast<QComboBox*>(control) ||
                                   qobject_cast<QAbstractButton*>(control) || qobject_cast<QLabel*>(control) ||
                                   qobject_cast<QGroupBox*>(control) || qobject_cast<QListWidget*>(control);
            if (!isControl || !control->isVisibleTo(page) || qobject_cast<QLineEdit*>(control->parentWidget())) continue;
            const QString name = control->objectName().isEmpty() ? QString::fromLatin1(control->metaObject()->className())
                                                                 : control->objectName();
            const QRect at(control->mapTo(scroller->viewport(), QPoint(0, 0)), control->size());
            if (!visible.contains(at)) faults << name + QStringLiteral(" outside");
            if (auto* box = qobject_cast<QComboBox*>(control)) {
                // The box's text field holds its longest item.
                QStyleOptionComboBox option;
                option.initFrom(box);
                option.rect = box->rect();
                const int field =
                    box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box).width();
                for (int i = 0; i < box->count(); ++i)
                    if (box->fontMetrics().horizontalAdvance(box->itemText(i)) > field) {
                        faults << name + QStringLiteral(" cuts ") + box->itemText(i);
                        break;
                    }
            }
            if (auto* label = qobject_cast<QLabel*>(control); label && !label->wordWrap() && !label->text().isEmpty() &&
                                                              label->pixmap().isNull()) {
                if (label->width() < label->minimumSizeHint().width()) faults << name + QStringLiteral(" cut");
            }
            if (auto* button = qobject_cast<QAbstractButton*>(control); button && button->width() < button->sizeHint().width())
                faults << name + QStringLiteral(" cut");
        }
        if (!faults.isEmpty())
            faults << QStringLiteral("window %1x%2, page %3x%4 in %5x%6")
                          .arg(window_->width()).arg(window_->height()).arg(page->width()).arg(page->height())
                          .arg(visible.width()).arg(visible.height());
        return faults.join(QStringLiteral("; ")).toStdString();
    }

    std::unique_ptr<ui::TFrmMain> window_;
    QFont font_;
    QPalette palette_;
};

TEST_P(WindowFit, EveryControlOfBothHeroPagesLiesInsideTheWindow) {
    EXPECT_TRUE(Child<QDockWidget>(*window_, "HeroesPanel")->isVisible());
    EXPECT_EQ(OutsideOrCut("TabHero"), "");
    EXPECT_EQ(OutsideOrCut("TabHeroMagic"), "");
}

TEST_P(WindowFit, StaysOnScreen) {
    const QRect available = window_->screen()->availableGeometry();
    EXPECT_TRUE(available.contains(window_->frameGeometry()))
        << "window " << window_->frameGeometry().x() << "," << window_->frameGeometry().y() << " "
        << window_->frameGeometry().width() << "x" << window_->frameGeometry().height() << " on "
        << available.width() << "x" << available.height();
    EXPECT_LE(window_->minimumWidth(), available.width());
    EXPECT_LE(window_->minimumHeight(), available.height());
}

// A save opened second, with a hero name longer than the first save's, gets
// the window fitted to it as the first one did: the name shows whole, the
// pages are not squeezed, and the window stays on the screen.
TEST_P(WindowFit, ASaveOpenedSecondIsFittedAsTheFirst) {
    TSaveSpec plan = ThreeHeroSave();
    plan.Heroes[1].Name = "Mirelle of the Seven Towers beyond the Spire";
    QApplication::processEvents();  // the first save's window as the player sees it
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    dialogs_.AnswerOpen(Path("long.q4s"));
    (void)WriteQ4s("long.q4s", plan);
    QTest::keyClick(window_.get(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(window_->OpenName(), Path("long.q4s"));
    FindHero(*window_, QStringLiteral("Tosh"));
    QApplication::processEvents();
    EXPECT_EQ(OutsideOrCut("TabHero"), "");
    EXPECT_TRUE(window_->screen()->availableGeometry().contains(window_->frameGeometry()));
    auto* list = Child<QTreeWidget>(*window_, "HeroesList");
    const int nameWidth = list->fontMetrics().horizontalAdvance(QString::fromStdString(plan.Heroes[1].Name));
    // Whole, unless the pages leave the panel less than the screen has (a
    // large font): then the window has taken the screen's whole width.
    const QRect available = window_->screen()->availableGeometry();
    if (window_->frameGeometry().width() < available.width() - 20)
        EXPECT_GE(list->header()->sectionSize(0), nameWidth);
}

// The Name column is the one that stretches: however little room the panel
// gets (a large font, a scaled screen), the names keep room for a dozen
// letters and do not shrink to a few while the other columns keep theirs.
TEST_P(WindowFit, TheNameColumnKeepsRoomForTheNames) {
    QApplication::processEvents();
    auto* list = Child<QTreeWidget>(*window_, "HeroesList");
    ASSERT_TRUE(list->isVisible());
    const int letters = list->fontMetrics().averageCharWidth();
    EXPECT_GE(list->header()->sectionSize(0), 12 * letters)
        << "Name " << list->header()->sectionSize(0) << " px, Level " << list->header()->sectionSize(1)
        << " px, Class " << list->header()->sectionSize(2) << " px, a letter " << letters << " px";
}

INSTANTIATE_TEST_SUITE_P(Looks, WindowFit,
                         ::testing::Values(TLook{"light", false, 0}, TLook{"dark", true, 0},
                                           TLook{"large_font", false, 16}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace q4::test
