/*
 * Imitates the proctoring endpoints that receive signed events and media uploads. mount()
 * registers the events and upload routes, bare and under index.php/, on a LoopbackHttpServer and
 * funnels them into handle(). handle() lower-cases the headers, checks the method and
 * X-Client-Time, then passes events to handleEvent() and uploads to handleUpload(). Both handlers
 * rebuild the message the client is expected to have signed, check X-Signature against a
 * hand-written HMAC-SHA256 under the configured key, and refuse a nonce already seen. Every
 * request, accepted or refused, is appended to m_received with its refusal reason, signed message
 * and signature verdict until clear().
 */
#include "FakeProctoringService.h"

#include "LoopbackHttpServer.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTextStream>

namespace {

// SHA-256's block size in bytes, the width that HMAC pads keys to.
constexpr int kHmacBlockSize = 64;

QByteArray sha256Hex(const QByteArray& data)
{
    // Lower-case hex, the form used inside the signed messages.
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

bool isDecimal(const QByteArray& text)
{
    // Empty text, signs, spaces and any non-digit all fail, while "12345" passes.
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

QByteArray jsonReply(bool ok, const QString& message)
{
    // Success bodies carry message and failures carry error; an empty message leaves either key
    // out.
    QJsonObject object { { QStringLiteral("ok"), ok } };
    if (!message.isEmpty())
        object.insert(ok ? QStringLiteral("message") : QStringLiteral("error"), message);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

const FakeProctoringService::FormPart* FakeProctoringService::Received::part(const QByteArray& name) const
{
    // The first part with that name wins, and the result is nullptr when there is none; the
    // pointer points into parts and is only good while that list is unchanged.
    for (const FormPart& p : parts) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

void FakeProctoringService::setSigningKey(const QByteArray& key)
{
    // An empty key switches checkSignature() to unsigned mode.
    m_key = key;
}

void FakeProctoringService::setVerbose(bool verbose)
{
    m_verbose = verbose;
}

void FakeProctoringService::mount(LoopbackHttpServer& server)
{
    const auto serve = [this](const LoopbackHttpServer::Request& request) {
        // Header names are lower-cased into a map, so when a header is repeated only the last
        // value is kept.
        QMap<QByteArray, QByteArray> headers;
        for (const auto& header : request.headers)
            headers.insert(header.first.toLower(), header.second);
        const Reply reply = handle(request.method, request.path, request.query.toString(), headers, request.body);
        LoopbackHttpServer::Reply out;
        out.status = reply.status;
        out.body = reply.body;
        // Content-Type is added only when the reply names one.
        if (!reply.contentType.isEmpty())
            out.headers.append({ QByteArrayLiteral("Content-Type"), reply.contentType });
        return out;
    };
    // Four routes in all: proctoring/events and proctoring/upload, each also under index.php/, all
    // sharing one handler.
    for (const char* prefix : { "", "index.php/" }) {
        for (const char* endpoint : { "proctoring/events", "proctoring/upload" })
            server.route(QString::fromLatin1(prefix) + QString::fromLatin1(endpoint), serve);
    }
}

const QList<FakeProctoringService::Received>& FakeProctoringService::received() const
{
    return m_received;
}

QList<FakeProctoringService::Received> FakeProctoringService::events() const
{
    QList<Received> out;
    // Returns copies, in arrival order, of the requests recorded as events, refused ones included;
    // uploads() below filters the same way.
    for (const Received& r : m_received) {
        if (r.kind == Received::Event)
            out.append(r);
    }
    return out;
}

QList<FakeProctoringService::Received> FakeProctoringService::uploads() const
{
    QList<Received> out;
    for (const Received& r : m_received) {
        if (r.kind == Received::Upload)
            out.append(r);
    }
    return out;
}

void FakeProctoringService::clear()
{
    m_received.clear();
    // Forgetting the nonces as well means a nonce used before clear() is accepted again after it.
    m_seenNonces.clear();
}

// RFC 2104 written out over plain SHA-256, so that a fault in the client's use of Qt's HMAC
// cannot hide behind the same call here.
QByteArray FakeProctoringService::hmacSha256Hex(const QByteArray& key, const QByteArray& message)
{
    // Keys over 64 bytes are first hashed down to 32, and then every key is zero-padded to the
    // 64-byte block.
    QByteArray blockKey = key.size() > kHmacBlockSize ? QCryptographicHash::hash(key, QCryptographicHash::Sha256) : key;
    blockKey.append(QByteArray(kHmacBlockSize - blockKey.size(), '\0'));
    QByteArray innerPad(kHmacBlockSize, '\0');
    QByteArray outerPad(kHmacBlockSize, '\0');
    // Builds the RFC 2104 inner and outer pads from the padded key.
    for (int i = 0; i < kHmacBlockSize; ++i) {
        innerPad[i] = static_cast<char>(blockKey.at(i) ^ 0x36);
        outerPad[i] = static_cast<char>(blockKey.at(i) ^ 0x5c);
    }
    // The result is the hex of SHA-256(outer pad + SHA-256(inner pad + message)), 64 lower-case
    // characters.
    const QByteArray inner = QCryptographicHash::hash(innerPad + message, QCryptographicHash::Sha256);
    return QCryptographicHash::hash(outerPad + inner, QCryptographicHash::Sha256).toHex();
}

QMap<QByteArray, QByteArray> FakeProctoringService::parseHeaderParameters(const QByteArray& value, bool* ok)
{
    // Strict on purpose: a reader that let a stray quote or a lone backslash through would pass a
    // form whose file name was never escaped.
    QMap<QByteArray, QByteArray> params;
    bool wellFormed = true;
    const qsizetype size = value.size();
    qsizetype pos = value.indexOf(';');
    if (pos < 0)
        pos = size;
    // The value before the first ';' is stored under the empty key, lower-cased: "form-data;
    // name=x" gives {"": "form-data", "name": "x"}.
    params.insert(QByteArray(), value.left(pos).trimmed().toLower());
    const auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
    while (pos < size && wellFormed) {
        ++pos; // the ";"
        const qsizetype eq = value.indexOf('=', pos);
        const qsizetype nextSemicolon = value.indexOf(';', pos);
        // A parameter with no '=' before the next ';', including a trailing ';', makes the whole
        // header malformed.
        if (eq < 0 || (nextSemicolon >= 0 && nextSemicolon < eq)) {
            wellFormed = false;
            break;
        }
        // Parameter names are trimmed and lower-cased, while values keep their case.
        const QByteArray name = value.mid(pos, eq - pos).trimmed().toLower();
        if (name.isEmpty() || name.contains('"')) {
            wellFormed = false;
            break;
        }
        pos = eq + 1;
        while (pos < size && isSpace(value.at(pos)))
            ++pos;
        QByteArray text;
        // Quoted value: a backslash takes the next character literally, so "a\"b" yields a"b; a
        // closing quote is required, and a lone backslash at the end leaves the value unclosed.
        if (pos < size && value.at(pos) == '"') {
            bool closed = false;
            for (++pos; pos < size; ++pos) {
                const char c = value.at(pos);
                if (c == '"') {
                    closed = true;
                    ++pos;
                    break;
                }
                if (c == '\\') {
                    if (++pos == size)
                        break;
                }
                text += value.at(pos);
            }
            wellFormed = closed;
        } else {
            // An unquoted value ends at ';' or whitespace and may contain neither a quote nor a
            // backslash.
            while (pos < size && value.at(pos) != ';' && !isSpace(value.at(pos))) {
                if (value.at(pos) == '"' || value.at(pos) == '\\')
                    wellFormed = false;
                text += value.at(pos++);
            }
        }
        while (pos < size && isSpace(value.at(pos)))
            ++pos;
        // After the value only whitespace may come before the next ';' or the end, so name=a b is
        // refused.
        if (pos < size && value.at(pos) != ';')
            wellFormed = false;
        // A failed parameter is not stored and the loop stops; parameters read before it stay in
        // the map.
        if (wellFormed)
            params.insert(name, text);
    }
    // ok may be null here, unlike in parseMultipart(), which writes to it unconditionally.
    if (ok)
        *ok = wellFormed;
    return params;
}

QList<FakeProctoringService::FormPart> FakeProctoringService::parseMultipart(
    const QByteArray& contentType, const QByteArray& body, bool* ok)
{
    *ok = false;
    QList<FormPart> parts;
    bool typeRead = false;
    const auto typeParams = parseHeaderParameters(contentType, &typeRead);
    const QByteArray boundary = typeParams.value("boundary");
    // The type must read cleanly, be exactly multipart/form-data once lower-cased, and name a
    // non-empty boundary.
    if (!typeRead || typeParams.value(QByteArray()) != "multipart/form-data" || boundary.isEmpty())
        return parts;

    const QByteArray delimiter = "--" + boundary;
    // Anything before the first delimiter is skipped as preamble.
    int pos = body.indexOf(delimiter);
    if (pos < 0)
        return parts;
    pos += delimiter.size();
    while (true) {
        // A delimiter followed by "--" closes the form; only this path sets ok, so a body that
        // ends without it is refused even if its parts read fine.
        if (body.mid(pos, 2) == "--") {
            *ok = true;
            return parts;
        }
        // Otherwise the delimiter must be followed by CRLF before the part headers.
        if (body.mid(pos, 2) != "\r\n")
            return parts;
        pos += 2;
        const int headerEnd = body.indexOf("\r\n\r\n", pos);
        if (headerEnd < 0)
            return parts;
        FormPart part;
        // Header lines are split on LF and trimmed, which drops the CR; names are lower-cased, and
        // lines with no name before ':' are skipped.
        for (const QByteArray& line : body.mid(pos, headerEnd - pos).split('\n')) {
            const QByteArray trimmed = line.trimmed();
            const int colon = trimmed.indexOf(':');
            if (colon > 0)
                part.headers.insert(trimmed.left(colon).trimmed().toLower(), trimmed.mid(colon + 1).trimmed());
        }
        // A part's body runs up to the CRLF before the next delimiter, so that CRLF is not part of
        // the body: with boundary b, "--b\r\nContent-Disposition: form-data;
        // name=\"x\"\r\n\r\nhi\r\n--b--" gives one part x with body hi and ok true.
        const int next = body.indexOf("\r\n" + delimiter, headerEnd + 4);
        if (next < 0)
            return parts;
        part.body = body.mid(headerEnd + 4, next - headerEnd - 4);
        bool dispositionRead = false;
        const auto disposition = parseHeaderParameters(part.headers.value("content-disposition"), &dispositionRead);
        // Every part needs a well-formed Content-Disposition of form-data; name and filename come
        // from it and are empty when absent.
        if (!dispositionRead || disposition.value(QByteArray()) != "form-data")
            return parts;
        part.name = disposition.value("name");
        part.fileName = disposition.value("filename");
        parts.append(part);
        // Skips the CRLF and the delimiter, so the next pass sees either "--" or CRLF.
        pos = next + 2 + delimiter.size();
    }
}

FakeProctoringService::Reply FakeProctoringService::handle(const QByteArray& method, const QString& path,
    const QString& query, const QMap<QByteArray, QByteArray>& headers, const QByteArray& body)
{
    Received request;
    request.method = method;
    request.path = path;
    request.query = query;
    // Keys are lower-cased again here, so callers other than mount() may pass names in any case.
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.headers.insert(it.key().toLower(), it.value());
    request.body = body;
    // Only a path ending in /proctoring/upload is an upload; every other path is treated as an
    // event.
    request.kind = path.endsWith(QLatin1String("/proctoring/upload")) ? Received::Upload : Received::Event;

    Reply reply;
    // Checks run in this order: method (405), then X-Client-Time digits (400), then the
    // kind-specific checks.
    if (method != "POST") {
        reply = refuse(request, 405, QStringLiteral("méthode non autorisée"));
    } else if (!isDecimal(request.headers.value("x-client-time"))) {
        reply = refuse(request, 400, QStringLiteral("X-Client-Time absent ou invalide"));
    } else {
        reply = request.kind == Received::Upload ? handleUpload(request) : handleEvent(request);
    }
    request.status = reply.status;
    if (m_verbose) {
        QTextStream(stderr) << "fake proctoring: " << method << ' ' << path << " -> " << reply.status
                            << (request.refusal.isEmpty() ? QString() : QStringLiteral(" (") + request.refusal + ')')
                            << '\n';
    }
    // Appended after handling, so the record carries the final status plus any refusal, signature
    // verdict or parsed data filled in along the way.
    m_received.append(request);
    return reply;
}

FakeProctoringService::Reply FakeProctoringService::refuse(Received& request, int status, const QString& reason)
{
    // The reason is both recorded on the request and sent as the error text in the JSON body.
    request.refusal = reason;
    return { status, "application/json", jsonReply(false, reason) };
}

bool FakeProctoringService::checkSignature(Received& request, const QByteArray& message)
{
    // The message is stored even when the check fails, so tests can compare it with what the
    // client signed.
    request.signedMessage = message;
    const QByteArray signature = request.headers.value("x-signature");
    if (m_key.isEmpty()) {
        // Without a key, a request passes only if it carries no X-Signature at all; an empty
        // header still counts as present.
        request.signatureValid = !request.headers.contains("x-signature");
        return request.signatureValid;
    }
    // With a key, the header must equal the hex HMAC exactly, so upper-case hex does not match.
    request.signatureValid = !signature.isEmpty() && signature == hmacSha256Hex(m_key, message);
    return request.signatureValid;
}

FakeProctoringService::Reply FakeProctoringService::handleEvent(Received& request)
{
    // The content type must be exactly application/json; a charset parameter makes it differ and
    // gives 415.
    if (request.headers.value("content-type") != "application/json")
        return refuse(request, 415, QStringLiteral("type de contenu attendu : application/json"));
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return refuse(request, 400, QStringLiteral("corps JSON invalide"));
    request.event = document.object();
    if (!request.event.value(QStringLiteral("event_type")).isString()
        || !request.event.value(QStringLiteral("payload")).isObject())
        return refuse(request, 400, QStringLiteral("événement incomplet"));
    // correlation_id in the body must equal X-Correlation-Id byte for byte; when both are missing
    // they compare as empty and pass.
    if (request.event.value(QStringLiteral("correlation_id")).toString().toUtf8()
        != request.headers.value("x-correlation-id"))
        return refuse(request, 400, QStringLiteral("X-Correlation-Id ne correspond pas au corps"));

    const QJsonValue attempt
        = request.event.value(QStringLiteral("payload")).toObject().value(QStringLiteral("attemptId"));
    // Only a string payload.attemptId selects the signed-attempt form; a number is treated as no
    // attempt.
    const QByteArray attemptId = attempt.isString() ? attempt.toString().toUtf8() : QByteArray();
    const QByteArray timestamp = request.headers.value("x-timestamp");
    const QByteArray nonce = request.headers.value("x-nonce");
    QByteArray message;
    if (!attemptId.isEmpty()) {
        if (!isDecimal(timestamp) || nonce.isEmpty())
            return refuse(request, 401, QStringLiteral("X-Timestamp ou X-Nonce manquant"));
        // For attempt a1, timestamp 12345 and nonce n1 the signed message is "a1|12345|n1|"
        // followed by the hex SHA-256 of the raw body.
        message = attemptId + '|' + timestamp + '|' + nonce + '|' + sha256Hex(request.body);
    } else {
        // Without an attempt the raw body itself is signed, and any timestamp or nonce header is
        // refused outright.
        if (request.headers.contains("x-timestamp") || request.headers.contains("x-nonce"))
            return refuse(request, 400, QStringLiteral("X-Timestamp ou X-Nonce inattendu sans tentative"));
        message = request.body;
    }
    if (!checkSignature(request, message))
        return refuse(request, 401, QStringLiteral("signature refusée"));
    // Nonces are checked only after the signature passes and recorded only on success, so a
    // refused request does not use up its nonce.
    if (!nonce.isEmpty() && m_seenNonces.contains(nonce))
        return refuse(request, 401, QStringLiteral("nonce déjà utilisé"));
    if (!nonce.isEmpty())
        m_seenNonces.insert(nonce);
    return { 200, "application/json", jsonReply(true, QStringLiteral("événement reçu")) };
}

FakeProctoringService::Reply FakeProctoringService::handleUpload(Received& request)
{
    bool parsed = false;
    // The multipart content type is read from the lower-cased content-type header; any parse
    // failure gives 400.
    request.parts = parseMultipart(request.headers.value("content-type"), request.body, &parsed);
    if (!parsed)
        return refuse(request, 400, QStringLiteral("formulaire multipart invalide"));
    const FormPart* media = request.part("media");
    const FormPart* correlation = request.part("correlation_id");
    // media must carry a file name and correlation_id must exist; other parts are allowed and
    // ignored.
    if (!media || media->fileName.isEmpty() || !correlation)
        return refuse(request, 400, QStringLiteral("parties media ou correlation_id manquantes"));
    if (correlation->body != request.headers.value("x-correlation-id"))
        return refuse(request, 400, QStringLiteral("X-Correlation-Id ne correspond pas au formulaire"));

    const FormPart* meta = request.part("meta");
    // meta is optional, but when present it must parse as a JSON object.
    if (meta && !QJsonDocument::fromJson(meta->body).isObject())
        return refuse(request, 400, QStringLiteral("meta n'est pas un objet JSON"));
    const QByteArray timestamp = request.headers.value("x-timestamp");
    const QByteArray nonce = request.headers.value("x-nonce");
    // Uploads always need a timestamp and a nonce, unlike events without an attempt.
    if (!isDecimal(timestamp) || nonce.isEmpty())
        return refuse(request, 401, QStringLiteral("X-Timestamp ou X-Nonce manquant"));
    // The signed message is filename|media byte size|hex SHA-256 of meta|timestamp|nonce, with an
    // empty hash field when there is no meta, e.g. "clip.webm|2048||12345|n1".
    const QByteArray message = media->fileName + '|' + QByteArray::number(media->body.size()) + '|'
        + (meta ? sha256Hex(meta->body) : QByteArray()) + '|' + timestamp + '|' + nonce;
    if (!checkSignature(request, message))
        return refuse(request, 401, QStringLiteral("signature refusée"));
    // The nonce set is shared with events, so a nonce already used by an event is refused on an
    // upload too.
    if (m_seenNonces.contains(nonce))
        return refuse(request, 401, QStringLiteral("nonce déjà utilisé"));
    m_seenNonces.insert(nonce);
    return { 200, "application/json", jsonReply(true, QStringLiteral("média reçu")) };
}
