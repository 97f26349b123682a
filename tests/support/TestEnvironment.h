#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

// A private world for one test executable: a temporary HOME and a 0700 XDG_RUNTIME_DIR,
// test-mode standard paths, the application's names, the offline-queue timer off and OpenCV
// quiet. Build it in main() before the application object (PELLIX_TEST_MAIN does).
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();

    QString home() const;
    // The application's local data directory (log file, queue, spool) under the temporary HOME.
    static QString appDataDir();
    // The log file the logger writes while the test runs.
    static QString logFilePath();
    // The names main() gives the application; the data directory derives from them.
    static void setApplicationNames();

private:
    Q_DISABLE_COPY(TestEnvironment)

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_runtime;
};

// The logger of a test executable: every record, debug included, reaches LogCapture and the log
// file; nothing is echoed on the console.
void initQuietTestLogger();

// Like QTEST_MAIN, with the environment above set up before the application exists.
#define PELLIX_TEST_MAIN(TestClass)                                                                                    \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        TestEnvironment pellixTestEnvironment;                                                                         \
        QApplication app(argc, argv);                                                                                  \
        TestEnvironment::setApplicationNames();                                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        TestClass tc;                                                                                                  \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
