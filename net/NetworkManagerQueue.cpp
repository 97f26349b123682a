// The offline queue of submissions awaiting a verdict, and its replay.
#include "NetworkManager.h"

#include "JsonLogger.h"
#include "OfflineReplay.h"

#include <QStandardPaths>
#include <QTimer>

namespace {

const QString kComponent = QStringLiteral("net");
const QString kSubmissionType = QStringLiteral("qcm_submission");
constexpr int kFlushIntervalMs = 15000;

} // namespace

void NetworkManager::setupOfflineQueue()
{
    if (m_offlineQueue)
        return;
    m_offlineQueue = new OfflineQueue(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation), this);
    connect(m_offlineQueue, &OfflineQueue::queueChanged, this, [this](int size) {
        JsonLogger::debug(kComponent, QStringLiteral("offlineQueueSize"), { { QStringLiteral("size"), size } },
            sessionCorrelationId());
    });
    if (qEnvironmentVariableIsSet("PELLIX_TEST_NO_TIMERS"))
        return;
    m_flushTimer = new QTimer(this);
    m_flushTimer->setInterval(kFlushIntervalMs);
    connect(m_flushTimer, &QTimer::timeout, this, &NetworkManager::flushOfflineQueue);
    m_flushTimer->start();
}

void NetworkManager::setOfflineFlushInterval(int ms)
{
    if (m_flushTimer)
        m_flushTimer->setInterval(ms);
}

void NetworkManager::flushOfflineQueue()
{
    if (!m_offlineQueue || m_offlineQueue->size() == 0 || m_authToken.isEmpty() || m_replay.inProgress)
        return;
    // On a shared machine another candidate's answers wait for their owner: sent under this
    // token they would be filed under the wrong account. Answers whose request is still out wait
    // for its outcome, and refused ones are never sent again.
    ReplayState replay;
    const QList<OfflineQueue::Entry> entries = m_offlineQueue->entries();
    const QList<OfflineQueue::Handle> handles = m_offlineQueue->handles();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (OfflineQueueFile::isReplayable(entries.at(i), m_account) && !m_outboxInFlight.contains(handles.at(i))) {
            replay.handles.append(handles.at(i));
            replay.snapshot.append(entries.at(i));
        }
    }
    if (replay.handles.isEmpty())
        return;
    replay.inProgress = true;
    replay.run = ++m_lastReplayRun;
    m_replay = replay;
    JsonLogger::info(kComponent, QStringLiteral("offlineFlushStart"),
        { { QStringLiteral("count"), static_cast<int>(m_replay.snapshot.size()) } }, QString());
    advanceReplay(false, true);
}

void NetworkManager::stopReplay(const QString& reason)
{
    if (!m_replay.inProgress)
        return;
    const ReplayState stopped = std::exchange(m_replay, ReplayState());
    m_issuingReplayTag = 0;
    JsonLogger::warn(kComponent, QStringLiteral("offlineFlushStopped"),
        { { QStringLiteral("reason"), reason },
            { QStringLiteral("notSent"), static_cast<int>(stopped.snapshot.size()) - stopped.nextIndex } },
        QString());
}

void NetworkManager::onQcmSubmitted(bool success, const QJsonObject& result)
{
    Q_UNUSED(result)
    const int refusedWithStatus = m_reportedRefusalStatus;
    // Only the outcome of the submission this replay sent moves it on; an exam finishing while a
    // replay runs emits the same signal.
    if (!m_replay.inProgress || m_replay.awaitedTag == 0)
        return;
    // A submission refused before it reached the sending layer reports at once, from inside the
    // replay's own call, while its tag is still waiting to be stamped. That can happen inside the
    // previous entry's reply callback, whose tag is then the one running.
    const bool refusedBeforeSending = m_issuingReplayTag != 0 && m_issuingReplayTag == m_replay.awaitedTag;
    if (m_callbackReplayTag != m_replay.awaitedTag && !refusedBeforeSending)
        return;
    m_replay.awaitedTag = 0;
    m_issuingReplayTag = 0;
    if (refusedBeforeSending) {
        // Still inside advanceReplay(): going on from here would nest one more step per refused
        // entry, and a long queue of them would overflow the stack at every sign-in.
        QTimer::singleShot(0, this, [this, success, run = m_replay.run] {
            if (m_replay.inProgress && m_replay.run == run)
                advanceReplay(true, success);
        });
        return;
    }
    advanceReplay(true, success, refusedWithStatus);
}

