#pragma once

#include "LoopbackHttpServer.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

// A stand-in for the exam server, written from the description of its endpoints rather than from
// the client's code, with a demo account and a few French sample QCMs. Tests script it per
// endpoint: one-shot replies through server().enqueue(), lasting ones through override().
class FakeExamServer : public QObject
{
    Q_OBJECT

public:
    static QString demoEmail() { return QStringLiteral("candidat@pellix.example"); }
    static QString demoPassword() { return QStringLiteral("demo1234"); }

    explicit FakeExamServer(QObject* parent = nullptr);

    bool listen(quint16 port = 0);
    bool listenTls(const QSslCertificate& certificate, const QSslKey& key, quint16 port = 0);
    LoopbackHttpServer& server() { return *m_server; }
    // The base URL a client is given: "<origin>/index.php".
    QString baseUrl() const;

    // Lasting reply for a route, whatever the request; clearOverride() restores the fake's logic.
    void override(const QString& route, const LoopbackHttpServer::Reply& reply);
    void clearOverride(const QString& route);
    // The fake's own reply for a route, held back this long (0: at once).
    void setDelay(const QString& route, int ms) { m_delays.insert(route, ms); }

    // A further account that may sign in (the demo account always may).
    void addAccount(const QString& email, const QString& password) { m_accounts.insert(email, password); }
    // Sign-in settings.
    void setProctoringKey(const QString& key) { m_proctoringKey = key; }
    QString proctoringKey() const { return m_proctoringKey; }
    // The token the next sign-in or refresh hands out; a fresh one is made when empty.
    void setNextToken(const QString& token) { m_nextToken = token; }
    bool isTokenValid(const QString& token) const { return m_tokens.contains(token); }
    // Every token handed out so far expires: requests and refreshes that carry one get 401 until
    // the next sign-in.
    void expireTokens() { m_tokens.clear(); }
    QString lastIssuedToken() const { return m_lastToken; }

    // Version gate settings ("supported", "deprecated", "obsolete").
    void setVersionStatus(const QString& status, const QString& message = {}, const QString& downloadUrl = {});

    // Sample data, editable by tests.
    QJsonArray& qcms() { return m_qcms; }
    // Starts as the sample list under this run's names (forbiddenName()), which nothing else on the
    // machine carries: a real "obs" running beside the tests leaves their attempts alone.
    QJsonArray& forbiddenProcesses() { return m_forbidden; }
    // The sample list: "obs", "teamviewer" and "discord", each name followed by `suffix`.
    static QJsonArray sampleForbiddenProcesses(const QString& suffix);
    // The name a sample program ("obs", "teamviewer", "discord") has in this run's list.
    static QString forbiddenName(const QString& program);
    void setForbiddenListVersion(const QString& version) { m_forbiddenVersion = version; }
    QJsonArray submissions() const { return m_submissions; }
    // For each recorded submission, in the same order, the e-mail of the account whose token sent it.
    QStringList submissionAccounts() const { return m_submissionAccounts; }
    QStringList openSessions() const { return m_sessions.values(); }

signals:
    // One line per request, for the demo program's console.
    void handled(const QString& summary);

private:
    Q_DISABLE_COPY(FakeExamServer)

    using Reply = LoopbackHttpServer::Reply;
    using Request = LoopbackHttpServer::Request;

    Reply dispatch(const Request& request);
    bool authorised(const Request& request) const;
    QString issueToken(const QString& account);
    QString accountOf(const Request& request) const;
    std::optional<QJsonObject> findQcm(const QString& id) const;

    Reply login(const Request& request);
    Reply refresh(const Request& request);
    Reply me(const Request& request) const;
    Reply version() const;
    Reply forbidden() const;
    Reply assigned() const;
    Reply marketplace() const;
    Reply questions(const QString& qcmId) const;
    Reply startExam(const Request& request);
    Reply heartbeat(const Request& request) const;
    Reply abortExam(const Request& request);
    Reply submit(const QString& qcmId, const Request& request);

    static void seed(QJsonArray& qcms);

    LoopbackHttpServer* m_server = nullptr;
    QHash<QString, Reply> m_overrides;
    QHash<QString, int> m_delays;
    QSet<QString> m_tokens;
    QHash<QString, QString> m_tokenAccounts;
    QHash<QString, QString> m_accounts { { demoEmail(), demoPassword() } };
    QStringList m_submissionAccounts;
    QSet<QString> m_sessions;
    QString m_nextToken;
    QString m_lastToken;
    QString m_proctoringKey;
    QString m_versionStatus = QStringLiteral("supported");
    QString m_versionMessage;
    QString m_versionDownloadUrl;
    QJsonArray m_qcms;
    QJsonArray m_forbidden;
    QString m_forbiddenVersion = QStringLiteral("2024.3");
    QJsonArray m_submissions;
};
