/*
 * Reads the client's settings from an INI file into members and tells listeners what changed. Each
 * reload snapshots the current values, re-reads every key (an absent key keeps the value already
 * held), normalizes the server URL and checks the proctoring URL's host against the built-in one.
 * It then compares old and new values to log and emit the matching change signals, and passes
 * logging limits on to the JsonLogger. Reloads run at construction, on a path change and on each
 * tick of the optional timer. The proctoring key is never read from the file, only set in memory.
 */
#include "ConfigManager.h"

#include "JsonLogger.h"
#include "PellixBuildSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonObject>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include <limits>

namespace {
const QString kComponent = QStringLiteral("config");
}

// A relative path is taken from the program's directory, not the working directory: "config.ini"
// becomes "<application dir>/config.ini".
ConfigManager::ConfigManager(QObject* parent, const QString& configPath)
    : QObject(parent)
    , m_configPath(QDir::isRelativePath(configPath) ? QDir(QCoreApplication::applicationDirPath()).filePath(configPath)
                                                    : configPath)
{
    // Start from the logger's live debug flag, so that a config.ini value always wins and an
    // absent key leaves the logger as it is (debug records on by default).
    m_debugLogging = JsonLogger::currentConfig().enableDebug;
    reload();
}

QString ConfigManager::builtInServerUrl()
{
    return PellixBuildSettings::serverUrl();
}

QString ConfigManager::builtInProctoringUrl()
{
    return PellixBuildSettings::proctoringUrl();
}

QString ConfigManager::allowedProctoringHost()
{
    // Lower-cased and fully decoded, so the comparison in resolveProctoringBaseUrl ignores letter
    // case.
    return QUrl(builtInProctoringUrl()).host(QUrl::FullyDecoded).toLower();
}

QString ConfigManager::normalizeServerUrl(const QString& value)
{
    QString url = value.trimmed();
    if (url.isEmpty())
        return builtInServerUrl();
    if (url.endsWith(QStringLiteral("index.php")))
        return url;
    if (!url.endsWith(QLatin1Char('/')))
        url.append(QLatin1Char('/'));
    url.append(QStringLiteral("index.php"));
    return url;
}

// An empty value returns the built-in URL without setting *rejected. A value whose host is empty,
// such as "relative/path", or differs from the allowed host also gets the built-in URL, with
// *rejected set.
QString ConfigManager::resolveProctoringBaseUrl(const QString& configured, bool* rejected)
{
    if (rejected)
        *rejected = false;
    QString value = configured.trimmed();
    if (value.isEmpty())
        return builtInProctoringUrl();
    // The slash is added before parsing, so an accepted value always ends in "/".
    if (!value.endsWith(QLatin1Char('/')))
        value.append(QLatin1Char('/'));
    const QString host = QUrl(value, QUrl::TolerantMode).host(QUrl::FullyDecoded).toLower();
    if (!host.isEmpty() && host == allowedProctoringHost())
        return value;
    if (rejected)
        *rejected = true;
    return builtInProctoringUrl();
}

