/*
 * Builds request URLs, checks which server URLs the client may use, sorts failed submissions into
 * refused or no-verdict, and shapes what a failed submission leaves for the offline queue. Every
 * function works on plain values and keeps no state.
 */
#include "RequestRules.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QStringList>

namespace RequestRules {

QString endpointUrlText(const QString& baseUrl, const QString& endpoint)
{
    if (baseUrl.contains(QLatin1String("index.php"))) {
        const QChar joiner = baseUrl.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
        return baseUrl + joiner + QLatin1String("endpoint=") + endpoint;
    }
    QString out = baseUrl;
    if (!out.endsWith(QLatin1Char('/')))
        out += QLatin1Char('/');
    return out + endpoint;
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // QHostAddress parses only literal addresses, so any host name other than "localhost" yields a
    // null address and false.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isAllowedServerUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return true;
    return isLoopbackHost(url.host());
}

bool isOfflineQueueableError(int networkError)
{
    switch (networkError) {
    case 1: // connection refused
    case 2: // remote host closed
    case 3: // host not found
    case 4: // time-out
    case 7: // temporary network failure
    case 8: // network session failed
    case 99: // unknown network error
        return true;
    default:
        return false;
    }
}

SubmissionFailure classifySubmissionFailure(int networkError, int httpStatus, bool readable2xx)
{
    if (httpStatus >= 400 && httpStatus <= 499) {
        // 401: the token expired meanwhile; 408 and 429: the server never looked at the answers.
        const bool noVerdict = httpStatus == 401 || httpStatus == 408 || httpStatus == 429;
        return noVerdict ? SubmissionFailure::NoVerdict : SubmissionFailure::Refused;
    }
    if (httpStatus >= 500)
        return SubmissionFailure::NoVerdict;
    if (httpStatus >= 300 && httpStatus <= 399)
        return SubmissionFailure::NoVerdict;
    // A 1xx status, status 0, or a 2xx with a network error or an unreadable body falls through to
    // NoVerdict.
    if (httpStatus >= 200 && httpStatus <= 299 && networkError == 0 && readable2xx)
        return SubmissionFailure::Refused;
    return SubmissionFailure::NoVerdict;
}

QString accountKey(const QString& email)
{
    return email.trimmed().toLower();
}

std::optional<QJsonObject> offlineSubmissionPayload(const QString& endpoint, const QByteArray& body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return std::nullopt;
    QJsonObject payload = doc.object();
    const QStringList parts = endpoint.split(QLatin1Char('/'));
    // The segment after the first "qcm" becomes examId, replacing any examId in the body. For
    // example, "qcm/42/submit" gives "42"; with no following segment the body stays as it is.
    const qsizetype qcm = parts.indexOf(QLatin1String("qcm"));
    if (qcm >= 0 && qcm + 1 < parts.size())
        payload.insert(QStringLiteral("examId"), parts.at(qcm + 1));
    return payload;
}

} // namespace RequestRules
