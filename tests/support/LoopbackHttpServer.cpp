/*
 * Serves scripted HTTP/1.1 replies on a loopback address. onPendingConnection gives each socket a
 * Connection with a buffer; onReadyRead appends incoming bytes, takeRequest cuts complete requests
 * off the buffer's front, and replyFor picks a reply from the route's queue, then its handler,
 * then the fallback. A connection answers one request at a time: its busy flag holds later
 * requests back while a reply is stalled, held, delayed or dripping, and release() clears the flag
 * and serves whatever is already buffered. Every parsed request is recorded and signalled before
 * its reply is chosen.
 */
#include "LoopbackHttpServer.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace {

// Requests larger than this are refused: the tests never need them and a runaway client must not
// eat the machine's memory.
constexpr qsizetype kMaxRequestBytes = 64 * 1024 * 1024;

// Maps the status codes the tests use to their standard phrases; any other code, such as 418, goes
// out with the phrase "Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Status";
    }
}

} // namespace

// A linear scan in arrival order, so when a header is repeated the first value wins.
QByteArray LoopbackHttpServer::Request::header(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

bool LoopbackHttpServer::Request::hasHeader(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Setting Content-Type here keeps answer() from adding its default one.
LoopbackHttpServer::Reply LoopbackHttpServer::Reply::json(int status, const QByteArray& body)
{
    Reply r;
    r.status = status;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    r.body = body;
    return r;
}

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::json(int status, const QJsonDocument& doc)
{
    return json(status, doc.toJson(QJsonDocument::Compact));
}

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::closing()
{
    Reply r;
    r.closeWithoutReply = true;
    return r;
}

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::dripping(const QByteArray& body, int intervalMs)
{
    Reply r = json(200, body);
    r.dripIntervalMs = intervalMs;
    return r;
}

// At 50000 bytes per second each 20 ms tick is due 50000 * 20 / 1000 = 1000 bytes; rates below 50
// bytes per second round to 0 and are raised to 1 byte per tick.
LoopbackHttpServer::Reply LoopbackHttpServer::Reply::paced(const QByteArray& body, int bytesPerSecond)
{
    constexpr int kIntervalMs = 20;
    Reply r = dripping(body, kIntervalMs);
    r.dripBytes = std::max<qsizetype>(1, qsizetype(bytesPerSecond) * kIntervalMs / 1000);
    return r;
}

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::stalling()
{
    Reply r;
    r.stall = true;
    return r;
}

LoopbackHttpServer::LoopbackHttpServer(QObject* parent)
    : QObject(parent)
{
    // Registering the type lets requestReceived carry a Request through queued connections.
    qRegisterMetaType<LoopbackHttpServer::Request>();
    // A route with no queued reply and no handler gets this JSON 404 until setFallback replaces
    // it.
    m_fallback = [](const Request&) {
        return Reply::json(404, QByteArrayLiteral("{\"success\":false,\"message\":\"Not found\"}"));
    };
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // Sockets are children of the server object; closing them here keeps their signals from
    // reaching a half-destroyed object.
    const auto sockets = m_connections.keys();
    for (QTcpSocket* s : sockets)
        s->disconnect(this);
}

bool LoopbackHttpServer::listen(quint16 port)
{
    m_tls = false;
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &LoopbackHttpServer::onPendingConnection);
    return m_server->listen(QHostAddress::LocalHost, port);
}

bool LoopbackHttpServer::listenTls(const QSslCertificate& certificate, const QSslKey& key, quint16 port)
{
    return listenTls(QList<QSslCertificate> { certificate }, key, QHostAddress(QHostAddress::LocalHost), port);
}

bool LoopbackHttpServer::listenTls(
    const QList<QSslCertificate>& chain, const QSslKey& key, const QHostAddress& address, quint16 port)
{
    // Loopback only: nothing here may ever listen beyond this machine.
    if (!address.isLoopback())
        return false;
    m_tls = true;
    auto* server = new QSslServer(this);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificateChain(chain);
    config.setPrivateKey(key);
    // The server asks no certificate of its clients.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(config);
    m_server = server;
    // For a QSslServer this signal comes once the handshake has finished, so onPendingConnection
    // only sees sockets ready for HTTP.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &LoopbackHttpServer::onPendingConnection);
    return m_server->listen(address, port);
}

bool LoopbackHttpServer::isListening() const
{
    return m_server && m_server->isListening();
}

quint16 LoopbackHttpServer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QString LoopbackHttpServer::origin() const
{
    const QString host = m_server ? m_server->serverAddress().toString() : QStringLiteral("127.0.0.1");
    return QStringLiteral("%1://%2:%3").arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"), host).arg(port());
}

// A later call for the same route replaces the handler; always() writes the same table, so
// whichever of the two came last wins.
void LoopbackHttpServer::route(const QString& route, Handler handler)
{
    m_handlers.insert(route, std::move(handler));
}

// Queued replies are consumed one per request, in order, before the route's handler is asked.
void LoopbackHttpServer::enqueue(const QString& route, const Reply& reply)
{
    m_queued[route].append(reply);
}

void LoopbackHttpServer::enqueue(const QString& route, const QList<Reply>& replies)
{
    m_queued[route].append(replies);
}

void LoopbackHttpServer::always(const QString& route, const Reply& reply)
{
    m_handlers.insert(route, [reply](const Request&) { return reply; });
}

int LoopbackHttpServer::releaseHeld(const QString& route)
{
    // Answering serves the connection's next request, which may be held in turn.
    const QList<HeldReply> held = std::exchange(m_held, {});
    int sent = 0;
    // Iterating the taken copy means a request held while this loop runs stays in m_held for a
    // later call instead of being sent now; entries for other routes are put back in their order.
    for (const HeldReply& entry : held) {
        if (entry.route != route) {
            m_held.append(entry);
            continue;
        }
        // A socket closed in the meantime drops its entry without counting as sent.
        if (!entry.socket)
            continue;
        Reply reply = entry.reply;
        reply.held = false;
        reply.delayMs = 0;
        answer(entry.socket, reply);
        // A dripping reply frees its connection from drip() once the body is out; any other frees
        // it here so buffered requests get served.
        if (reply.dripIntervalMs <= 0 && entry.socket)
            release(entry.socket);
        ++sent;
    }
    return sent;
}

// Entries whose socket is gone are not counted, matching what releaseHeld() would send.
int LoopbackHttpServer::heldCount(const QString& route) const
{
    int n = 0;
    for (const HeldReply& entry : m_held)
        n += entry.route == route && entry.socket ? 1 : 0;
    return n;
}

void LoopbackHttpServer::setFallback(Handler handler)
{
    m_fallback = std::move(handler);
}

QList<LoopbackHttpServer::Request> LoopbackHttpServer::requests(const QString& route) const
{
    QList<Request> out;
    for (const Request& r : m_requests) {
        if (r.route == route)
            out.append(r);
    }
    return out;
}

int LoopbackHttpServer::requestCount(const QString& route) const
{
    int n = 0;
    for (const Request& r : m_requests)
        n += r.route == route ? 1 : 0;
    return n;
}

// "/index.php?endpoint=a%2Fb" gives "a/b" because the endpoint item is fully decoded;
// "//auth/login" without an endpoint gives "auth/login" since every leading slash is stripped.
QString LoopbackHttpServer::routeOf(const QString& path, const QUrlQuery& query)
{
    if (query.hasQueryItem(QStringLiteral("endpoint")))
        return query.queryItemValue(QStringLiteral("endpoint"), QUrl::FullyDecoded);
    QString p = path;
    while (p.startsWith(QLatin1Char('/')))
        p.remove(0, 1);
    return p;
}

void LoopbackHttpServer::onPendingConnection()
{
    // Drains every pending socket per signal; a null socket ends the loop early.
    while (m_server->hasPendingConnections()) {
        QTcpSocket* socket = m_server->nextPendingConnection();
        if (!socket)
            return;
        Connection c;
        c.id = m_nextConnectionId++;
        m_connections.insert(socket, c);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // Forgetting the socket makes later onReadyRead and release calls for it return at once.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.remove(socket);
            socket->deleteLater();
        });
        // Bytes that arrived before readyRead was connected would otherwise wait for the next
        // readyRead.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void LoopbackHttpServer::onReadyRead(QTcpSocket* socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    it->buffer.append(socket->readAll());
    // Requests are taken only while the connection is idle; pipelined ones wait in the buffer
    // until release() clears busy.
    while (!it->busy) {
        Request request;
        bool malformed = false;
        if (!takeRequest(it->buffer, request, malformed)) {
            // An incomplete request is only refused when its head is malformed or the buffer has
            // passed 64 MiB; otherwise the connection waits for more bytes.
            if (malformed || it->buffer.size() > kMaxRequestBytes) {
                socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
            }
            return;
        }
        request.connectionId = it->id;
        // Recording and signalling come before the reply is chosen, so even requests that never
        // get an answer are seen.
        m_requests.append(request);
        emit requestReceived(request);
        const Reply reply = replyFor(request);
        if (reply.stall) {
            it->busy = true; // keeps later requests on this connection unanswered too
            return;
        }
        if (reply.held) {
            it->busy = true;
            // The socket is kept through a QPointer, so releaseHeld() can skip one closed
            // meanwhile.
            m_held.append({ socket, request.route, reply });
            return;
        }
        if (reply.delayMs > 0) {
            it->busy = true;
            // The guard turns null if the socket is deleted before the timer fires, and the late
            // reply is then dropped.
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(reply.delayMs, this, [this, guard, reply] {
                if (!guard)
                    return;
                answer(guard, reply);
                if (reply.dripIntervalMs <= 0)
                    release(guard);
            });
            return;
        }
        // The connection stays busy until drip() has sent the whole body and calls release().
        if (reply.dripIntervalMs > 0) {
            it->busy = true;
            answer(socket, reply);
            return;
        }
        answer(socket, reply);
        // answer() can end the connection, whose disconnected handler erases the entry, so the
        // entry is looked up again and the loop stops when it is gone.
        it = m_connections.find(socket);
        if (it == m_connections.end())
            return;
    }
}

