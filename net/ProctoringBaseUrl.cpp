/*
 * Works out the base URL that proctoring requests use. `pickCandidate` chooses which configured
 * text to examine. `resolve` applies the scheme and host rules and decides whether "index.php" is
 * added. `endpointUrl` appends an endpoint path to the resolved base.
 */
#include "ProctoringBaseUrl.h"

namespace ProctoringBaseUrl {

namespace {

    bool isLoopbackName(const QString& host)
    {
        // Only these two exact names count as loopback.
        return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1");
    }

    QString withTrailingSlash(QString text)
    {
        if (!text.endsWith(QLatin1Char('/')))
            text.append(QLatin1Char('/'));
        return text;
    }

} // namespace

QString pickCandidate(const QString& explicitBase, const QString& configuredProctoring, const QString& serverUrl)
{
    if (!explicitBase.isEmpty())
        return explicitBase;
    if (!configuredProctoring.isEmpty())
        return configuredProctoring;
    return serverUrl;
}

QString applyIndexRule(const QString& text)
{
    if (text.endsWith(QLatin1String("index.php")))
        return text;
    return withTrailingSlash(text) + QLatin1String("index.php");
}

Resolution resolve(const QString& candidate, const QString& ownHost)
{
    Resolution result;
    result.candidate = candidate.trimmed();
    if (result.candidate.isEmpty())
        return result;

    // Text that does not parse as a URL is passed through unchanged as the URL, not refused.
    const QUrl url(result.candidate, QUrl::TolerantMode);
    if (!url.isValid()) {
        result.url = result.candidate;
        return result;
    }

    const QString host = url.host(QUrl::FullyDecoded).toLower();
    const bool https = url.scheme().toLower() == QLatin1String("https");
    if (isLoopbackName(host)) {
        result.url = applyIndexRule(result.candidate);
    } else if (https && !host.isEmpty() && host == ownHost) {
        result.url = withTrailingSlash(result.candidate);
    } else if (https) {
        result.url = applyIndexRule(result.candidate);
    } else {
        result.rejected = true;
    }
    return result;
}

QUrl endpointUrl(const QString& resolvedBase, const QString& endpoint)
{
    QUrl url(resolvedBase);
    QString tail = endpoint;
    if (tail.startsWith(QLatin1Char('/')))
        tail.remove(0, 1);
    // A leading "/" is dropped so the endpoint follows the base path. Base path "/api/index.php"
    // with "/proctoring/events" becomes "/api/index.php/proctoring/events".
    url.setPath(withTrailingSlash(url.path(QUrl::FullyDecoded)) + tail, QUrl::DecodedMode);
    return url;
}

} // namespace ProctoringBaseUrl
