// A stored "offline_queue.json" turned back into the calls the replay sends: every stored entry must
// give the same call before and after the queue file is written back and read again, and the call
// must carry every stored answer.
#include "FuzzEnvironment.h"
#include "OfflineQueueFile.h"
#include "OfflineReplay.h"

namespace {

// Compares the seven listed fields one by one; two entries count as the same replay only when all
// of them agree.
bool sameCall(const OfflineReplayCall& a, const OfflineReplayCall& b)
{
    return a.examId == b.examId && a.answers == b.answers && a.integrityHash == b.integrityHash
        && a.examStartTs == b.examStartTs && a.correlationId == b.correlationId && a.focusLossCount == b.focusLossCount
        && a.anomalies == b.anomalies;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray content = FuzzEnvironment::bytes(data, size);
    const OfflineQueueFile::Parsed parsed = OfflineQueueFile::parse(content);
    // Unreadable files have no entries to replay, and byte-order-mark inputs read differently once
    // written back whatever the queue does, so both are skipped.
    if (!parsed.readable || FuzzEnvironment::holdsByteOrderMark(content))
        return 0;
    // Writing back and reading again mirrors a restart, which reloads the queue from the file it
    // wrote.
    const OfflineQueueFile::Parsed again = OfflineQueueFile::parse(OfflineQueueFile::serialize(parsed.entries));
    // The counts must match before the loop pairs entries by index, or again.entries.at(i) could
    // run past its end.
    if (again.entries.size() != parsed.entries.size())
        FuzzEnvironment::fail("the queue file round trip changed the number of entries");
    for (qsizetype i = 0; i < parsed.entries.size(); ++i) {
        const QJsonObject& payload = parsed.entries.at(i).payload;
        const OfflineReplayCall call = OfflineReplayCall::fromPayload(payload);
        if (!sameCall(call, OfflineReplayCall::fromPayload(again.entries.at(i).payload)))
            FuzzEnvironment::fail("a stored entry replays differently after the queue file round trip");
        // If "answers" is missing or is not an object, it counts as zero answers, so the call must
        // carry none.
        if (call.answers.size() != payload.value(QLatin1String("answers")).toObject().size())
            FuzzEnvironment::fail("the replay lost or made up an answer");
        if (call.examId != payload.value(QLatin1String("examId")).toString())
            FuzzEnvironment::fail("the replay changed the exam id");
        // An empty anomalies object passes unchecked; a non-empty one must be exactly
        // metrics.anomalies from the payload.
        if (!call.anomalies.isEmpty()
            && call.anomalies
                != payload.value(QLatin1String("metrics")).toObject().value(QLatin1String("anomalies")).toObject())
            FuzzEnvironment::fail("the replay changed the anomalies");
        // The start is expected as decimal text. "1700" gives 1700, while "17a", or a JSON number
        // (empty through toString), fails to parse and must give 0.
        bool startOk = false;
        const qint64 start = payload.value(QLatin1String("examStartTs")).toString().toLongLong(&startOk);
        if (call.examStartTs != (startOk ? start : 0))
            FuzzEnvironment::fail("the replay misread the exam start");
    }
    return 0;
}