// Nothing is removed from the buffer until the whole head and Content-Length body bytes are
// present, so a partial request is parsed again from the start on the next call.
bool LoopbackHttpServer::takeRequest(QByteArray& buffer, Request& out, bool& malformed)
{
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return false;
    // Splitting on LF alone leaves a CR on each line, which the trimmed() calls strip.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    // Exactly three space-separated parts are needed, so a target holding a raw space counts as
    // malformed.
    if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.")) {
        malformed = true;
        return false;
    }
    Request r;
    r.method = requestLine.at(0);
    const QByteArray target = requestLine.at(1);
    const qsizetype q = target.indexOf('?');
    r.path = QString::fromUtf8(q < 0 ? target : target.left(q));
    if (q >= 0)
        r.query = QUrlQuery(QString::fromUtf8(target.mid(q + 1)));
    qint64 contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        // Lines with no colon, or one at their start, are skipped rather than refused.
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        r.headers.append(qMakePair(name, value));
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            bool ok = false;
            contentLength = value.toLongLong(&ok);
            // A non-numeric, negative or over-64 MiB length is refused at once instead of waiting
            // for bytes that could never fit the limit.
            if (!ok || contentLength < 0 || contentLength > kMaxRequestBytes) {
                malformed = true;
                return false;
            }
        }
        if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            malformed = true; // the clients under test always send a length
            return false;
        }
    }
    // With the head ending at index 40 and Content-Length 10, the buffer needs 40 + 4 + 10 = 54
    // bytes before the request is taken.
    if (buffer.size() < headerEnd + 4 + contentLength)
        return false;
    r.body = buffer.mid(headerEnd + 4, contentLength);
    r.route = routeOf(r.path, r.query);
    buffer.remove(0, headerEnd + 4 + contentLength);
    out = r;
    return true;
}