void NetworkManager::advanceReplay(bool hasOutcome, bool success, int refusedWithStatus)
{
    if (hasOutcome && m_replay.nextIndex > 0) {
        const int index = m_replay.nextIndex - 1;
        const QJsonObject data { { QStringLiteral("status"), success ? QStringLiteral("ok") : QStringLiteral("error") },
            { QStringLiteral("index"), index } };
        if (success) {
            ++m_replay.successCount;
            JsonLogger::info(kComponent, QStringLiteral("offlineReplayResult"), data, QString());
        } else if (refusedWithStatus > 0) {
            // The submission has already set the entry aside: sent again every 15 s, a refusal
            // would come back for ever.
            ++m_replay.refusedCount;
            const OfflineQueue::Entry& entry = m_replay.snapshot.at(index);
            JsonLogger::warn(kComponent, QStringLiteral("offlineReplayResult"), data, QString());
            JsonLogger::warn(kComponent, QStringLiteral("offlineReplayRejected"),
                { { QStringLiteral("examId"), entry.payload.value(QLatin1String("examId")).toVariant().toString() },
                    { QStringLiteral("httpCode"), refusedWithStatus }, { QStringLiteral("index"), index } },
                QString());
        } else {
            ++m_replay.failureCount;
            JsonLogger::warn(kComponent, QStringLiteral("offlineReplayResult"), data, QString());
        }
    }

    if (m_replay.nextIndex >= m_replay.snapshot.size()) {
        finishReplay();
        return;
    }

    const int index = m_replay.nextIndex++;
    const OfflineQueue::Handle handle = m_replay.handles.at(index);
    const OfflineQueue::Entry entry = m_replay.snapshot.at(index);
    const quint64 run = m_replay.run;
    if (!m_offlineQueue->contains(handle) || m_outboxInFlight.contains(handle)) {
        // Settled, or out again, since the replay began: nothing to send or count here.
        QTimer::singleShot(0, this, [this, run] {
            if (m_replay.inProgress && m_replay.run == run)
                advanceReplay(false, true);
        });
        return;
    }
    if (entry.type != kSubmissionType) {
        // Nothing this client knows how to send: it counts as done and leaves the queue.
        m_offlineQueue->remove(handle);
        QTimer::singleShot(0, this, [this, run] {
            if (m_replay.inProgress && m_replay.run == run)
                advanceReplay(true, true);
        });
        return;
    }

    const OfflineReplayCall call = OfflineReplayCall::fromPayload(entry.payload);
    SubmissionBody::Input input;
    input.answers = call.answers;
    input.integrityHash = call.integrityHash;
    input.examStartTs = call.examStartTs;
    input.timeSpentSeconds = entry.timeSpentSeconds;
    input.meta.correlationId = call.correlationId;
    input.meta.focusLossCount = call.focusLossCount;
    input.meta.queueSize = m_offlineQueue->size();
    input.meta.anomalies = call.anomalies;
    JsonLogger::info(kComponent, QStringLiteral("offlineReplaySend"),
        { { QStringLiteral("examId"), call.examId }, { QStringLiteral("index"), index },
            { QStringLiteral("total"), static_cast<int>(m_replay.snapshot.size()) },
            { QStringLiteral("queueSize"), m_offlineQueue->size() } },
        QString());
    const quint64 tag = ++m_lastReplayTag;
    m_replay.awaitedTag = tag;
    m_issuingReplayTag = tag;
    // An entry from before entries named their account belongs to the account that replays it.
    sendSubmission(call.examId, input, handle, entry.account.isEmpty() ? m_account : entry.account);
    if (m_issuingReplayTag == tag)
        m_issuingReplayTag = 0;
}

void NetworkManager::finishReplay()
{
    const ReplayState done = std::exchange(m_replay, ReplayState());
    if (done.failureCount > 0) {
        JsonLogger::warn(kComponent, QStringLiteral("offlinePartialRemain"),
            { { QStringLiteral("remaining"), done.failureCount } }, QString());
    }
    JsonLogger::info(kComponent, QStringLiteral("offlineFlushEnd"),
        { { QStringLiteral("attempted"), static_cast<int>(done.snapshot.size()) },
            { QStringLiteral("success"), done.successCount },
            { QStringLiteral("failed"), done.failureCount + done.refusedCount } },
        QString());
}
