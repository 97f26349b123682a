#include "FuzzEnvironment.h"

#include "JsonLogger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace {

JsonLogger::Config quietLogger()
{
    JsonLogger::Config config;
    config.consoleEcho = false;
    config.enableDebug = true; // the debug records are part of what the parsers do
    config.flushImmediate = false;
    config.maxBytes = 1 << 20;
    config.maxFiles = 1;
    return config;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The home outlives every run; the directory is removed when the process ends normally.
    // The configuration store turns the logger's console echo on whenever config.ini changes the
    // log settings; libFuzzer reports on stderr, so stdout can go.
    if (int devNull = ::open("/dev/null", O_WRONLY); devNull >= 0) {
        ::dup2(devNull, STDOUT_FILENO);
        ::close(devNull);
    }
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/pellix-fuzz-XXXXXX"));
    if (!home.isValid()) {
        std::fprintf(stderr, "fuzz: cannot create a temporary home\n");
        std::abort();
    }
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));
    qputenv("PELLIX_TEST_NO_TIMERS", "1");
    qputenv("QT_LOGGING_RULES", "*=false");
    QStandardPaths::setTestModeEnabled(true);
    static QCoreApplication app(*argc, *argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Pellix"));
    QCoreApplication::setApplicationName(QStringLiteral("Pellix Exam Client"));
    JsonLogger::init(quietLogger());
    return 0;
}

void FuzzEnvironment::restoreLoggerSettings()
{
    JsonLogger::applyRuntimeConfig(quietLogger());
    // A file count from the input leaves rotated files behind; without them each input starts
    // from the same log folder, and the folder does not grow run after run.
    const QFileInfo live(JsonLogger::instance()->filePath());
    const QStringList rotated = live.dir().entryList({ live.fileName() + QStringLiteral(".*") }, QDir::Files);
    for (const QString& name : rotated)
        QFile::remove(live.dir().filePath(name));
}

bool FuzzEnvironment::holdsByteOrderMark(const QByteArray& json)
{
    return json.contains("\xef\xbb\xbf") || json.toLower().contains("\\ufeff");
}

void FuzzEnvironment::fail(const char* what)
{
    std::fprintf(stderr, "fuzz: property broken: %s\n", what);
    std::fflush(stderr);
    std::abort();
}