// A queue emptied by takeFirst stays in the hash and simply falls through to the handler.
LoopbackHttpServer::Reply LoopbackHttpServer::replyFor(const Request& request)
{
    auto queued = m_queued.find(request.route);
    if (queued != m_queued.end() && !queued->isEmpty())
        return queued->takeFirst();
    const auto handler = m_handlers.constFind(request.route);
    if (handler != m_handlers.constEnd())
        return (*handler)(request);
    return m_fallback(request);
}

void LoopbackHttpServer::answer(QTcpSocket* socket, const Reply& reply)
{
    // abort() drops the connection at once, discarding any unwritten output.
    if (reply.closeWithoutReply) {
        socket->abort();
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    bool hasType = false;
    for (const auto& h : reply.headers) {
        out += h.first + ": " + h.second + "\r\n";
        hasType = hasType || h.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
    }
    if (!hasType)
        out += "Content-Type: application/json\r\n";
    // A declared length of 100 with a 40-byte body announces 100, sends 40 and then closes, so the
    // client sees a reply cut short.
    const qint64 length = reply.declaredLength >= 0 ? reply.declaredLength : reply.body.size();
    out += "Content-Length: " + QByteArray::number(length) + "\r\n";
    const bool cutShort = reply.declaredLength >= 0 && reply.declaredLength != reply.body.size();
    out += cutShort ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    // Only the head goes out now; drip() sends the body afterwards.
    if (reply.dripIntervalMs > 0) {
        socket->write(out);
        drip(socket, reply.body, reply.dripIntervalMs, reply.dripBytes);
        return;
    }
    out += reply.body;
    socket->write(out);
    if (cutShort)
        socket->disconnectFromHost();
}

// Each tick sends what elapsed time says is due, at least one piece: with 20 ms and 1000-byte
// pieces, a tick at 65 ms after 1000 bytes finds 65 / 20 = 3 intervals, 3000 bytes due, and sends
// 2000.
void LoopbackHttpServer::drip(QTcpSocket* socket, const QByteArray& body, int intervalMs, qsizetype pieceBytes)
{
    // Owned by the socket: a client that gives up takes the drip with it.
    auto* timer = new QTimer(socket);
    timer->setInterval(intervalMs);
    QElapsedTimer clock;
    clock.start();
    connect(timer, &QTimer::timeout, this,
        [this, socket, timer, body, intervalMs, pieceBytes, clock, sent = qsizetype(0)]() mutable {
            if (sent < body.size()) {
                const qsizetype due = std::min<qsizetype>(body.size(), (clock.elapsed() / intervalMs) * pieceBytes);
                const qsizetype piece = std::max(pieceBytes, due - sent);
                socket->write(body.mid(sent, piece));
                sent += piece;
                return;
            }
            // The tick after the last piece stops the timer and lets the connection serve its next
            // request.
            timer->stop();
            timer->deleteLater();
            release(socket);
        });
    timer->start();
}

// Clears busy and, if requests arrived meanwhile, serves them from the buffer at once rather than
// waiting for new bytes.
void LoopbackHttpServer::release(QTcpSocket* socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    it->busy = false;
    if (!it->buffer.isEmpty())
        onReadyRead(socket);
}
