/*
 * Reads a sign-in reply body into a token, an optional proctoring key and flags recording how each
 * was found. The body is parsed as strict JSON first; if that is not an object, the span from the
 * first '{' to the last '}' is parsed instead. The token is taken from the object, and if it is
 * empty, the raw bytes are scanned for a quoted "token" or "access_token" value. The proctoring
 * key is read only from a parsed object.
 */
#include "SignInReply.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

namespace {

QString stringMember(const QJsonObject& object, const QString& key)
{
    const QJsonValue v = object.value(key);
    return v.isString() ? v.toString() : QString();
}

} // namespace

SignInReply SignInReply::parse(const QByteArray& body)
{
    SignInReply out;
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    out.firstParseError = error.errorString();
    out.firstIsObject = doc.isObject();
    if (out.firstIsObject) {
        out.object = doc.object();
    } else {
        // For example, a body with text before '{"token":"x"}' parses leniently as that object.
        const qsizetype open = body.indexOf('{');
        const qsizetype close = body.lastIndexOf('}');
        if (!body.isEmpty() && open >= 0 && close > open) {
            out.lenientAttempted = true;
            QJsonParseError second {};
            const QJsonDocument inner = QJsonDocument::fromJson(body.mid(open, close - open + 1), &second);
            out.lenientParseError = second.errorString();
            out.lenientIsObject = inner.isObject();
            if (out.lenientIsObject) {
                out.object = inner.object();
                out.lenient = true;
            }
        }
    }

    // An empty object, from a failed parse or a literal {}, skips the lookup, so the raw scan
    // below runs.
    if (!out.object.isEmpty())
        out.tokenCandidate = findToken(out.object);
    out.token = out.tokenCandidate;
    // The scan also runs when the object held an empty token string.
    if (out.token.isEmpty()) {
        out.rawScanned = true;
        out.rawExtracted = extractQuotedValue(body, QByteArrayLiteral("\"token\""));
        if (out.rawExtracted.isEmpty())
            out.rawExtracted = extractQuotedValue(body, QByteArrayLiteral("\"access_token\""));
        if (!out.rawExtracted.isEmpty()) {
            out.token = out.rawExtracted;
            // lenient is set here too, marking a token that did not come from the strict parse.
            out.lenient = true;
        }
    }
    if (!out.object.isEmpty())
        out.proctoringKey = findProctoringKey(out.object);
    return out;
}

QString SignInReply::findToken(const QJsonObject& reply)
{
    // The first key holding a string decides, even an empty one.
    if (reply.value(QStringLiteral("token")).isString())
        return reply.value(QStringLiteral("token")).toString();
    const QJsonValue data = reply.value(QStringLiteral("data"));
    // When "data" is an object, a top-level access_token is never consulted.
    if (data.isObject()) {
        const QJsonObject inner = data.toObject();
        if (inner.value(QStringLiteral("token")).isString())
            return inner.value(QStringLiteral("token")).toString();
        return stringMember(inner, QStringLiteral("access_token"));
    }
    return stringMember(reply, QStringLiteral("access_token"));
}

QString SignInReply::findProctoringKey(const QJsonObject& reply)
{
    const QJsonValue top = reply.value(QStringLiteral("proctoring_key"));
    if (top.isString())
        return top.toString();
    const QJsonValue data = reply.value(QStringLiteral("data"));
    if (data.isObject())
        return stringMember(data.toObject(), QStringLiteral("proctoring_key"));
    return {};
}

QString SignInReply::extractQuotedValue(const QByteArray& body, const QByteArray& quotedKey)
{
    // Only the first occurrence of the key counts, even one inside another string value.
    const qsizetype at = body.indexOf(quotedKey);
    if (at < 0)
        return {};
    qsizetype i = at + quotedKey.size();
    // Spaces, tabs and colons may sit between key and value; a line break stops the scan.
    while (i < body.size() && (body.at(i) == ' ' || body.at(i) == '\t' || body.at(i) == ':'))
        ++i;
    if (i >= body.size() || body.at(i) != '"')
        return {};
    // Escapes are not handled: the value ends at the next quote. For example, "token" : "abc"
    // gives abc.
    const qsizetype end = body.indexOf('"', i + 1);
    if (end < 0)
        return {};
    return QString::fromUtf8(body.mid(i + 1, end - i - 1));
}
