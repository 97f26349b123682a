#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// A sign-in reply read leniently: strict JSON first, then the text between the first "{" and the
// last "}", then a raw scan for a quoted "token" or "access_token". Servers behind proxies and
// PHP warnings put text around the JSON, and the candidate must still get in.
struct SignInReply
{
    bool firstIsObject = false;
    QString firstParseError;
    bool lenientAttempted = false;
    bool lenientIsObject = false;
    QString lenientParseError;
    // The reply object (empty when neither parse gave one) and whether it came from the braces.
    QJsonObject object;
    bool lenient = false;
    // Token from the key search, then from the raw scan when the search found nothing.
    QString tokenCandidate;
    bool rawScanned = false;
    QString rawExtracted;
    QString token;
    // The proctoring signing key; only read from a reply object.
    QString proctoringKey;

    static SignInReply parse(const QByteArray& body);

    // "token" at the top level; else, with an object under "data", its "token" or "access_token"
    // (and nothing else); else a top-level "access_token". Only string values count.
    static QString findToken(const QJsonObject& reply);
    static QString findProctoringKey(const QJsonObject& reply);
    // The value after the first occurrence of a quoted key: spaces, tabs and colons skipped, then a
    // double-quoted value without escape handling; empty when the pattern does not follow.
    static QString extractQuotedValue(const QByteArray& body, const QByteArray& quotedKey);
};
