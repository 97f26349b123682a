/*
 * Points HOME and XDG_RUNTIME_DIR at fresh temporary directories and clears the XDG data, config
 * and cache overrides so that standard paths derive from that HOME. It then turns on Qt's
 * test-mode paths before setting the application names those paths depend on.
 */
#include "TestEnvironment.h"

#include "JsonLogger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

TestEnvironment::TestEnvironment()
    : m_home(std::make_unique<QTemporaryDir>())
    , m_runtime(std::make_unique<QTemporaryDir>())
{
    // The runtime directory is limited to its owner, the mode the XDG specification requires for
    // XDG_RUNTIME_DIR.
    QFile::setPermissions(m_runtime->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", QFile::encodeName(m_home->path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_CACHE_HOME");
    qputenv("PELLIX_TEST_NO_TIMERS", "1");
    qputenv("OPENCV_LOG_LEVEL", "ERROR");
    // No desktop session bus: the colour scheme stays unknown unless a test provides one.
    if (qEnvironmentVariableIsEmpty("PELLIX_TEST_KEEP_DBUS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    QStandardPaths::setTestModeEnabled(true);
    // Names are set here for code that runs before the application object exists; the test main
    // sets them again afterwards.
    setApplicationNames();
}

TestEnvironment::~TestEnvironment() = default;

QString TestEnvironment::home() const
{
    return m_home->path();
}

void TestEnvironment::setApplicationNames()
{
    QCoreApplication::setApplicationName(QStringLiteral("Pellix Exam Client"));
    QCoreApplication::setOrganizationName(QStringLiteral("Pellix"));
    QCoreApplication::setApplicationVersion(QStringLiteral("10.4.4"));
}

QString TestEnvironment::appDataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

QString TestEnvironment::logFilePath()
{
    return QDir(appDataDir()).filePath(QStringLiteral("pellix.json.log"));
}

void initQuietTestLogger()
{
    JsonLogger::Config config;
    config.consoleEcho = false;
    config.enableDebug = true;
    JsonLogger::init(config);
}
