// pellix-corpus-recorder: asks the fake exam server and the fake proctoring service every endpoint in
// every mode they know, over loopback HTTP, and writes what they answer (and what the proctoring
// service received) as fuzz seeds, so that the seeds follow the servers as they change.
//   pellix-corpus-recorder CORPUS_DIR
// Each seed goes to CORPUS_DIR/<target>/recorded-<what>; earlier recorded seeds are removed first,
// hand-written ones are left alone.
#include "FakeExamServer.h"
#include "FakeProctoringService.h"
#include "OfflineQueueFile.h"
#include "ProctoringSignature.h"
#include "ProctoringUploadForm.h"
#include "SubmissionBody.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QTextStream>
#include <QUrlQuery>

namespace {

// One HTTP reply; status is 0 when the reply carried no HTTP status code, since an invalid
// attribute converts to 0.
struct Answer
{
    int status = 0;
    QByteArray body;
};

// Writes seeds under the corpus directory. ok() turns false after any failed write, and written()
// counts successful files, one per target.
class Recorder
{
public:
    explicit Recorder(const QString& corpus)
        : m_corpus(corpus)
    {
    }

    bool ok() const { return m_ok; }
    int written() const { return m_written; }

    // Only files named recorded-* inside folders named fuzz_* are removed, so hand-written seeds
    // and other folders survive a new recording.
    void clearRecorded()
    {
        const QDir root(m_corpus);
        for (const QString& target : root.entryList({ QStringLiteral("fuzz_*") }, QDir::Dirs)) {
            QDir dir(root.filePath(target));
            for (const QString& name : dir.entryList({ QStringLiteral("recorded-*") }, QDir::Files))
                dir.remove(name);
        }
    }

    // The same content goes to every target folder, which is created on demand. QSaveFile replaces
    // the file only on commit, so a failed write leaves any existing file intact. A failure is
    // reported and the remaining targets are still tried.
    void write(const QStringList& targets, const QString& what, const QByteArray& content)
    {
        for (const QString& target : targets) {
            const QString folder = m_corpus + QLatin1Char('/') + target;
            QSaveFile file(folder + QStringLiteral("/recorded-") + what);
            if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) || file.write(content) != content.size()
                || !file.commit()) {
                QTextStream(stderr) << "cannot write " << file.fileName() << '\n';
                m_ok = false;
                continue;
            }
            ++m_written;
        }
    }

private:
    QString m_corpus;
    bool m_ok = true;
    int m_written = 0;
};

// Talks to the fake servers with blocking calls: each request spins a local event loop until its
// reply finishes. Once token is set, it is sent as a bearer token on every call().
class Client
{
public:
    explicit Client(const QString& baseUrl)
        : m_baseUrl(baseUrl)
    {
    }

    QString token;

    // The endpoint travels as the endpoint query parameter of the base URL, so auth/login becomes
    // ?endpoint=auth/login. The JSON body is sent only for POST; any other method is a GET.
    Answer call(const QByteArray& method, const QString& endpoint, const QJsonObject& body = {},
        const QList<QPair<QByteArray, QByteArray>>& headers = {})
    {
        QUrl url(m_baseUrl);
        url.setQuery(QUrlQuery { { QStringLiteral("endpoint"), endpoint } });
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        for (const auto& header : headers)
            request.setRawHeader(header.first, header.second);
        const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
        QNetworkReply* reply = method == "POST" ? m_network.post(request, payload) : m_network.get(request);
        return wait(reply);
    }

