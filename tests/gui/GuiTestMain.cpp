// main() of the GUI tests: one QApplication for all tests of the executable,
// on the offscreen platform unless another is set, with the settings of this
// process kept in a folder of its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "Version.h"
#include "tests/gui/GuiFixture.h"

namespace {

// Qt's painting code fills large areas on the global thread pool. A pooled
// thread that is still ending when the program exits holds its thread data
// only in its own thread-local storage, and the leak checker of the sanitizer
// build, which runs at exit, then reports that data as leaked. So the pool's
// threads are stopped, and on Linux awaited until the system has let them go.
void StopPooledThreads() {
    QThreadPool::globalInstance()->waitForDone();
#ifdef __linux__
    const auto pooledThreadLeft = [] {
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            if (std::getline(comm, name) && name.rfind("Thread (pooled)", 0) == 0) return true;
        }
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (pooledThreadLeft() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
#endif
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setApplicationVersion(QStringLiteral(Q4_VERSION_STRING));
    QApplication app(argc, argv);
    QTemporaryDir settings;
    q4::test::SetSettingsFolder(settings.path());
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    StopPooledThreads();
    return result;
}
