/*
 * Serves a scripted imitation of the exam backend over a LoopbackHttpServer. Every request handed
 * to dispatch() is matched in a fixed order: a lasting override for the route first, then the
 * route and method to a handler, then a floor on the reply's delay from the route's configured
 * delay. Sign-in and refresh hand out bearer tokens kept in m_tokens and m_tokenAccounts, and most
 * other routes answer 401 unless the Authorization header carries one of them. QCM data lives in
 * m_qcms, seeded with three sample QCMs, and feeds the listing, questions and submit handlers.
 * Exam start, heartbeat and abort share the set of open session tokens.
 */
#include "FakeExamServer.h"

#include "RunUniqueName.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QUuid>

namespace {

using Reply = LoopbackHttpServer::Reply;

// Wraps an object as a JSON reply with the given HTTP status.
Reply jsonReply(int status, const QJsonObject& object)
{
    return Reply::json(status, QJsonDocument(object));
}

// Error body shape shared by the handlers: {"success": false, "message": message}.
Reply failure(int status, const QString& message)
{
    return jsonReply(status, { { QStringLiteral("success"), false }, { QStringLiteral("message"), message } });
}

// Answer option; is_correct goes to the client inside the question and is also what isRight()
// grades against.
QJsonObject answer(int id, const QString& text, bool correct = false)
{
    return { { QStringLiteral("id"), id }, { QStringLiteral("text"), text },
        { QStringLiteral("is_correct"), correct } };
}

QJsonObject question(int id, const QString& text, const QJsonArray& answers,
    const QString& type = QStringLiteral("single"), const QString& explanation = {})
{
    // Every question gets a fixed time_limit of 60, whatever the QCM's own limit is.
    QJsonObject q { { QStringLiteral("id"), id }, { QStringLiteral("question_text"), text },
        { QStringLiteral("type"), type }, { QStringLiteral("time_limit"), 60 },
        { QStringLiteral("answers"), answers } };
    // The explanation key is left out entirely when empty rather than sent as an empty string.
    if (!explanation.isEmpty())
        q.insert(QStringLiteral("explanation"), explanation);
    return q;
}

// QCM ids are seeded as JSON numbers but arrive in routes and bodies as text; this turns 12 into
// "12" so both compare as strings, while a string id is used as is.
QString idText(const QJsonValue& v)
{
    return v.isString() ? v.toString() : QString::number(v.toInteger());
}

// The grading the real server applies: a single-answer question is right when the chosen index is
// the correct option; a multiple-answer one when the bit mask equals the set of correct options.
bool isRight(const QJsonObject& q, int value)
{
    const QJsonArray answers = q.value(QStringLiteral("answers")).toArray();
    // Negative values are never right, including the -1 that submit() uses for a non-integer
    // answer.
    if (value < 0)
        return false;
    if (q.value(QStringLiteral("type")).toString() == QLatin1String("multiple")) {
        // Worked example: with options 0 and 2 correct the mask is 1 | 4 = 5, so only the value 5
        // scores; 1, 4 or 7 do not.
        int mask = 0;
        // Only the first 31 options feed the mask, which keeps 1 << i inside a positive int.
        for (int i = 0; i < answers.size() && i < 31; ++i) {
            if (answers.at(i).toObject().value(QStringLiteral("is_correct")).toBool())
                mask |= 1 << i;
        }
        return value == mask;
    }
    // Single answer: value is a 0-based option index, not the option's id, so in the sample
    // capital question index 1 (id 2) is right; an index past the last option is wrong.
    return value < answers.size() && answers.at(value).toObject().value(QStringLiteral("is_correct")).toBool();
}

} // namespace

// Seeds the sample QCMs, builds the forbidden list with this run's suffix, and sends every request
// the loopback server passes to its fallback through dispatch().
FakeExamServer::FakeExamServer(QObject* parent)
    : QObject(parent)
    , m_server(new LoopbackHttpServer(this))
    , m_proctoringKey(QStringLiteral("demo-proctoring-key-7f3a9c2e51b84d06"))
{
    seed(m_qcms);
    m_forbidden = sampleForbiddenProcesses(runUniqueSuffix());
    // The lambda captures this; m_server is a QObject child of this object, so it is destroyed
    // together with it.
    m_server->setFallback([this](const Request& request) { return dispatch(request); });
}

bool FakeExamServer::listen(quint16 port)
{
    return m_server->listen(port);
}

