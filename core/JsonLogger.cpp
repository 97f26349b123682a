#include "JsonLogger.h"

#include "PellixBuildSettings.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<JsonLogger*> g_instance { nullptr };

const QSet<QString>& sensitiveKeys()
{
    static const QSet<QString> keys {
        QStringLiteral("token"),
        QStringLiteral("proctoring_key"),
        QStringLiteral("proctoringKey"),
        QStringLiteral("authKey"),
        QStringLiteral("password"),
        QStringLiteral("tokenCandidate"),
        QStringLiteral("tokenExtracted"),
        QStringLiteral("refresh_token"),
        QStringLiteral("access_token"),
        QStringLiteral("jwt"),
        QStringLiteral("sessionToken"),
        QStringLiteral("session_token"),
    };
    return keys;
}

const QRegularExpression& jwtPattern()
{
    static const QRegularExpression re(QStringLiteral("eyJ[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+"));
    return re;
}

const QRegularExpression& quotedPairPattern()
{
    static const QRegularExpression re(QStringLiteral(
        "\"(token|proctoring_key|proctoringKey|authKey|password|refresh_token|access_token|sessionToken|session_token)"
        "\"\\s*:\\s*\"[^\"]*\""));
    return re;
}

} // namespace

JsonLogger::JsonLogger(QObject* parent, const Config& config)
    : QObject(parent)
    , m_config(config)
{
}

void JsonLogger::init()
{
    init(Config {});
}

void JsonLogger::init(const Config& config)
{
    if (g_instance.load())
        return;
    qRegisterMetaType<JsonLogger::Level>("JsonLogger::Level");
    auto* logger = new JsonLogger(nullptr, config);
    g_instance.store(logger);

    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (!dir.isEmpty() && !QDir(dir).exists())
        QDir().mkpath(dir);
    logger->m_path = QDir(dir).filePath(QStringLiteral("pellix.json.log"));
    {
        QMutexLocker lock(&logger->m_mutex);
        logger->openFileLocked();
    }
    logger->write(Info, QStringLiteral("logger"), QStringLiteral("init"),
        QJsonObject { { QStringLiteral("version"), PellixBuildSettings::applicationVersion() } }, QString());
}

bool JsonLogger::isInitialized()
{
    return g_instance.load() != nullptr;
}

JsonLogger* JsonLogger::instance()
{
    return g_instance.load();
}

JsonLogger::Config JsonLogger::currentConfig()
{
    JsonLogger* logger = g_instance.load();
    return logger ? logger->m_config : Config {};
}

void JsonLogger::setDebugEnabled(bool enabled)
{
    if (JsonLogger* logger = g_instance.load())
        logger->m_config.enableDebug = enabled;
}

void JsonLogger::applyRuntimeConfig(const Config& config)
{
    JsonLogger* logger = g_instance.load();
    if (!logger)
        return;
    Config now;
    {
        QMutexLocker lock(&logger->m_mutex);
        // A limit that is not positive keeps the current one: 0 means "not configured" in the
        // store, and a negative value would make every record rotate.
        if (config.maxBytes > 0)
            logger->m_config.maxBytes = config.maxBytes;
        if (config.maxFiles > 0)
            logger->m_config.maxFiles = config.maxFiles;
        logger->m_config.flushImmediate = config.flushImmediate;
        logger->m_config.enableDebug = config.enableDebug;
        logger->m_config.consoleEcho = config.consoleEcho;
        if (!logger->m_file.isOpen())
            logger->openFileLocked();
        now = logger->m_config;
    }
    logger->write(Info, QStringLiteral("logger"), QStringLiteral("runtimeConfigApplied"),
        QJsonObject { { QStringLiteral("maxBytes"), double(now.maxBytes) },
            { QStringLiteral("maxFiles"), now.maxFiles }, { QStringLiteral("flushImmediate"), now.flushImmediate },
            { QStringLiteral("enableDebug"), now.enableDebug }, { QStringLiteral("consoleEcho"), now.consoleEcho } },
        QString());
}

void JsonLogger::log(
    Level lvl, const QString& component, const QString& event, const QJsonObject& data, const QString& correlationId)
{
    init();
    g_instance.load()->write(lvl, component, event, data, correlationId);
}

void JsonLogger::debug(
    const QString& component, const QString& event, const QJsonObject& data, const QString& correlationId)
{
    JsonLogger* logger = g_instance.load();
    if (logger && !logger->m_config.enableDebug)
        return;
    log(Debug, component, event, data, correlationId);
}

void JsonLogger::info(
    const QString& component, const QString& event, const QJsonObject& data, const QString& correlationId)
{
    log(Info, component, event, data, correlationId);
}

