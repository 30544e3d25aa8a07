/*
 * Builds the About box once and fills in its title each time it is shown. The constructor looks up
 * the README and keeps its path; that one stored path decides whether the link shows, its tooltip
 * and what a click opens. L1 stays empty until Execute sets it, so the box is meant to be shown
 * through Execute. Both running the box and opening the link go through the dialogs object.
 */
#include "ui/UAbout.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/EditorDialogs.h"

namespace q4::ui {

namespace {
constexpr int kClientWidth = 285, kClientHeight = 142;
constexpr QPoint kOffsetFromMainWindow(150, 50);
constexpr auto kMakerLine = "Written by the Q4 Editor authors, 2024";
constexpr auto kReadmeName = "README.md";
}  // namespace

QString TFrmAbout::ProjectReadme() {
    const QString program = QCoreApplication::applicationDirPath();
    // In order of preference, as the first existing file wins. For a program in /opt/q4/bin these
    // are /opt/q4/bin/README.md, /opt/q4/README.md, the documentation folder taken relative to
    // /opt/q4, and last the source tree.
    const QString candidates[] = {
        program + QLatin1Char('/') + QLatin1String(kReadmeName),
        program + QStringLiteral("/../") + QLatin1String(kReadmeName),
        program + QStringLiteral("/../") + QStringLiteral(Q4_INSTALL_DOCDIR) + QLatin1Char('/') + QLatin1String(kReadmeName),
        QStringLiteral(Q4_SOURCE_README),
    };
    // The canonical path has no "/../" or symbolic links left in it, so the tooltip shows the
    // file's real place.
    for (const QString& name : candidates)
        if (QFileInfo(name).isFile()) return QFileInfo(name).canonicalFilePath();
    return {};
}

// Only a reference to dialogs is kept, so it must outlive the box.
TFrmAbout::TFrmAbout(TEditorDialogs& dialogs, QWidget* parent) : QDialog(parent), dialogs_(dialogs) {
    setObjectName(QStringLiteral("FrmAbout"));
    setWindowTitle(QStringLiteral("About"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint);

    L1 = new QLabel(this);
    L1->setObjectName(QStringLiteral("L1"));
    L1->setTextFormat(Qt::PlainText);
    L2 = new QLabel(QString::fromLatin1(kMakerLine), this);
    L2->setObjectName(QStringLiteral("L2"));
    readme_ = ProjectReadme();
    L3 = new QLabel(QStringLiteral("About this editor: README"), this);
    L3->setObjectName(QStringLiteral("L3"));
    L3->setToolTip(QDir::toNativeSeparators(readme_));
    L3->setVisible(!readme_.isEmpty());
    L3->setForegroundRole(QPalette::Link);  // readable in light and dark palettes
    L3->setCursor(Qt::PointingHandCursor);
    L3->installEventFilter(this);
    for (QLabel* label : {L1, L2, L3}) label->setAlignment(Qt::AlignCenter);

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(L1);
    layout->addWidget(L2);
    layout->addWidget(L3);
    layout->addSpacing(8);
    layout->addWidget(Button1, 0, Qt::AlignHCenter);
    FitToContents();
}

QString TFrmAbout::TitleText(const QString& caption, const QString& version) {
    // A QLabel without a buddy shows "&" as a plain character, so the caption
    // is taken as it reads; no "&" needs doubling here.
    return caption + QStringLiteral(" v.") + version;
}

int TFrmAbout::Execute(const QWidget& mainWindow, const QString& caption, const QString& version) {
    L1->setText(TitleText(caption, version));
    // The constructor measured the box with L1 empty, so the size is taken again with the title in
    // place. A hint of 340 x 120 gives 340 x 142.
    FitToContents();
    move(mainWindow.pos() + kOffsetFromMainWindow);
    return dialogs_.RunModal(*this);
}

void TFrmAbout::FitToContents() {
    // The designed size, larger only where this system's fonts or a long
    // title need more.
    setFixedSize(sizeHint().expandedTo(QSize(kClientWidth, kClientHeight)));
}

void TFrmAbout::L3Click() {
    if (!readme_.isEmpty()) dialogs_.OpenUrl(QUrl::fromLocalFile(readme_));
}

bool TFrmAbout::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested before the cast, which is valid only for a mouse event.
    if (watched == L3 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        L3Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace q4::ui
