// The reply to an answer submission: the acceptance test, the result handed to the exam controller
// and the retry count the server echoes.
#include "FuzzEnvironment.h"
#include "SubmissionBody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body = FuzzEnvironment::bytes(data, size);
    SubmissionMeta meta;
    meta.correlationId = QStringLiteral("corr-fuzz");
    meta.retriesCount = 1;
    const bool accepted = SubmissionBody::isAccepted(0, body);
    const QJsonObject result = SubmissionBody::result(body, 120, SubmissionBody::echoedRetries(body), meta);
    if (accepted && result.value(QStringLiteral("success")) != QJsonValue(true))
        FuzzEnvironment::fail("an accepted submission's result does not say success");
    if (SubmissionBody::isAccepted(99, body))
        FuzzEnvironment::fail("a reply with a network error was accepted");
    return 0;
}