void ConfigManager::reload()
{
    // The values from before the reload, so that each change signal below fires only when its
    // values really differ.
    const QString oldServerUrl = m_serverUrl;
    const int oldWarning = m_focusWarningThreshold;
    const int oldDanger = m_focusDangerThreshold;
    const bool oldDebug = m_debugLogging;
    const quint64 oldMaxBytes = m_logMaxBytes;
    const int oldMaxFiles = m_logMaxFiles;
    const bool oldFlush = m_logFlushImmediate;
    const int oldInterval = m_reloadIntervalMs;
    const QString oldProctoringUrl = m_proctoringBaseUrl;
    const QString oldProctoringKey = m_proctoringKey;

    QSettings settings(m_configPath, QSettings::IniFormat);

    m_serverUrl = normalizeServerUrl(settings.value(QStringLiteral("Server/url"), QString()).toString());
    // The current value is the default, so removing a key keeps the last value read (2 and 5 at
    // first).
    m_focusWarningThreshold
        = settings.value(QStringLiteral("focusAlert/warningThreshold"), m_focusWarningThreshold).toInt();
    m_focusDangerThreshold
        = settings.value(QStringLiteral("focusAlert/dangerThreshold"), m_focusDangerThreshold).toInt();
    m_debugLogging = settings.value(QStringLiteral("logging/enableDebug"), m_debugLogging).toBool();
    m_logMaxBytes = settings.value(QStringLiteral("logging/maxBytes"), m_logMaxBytes).toULongLong();
    m_logMaxFiles = settings.value(QStringLiteral("logging/maxFiles"), m_logMaxFiles).toInt();
    m_logFlushImmediate = settings.value(QStringLiteral("logging/flushImmediate"), m_logFlushImmediate).toBool();
    m_reloadIntervalMs = settings.value(QStringLiteral("configReload/intervalMs"), m_reloadIntervalMs).toInt();

    const QString configuredProctoring = settings.value(QStringLiteral("Proctoring/baseUrl"), QString()).toString();
    bool rejected = false;
    m_proctoringBaseUrl = resolveProctoringBaseUrl(configuredProctoring, &rejected);
    if (rejected) {
        // The logged value gets the same trimming and trailing slash as the checked one, so it
        // shows what was compared.
        QString shown = configuredProctoring.trimmed();
        if (!shown.endsWith(QLatin1Char('/')))
            shown.append(QLatin1Char('/'));
        JsonLogger::warn(kComponent, QStringLiteral("proctoringUrlRejected"),
            { { QStringLiteral("configured"), shown },
                { QStringLiteral("reason"), QStringLiteral("hostNotWhitelisted") } });
    }

    // Emitted on every reload, even when nothing differs, and before the more specific signals.
    emit configReloaded();

    if (m_serverUrl == oldServerUrl) {
        JsonLogger::debug(kComponent, QStringLiteral("serverUrlUnchanged"), { { QStringLiteral("url"), m_serverUrl } });
    } else {
        JsonLogger::info(kComponent, QStringLiteral("serverUrlChanged"), { { QStringLiteral("url"), m_serverUrl } });
        emit serverUrlChanged(m_serverUrl);
    }

    if (m_focusWarningThreshold != oldWarning || m_focusDangerThreshold != oldDanger) {
        JsonLogger::info(kComponent, QStringLiteral("focusThresholdsChanged"),
            { { QStringLiteral("warning"), m_focusWarningThreshold },
                { QStringLiteral("danger"), m_focusDangerThreshold } });
        emit focusThresholdsChanged(m_focusWarningThreshold, m_focusDangerThreshold);
    }

    if (m_debugLogging != oldDebug) {
        JsonLogger::info(
            kComponent, QStringLiteral("loggingDebugChanged"), { { QStringLiteral("enableDebug"), m_debugLogging } });
        emit loggingDebugChanged(m_debugLogging);
        if (JsonLogger::isInitialized())
            JsonLogger::setDebugEnabled(m_debugLogging);
    }

    if (m_logMaxBytes != oldMaxBytes || m_logMaxFiles != oldMaxFiles || m_logFlushImmediate != oldFlush) {
        JsonLogger::info(kComponent, QStringLiteral("loggingRuntimeChanged"),
            { { QStringLiteral("maxBytes"), double(m_logMaxBytes) }, { QStringLiteral("maxFiles"), m_logMaxFiles },
                { QStringLiteral("flushImmediate"), m_logFlushImmediate } });
        emit loggingRuntimeChanged();
        if (JsonLogger::isInitialized()) {
            // A fresh Config: its fields not set below keep their defaults, and the logger keeps
            // its current limits where these are not positive.
            JsonLogger::Config config;
            // The logger's limit is signed: a value beyond its range is "not configured" there
            // (the logger keeps its current limit) rather than a negative size.
            config.maxBytes = m_logMaxBytes > quint64(std::numeric_limits<qint64>::max()) ? 0 : qint64(m_logMaxBytes);
            config.maxFiles = m_logMaxFiles;
            config.flushImmediate = m_logFlushImmediate;
            config.enableDebug = m_debugLogging;
            // Console echo is always switched on here; config.ini has no key for it.
            config.consoleEcho = true;
            JsonLogger::applyRuntimeConfig(config);
        }
    }

    if (m_reloadIntervalMs != oldInterval) {
        JsonLogger::info(kComponent, QStringLiteral("autoReloadIntervalChanged"),
            { { QStringLiteral("intervalMs"), m_reloadIntervalMs } });
        // A value below 1 stops and removes the timer. A positive value only restarts a timer that
        // is already running, so editing the interval never starts auto reload by itself.
        if (m_reloadIntervalMs < 1)
            setAutoReloadInterval(0);
        else if (m_reloadTimer && m_reloadTimer->isActive())
            setAutoReloadInterval(m_reloadIntervalMs);
    }

    // The key is not read by reload, so this notices only a key set since the last reload. The log
    // shows whether a key exists, never the key itself.
    if (m_proctoringBaseUrl != oldProctoringUrl || m_proctoringKey != oldProctoringKey) {
        JsonLogger::info(kComponent, QStringLiteral("proctoringChanged"),
            { { QStringLiteral("baseUrl"), m_proctoringBaseUrl },
                { QStringLiteral("hasKey"), !m_proctoringKey.isEmpty() } });
    }
}

