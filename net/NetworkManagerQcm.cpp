// QCM lists and questions.
#include "NetworkManager.h"

#include "JsonLogger.h"
#include "QcmLists.h"

#include <QJsonDocument>
#include <QNetworkReply>

namespace {

// Component tag passed to each JsonLogger call in this file.
const QString kComponent = QStringLiteral("net");

} // namespace

// Emits either assignedQcmsFailed, or qcmDataReady followed by assignedQcmsReady. Without a token
// it emits an empty list and then the failure.
void NetworkManager::fetchAssignedQcms()
{
    if (m_authToken.isEmpty()) {
        JsonLogger::warn(kComponent, QStringLiteral("assignedQcmsAuthMissing"), {}, QString());
        // The empty list goes out before the failure, so a listener of the list alone is cleared.
        emit assignedQcmsReady(QJsonArray());
        emit assignedQcmsFailed(QStringLiteral("Non authentifié"));
        return;
    }

    RequestContext request
        = newRequest(QStringLiteral("qcm/assigned"), QStringLiteral("GET"), sessionCorrelationId(), true, true);
    request.onSuccess = [this](QNetworkReply* reply) {
        const QJsonDocument doc = QJsonDocument::fromJson(bodyOf(reply));
        // For a document that is not an object, this is an empty object.
        const QJsonObject object = doc.object();
        // Refusal is tested before shape, so a refusing reply that also carries lists still counts
        // as a failure.
        if (QcmLists::isRefusal(doc)) {
            // Whatever lists came with it, a reply that says it failed does not say the candidate
            // has no exam.
            JsonLogger::warn(kComponent, QStringLiteral("assignedQcmsRefused"), {}, QString());
            emit assignedQcmsFailed(QStringLiteral("Erreur lors du chargement des examens"));
            return;
        }
        if (!QcmLists::isAssignedReplyShape(doc)) {
            // A proxy's error page or a reply of neither form says nothing about the candidate's
            // exams: shown as an empty list, it would send them away from an exam they do have.
            JsonLogger::warn(kComponent, QStringLiteral("assignedQcmsUnparsable"), {}, QString());
            emit assignedQcmsFailed(QcmLists::unreadableReplyText());
            return;
        }
        // Cards are derived before the raw object goes out, and the raw object is emitted first.
        const QJsonArray cards = QcmLists::assignedCards(object);
        emit qcmDataReady(object);
        emit assignedQcmsReady(cards);
    };
    request.onError = [this](QNetworkReply* reply) {
        // Nothing is logged here, because handleReply() has already logged the give-up with its
        // status and error.
        emit assignedQcmsFailed(QcmLists::failureText(QStringLiteral("Erreur lors du chargement des examens"),
            hasReplyIn(reply), httpStatusOf(reply), networkErrorOf(reply), errorTextOf(reply)));
    };
    send(request);
}

// The id is checked before the token because it becomes part of the URL path.
void NetworkManager::fetchQcmQuestions(const QString& qcmId)
{
    // A rejected id never reaches a request: only ids isSafeQcmId accepts are joined into the
    // path.
    if (!QcmLists::isSafeQcmId(qcmId)) {
        JsonLogger::warn(kComponent, QStringLiteral("qcmIdRejected"),
            { { QStringLiteral("operation"), QStringLiteral("questions") },
                { QStringLiteral("qcmId"), qcmId.left(64) } },
            QString());
        emit qcmQuestionsReady(QJsonArray());
        emit qcmQuestionsFailed(qcmId, QStringLiteral("identifiant d'examen invalide"));
        return;
    }
    if (m_authToken.isEmpty()) {
        // As for a bad id, an empty list goes out before the failure, which names the id.
        emit qcmQuestionsReady(QJsonArray());
        emit qcmQuestionsFailed(qcmId, QStringLiteral("Non authentifié"));
        return;
    }

    // For example, id "abc" gives the endpoint "qcm/abc/questions".
    RequestContext request = newRequest(QStringLiteral("qcm/") + qcmId + QStringLiteral("/questions"),
        QStringLiteral("GET"), sessionCorrelationId(), true, true);
    request.onSuccess = [this, qcmId](QNetworkReply* reply) {
        const QJsonDocument doc = QJsonDocument::fromJson(bodyOf(reply));
        // Unlike the assigned list, a bad shape here is only logged: the set built from
        // doc.object(), which is empty for a non-object, is still emitted.
        if (!QcmLists::isQuestionReplyShape(doc)) {
            JsonLogger::warn(kComponent, QStringLiteral("qcmQuestionsUnparsable"),
                { { QStringLiteral("qcmId"), qcmId } }, QString());
        }
        const QcmLists::QuestionSet set = QcmLists::questionSet(doc.object());
        // The metadata affects only this debug line; the signals carry only the items.
        if (set.withMetadata) {
            JsonLogger::debug(kComponent, QStringLiteral("fetchQcmWithMetadata"),
                { { QStringLiteral("qcmId"), qcmId }, { QStringLiteral("timeLimit"), set.timeLimit },
                    { QStringLiteral("questionsCount"), set.questionsCount } },
                QString());
        }
        emit qcmQuestionsReady(set.items);
        // The second signal also carries the id, so a listener can match it to its request.
        emit qcmQuestionsLoaded(qcmId, set.items);
    };
    request.onError = [this, qcmId](QNetworkReply* reply) {
        const QString message = QcmLists::failureText(QStringLiteral("Erreur lors du chargement des questions"),
            hasReplyIn(reply), httpStatusOf(reply), networkErrorOf(reply), errorTextOf(reply));
        JsonLogger::warn(kComponent, QStringLiteral("qcmQuestionsFailed"),
            { { QStringLiteral("qcmId"), qcmId }, { QStringLiteral("error"), message } }, QString());
        emit qcmQuestionsFailed(qcmId, message);
    };
    send(request);
}

// There is no token check, and with no error callback a failed request shows only in send()'s logs
// and emits nothing.
void NetworkManager::fetchMarketplaceQcms()
{
    RequestContext request
        = newRequest(QStringLiteral("qcm/marketplace"), QStringLiteral("GET"), sessionCorrelationId(), true, true);
    request.onSuccess = [this](QNetworkReply* reply) {
        const QJsonDocument doc = QJsonDocument::fromJson(bodyOf(reply));
        // doc.array() is empty for a non-array, so listeners still get a signal with an empty
        // list.
        if (!doc.isArray())
            JsonLogger::warn(kComponent, QStringLiteral("marketplaceUnparsable"), {}, QString());
        const QJsonArray list = doc.array();
        emit marketplaceReady(list);
        emit marketplaceQcmsReady(list);
    };
    send(request);
}
