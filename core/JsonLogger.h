#pragma once

#include <QFile>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QObject>
#include <QString>

// The program's one log: compact JSON lines in "pellix.json.log" under the application's local
// data directory, rotated by size, with secrets replaced before anything is written.
class JsonLogger : public QObject
{
    Q_OBJECT

public:
    enum Level { Debug = 0, Info = 1, Warn = 2, Error = 3, Security = 4 };
    Q_ENUM(Level)

    struct Config
    {
        qint64 maxBytes = 1048576;
        int maxFiles = 5;
        bool flushImmediate = true;
        bool enableDebug = true;
        bool consoleEcho = true;
    };

    static void init();
    static void init(const Config& config);
    static bool isInitialized();
    static JsonLogger* instance();
    static Config currentConfig();
    static void setDebugEnabled(bool enabled);
    static void applyRuntimeConfig(const Config& config);

    static void log(Level lvl, const QString& component, const QString& event, const QJsonObject& data,
        const QString& correlationId);
    static void debug(const QString& component, const QString& event, const QJsonObject& data = {},
        const QString& correlationId = {});
    static void info(const QString& component, const QString& event, const QJsonObject& data = {},
        const QString& correlationId = {});
    static void warn(const QString& component, const QString& event, const QJsonObject& data = {},
        const QString& correlationId = {});
    static void error(const QString& component, const QString& event, const QJsonObject& data = {},
        const QString& correlationId = {});
    static void security(const QString& event, const QJsonObject& data = {}, const QString& correlationId = {});

    // Pure helpers, public so that they can be checked on their own.
    static QString levelName(int lvl);
    static QJsonObject redact(const QJsonObject& data);
    static QJsonValue redactValue(const QJsonValue& value);
    static QString redactString(const QString& text);
    static QByteArray formatRecord(const QString& timestamp, int lvl, const QString& component, const QString& event,
        const QJsonObject& redactedData, const QString& correlationId);

    QString filePath() const;

signals:
    void logWritten(JsonLogger::Level lvl, QString component, QString event, QJsonObject data, QString correlationId);

private:
    explicit JsonLogger(QObject* parent, const Config& config);
    Q_DISABLE_COPY(JsonLogger)

    void write(
        int lvl, const QString& component, const QString& event, const QJsonObject& data, const QString& correlationId);
    void openFileLocked();
    void rotateIfDueLocked();

    QFile m_file;
    QString m_path;
    Config m_config;
    QMutex m_mutex;
    bool m_openWarningGiven = false;
};

Q_DECLARE_METATYPE(JsonLogger::Level)