void ConfigManager::setAutoReloadInterval(int ms)
{
    if (ms <= 0) {
        if (m_reloadTimer) {
            m_reloadTimer->stop();
            // deleteLater rather than delete: this can run inside the timer's own timeout, through
            // reload, while the timer is still in use.
            m_reloadTimer->deleteLater();
            m_reloadTimer = nullptr;
            JsonLogger::info(kComponent, QStringLiteral("autoReloadDisabled"));
        }
        return;
    }
    // The timer and its connection are made once; later calls only restart it, so one tick never
    // triggers two reloads.
    if (!m_reloadTimer) {
        m_reloadTimer = new QTimer(this);
        m_reloadTimer->setSingleShot(false);
        connect(m_reloadTimer, &QTimer::timeout, this, [this] {
            JsonLogger::debug(kComponent, QStringLiteral("autoReloadTick"));
            reload();
        });
    }
    // Storing the interval keeps the next reload from seeing it as a change, unless the file says
    // otherwise.
    m_reloadIntervalMs = ms;
    m_reloadTimer->start(ms);
    JsonLogger::info(kComponent, QStringLiteral("autoReloadEnabled"), { { QStringLiteral("intervalMs"), ms } });
}

void ConfigManager::setConfigPath(const QString& path)
{
    // The same path causes no reload.
    if (path == m_configPath)
        return;
    m_configPath = path;
    reload();
}

QString ConfigManager::configPath() const
{
    return m_configPath;
}
QString ConfigManager::serverUrl() const
{
    return m_serverUrl;
}
QString ConfigManager::proctoringBaseUrl() const
{
    return m_proctoringBaseUrl;
}
QString ConfigManager::proctoringKey() const
{
    return m_proctoringKey;
}
// No signal is emitted; the new key first shows up in the proctoringChanged log on the next
// reload.
void ConfigManager::setProctoringKey(const QString& key)
{
    m_proctoringKey = key;
}
int ConfigManager::focusWarningThreshold() const
{
    return m_focusWarningThreshold;
}
int ConfigManager::focusDangerThreshold() const
{
    return m_focusDangerThreshold;
}
bool ConfigManager::debugLogging() const
{
    return m_debugLogging;
}
quint64 ConfigManager::logMaxBytes() const
{
    return m_logMaxBytes;
}
int ConfigManager::logMaxFiles() const
{
    return m_logMaxFiles;
}
bool ConfigManager::logFlushImmediate() const
{
    return m_logFlushImmediate;
}
int ConfigManager::reloadIntervalMs() const
{
    return m_reloadIntervalMs;
}
// False once the timer has been removed, and also while it exists but is stopped.
bool ConfigManager::autoReloadActive() const
{
    return m_reloadTimer && m_reloadTimer->isActive();
}
