#include "ui/UserGuide.h"

#include <QAction>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace q4::ui {

namespace {

// The screenshots are as wide as a large window; the guide shows them at a
// width that leaves its window a comfortable size for reading.
constexpr int kPictureWidth = 800;
constexpr QSize kWindowSize(880, 720);

// The guide's text, with its pictures scaled down to the page once, smoothly,
// when the page asks for them.
class TGuideBrowser final : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

    QVariant loadResource(int type, const QUrl& name) override {
        QVariant resource = QTextBrowser::loadResource(type, name);
        if (type != QTextDocument::ImageResource || resource.typeId() != QMetaType::QByteArray) return resource;
        QImage picture = QImage::fromData(resource.toByteArray());
        if (picture.width() > kPictureWidth)
            picture = picture.scaledToWidth(kPictureWidth, Qt::SmoothTransformation);
        return picture;
    }
};

}  // namespace

TFrmUserGuide::TFrmUserGuide(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmUserGuide"));
    setWindowTitle(QStringLiteral("User Guide"));
    // A window to read beside the editor, with the title bar's usual buttons.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);

    GuideText = new TGuideBrowser(this);
    GuideText->setObjectName(QStringLiteral("GuideText"));
    GuideText->setOpenExternalLinks(true);
    GuideText->setSource(Source(), QTextDocument::MarkdownResource);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(GuideText);

    QSize size = kWindowSize;
    if (const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize() * 9 / 10);
    resize(size);
}

QUrl TFrmUserGuide::Source() { return QUrl(QStringLiteral("qrc:/guide/GUIDE.md")); }

QAction* MakeUserGuideAction(QWidget& window) {
    auto* action = new QAction(QStringLiteral("&User Guide"), &window);
    action->setObjectName(QStringLiteral("AProgramUserGuide"));
    action->setShortcut(QKeySequence(Qt::Key_F1));
    QObject::connect(action, &QAction::triggered, &window, [&window] {
        auto* guide = window.findChild<TFrmUserGuide*>(QString(), Qt::FindDirectChildrenOnly);
        if (guide == nullptr) guide = new TFrmUserGuide(&window);
        guide->show();
        guide->raise();
        guide->activateWindow();
    });
    window.addAction(action);
    return action;
}

}  // namespace q4::ui
