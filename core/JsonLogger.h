#pragma once

#include <QFile>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QObject>
#include <QString>

#include <optional>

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

    // False when the compact JSON text of some data shows that redaction leaves it as it is.
    static bool mayNeedRedaction(const QByteArray& compactJson);

    // A record's time as Qt::ISODateWithMs writes it in UTC; the text up to the seconds is kept
    // from one call to the next.
    class TimestampText
    {
    public:
        QString format(qint64 msecsSinceEpoch);

    private:
        QString m_prefix;
        qint64 m_second = 0;
    };

    QString filePath() const;

signals:
    void logWritten(JsonLogger::Level lvl, QString component, QString event, QJsonObject data, QString correlationId);

private:
    explicit JsonLogger(QObject* parent, const Config& config);
    Q_DISABLE_COPY(JsonLogger)

    static QByteArray formatRecordLine(const QString& timestamp, int lvl, const QString& component,
        const QString& event, const QByteArray& dataJson, const QString& correlationId);
    static std::optional<QJsonObject> redactedObject(const QJsonObject& data);
    static std::optional<QJsonValue> redactedValue(const QJsonValue& value);

    void write(
        int lvl, const QString& component, const QString& event, const QJsonObject& data, const QString& correlationId);
    void openFileLocked();
    void rotateIfDueLocked();

    QFile m_file;
    QString m_path;
    Config m_config;
    QMutex m_mutex;
    bool m_openWarningGiven = false;
    TimestampText m_timestamps;
};

Q_DECLARE_METATYPE(JsonLogger::Level)
