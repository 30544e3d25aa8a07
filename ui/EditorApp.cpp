#include "ui/EditorApp.h"

#include <QApplication>
#include <QStringList>

#include "Version.h"
#include "ui/MainUnit.h"
#include "ui/QtEditorDialogs.h"

namespace q4::ui {

int RunEditor(int argc, char** argv) {
    // The program version first: the About box reads it from here.
    QCoreApplication::setApplicationVersion(QStringLiteral(Q4_VERSION_STRING));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("q4editor"));
    QGuiApplication::setDesktopFileName(QStringLiteral("q4editor"));

    TQtEditorDialogs dialogs;
    TFrmMain window(dialogs);
    dialogs.SetParentWindow(&window);
    window.EndOnTerminationSignals();

    // Further arguments are ignored; messages of this Open come before the
    // window is shown.
    const QStringList arguments = QApplication::arguments();
    window.OpenStartupArgument(arguments.size() > 1 ? arguments.at(1) : QString());

    window.show();
    return QApplication::exec();
}

}  // namespace q4::ui