bool FakeExamServer::listenTls(const QSslCertificate& certificate, const QSslKey& key, quint16 port)
{
    return m_server->listenTls(certificate, key, port);
}

QString FakeExamServer::baseUrl() const
{
    return m_server->origin() + QStringLiteral("/index.php");
}

void FakeExamServer::override(const QString& route, const LoopbackHttpServer::Reply& reply)
{
    // Replaces any earlier override for the same route; because dispatch() checks overrides first,
    // the stored reply wins over method and token checks.
    m_overrides.insert(route, reply);
}

void FakeExamServer::clearOverride(const QString& route)
{
    // Removing a route that has no override does nothing.
    m_overrides.remove(route);
}

void FakeExamServer::setVersionStatus(const QString& status, const QString& message, const QString& downloadUrl)
{
    // The three values are returned verbatim by version() on app/version.
    m_versionStatus = status;
    m_versionMessage = message;
    m_versionDownloadUrl = downloadUrl;
}

LoopbackHttpServer::Reply FakeExamServer::dispatch(const Request& request)
{
    const QString route = request.route;
    Reply reply;
    // Overrides are looked up by the exact route text, so "qcm/12/submit" and "qcm/27/submit" are
    // separate keys.
    const auto overridden = m_overrides.constFind(route);
    // Feeds the per-QCM routes: "qcm/12/questions" splits into qcm, 12 and questions, and the
    // middle part is the QCM id.
    const QStringList parts = route.split(QLatin1Char('/'));
    // Only some routes require POST; auth/me, app/version, the listings and questions answer any
    // method, and a GET to a POST-only route falls through to 404.
    const bool post = request.method == "POST";
    // Order matters: an override short-circuits everything below, including the 401 check, and the
    // first matching branch wins.
    if (overridden != m_overrides.constEnd())
        reply = *overridden;
    else if (route == QLatin1String("auth/login") && post)
        reply = login(request);
    else if (route == QLatin1String("auth/refresh") && post)
        reply = refresh(request);
    else if (route == QLatin1String("auth/me"))
        reply = authorised(request) ? me(request) : failure(401, QStringLiteral("Non authentifié"));
    else if (route == QLatin1String("app/version"))
        reply = version();
    else if (route == QLatin1String("app/forbiddenProcesses"))
        reply = authorised(request) ? forbidden() : failure(401, QStringLiteral("Non authentifié"));
    else if (route == QLatin1String("qcm/assigned"))
        reply = authorised(request) ? assigned() : failure(401, QStringLiteral("Non authentifié"));
    else if (route == QLatin1String("qcm/marketplace"))
        reply = marketplace();
    else if (parts.size() == 3 && parts.at(0) == QLatin1String("qcm") && parts.at(2) == QLatin1String("questions"))
        reply = authorised(request) ? questions(parts.at(1)) : failure(401, QStringLiteral("Non authentifié"));
    else if (parts.size() == 3 && parts.at(0) == QLatin1String("qcm") && parts.at(2) == QLatin1String("submit") && post)
        reply = authorised(request) ? submit(parts.at(1), request) : failure(401, QStringLiteral("Non authentifié"));
    else if (route == QLatin1String("exam/start") && post)
        reply = authorised(request) ? startExam(request) : failure(401, QStringLiteral("Non authentifié"));
    else if (route == QLatin1String("exam/heartbeat") && post)
        reply = authorised(request) ? heartbeat(request) : failure(401, QStringLiteral("Non authentifié"));
    else if (route == QLatin1String("exam/abort") && post)
        reply = authorised(request) ? abortExam(request) : failure(401, QStringLiteral("Non authentifié"));
    else
        reply = failure(404, QStringLiteral("Point d'accès inconnu"));

    // The configured route delay is a floor: a reply, override included, that already asks for a
    // longer delay keeps it, and routes with no entry read 0.
    reply.delayMs = qMax(reply.delayMs, m_delays.value(route));

    // Produces a summary such as "POST auth/login -> 200"; a reply that closes the connection
    // without answering is shown as "-> 0 (closed)".
    emit handled(QStringLiteral("%1 %2 -> %3%4")
                     .arg(QString::fromLatin1(request.method), route)
                     .arg(reply.closeWithoutReply ? 0 : reply.status)
                     .arg(reply.closeWithoutReply ? QStringLiteral(" (closed)") : QString()));
    return reply;
}

