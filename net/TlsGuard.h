#pragma once

#include <QList>
#include <QSslError>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// The TLS checks every access manager of the server clients runs: which certificate errors may be
// tolerated, and the pins of the pinned hosts. `component` names the client in log records.
namespace TlsGuard {

// Runs both checks on every reply of the manager.
void install(QNetworkAccessManager* manager, const QString& component);

void checkSslErrors(QNetworkReply* reply, const QList<QSslError>& errors, const QString& component);
// Aborts a reply whose pinned host shows no configured pin in its chain.
void checkPins(QNetworkReply* reply, const QString& component);

} // namespace TlsGuard
