// The user guide inside the program: F1 in the main window shows it, with
// its text and the pictures it names, all from the program's resources.
#include <QImage>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include "tests/gui/GuiFixture.h"
#include "ui/UserGuide.h"

namespace q4::test {
namespace {

// The names of the pictures the document shows, in order.
QStringList PictureNames(const QTextDocument& document) {
    QStringList names;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
            if (fragment.fragment().charFormat().isImageFormat())
                names << fragment.fragment().charFormat().toImageFormat().name();
    return names;
}

class UserGuide : public GuiTest {};

TEST_F(UserGuide, F1ShowsTheGuideWithItsPictures) {
    auto w = MakeWindow();
    ASSERT_TRUE(ShowActive(*w));
    EXPECT_EQ(w->findChild<ui::TFrmUserGuide*>(), nullptr);  // made when first asked for

    QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : w.get(), Qt::Key_F1);
    auto* guide = Child<ui::TFrmUserGuide>(*w, "FrmUserGuide");
    ASSERT_TRUE(guide->isVisible());
    EXPECT_EQ(guide->windowTitle(), QStringLiteral("User Guide"));

    auto* text = Child<QTextBrowser>(*guide, "GuideText");
    EXPECT_EQ(text->source(), ui::TFrmUserGuide::Source());
    const QString shown = text->toPlainText();
    for (const char* heading : {"Where the game keeps its saves", "The working copy and the backup",
                                "The recovery question", "Undo", "Many saves at once: q4edit"})
        EXPECT_TRUE(shown.contains(QString::fromLatin1(heading))) << heading;

    // Every picture resolves to an image from the resources, scaled to the page.
    const QStringList pictures = PictureNames(*text->document());
    ASSERT_EQ(pictures, (QStringList{"heroes-page.png", "hero-magic-page.png"}));
    for (const QString& name : pictures) {
        const QImage picture =
            qvariant_cast<QImage>(text->document()->resource(QTextDocument::ImageResource, QUrl(name)));
        EXPECT_FALSE(picture.isNull()) << name.toStdString();
        EXPECT_GT(picture.width(), 400) << name.toStdString();
        EXPECT_LE(picture.width(), 800) << name.toStdString();
    }

    // Closed and asked for again: the same window comes back.
    guide->close();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : w.get(), Qt::Key_F1);
    EXPECT_TRUE(guide->isVisible());
    EXPECT_EQ(w->findChildren<ui::TFrmUserGuide*>().size(), 1);
}

}  // namespace
}  // namespace q4::test