bool FakeExamServer::authorised(const Request& request) const
{
    const QByteArray value = request.header("Authorization");
    // Only the exact "Bearer " prefix, with its capital and single space, is accepted; the token
    // starts after those seven characters.
    if (!value.startsWith("Bearer "))
        return false;
    // A token is valid only while it is in m_tokens, so expireTokens() makes every token fail here
    // even though m_tokenAccounts still maps it.
    return m_tokens.contains(QString::fromUtf8(value.mid(7)));
}

QString FakeExamServer::accountOf(const Request& request) const
{
    const QByteArray value = request.header("Authorization");
    // Yields an empty string when the header is missing or the token was never issued; the lookup
    // does not care whether the token has been expired.
    return value.startsWith("Bearer ") ? m_tokenAccounts.value(QString::fromUtf8(value.mid(7))) : QString();
}

QString FakeExamServer::issueToken(const QString& account)
{
    // A token set with setNextToken() is used for exactly one issue and then cleared; otherwise a
    // random one is made, "tok_" followed by 32 hex digits.
    QString token = m_nextToken;
    m_nextToken.clear();
    if (token.isEmpty())
        token = QStringLiteral("tok_") + QUuid::createUuid().toString(QUuid::Id128);
    // Earlier tokens stay valid: issuing only adds to the set and never removes.
    m_tokens.insert(token);
    m_tokenAccounts.insert(token, account);
    m_lastToken = token;
    return token;
}

std::optional<QJsonObject> FakeExamServer::findQcm(const QString& id) const
{
    // Linear scan in seed order; the first QCM whose id text matches wins, and nullopt becomes a
    // 404 in the callers.
    for (const QJsonValue& v : m_qcms) {
        const QJsonObject qcm = v.toObject();
        if (idText(qcm.value(QStringLiteral("id"))) == id)
            return qcm;
    }
    return std::nullopt;
}

LoopbackHttpServer::Reply FakeExamServer::login(const Request& request)
{
    // A missing or non-JSON body yields an empty object, so the e-mail reads empty and is refused
    // like an unknown account.
    const QJsonObject body = request.json().object();
    const QString email = body.value(QStringLiteral("email")).toString();
    const auto account = m_accounts.constFind(email);
    // An unknown e-mail and a wrong password both give the same 401.
    if (account == m_accounts.constEnd() || body.value(QStringLiteral("password")).toString() != account.value())
        return failure(401, QStringLiteral("Identifiants invalides"));
    // The token is issued while the reply is built, so lastIssuedToken() already holds it when the
    // response is sent; the user name is the same for every account.
    QJsonObject reply { { QStringLiteral("success"), true }, { QStringLiteral("token"), issueToken(email) },
        { QStringLiteral("data"),
            QJsonObject { { QStringLiteral("user"),
                QJsonObject { { QStringLiteral("email"), email },
                    { QStringLiteral("name"), QStringLiteral("Camille Durand") } } } } } };
    // With an empty key the proctoring_key field is left out rather than sent empty.
    if (!m_proctoringKey.isEmpty())
        reply.insert(QStringLiteral("proctoring_key"), m_proctoringKey);
    return jsonReply(200, reply);
}

LoopbackHttpServer::Reply FakeExamServer::refresh(const Request& request)
{
    // Refresh needs a currently valid token, so after expireTokens() it fails until a new sign-in.
    if (!authorised(request))
        return failure(401, QStringLiteral("Session expirée"));
    // The new token is tied to the same account, and the old one is not revoked.
    return jsonReply(200, { { QStringLiteral("token"), issueToken(accountOf(request)) } });
}

LoopbackHttpServer::Reply FakeExamServer::me(const Request&) const
{
    // The profile is fixed and always reports the demo account, whichever account's token was
    // presented.
    const QJsonObject user { { QStringLiteral("id"), 501 }, { QStringLiteral("email"), demoEmail() },
        { QStringLiteral("name"), QStringLiteral("Camille Durand") },
        { QStringLiteral("role"), QStringLiteral("student") }, { QStringLiteral("avatar"), QString() },
        { QStringLiteral("tokens"), 12 } };
    return jsonReply(200,
        { { QStringLiteral("success"), true },
            { QStringLiteral("data"), QJsonObject { { QStringLiteral("user"), user } } } });
}