    Answer post(const QString& path, QHttpMultiPart* form, const QList<QPair<QByteArray, QByteArray>>& headers)
    {
        // The path replaces whatever follows the base URL's last slash, so the request goes to
        // that path on the same host and port.
        QNetworkRequest request(QUrl(m_baseUrl.left(m_baseUrl.lastIndexOf(QLatin1Char('/'))) + path));
        for (const auto& header : headers)
            request.setRawHeader(header.first, header.second);
        QNetworkReply* reply = m_network.post(request, form);
        // Parenting the form to the reply frees it when wait() deletes the reply.
        form->setParent(reply);
        return wait(reply);
    }

private:
    // Blocks with no timeout until finished fires; the reply is released with deleteLater, which
    // runs on a later turn of the event loop.
    Answer wait(QNetworkReply* reply)
    {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        Answer answer { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll() };
        reply->deleteLater();
        return answer;
    }

    QString m_baseUrl;
    QNetworkAccessManager m_network;
};

// The bytes FuzzedDataProvider::ConsumeRandomLengthString gives back as `text`.
QByteArray providerString(const QByteArray& text)
{
    // Backslashes are doubled and the string ends with a backslash and a semicolon, the terminator
    // ConsumeRandomLengthString stops at: a\b becomes a\\b\; and is read back as a\b.
    QByteArray out = text;
    out.replace('\\', "\\\\");
    return out + "\\;";
}

// Lays out a seed as a length byte, the comm text and a command line. comm is the name cut to 15
// bytes plus a newline, and the command line is /usr/bin/ and the name, followed by a
// NUL-separated --no-sandbox argument. For "obs", comm is "obs\n", so the seed starts with the
// byte 4.
QByteArray processSeed(const QString& name)
{
    const QByteArray comm = name.toUtf8().left(15) + '\n';
    // The explicit length 14 keeps both embedded NUL bytes, which a plain string literal would cut
    // off at the first.
    const QByteArray cmdline = "/usr/bin/" + name.toUtf8() + QByteArray("\0--no-sandbox\0", 14);
    return char(comm.size()) + comm + cmdline;
}

// Letters and digits are lowercased and everything else becomes a hyphen, so qcm/1/questions gives
// qcm-1-questions and Supported gives supported.
QString slug(const QString& text)
{
    QString out;
    for (const QChar c : text)
        out += c.isLetterOrNumber() ? c.toLower() : QLatin1Char('-');
    return out;
}

