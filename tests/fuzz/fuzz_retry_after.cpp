// A "Retry-After" header value, read as whole seconds, and the retry decision it feeds: whatever the
// server sends, a request never waits longer than its budget.
#include "FuzzEnvironment.h"
#include "RetryPolicy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray value = FuzzEnvironment::bytes(data, size);
    const std::optional<qint64> seconds = parseRetryAfterSeconds(value);
    const QByteArray trimmed = value.trimmed();
    if (seconds) {
        if (*seconds < 0)
            FuzzEnvironment::fail("a negative Retry-After was read");
        for (char c : trimmed) {
            if (c < '0' || c > '9')
                FuzzEnvironment::fail("a Retry-After with other than digits was read");
        }
        bool ok = false;
        if (trimmed.toLongLong(&ok) != *seconds || !ok)
            FuzzEnvironment::fail("a Retry-After read as another number");
    }

    constexpr qint64 budgetMs = 60000;
    const RetryPolicy policy;
    for (qint64 spent : { qint64(0), qint64(30000), budgetMs }) {
        RetryInput in;
        in.httpStatus = 429;
        in.cumulativeDelayMs = spent;
        in.retryAfterSeconds = seconds;
        const RetryDecision decision = decideRetry(policy, 1000, budgetMs, in);
        if (decision.retry && (decision.delayMs < 0 || decision.newTotalMs > budgetMs))
            FuzzEnvironment::fail("a Retry-After made a request wait past its budget");
    }
    return 0;
}