LoopbackHttpServer::Reply FakeExamServer::version() const
{
    // Answers whether or not the client is signed in; by default the status is "supported" and the
    // message and URL are empty.
    return jsonReply(200,
        { { QStringLiteral("status"), m_versionStatus }, { QStringLiteral("message"), m_versionMessage },
            { QStringLiteral("downloadUrl"), m_versionDownloadUrl } });
}

LoopbackHttpServer::Reply FakeExamServer::forbidden() const
{
    // Sends m_forbidden as tests have edited it, together with the list version string.
    return jsonReply(
        200, { { QStringLiteral("items"), m_forbidden }, { QStringLiteral("version"), m_forbiddenVersion } });
}

LoopbackHttpServer::Reply FakeExamServer::assigned() const
{
    QJsonArray assignedList;
    QJsonArray completedList;
    for (const QJsonValue& v : m_qcms) {
        const QJsonObject qcm = v.toObject();
        // Listing entry copies the summary fields; questions_count is the length of the questions
        // array, and missing keys come through as null.
        QJsonObject item { { QStringLiteral("id"), qcm.value(QStringLiteral("id")) },
            { QStringLiteral("title"), qcm.value(QStringLiteral("title")) },
            { QStringLiteral("description"), qcm.value(QStringLiteral("description")) },
            { QStringLiteral("time_limit"), qcm.value(QStringLiteral("time_limit")) },
            { QStringLiteral("questions_count"), qcm.value(QStringLiteral("questions")).toArray().size() },
            { QStringLiteral("best_score"), qcm.value(QStringLiteral("best_score")) },
            { QStringLiteral("best_percentage"), qcm.value(QStringLiteral("best_percentage")) } };
        // Completed QCMs go only to completedQcms and carry no is_completed key.
        if (qcm.value(QStringLiteral("completed")).toBool()) {
            completedList.append(item);
            continue;
        }
        item.insert(QStringLiteral("is_completed"), false);
        // One assignment per passage still allowed.
        const int passages = qMax(1, qcm.value(QStringLiteral("passages")).toInt(1));
        for (int i = 0; i < passages; ++i)
            assignedList.append(item);
    }
    return jsonReply(
        200, { { QStringLiteral("assignedQcms"), assignedList }, { QStringLiteral("completedQcms"), completedList } });
}

LoopbackHttpServer::Reply FakeExamServer::marketplace() const
{
    // Every QCM is offered at price 0, completed ones included, with no token check; unlike the
    // other routes the body is a bare JSON array.
    QJsonArray list;
    for (const QJsonValue& v : m_qcms) {
        const QJsonObject qcm = v.toObject();
        list.append(QJsonObject { { QStringLiteral("id"), qcm.value(QStringLiteral("id")) },
            { QStringLiteral("title"), qcm.value(QStringLiteral("title")) }, { QStringLiteral("price"), 0 } });
    }
    return Reply::json(200, QJsonDocument(list));
}

LoopbackHttpServer::Reply FakeExamServer::questions(const QString& qcmId) const
{
    // The whole questions array is sent, including each answer's is_correct flag.
    const std::optional<QJsonObject> qcm = findQcm(qcmId);
    if (!qcm)
        return failure(404, QStringLiteral("QCM introuvable"));
    return jsonReply(200,
        { { QStringLiteral("success"), true }, { QStringLiteral("questions"), qcm->value(QStringLiteral("questions")) },
            { QStringLiteral("time_limit"), qcm->value(QStringLiteral("time_limit")) },
            { QStringLiteral("title"), qcm->value(QStringLiteral("title")) },
            { QStringLiteral("description"), qcm->value(QStringLiteral("description")) } });
}

LoopbackHttpServer::Reply FakeExamServer::startExam(const Request& request)
{
    const QJsonObject body = request.json().object();
    // qcmId must be a JSON string; a numeric 12 reads as empty and gets 404.
    const QString qcmId = body.value(QStringLiteral("qcmId")).toString();
    if (qcmId.isEmpty() || !findQcm(qcmId))
        return failure(404, QStringLiteral("QCM introuvable"));
    // Each start makes a new session token, so two starts of the same QCM leave two open sessions.
    const QString session = QStringLiteral("sess_") + QUuid::createUuid().toString(QUuid::Id128);
    m_sessions.insert(session);
    return jsonReply(200,
        { { QStringLiteral("success"), true },
            { QStringLiteral("data"),
                QJsonObject { { QStringLiteral("sessionToken"), session }, { QStringLiteral("qcmId"), qcmId } } } });
}