// Walks the exam server through a fixed sequence and writes each answer body as seeds. The order
// matters: calls before login go out without a token, and later calls use the token from login and
// then the one from refresh.
void recordExamServer(FakeExamServer& server, Client& client, Recorder& out)
{
    const QJsonObject demo { { QStringLiteral("email"), FakeExamServer::demoEmail() },
        { QStringLiteral("password"), FakeExamServer::demoPassword() } };
    const QStringList signIn { QStringLiteral("fuzz_sign_in_reply"), QStringLiteral("fuzz_log_redaction") };
    const QStringList account { QStringLiteral("fuzz_auth_replies"), QStringLiteral("fuzz_sign_in_reply") };

    // Signed out first: every guarded endpoint refuses.
    for (const QString& endpoint :
        { QStringLiteral("auth/me"), QStringLiteral("auth/refresh"), QStringLiteral("app/forbiddenProcesses"),
            QStringLiteral("qcm/assigned"), QStringLiteral("qcm/1/questions"), QStringLiteral("exam/start") }) {
        // auth/me, qcm/assigned and names ending in s (app/forbiddenProcesses, qcm/1/questions)
        // are sent as GET; auth/refresh and exam/start are sent as POST.
        const QByteArray method = endpoint == QLatin1String("auth/me") || endpoint.endsWith(QLatin1String("s"))
                || endpoint == QLatin1String("qcm/assigned")
            ? "GET"
            : "POST";
        out.write({ QStringLiteral("fuzz_auth_replies"), QStringLiteral("fuzz_session_reply"),
                      QStringLiteral("fuzz_submission_reply") },
            QStringLiteral("signed-out-") + slug(endpoint) + QStringLiteral(".json"),
            client.call(method, endpoint).body);
    }
    // A known email with a wrong password yields the login failure reply.
    out.write(signIn, QStringLiteral("login-wrong-password.json"),
        client
            .call("POST", QStringLiteral("auth/login"),
                { { QStringLiteral("email"), FakeExamServer::demoEmail() },
                    { QStringLiteral("password"), QStringLiteral("faux") } })
            .body);
    out.write({ QStringLiteral("fuzz_assigned_qcms"), QStringLiteral("fuzz_dashboard_cards") },
        QStringLiteral("unknown-endpoint.json"), client.call("GET", QStringLiteral("nothing/here")).body);

    // A login while the server has no proctoring key records the reply shape without one; the key
    // is restored before the real login.
    server.setProctoringKey(QString());
    server.setNextToken(QStringLiteral("tok_recorded_without_key"));
    out.write(signIn, QStringLiteral("login-without-proctoring-key.json"),
        client.call("POST", QStringLiteral("auth/login"), demo).body);
    server.setProctoringKey(QStringLiteral("demo-proctoring-key-7f3a9c2e51b84d06"));
    server.setNextToken(QStringLiteral("tok_recorded_login"));
    const Answer login = client.call("POST", QStringLiteral("auth/login"), demo);
    out.write(signIn, QStringLiteral("login.json"), login.body);
    // The token from this login authorises every later call until refresh replaces it.
    client.token = QJsonDocument::fromJson(login.body).object().value(QStringLiteral("token")).toString();

    server.setNextToken(QStringLiteral("tok_recorded_refresh"));
    const Answer refreshed = client.call("POST", QStringLiteral("auth/refresh"));
    out.write(account, QStringLiteral("refresh.json"), refreshed.body);
    client.token = QJsonDocument::fromJson(refreshed.body).object().value(QStringLiteral("token")).toString();
    const Answer me = client.call("GET", QStringLiteral("auth/me"));
    out.write(account + QStringList { QStringLiteral("fuzz_log_redaction") }, QStringLiteral("me.json"), me.body);
    // The avatar URL is read from data.user.avatar; a reply without one writes no media seed.
    const QString avatar = QJsonDocument::fromJson(me.body)
                               .object()
                               .value(QStringLiteral("data"))
                               .toObject()
                               .value(QStringLiteral("user"))
                               .toObject()
                               .value(QStringLiteral("avatar"))
                               .toString();
    if (!avatar.isEmpty())
        out.write({ QStringLiteral("fuzz_media_urls") }, QStringLiteral("avatar.txt"), "image\n" + avatar.toUtf8());

    // The version gate in each status, with the links a server may send.
    const QList<QStringList> versions { { QStringLiteral("supported"), QString(), QString() },
        { QStringLiteral("deprecated"), QStringLiteral("Une nouvelle version du client d'examen est disponible."),
            QStringLiteral("https://downloads.pellix.example/client/10.5.0/pellix-exam.deb") },
        { QStringLiteral("obsolete"), QStringLiteral("Cette version n'est plus acceptée."),
            QStringLiteral("http://downloads.pellix.example/client/latest") },
        { QStringLiteral("obsolete"), QStringLiteral("Mettez à jour"), QStringLiteral("javascript:alert(1)") },
        { QStringLiteral("Supported"), QString(), QStringLiteral("HTTPS://Downloads.Pellix.Example/x") } };
    // The URL's hash modulo 1000 separates entries whose status slugs collide: the two obsolete
    // entries, and supported versus Supported, which slug() lowercases to the same text.
    for (const QStringList& version : versions) {
        server.setVersionStatus(version.at(0), version.at(1), version.at(2));
        const Answer answer = client.call("GET", QStringLiteral("app/version"));
        out.write({ QStringLiteral("fuzz_version_reply") },
            QStringLiteral("version-%1-%2.json").arg(slug(version.at(0))).arg(qHash(version.at(2)) % 1000),
            answer.body);
        if (!version.at(2).isEmpty())
            out.write({ QStringLiteral("fuzz_media_urls") },
                QStringLiteral("download-%1.txt").arg(qHash(version.at(2)) % 1000), "\n" + version.at(2).toUtf8());
    }
    // Back to the supported status before the remaining endpoints.
    server.setVersionStatus(QStringLiteral("supported"));

    const Answer forbidden = client.call("GET", QStringLiteral("app/forbiddenProcesses"));
    out.write({ QStringLiteral("fuzz_forbidden_processes") }, QStringLiteral("forbidden.json"), forbidden.body);
    const QJsonArray items = QJsonDocument::fromJson(forbidden.body).object().value(QStringLiteral("items")).toArray();
    // Each forbidden name also becomes a process seed named after its slug.
    for (const QJsonValue& item : items) {
        const QString name = item.toObject().value(QStringLiteral("name")).toString();
        out.write({ QStringLiteral("fuzz_process_names") }, QStringLiteral("process-") + slug(name), processSeed(name));
    }
    // The list is emptied for one request only and then restored, so later endpoints see the full
    // list again.
    server.setForbiddenListVersion(QStringLiteral("2025.1-empty"));
    const QJsonArray kept = server.forbiddenProcesses();
    server.forbiddenProcesses() = QJsonArray();
    out.write({ QStringLiteral("fuzz_forbidden_processes") }, QStringLiteral("forbidden-empty.json"),
        client.call("GET", QStringLiteral("app/forbiddenProcesses")).body);
    server.forbiddenProcesses() = kept;

    const QStringList lists { QStringLiteral("fuzz_assigned_qcms"), QStringLiteral("fuzz_dashboard_cards"),
        QStringLiteral("fuzz_log_redaction") };
    const Answer assigned = client.call("GET", QStringLiteral("qcm/assigned"));
    out.write(lists, QStringLiteral("assigned.json"), assigned.body);
    out.write(lists, QStringLiteral("marketplace.json"), client.call("GET", QStringLiteral("qcm/marketplace")).body);

    // Every QCM's questions, a session for it and a submission, then the ones that do not exist.
    QStringList ids;
    // QCM ids may be strings or integers in the fake's data, and both become text. 9999 is added
    // for the missing-QCM replies, so ids is never empty and ids.first() below is defined.
    for (const QJsonValue& qcm : std::as_const(server.qcms()))
        ids << (qcm.toObject().value(QStringLiteral("id")).isString()
                ? qcm.toObject().value(QStringLiteral("id")).toString()
                : QString::number(qcm.toObject().value(QStringLiteral("id")).toInteger()));
    ids << QStringLiteral("9999");
    QList<OfflineQueueEntry> queue;
    for (const QString& id : std::as_const(ids)) {
        const Answer questions = client.call("GET", QStringLiteral("qcm/%1/questions").arg(id));
        out.write({ QStringLiteral("fuzz_qcm_questions"), QStringLiteral("fuzz_time_limit"),
                      QStringLiteral("fuzz_log_redaction") },
            QStringLiteral("questions-%1.json").arg(id), questions.body);
        const QJsonArray questionItems
            = QJsonDocument::fromJson(questions.body).object().value(QStringLiteral("questions")).toArray();
        // Each of media_url, image or media that holds a string gives a media-URL seed made of the
        // media type, a newline and the URL.
        for (const QJsonValue& question : questionItems) {
            const QJsonObject q = question.toObject();
            for (const QString& key :
                { QStringLiteral("media_url"), QStringLiteral("image"), QStringLiteral("media") }) {
                if (q.value(key).isString())
                    out.write({ QStringLiteral("fuzz_media_urls") },
                        QStringLiteral("question-%1-%2.txt").arg(id).arg(q.value(QStringLiteral("id")).toInt()),
                        q.value(QStringLiteral("media_type")).toString().toUtf8() + '\n'
                            + q.value(key).toString().toUtf8());
            }
        }

        const Answer started = client.call("POST", QStringLiteral("exam/start"),
            { { QStringLiteral("qcmId"), id }, { QStringLiteral("clientTime"), 0 } });
        out.write({ QStringLiteral("fuzz_session_reply") }, QStringLiteral("start-%1.json").arg(id), started.body);
        // The session token from exam/start feeds the heartbeat, the submission metadata and the
        // abort for the same QCM.
        const QString session = QJsonDocument::fromJson(started.body)
                                    .object()
                                    .value(QStringLiteral("data"))
                                    .toObject()
                                    .value(QStringLiteral("sessionToken"))
                                    .toString();
        out.write({ QStringLiteral("fuzz_session_reply") }, QStringLiteral("heartbeat-%1.json").arg(id),
            client.call("POST", QStringLiteral("exam/heartbeat"), { { QStringLiteral("sessionToken"), session } })
                .body);

        // Fixed values keep the recorded submission the same from one recording to the next.
        SubmissionBody::Input input;
        input.answers = { 0, 1, -1, 5 };
        input.integrityHash = QStringLiteral("3f9a1c0e5b7d2a4c6e8f0a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d6e7f8a9b0c1d");
        input.examStartTs = 1700000000000;
        input.meta.correlationId = QStringLiteral("5c0f3f52-8d0b-4c86-9c1e-0d2a41d5e3b7");
        input.meta.sessionToken = session;
        input.meta.focusLossCount = 2;
        input.meta.anomalies = { { QStringLiteral("focusLoss"), 2 } };
        QJsonObject body = SubmissionBody::build(input, 1, 0, 1700000600000);
        body.insert(QStringLiteral("examId"), id);
        const Answer submitted = client.call("POST", QStringLiteral("qcm/%1/submit").arg(id), body);
        out.write({ QStringLiteral("fuzz_submission_reply"), QStringLiteral("fuzz_log_redaction") },
            QStringLiteral("submit-%1.json").arg(id), submitted.body);
        out.write({ QStringLiteral("fuzz_session_reply") }, QStringLiteral("abort-%1.json").arg(id),
            client.call("POST", QStringLiteral("exam/abort"), { { QStringLiteral("sessionToken"), session } }).body);
    }
    // A body whose answers field is a number rather than a list records the server's reply to an
    // unreadable submission.
    out.write({ QStringLiteral("fuzz_submission_reply") }, QStringLiteral("submit-unreadable.json"),
        client.call("POST", QStringLiteral("qcm/%1/submit").arg(ids.first()), { { QStringLiteral("answers"), 3 } })
            .body);

    // What the server received, stored as the offline queue stores a submission it could not send.
    const QJsonArray received = server.submissions();
    // Each submission the server stored is wrapped as a queue entry with its own timestamp,
    // 1700000600000 plus its index. Each is written alone, and all of them are written together in
    // queue-all.json.
    for (qsizetype i = 0; i < received.size(); ++i) {
        queue.append({ QStringLiteral("qcm_submission"), received.at(i).toObject(), 1700000600000 + i,
            FakeExamServer::demoEmail() });
        const QByteArray file = OfflineQueueFile::serialize({ queue.last() });
        out.write({ QStringLiteral("fuzz_offline_queue_file"), QStringLiteral("fuzz_offline_replay") },
            QStringLiteral("queue-submission-%1.json").arg(i), file);
    }
    out.write({ QStringLiteral("fuzz_offline_queue_file"), QStringLiteral("fuzz_offline_replay") },
        QStringLiteral("queue-all.json"), OfflineQueueFile::serialize(queue));
}

