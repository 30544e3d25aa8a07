// main() of the GUI tests: one QApplication for all tests of the executable,
// on the offscreen platform unless another is set, with the settings of this
// process kept in a folder of its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "Version.h"
#include "tests/gui/GuiFixture.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setApplicationVersion(QStringLiteral(Q4_VERSION_STRING));
    QApplication app(argc, argv);
    QTemporaryDir settings;
    q4::test::SetSettingsFolder(settings.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