LoopbackHttpServer::Reply FakeExamServer::heartbeat(const Request& request) const
{
    const QJsonObject body = request.json().object();
    // The session must have been started and not aborted; heartbeats leave the set unchanged.
    if (!m_sessions.contains(body.value(QStringLiteral("sessionToken")).toString()))
        return failure(404, QStringLiteral("Session inconnue"));
    return jsonReply(200, { { QStringLiteral("success"), true } });
}

LoopbackHttpServer::Reply FakeExamServer::abortExam(const Request& request)
{
    const QJsonObject body = request.json().object();
    // remove() returns false for an unknown or already aborted session, so a second abort gets
    // 404.
    if (!m_sessions.remove(body.value(QStringLiteral("sessionToken")).toString()))
        return failure(404, QStringLiteral("Session inconnue"));
    return jsonReply(200, { { QStringLiteral("success"), true } });
}

LoopbackHttpServer::Reply FakeExamServer::submit(const QString& qcmId, const Request& request)
{
    const std::optional<QJsonObject> qcm = findQcm(qcmId);
    if (!qcm)
        return failure(404, QStringLiteral("QCM introuvable"));
    const QJsonDocument doc = request.json();
    // The body must be an object whose answers field is itself an object; anything else is refused
    // before being recorded.
    if (!doc.isObject() || !doc.object().value(QStringLiteral("answers")).isObject())
        return failure(400, QStringLiteral("Réponses illisibles"));
    const QJsonObject body = doc.object();
    // Recorded before grading and in step with m_submissionAccounts, so index i of submissions()
    // and submissionAccounts() refers to the same request.
    m_submissions.append(body);
    m_submissionAccounts.append(accountOf(request));
    const QJsonArray qs = qcm->value(QStringLiteral("questions")).toArray();
    const QJsonObject answers = body.value(QStringLiteral("answers")).toObject();
    int score = 0;
    for (int i = 0; i < qs.size(); ++i) {
        // Answers are keyed by the 0-based question position as text ("0", "1", ...), not by
        // question id; a missing key counts as wrong.
        const QJsonValue value = answers.value(QString::number(i));
        // Only JSON numbers are graded; toInt(-1) turns a fractional number into -1, which
        // isRight() rejects.
        if (value.isDouble() && isRight(qs.at(i).toObject(), value.toInt(-1)))
            ++score;
    }
    const int total = qs.size();
    // Integer percentage rounded down: 2 right out of 3 gives 66, and 1 of 2 gives 50, which
    // passes because the pass mark of 50 is inclusive.
    const int percentage = total > 0 ? score * 100 / total : 0;
    // Only retriesCount is echoed back from metrics, as 0 when absent.
    const QJsonObject metrics = body.value(QStringLiteral("metrics")).toObject();
    return jsonReply(200,
        { { QStringLiteral("success"), true }, { QStringLiteral("score"), score }, { QStringLiteral("total"), total },
            // What the results page reads: the number of questions, the right answers and the time spent.
            { QStringLiteral("totalQuestions"), total }, { QStringLiteral("correctAnswers"), score },
            { QStringLiteral("timeSpent"), body.value(QStringLiteral("timeSpent")).toInt() },
            { QStringLiteral("percentage"), percentage }, { QStringLiteral("passed"), percentage >= 50 },
            { QStringLiteral("message"), QStringLiteral("Réponses enregistrées") },
            { QStringLiteral("metrics"),
                QJsonObject {
                    { QStringLiteral("retriesCount"), metrics.value(QStringLiteral("retriesCount")).toInt() } } } });
}