// Signs each upload as the client would, using the key the service has just been given, and
// records both the reply and the request as the service received it.
void recordProctoring(FakeProctoringService& proctoring, Client& client, Recorder& out)
{
    const QByteArray key = "demo-proctoring-key-7f3a9c2e51b84d06";
    proctoring.setSigningKey(key);
    const QList<std::pair<QString, QJsonObject>> uploads {
        { QStringLiteral("presence_1700000000123.jpg"), {} },
        { QStringLiteral("answer_3_1700000001000.jpg"),
            { { QStringLiteral("kind"), QStringLiteral("answer") }, { QStringLiteral("question"), 3 } } },
        { QStringLiteral("clip \"ancien\"; part=2.webm"), { { QStringLiteral("kind"), QStringLiteral("video") } } },
    };
    int n = 0;
    // The three uploads cover no meta, meta with a question number, and a file name holding
    // quotes, a semicolon and spaces.
    for (const auto& [fileName, meta] : uploads) {
        const QByteArray metaJson = meta.isEmpty() ? QByteArray() : QJsonDocument(meta).toJson(QJsonDocument::Compact);
        // The index n makes the media, correlation id, nonce and timestamp differ per upload: n =
        // 1 gives nonce recorded-nonce-1 and timestamp 1700000000001.
        const QByteArray media
            = QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray("JFIF fixture ") + QByteArray::number(n);
        const QString correlation = QStringLiteral("5c0f3f52-8d0b-4c86-9c1e-0d2a41d5e3b%1").arg(n);
        const ProctoringUploadForm form
            = ProctoringUploadForm::build(media, fileName, QStringLiteral("image/jpeg"), correlation, metaJson);
        const QByteArray nonce = "recorded-nonce-" + QByteArray::number(n);
        const qint64 timestamp = 1700000000000 + n;
        // The signed message covers the file name, media size, meta, timestamp and nonce; the same
        // timestamp goes into both X-Timestamp and X-Client-Time.
        const QByteArray message
            = ProctoringSignature::uploadMessage(fileName, media.size(), metaJson, timestamp, nonce);
        const Answer answer = client.post(QStringLiteral("/proctoring/upload"), form.toMultiPart(),
            { { "X-Client-Time", QByteArray::number(timestamp) }, { "X-Timestamp", QByteArray::number(timestamp) },
                { "X-Nonce", nonce }, { "X-Correlation-Id", correlation.toUtf8() },
                { "X-Signature", FakeProctoringService::hmacSha256Hex(key, message) } });
        out.write({ QStringLiteral("fuzz_submission_reply") }, QStringLiteral("proctoring-upload-%1.json").arg(n),
            answer.body);
        // received().last() is the request just sent, since uploads are made one at a time and
        // each waits for its reply.
        const FakeProctoringService::Received& got = proctoring.received().last();
        out.write({ QStringLiteral("fuzz_proctoring_multipart") }, QStringLiteral("upload-%1.txt").arg(n),
            got.headers.value("content-type") + '\n' + got.body);
        // The upload form's own seed: file name, meta, media, then the media type's pick.
        out.write({ QStringLiteral("fuzz_upload_form") }, QStringLiteral("upload-%1").arg(n),
            providerString(fileName.toUtf8()) + providerString(metaJson) + media + '\0');
        ++n;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    // Exactly one argument, naming an existing directory, is accepted. Anything else exits with 2,
    // a failed listen exits with 1, and a failed seed write exits with 1 at the end.
    if (args.size() != 2 || !QDir(args.at(1)).exists()) {
        err << "usage: pellix-corpus-recorder CORPUS_DIR\n";
        return 2;
    }
    FakeExamServer server;
    // The seeds name the real programs, and stay the same from one recording to the next.
    server.forbiddenProcesses() = FakeExamServer::sampleForbiddenProcesses(QString());
    FakeProctoringService proctoring;
    // The proctoring service is mounted on the exam server's HTTP server before it listens, so
    // both share one host and port, which Client::post reaches.
    proctoring.mount(server.server());
    if (!server.listen()) {
        err << "cannot listen on 127.0.0.1\n";
        return 1;
    }
    Recorder out(args.at(1));
    // Old recorded seeds are removed first, so names no longer produced do not linger.
    out.clearRecorded();
    Client client(server.baseUrl());
    recordExamServer(server, client, out);
    recordProctoring(proctoring, client, out);
    QTextStream(stdout) << out.written() << " seeds recorded\n";
    return out.ok() ? 0 : 1;
}