void JsonLogger::warn(
    const QString& component, const QString& event, const QJsonObject& data, const QString& correlationId)
{
    log(Warn, component, event, data, correlationId);
}

void JsonLogger::error(
    const QString& component, const QString& event, const QJsonObject& data, const QString& correlationId)
{
    log(Error, component, event, data, correlationId);
}

void JsonLogger::security(const QString& event, const QJsonObject& data, const QString& correlationId)
{
    log(Security, QStringLiteral("security"), event, data, correlationId);
}

QString JsonLogger::levelName(int lvl)
{
    switch (lvl) {
    case Debug:
        return QStringLiteral("DEBUG");
    case Info:
        return QStringLiteral("INFO");
    case Warn:
        return QStringLiteral("WARN");
    case Error:
        return QStringLiteral("ERROR");
    case Security:
        return QStringLiteral("SECURITY");
    default:
        return QStringLiteral("INFO");
    }
}

QJsonObject JsonLogger::redact(const QJsonObject& data)
{
    QJsonObject out;
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
        if (sensitiveKeys().contains(it.key()) && !it.value().isNull())
            out.insert(it.key(), QStringLiteral("***"));
        else
            out.insert(it.key(), redactValue(it.value()));
    }
    return out;
}

QJsonValue JsonLogger::redactValue(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Object:
        return redact(value.toObject());
    case QJsonValue::Array: {
        QJsonArray out;
        const QJsonArray in = value.toArray();
        for (const QJsonValue& v : in)
            out.append(redactValue(v));
        return out;
    }
    case QJsonValue::String:
        return redactString(value.toString());
    default:
        return value;
    }
}

QString JsonLogger::redactString(const QString& text)
{
    QString out = text;
    out.replace(jwtPattern(), QStringLiteral("eyJ***"));
    out.replace(quotedPairPattern(), QStringLiteral("\"\\1\":\"***\""));
    return out;
}

QByteArray JsonLogger::formatRecord(const QString& timestamp, int lvl, const QString& component, const QString& event,
    const QJsonObject& redactedData, const QString& correlationId)
{
    QJsonObject record { { QStringLiteral("ts"), timestamp }, { QStringLiteral("lvl"), levelName(lvl) },
        { QStringLiteral("comp"), component }, { QStringLiteral("evt"), event } };
    if (!correlationId.isEmpty())
        record.insert(QStringLiteral("corr"), correlationId);
    if (!redactedData.isEmpty())
        record.insert(QStringLiteral("data"), redactedData);
    QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact);
    line.append('\n');
    return line;
}

QString JsonLogger::filePath() const
{
    return m_path;
}

void JsonLogger::openFileLocked()
{
    if (m_path.isEmpty())
        return;
    m_file.setFileName(m_path);
    if (!m_file.open(QIODevice::Append | QIODevice::Text) && !m_openWarningGiven) {
        // The log cannot say that it is unusable: say it once on the console instead.
        m_openWarningGiven = true;
        std::fprintf(
            stderr, "pellix: cannot open log file %s: %s\n", qPrintable(m_path), qPrintable(m_file.errorString()));
        std::fflush(stderr);
    }
}

void JsonLogger::rotateIfDueLocked()
{
    if (m_config.maxBytes <= 0 || !m_file.isOpen() || m_file.size() < m_config.maxBytes)
        return;
    m_file.close();
    for (int i = m_config.maxFiles - 1; i >= 0; --i) {
        const QString source = i == 0 ? m_path : QStringLiteral("%1.%2").arg(m_path).arg(i);
        const QString target = QStringLiteral("%1.%2").arg(m_path).arg(i + 1);
        if (!QFileInfo::exists(source))
            continue;
        QFile::remove(target);
        QFile::rename(source, target);
    }
    openFileLocked();
}

void JsonLogger::write(
    int lvl, const QString& component, const QString& event, const QJsonObject& data, const QString& correlationId)
{
    const QJsonObject redacted = redact(data);
    QByteArray line;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_file.isOpen())
            openFileLocked();
        rotateIfDueLocked();
        const QString ts = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        line = formatRecord(ts, lvl, component, event, redacted, correlationId);
        if (m_file.isOpen()) {
            m_file.write(line);
            if (m_config.flushImmediate)
                m_file.flush();
        }
        if (m_config.consoleEcho) {
            FILE* stream = (lvl == Warn || lvl == Error || lvl == Security) ? stderr : stdout;
            std::fwrite(line.constData(), 1, size_t(line.size()), stream);
            std::fflush(stream);
        }
    }
    emit logWritten(static_cast<Level>(lvl), component, event, redacted, correlationId);
}