void FakeExamServer::seed(QJsonArray& qcms)
{
    // Question and answer ids restart at 1 in each QCM, but grading uses positions: in the first
    // question the right answer, id 2, is index 1, and the rivers question needs mask 5.
    const QJsonArray culture {
        question(1, QStringLiteral("Quelle est la capitale de l'Australie ?"),
            { answer(1, QStringLiteral("Sydney")), answer(2, QStringLiteral("Canberra"), true),
                answer(3, QStringLiteral("Melbourne")), answer(4, QStringLiteral("Perth")) },
            QStringLiteral("single"), QStringLiteral("Canberra a été choisie comme compromis en 1908.")),
        question(2, QStringLiteral("Qui a écrit « Les Misérables » ?"),
            { answer(1, QStringLiteral("Émile Zola")), answer(2, QStringLiteral("Victor Hugo"), true),
                answer(3, QStringLiteral("Honoré de Balzac")) }),
        question(3, QStringLiteral("Lesquels de ces fleuves traversent la France ?"),
            { answer(1, QStringLiteral("La Loire"), true), answer(2, QStringLiteral("Le Danube")),
                answer(3, QStringLiteral("La Garonne"), true), answer(4, QStringLiteral("Le Tage")) },
            QStringLiteral("multiple")),
        question(4, QStringLiteral("En quelle année la Révolution française a-t-elle commencé ?"),
            { answer(1, QStringLiteral("1789"), true), answer(2, QStringLiteral("1815")),
                answer(3, QStringLiteral("1848")) }),
    };
    const QJsonArray maths {
        question(1, QStringLiteral("Combien font 7 × 8 ?"),
            { answer(1, QStringLiteral("54")), answer(2, QStringLiteral("56"), true),
                answer(3, QStringLiteral("64")) }),
        question(2, QStringLiteral("Quelle est la dérivée de x² ?"),
            { answer(1, QStringLiteral("2x"), true), answer(2, QStringLiteral("x")),
                answer(3, QStringLiteral("x³/3")) }),
        question(3, QStringLiteral("Lesquels de ces nombres sont premiers ?"),
            { answer(1, QStringLiteral("2"), true), answer(2, QStringLiteral("9")),
                answer(3, QStringLiteral("11"), true), answer(4, QStringLiteral("15")) },
            QStringLiteral("multiple")),
    };
    const QJsonArray securite {
        question(1, QStringLiteral("Que signifie l'acronyme HTTPS ?"),
            { answer(1, QStringLiteral("HyperText Transfer Protocol Secure"), true),
                answer(2, QStringLiteral("High Transfer Text Protocol System")) }),
        question(2, QStringLiteral("Quel est le meilleur mot de passe ?"),
            { answer(1, QStringLiteral("123456")), answer(2, QStringLiteral("motdepasse")),
                answer(3, QStringLiteral("Une longue phrase secrète unique"), true) }),
    };
    // Three QCMs with ids 12, 27 and 31: the first two are open (listed twice and once as
    // assignments), and the third is already completed with a full best score.
    qcms = {
        QJsonObject { { QStringLiteral("id"), 12 }, { QStringLiteral("title"), QStringLiteral("Culture générale") },
            { QStringLiteral("description"),
                QStringLiteral("Histoire, géographie et littérature : quatre questions.") },
            { QStringLiteral("time_limit"), 10 }, { QStringLiteral("passages"), 2 },
            { QStringLiteral("best_score"), 0 }, { QStringLiteral("best_percentage"), 0 },
            { QStringLiteral("questions"), culture } },
        QJsonObject { { QStringLiteral("id"), 27 },
            { QStringLiteral("title"), QStringLiteral("Mathématiques — niveau 1") },
            { QStringLiteral("description"), QStringLiteral("Calcul mental, dérivées et nombres premiers.") },
            { QStringLiteral("time_limit"), 15 }, { QStringLiteral("passages"), 1 },
            { QStringLiteral("best_score"), 0 }, { QStringLiteral("best_percentage"), 0 },
            { QStringLiteral("questions"), maths } },
        QJsonObject { { QStringLiteral("id"), 31 },
            { QStringLiteral("title"), QStringLiteral("Sécurité informatique") },
            { QStringLiteral("description"), QStringLiteral("Les bons réflexes numériques.") },
            { QStringLiteral("time_limit"), 5 }, { QStringLiteral("completed"), true },
            { QStringLiteral("best_score"), 2 }, { QStringLiteral("best_percentage"), 100 },
            { QStringLiteral("questions"), securite } },
    };
}

QString FakeExamServer::forbiddenName(const QString& program)
{
    return runUniqueName(program);
}

QJsonArray FakeExamServer::sampleForbiddenProcesses(const QString& suffix)
{
    // Each entry holds the name (program name plus suffix, with no separator), a display label and
    // a category.
    const auto entry = [&suffix](const char* name, const char* label, const char* category) {
        return QJsonObject { { QStringLiteral("name"), QLatin1String(name) + suffix },
            { QStringLiteral("label"), QLatin1String(label) },
            { QStringLiteral("category"), QLatin1String(category) } };
    };
    return { entry("obs", "OBS Studio", "recording"), entry("teamviewer", "TeamViewer", "remote_control"),
        entry("discord", "Discord", "communication") };
}
