#pragma once

#include <QObject>
#include <QString>

class QTimer;

// The client's settings from config.ini beside the program, re-read on a timer and on demand.
// The store never writes the file; the proctoring key lives in memory only.
class ConfigManager : public QObject
{
    Q_OBJECT

public:
    explicit ConfigManager(QObject* parent = nullptr, const QString& configPath = QStringLiteral("config.ini"));

    void reload();
    void setAutoReloadInterval(int ms);
    void setConfigPath(const QString& path);

    QString configPath() const;
    QString serverUrl() const;
    QString proctoringBaseUrl() const;
    QString proctoringKey() const;
    void setProctoringKey(const QString& key);

    int focusWarningThreshold() const;
    int focusDangerThreshold() const;
    bool debugLogging() const;
    quint64 logMaxBytes() const;
    int logMaxFiles() const;
    bool logFlushImmediate() const;
    int reloadIntervalMs() const;
    bool autoReloadActive() const;

    // Pure rules, public so that they can be checked on their own.
    static QString normalizeServerUrl(const QString& value);
    // Returns the proctoring base URL to use for a configured value; sets *rejected when the host
    // is not on the allow-list (the built-in URL is returned then).
    static QString resolveProctoringBaseUrl(const QString& configured, bool* rejected = nullptr);
    static QString builtInServerUrl();
    static QString builtInProctoringUrl();
    static QString allowedProctoringHost();

signals:
    void configReloaded();
    void serverUrlChanged(const QString& url);
    void focusThresholdsChanged(int warning, int danger);
    void loggingDebugChanged(bool enabled);
    void loggingRuntimeChanged();

private:
    Q_DISABLE_COPY(ConfigManager)

    QString m_configPath;
    QString m_serverUrl;
    int m_focusWarningThreshold = 2;
    int m_focusDangerThreshold = 5;
    bool m_debugLogging = false;
    quint64 m_logMaxBytes = 0;
    int m_logMaxFiles = 0;
    bool m_logFlushImmediate = true;
    QTimer* m_reloadTimer = nullptr;
    int m_reloadIntervalMs = 30000;
    QString m_proctoringBaseUrl;
    QString m_proctoringKey;
};
