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

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>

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

// Appends a text as a JSON string literal, quotes included, exactly as QJsonDocument writes it:
// printable ASCII without a quote or a backslash is copied, anything else goes through Qt's writer.
void appendJsonString(QByteArray& line, const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u > 0x7e || u == u'"' || u == u'\\') {
            const QByteArray array = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
            line.append(array.constData() + 1, array.size() - 2);
            return;
        }
    }
    const qsizetype at = line.size();
    line.resize(at + text.size() + 2);
    char* out = line.data() + at;
    *out++ = '"';
    for (const QChar c : text)
        *out++ = char(c.unicode());
    *out = '"';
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
    return redactedObject(data).value_or(data);
}

QJsonValue JsonLogger::redactValue(const QJsonValue& value)
{
    return redactedValue(value).value_or(value);
}

QString JsonLogger::redactString(const QString& text)
{
    // Each pattern needs a literal that a plain search finds far faster than the expression runs:
    // "eyJ" starts every token, and a quoted pair has a double quote and a colon. Most strings
    // logged hold none of them.
    QString out = text;
    if (out.contains(QLatin1String("eyJ")))
        out.replace(jwtPattern(), QStringLiteral("eyJ***"));
    if (out.contains(QLatin1Char('"')) && out.contains(QLatin1Char(':')))
        out.replace(quotedPairPattern(), QStringLiteral("\"\\1\":\"***\""));
    return out;
}

// The redacted copy only where something changes: data without secrets, most records, keeps
// sharing its members instead of being rebuilt member by member.
std::optional<QJsonObject> JsonLogger::redactedObject(const QJsonObject& data)
{
    std::optional<QJsonObject> out;
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
        std::optional<QJsonValue> replaced;
        if (sensitiveKeys().contains(it.key()) && !it.value().isNull()) {
            const QJsonValue masked(QStringLiteral("***"));
            if (it.value() != masked)
                replaced = masked;
        } else {
            replaced = redactedValue(it.value());
        }
        if (replaced) {
            if (!out)
                out = data;
            out->insert(it.key(), *replaced);
        }
    }
    return out;
}

