// The logger's redaction over any text and any JSON data. The logger skips its patterns when a
// cheap look shows they cannot match; here every input is also redacted the slow way, with both
// patterns always applied, and the two results must agree.
#include "FuzzEnvironment.h"
#include "JsonLogger.h"

#include <QJsonDocument>
#include <QRegularExpression>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzEnvironment::bytes(data, size);
    const QString text = QString::fromUtf8(bytes);
    if (JsonLogger::redactString(text) != redactedAlways(text))
        FuzzEnvironment::fail("the shortcut changed what redaction gives");
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (doc.isObject()) {
        const QJsonObject redacted = JsonLogger::redact(doc.object());
        JsonLogger::formatRecord(QStringLiteral("2026-01-01T00:00:00.000Z"), JsonLogger::Info, QStringLiteral("fuzz"),
            QStringLiteral("record"), redacted, QString());
    }
    return 0;
}
