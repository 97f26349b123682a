#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QJsonDocument>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QUrlQuery>

#include <functional>

class QTcpServer;
class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 for tests and the demo, plain (QTcpServer) or TLS
// (QSslServer). Requests are routed by their "endpoint" query item, or by their path without the
// leading "/" when there is none. Every request is recorded. Replies are scripted per route: a
// queue of one-shot replies is used first, then the route's handler, then the fallback (404).
class LoopbackHttpServer : public QObject
{
    Q_OBJECT

public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Request
    {
        QByteArray method;
        QString path;
        QUrlQuery query;
        QString route;
        Headers headers;
        QByteArray body;
        int connectionId = 0;

        // First value of a header, compared case-insensitively; empty when absent.
        QByteArray header(const QByteArray& name) const;
        bool hasHeader(const QByteArray& name) const;
        QJsonDocument json() const { return QJsonDocument::fromJson(body); }
    };

    struct Reply
    {
        int status = 200;
        Headers headers;
        QByteArray body;
        int delayMs = 0;
        // Drop the connection once the request is read, without a byte of reply.
        bool closeWithoutReply = false;
        // Keep the connection open and never answer (a server that hangs).
        bool stall = false;
        // Keep the reply back until releaseHeld() is called for its route, then send it at once: a
        // reply that comes back exactly when the test wants it.
        bool held = false;
        // Announce this Content-Length but close after the body (a reply cut short); -1: exact.
        qint64 declaredLength = -1;
        // Above 0: the head at once, then the body `dripBytes` at a time, one piece per this many
        // milliseconds (a server whose reply drips, so that no silence ever lasts). A piece late
        // on a busy machine is made up with the next, so the body keeps its pace on average.
        int dripIntervalMs = 0;
        qsizetype dripBytes = 1;

        static Reply json(int status, const QByteArray& body);
        static Reply json(int status, const QJsonDocument& doc);
        static Reply closing();
        static Reply stalling();
        static Reply dripping(const QByteArray& body, int intervalMs);
        // The body sent whole at about `bytesPerSecond`, in pieces every 20 ms.
        static Reply paced(const QByteArray& body, int bytesPerSecond);
    };

    using Handler = std::function<Reply(const Request&)>;

    explicit LoopbackHttpServer(QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    bool listen(quint16 port = 0);
    bool listenTls(const QSslCertificate& certificate, const QSslKey& key, quint16 port = 0);
    // TLS on another loopback address (127.0.0.0/8), serving a whole chain, leaf first.
    bool listenTls(
        const QList<QSslCertificate>& chain, const QSslKey& key, const QHostAddress& address, quint16 port = 0);
    bool isListening() const;
    bool isTls() const { return m_tls; }
    quint16 port() const;
    // "http://127.0.0.1:<port>" or "https://…" (the address listened on), without a trailing slash.
    QString origin() const;

    void route(const QString& route, Handler handler);
    // One-shot replies for a route, used in order before its handler.
    void enqueue(const QString& route, const Reply& reply);
    void enqueue(const QString& route, const QList<Reply>& replies);
    // Every request to this route gets this reply until changed (replaces the handler).
    void always(const QString& route, const Reply& reply);
    // Sends the replies held back for a route; how many were sent.
    int releaseHeld(const QString& route);
    int heldCount(const QString& route) const;
    void setFallback(Handler handler);

    QList<Request> requests() const { return m_requests; }
    QList<Request> requests(const QString& route) const;
    int requestCount(const QString& route) const;
    void clearRequests() { m_requests.clear(); }

    // The route of a request target ("/index.php?endpoint=auth/login" gives "auth/login").
    static QString routeOf(const QString& path, const QUrlQuery& query);

signals:
    void requestReceived(const LoopbackHttpServer::Request& request);

private:
    Q_DISABLE_COPY(LoopbackHttpServer)

    struct Connection
    {
        QByteArray buffer;
        int id = 0;
        bool busy = false;
    };

    struct HeldReply
    {
        QPointer<QTcpSocket> socket;
        QString route;
        Reply reply;
    };

    void onPendingConnection();
    void onReadyRead(QTcpSocket* socket);
    // Parses one complete request from the buffer; false while more bytes are needed.
    static bool takeRequest(QByteArray& buffer, Request& out, bool& malformed);
    Reply replyFor(const Request& request);
    void answer(QTcpSocket* socket, const Reply& reply);
    // Sends the body a piece at a time, then serves the connection's next request.
    void drip(QTcpSocket* socket, const QByteArray& body, int intervalMs, qsizetype pieceBytes);
    // The connection may answer its next request.
    void release(QTcpSocket* socket);

    QTcpServer* m_server = nullptr;
    bool m_tls = false;
    QHash<QTcpSocket*, Connection> m_connections;
    QHash<QString, QList<Reply>> m_queued;
    QList<HeldReply> m_held;
    QHash<QString, Handler> m_handlers;
    Handler m_fallback;
    QList<Request> m_requests;
    int m_nextConnectionId = 1;
};

Q_DECLARE_METATYPE(LoopbackHttpServer::Request)
