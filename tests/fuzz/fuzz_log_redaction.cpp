// The logger's redaction and record line over any text and any JSON data. The logger takes short
// cuts (it skips the patterns when a plain search shows they cannot match, skips redaction when the
// compact text shows nothing to redact, keeps unchanged members shared, and writes the record line
// itself); here every input also goes the long way, and the two must agree.
#include "FuzzEnvironment.h"
#include "JsonLogger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

namespace {

QString redactedAlways(const QString& text)
{
    static const QRegularExpression jwt(QStringLiteral("eyJ[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+"));
    static const QRegularExpression quotedPair(QStringLiteral(
        "\"(token|proctoring_key|proctoringKey|authKey|password|refresh_token|access_token|sessionToken|session_token)"
        "\"\\s*:\\s*\"[^\"]*\""));
    QString out = text;
    out.replace(jwt, QStringLiteral("eyJ***"));
    out.replace(quotedPair, QStringLiteral("\"\\1\":\"***\""));
    return out;
}

QJsonValue rebuilt(const QJsonValue& value);

// Member by member, as the rule reads.
QJsonObject rebuiltObject(const QJsonObject& data)
{
    static const QSet<QString> sensitive { QStringLiteral("token"), QStringLiteral("proctoring_key"),
        QStringLiteral("proctoringKey"), QStringLiteral("authKey"), QStringLiteral("password"),
        QStringLiteral("tokenCandidate"), QStringLiteral("tokenExtracted"), QStringLiteral("refresh_token"),
        QStringLiteral("access_token"), QStringLiteral("jwt"), QStringLiteral("sessionToken"),
        QStringLiteral("session_token") };
    QJsonObject out;
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
        if (sensitive.contains(it.key()) && !it.value().isNull())
            out.insert(it.key(), QStringLiteral("***"));
        else
            out.insert(it.key(), rebuilt(it.value()));
    }
    return out;
}

QJsonValue rebuilt(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Object:
        return rebuiltObject(value.toObject());
    case QJsonValue::Array: {
        QJsonArray out;
        const QJsonArray in = value.toArray();
        for (const QJsonValue& v : in)
            out.append(rebuilt(v));
        return out;
    }
    case QJsonValue::String:
        return redactedAlways(value.toString());
    default:
        return value;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzEnvironment::bytes(data, size);
    const QString text = QString::fromUtf8(bytes);
    if (JsonLogger::redactString(text) != redactedAlways(text))
        FuzzEnvironment::fail("the shortcut changed what redaction gives");

    // The record line against Qt's writer, with the input's text in every text member.
    QJsonObject record { { QStringLiteral("ts"), text }, { QStringLiteral("lvl"), QStringLiteral("INFO") },
        { QStringLiteral("comp"), text }, { QStringLiteral("evt"), text } };
    if (!text.isEmpty())
        record.insert(QStringLiteral("corr"), text);
    const QJsonObject textData { { QStringLiteral("t"), text } };
    record.insert(QStringLiteral("data"), textData);
    if (JsonLogger::formatRecord(text, JsonLogger::Info, text, text, textData, text)
        != QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n')
        FuzzEnvironment::fail("the record line differs from Qt's writer");

    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (doc.isObject()) {
        const QJsonObject object = doc.object();
        const QJsonObject redacted = JsonLogger::redact(object);
        if (!FuzzEnvironment::holdsByteOrderMark(bytes) && redacted != rebuiltObject(object))
            FuzzEnvironment::fail("redaction differs from the member-by-member rule");
        if (!JsonLogger::mayNeedRedaction(QJsonDocument(object).toJson(QJsonDocument::Compact)) && redacted != object)
            FuzzEnvironment::fail("the quick look skipped data that redaction changes");
        JsonLogger::info(QStringLiteral("fuzz"), QStringLiteral("record"), object);
    }
    return 0;
}