std::optional<QJsonValue> JsonLogger::redactedValue(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Object:
        if (std::optional<QJsonObject> object = redactedObject(value.toObject()))
            return QJsonValue(*object);
        return std::nullopt;
    case QJsonValue::Array: {
        const QJsonArray in = value.toArray();
        std::optional<QJsonArray> out;
        for (qsizetype i = 0; i < in.size(); ++i) {
            if (std::optional<QJsonValue> replaced = redactedValue(in.at(i))) {
                if (!out)
                    out = in;
                out->replace(i, *replaced);
            }
        }
        if (out)
            return QJsonValue(*out);
        return std::nullopt;
    }
    case QJsonValue::String: {
        const QString text = value.toString();
        QString redacted = redactString(text);
        if (redacted != text)
            return QJsonValue(redacted);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

bool JsonLogger::mayNeedRedaction(const QByteArray& compactJson)
{
    // Redaction changes data only through a sensitive member, a token in a string or a quoted
    // pair in a string. In the compact text these show as the quoted key and its colon, as "eyJ",
    // and as an escaped quote; a text with none of them is logged as it is. One pass over the
    // text: a search per key costs more than the rest of the record.
    static const QList<QByteArray> members = [] {
        QList<QByteArray> list;
        for (const QString& key : sensitiveKeys())
            list.append(key.toLatin1() + "\":");
        return list;
    }();
    static const std::array<bool, 256> firstLetters = [] {
        std::array<bool, 256> letters {};
        for (const QByteArray& member : members)
            letters[uchar(member.at(0))] = true;
        return letters;
    }();
    const char* text = compactJson.constData();
    const qsizetype size = compactJson.size();
    for (qsizetype i = 0; i + 1 < size; ++i) {
        const char c = text[i];
        if (c == 'e' && text[i + 1] == 'y' && i + 2 < size && text[i + 2] == 'J')
            return true;
        if (c == '\\' && text[i + 1] == '"')
            return true;
        if (c != '"' || !firstLetters[uchar(text[i + 1])])
            continue;
        const qsizetype rest = size - i - 1;
        for (const QByteArray& member : members) {
            if (member.size() <= rest && std::memcmp(text + i + 1, member.constData(), size_t(member.size())) == 0)
                return true;
        }
    }
    return false;
}

QByteArray JsonLogger::formatRecord(const QString& timestamp, int lvl, const QString& component, const QString& event,
    const QJsonObject& redactedData, const QString& correlationId)
{
    return formatRecordLine(timestamp, lvl, component, event,
        redactedData.isEmpty() ? QByteArray() : QJsonDocument(redactedData).toJson(QJsonDocument::Compact),
        correlationId);
}

QByteArray JsonLogger::formatRecordLine(const QString& timestamp, int lvl, const QString& component,
    const QString& event, const QByteArray& dataJson, const QString& correlationId)
{
    // The bytes QJsonDocument gives for the record object, written directly: members in sorted
    // order, no white space, the data already in its compact form.
    QByteArray line;
    line.reserve(96 + dataJson.size());
    line.append("{\"comp\":");
    appendJsonString(line, component);
    if (!correlationId.isEmpty()) {
        line.append(",\"corr\":");
        appendJsonString(line, correlationId);
    }
    if (!dataJson.isEmpty())
        line.append(",\"data\":").append(dataJson);
    line.append(",\"evt\":");
    appendJsonString(line, event);
    line.append(",\"lvl\":");
    appendJsonString(line, levelName(lvl));
    line.append(",\"ts\":");
    appendJsonString(line, timestamp);
    line.append("}\n");
    return line;
}

QString JsonLogger::TimestampText::format(qint64 msecsSinceEpoch)
{
    // Formatting a date is a good part of a record's cost, and records come many to a second:
    // the text up to the seconds is made once per second.
    const qint64 second = msecsSinceEpoch >= 0 ? msecsSinceEpoch / 1000 : (msecsSinceEpoch - 999) / 1000;
    const int millis = int(msecsSinceEpoch - second * 1000);
    if (m_prefix.isEmpty() || second != m_second) {
        // "yyyy-MM-ddTHH:mm:ssZ" without its zone letter.
        m_prefix = QDateTime::fromMSecsSinceEpoch(second * 1000, Qt::UTC).toString(Qt::ISODate);
        m_prefix.chop(1);
        m_second = second;
    }
    QString text = m_prefix;
    text.append(QLatin1Char('.'));
    text.append(QLatin1Char(char('0' + millis / 100)));
    text.append(QLatin1Char(char('0' + millis / 10 % 10)));
    text.append(QLatin1Char(char('0' + millis % 10)));
    text.append(QLatin1Char('Z'));
    return text;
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
    // Only the numbers that name a file are stepped through, highest first: config.ini may set a
    // file count in the billions, and trying every number below it would stall each record.
    QList<int> numbers;
    const QFileInfo live(m_path);
    const QString prefix = live.fileName() + QLatin1Char('.');
    const QStringList names
        = live.dir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (!name.startsWith(prefix))
            continue;
        const QString suffix = name.mid(prefix.size());
        bool ok = false;
        const int number = suffix.toInt(&ok);
        if (ok && number >= 1 && number < m_config.maxFiles && QString::number(number) == suffix)
            numbers.append(number);
    }
    std::sort(numbers.begin(), numbers.end(), std::greater<int>());
    if (m_config.maxFiles >= 1)
        numbers.append(0);
    for (const int i : std::as_const(numbers)) {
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
    QJsonObject redacted = data;
    QByteArray dataJson;
    if (!data.isEmpty()) {
        dataJson = QJsonDocument(data).toJson(QJsonDocument::Compact);
        if (mayNeedRedaction(dataJson)) {
            redacted = redact(data);
            dataJson = QJsonDocument(redacted).toJson(QJsonDocument::Compact);
        }
    }
    QByteArray line;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_file.isOpen())
            openFileLocked();
        rotateIfDueLocked();
        const QString ts = m_timestamps.format(QDateTime::currentMSecsSinceEpoch());
        line = formatRecordLine(ts, lvl, component, event, dataJson, correlationId);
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
