#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

class LoopbackHttpServer;

// A stand-in for the proctoring service: it takes signed event posts and signed multipart
// uploads, checks every signature with its own HMAC code (built from the documented message
// forms, not from the client's helpers) and keeps what it received for tests to inspect.
// It is transport-free: a loopback HTTP server hands it requests by path.
class FakeProctoringService
{
public:
    struct FormPart
    {
        QMap<QByteArray, QByteArray> headers; // lower-case names
        QByteArray name; // from Content-Disposition, quoted or bare
        QByteArray fileName; // empty when the part carries none
        QByteArray body;
    };

    struct Received
    {
        enum Kind { Event, Upload };
        Kind kind = Event;
        QByteArray method;
        QString path;
        QString query;
        QMap<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
        QJsonObject event; // the parsed event body
        QList<FormPart> parts; // the parsed upload form
        QByteArray signedMessage; // what the service expected to be signed
        bool signatureValid = false;
        int status = 0;
        QString refusal; // empty when accepted

        const FormPart* part(const QByteArray& name) const;
    };

    struct Reply
    {
        int status = 200;
        QByteArray contentType;
        QByteArray body;
    };

    FakeProctoringService() = default;

    // The key the service expects; an empty key means it expects no X-Signature.
    void setSigningKey(const QByteArray& key);
    // Prints one line per request (and every refusal) on stderr, for the demo server.
    void setVerbose(bool verbose);

    // Serves the two proctoring paths on `server`, both at the root and after "index.php/", beside
    // whatever else the server routes (the fake exam server). The service must outlive the server.
    void mount(LoopbackHttpServer& server);

    Reply handle(const QByteArray& method, const QString& path, const QString& query,
        const QMap<QByteArray, QByteArray>& headers, const QByteArray& body);

    const QList<Received>& received() const;
    QList<Received> events() const;
    QList<Received> uploads() const;
    void clear();

    // Independent pieces, public for the service's own tests.
    static QByteArray hmacSha256Hex(const QByteArray& key, const QByteArray& message);
    static QList<FormPart> parseMultipart(const QByteArray& contentType, const QByteArray& body, bool* ok);
    // `type; name=value; name="quoted"`, read as RFC 9110 writes it: a quoted value ends at its
    // first unescaped quote, a backslash takes the next character as it is, and anything else
    // after a value but the next ";" makes the header malformed (`ok` false, when given).
    static QMap<QByteArray, QByteArray> parseHeaderParameters(const QByteArray& value, bool* ok = nullptr);

private:
    Reply handleEvent(Received& request);
    Reply handleUpload(Received& request);
    // Checks X-Signature (and the nonce's freshness) against the message.
    bool checkSignature(Received& request, const QByteArray& message);
    Reply refuse(Received& request, int status, const QString& reason);

    QByteArray m_key;
    bool m_verbose = false;
    QSet<QByteArray> m_seenNonces;
    QList<Received> m_received;
};
