/*
 * Builds and configures the REST client's requests. The constructor pins redirects to the same
 * origin, sets up the offline queue and routes the manager's own submission signal and the access
 * manager's TLS signals to private slots. setConfigManager keeps the base URL in step with the
 * configuration. buildRequest derives the URL from that base URL and adds the shared headers.
 * newRequest wraps one into the RequestContext that send() takes. The remaining setters only store
 * the interceptor, retry timer and transfer limits for later requests.
 */
#include "NetworkManager.h"

#include "ConfigManager.h"
#include "JsonLogger.h"
#include "PellixBuildSettings.h"
#include "RequestRules.h"
#include "SignInReply.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUuid>

namespace {
const QString kComponent = QStringLiteral("net");
} // namespace

NetworkManager::NetworkManager(QObject* parent)
    : QObject(parent)
    , m_accessManager(new QNetworkAccessManager(this))
{
    // Registered under its qualified name so the verdict can travel through queued signal
    // connections and QVariant.
    qRegisterMetaType<NetworkManager::VersionVerdict>("NetworkManager::VersionVerdict");
    // The bearer token, and the password of a sign-in, go to the configured server only: a redirect
    // elsewhere (or to clear text) is not followed.
    m_accessManager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    setupOfflineQueue();
    // Each emitted submission outcome also reaches the manager itself, which is how the offline
    // replay learns what became of the entry it sent.
    connect(this, &NetworkManager::qcmSubmitted, this, &NetworkManager::onQcmSubmitted);
    // Every reply of this access manager passes through these two handlers, which are where the
    // TLS checks and pinning are applied.
    connect(m_accessManager, &QNetworkAccessManager::sslErrors, this, &NetworkManager::onSslErrors);
    connect(m_accessManager, &QNetworkAccessManager::encrypted, this, &NetworkManager::onEncrypted);
}

NetworkManager::~NetworkManager() = default;

void NetworkManager::setConfigManager(ConfigManager* config)
{
    // Setting the same manager twice would connect the lambdas below twice and run each update
    // twice.
    if (config == m_config)
        return;
    // Drops every connection from the previous configuration to this manager, so its later changes
    // no longer touch m_baseUrl or logging.
    if (m_config)
        m_config->disconnect(this);
    m_config = config;
    // With a null configuration, m_baseUrl keeps whatever value it last had.
    if (!config)
        return;
    connect(config, &ConfigManager::serverUrlChanged, this, [this](const QString& url) {
        m_baseUrl = url;
        JsonLogger::info(
            kComponent, QStringLiteral("serverUrlUpdated"), { { QStringLiteral("url"), m_baseUrl } }, QString());
    });
    connect(config, &ConfigManager::loggingDebugChanged, this, [](bool enabled) {
        if (JsonLogger::isInitialized())
            JsonLogger::setDebugEnabled(enabled);
    });
    // The signal only reports later changes, so the current URL is read once here.
    m_baseUrl = config->serverUrl();
}

ConfigManager* NetworkManager::configManager() const
{
    return m_config;
}

QString NetworkManager::sessionCorrelationId()
{
    // Created on first use and then reused, so every request given this id shares one correlation
    // id for the whole session.
    if (m_sessionCorrelationId.isEmpty())
        m_sessionCorrelationId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return m_sessionCorrelationId;
}

QNetworkRequest NetworkManager::buildRequest(const QString& endpoint, const QString& method,
    const QString& correlationId, bool withAuth, bool jsonContentType) const
{
    Q_UNUSED(method)
    QNetworkRequest request(QUrl(RequestRules::endpointUrlText(m_baseUrl, endpoint), QUrl::TolerantMode));
    if (jsonContentType)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Accept", "application/json");
    // withAuth adds nothing while no token is held, so a request made before sign-in goes out
    // without an Authorization header.
    if (withAuth && !m_authToken.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + m_authToken.toUtf8());
    // An empty correlation id leaves the header out rather than sending it blank.
    if (!correlationId.isEmpty())
        request.setRawHeader("X-Correlation-Id", correlationId.toUtf8());
    request.setRawHeader("X-Client-Version", PellixBuildSettings::applicationVersion().toUtf8());
    return request;
}

void NetworkManager::setRequestInterceptor(std::shared_ptr<RequestInterceptor> interceptor)
{
    m_interceptor = std::move(interceptor);
}

void NetworkManager::setRetryTimer(std::shared_ptr<RetryTimer> timer)
{
    m_retryTimer = std::move(timer);
}

void NetworkManager::setTransferTimeout(int ms)
{
    m_transferTimeoutMs = ms;
}

void NetworkManager::setTransferDeadlineFloor(int ms)
{
    m_transferDeadlineFloorMs = ms;
}

void NetworkManager::setTransferDeadlineRate(int bytesPerSecond)
{
    m_transferDeadlineRate = bytesPerSecond;
}

bool NetworkManager::isOfflineQueueableError(int networkError)
{
    return RequestRules::isOfflineQueueableError(networkError);
}

QString NetworkManager::extractQuotedValue(const QByteArray& body, const QByteArray& quotedKey)
{
    return SignInReply::extractQuotedValue(body, quotedKey);
}

NetworkManager::RequestContext NetworkManager::newRequest(const QString& endpoint, const QString& method,
    const QString& correlationId, bool withAuth, bool jsonContentType) const
{
    // Only addressing and headers are filled in. The body, callbacks and limits stay at their
    // defaults, with attempt at 1, until the caller sets them before send().
    RequestContext request;
    request.endpoint = endpoint;
    request.method = method;
    request.correlationId = correlationId;
    request.request = buildRequest(endpoint, method, correlationId, withAuth, jsonContentType);
    return request;
}
