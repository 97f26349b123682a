/*
 * Computes retry delays and the retry decision for a failed request. backoffDelayMs is exponential
 * from step 2 with a cap, plus jitter. decideRetry picks the back-off step from the kind of
 * failure, treats 429 apart, and keeps the request's summed delays within the caller's budget.
 * parseRetryAfterSeconds feeds RetryInput.
 */
#include "RetryPolicy.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <cmath>

int RetryPolicy::jitter() const
{
    // bounded gives 0 to jitterMs − 1.
    return jitterMs > 0 ? static_cast<int>(QRandomGenerator::global()->bounded(jitterMs)) : 0;
}

int RetryPolicy::backoffDelayMs(int step) const
{
    // With the defaults, steps 0 and 1 give 0, step 2 gives 500, step 3 gives 1000 and step 4
    // gives 2000. The cap of 15000 applies before jitter, so the most is 15249.
    if (step < 2)
        return 0;
    const double raw = baseDelayMs * std::pow(multiplier, step - 2);
    const int delay = raw > maxDelayMs ? maxDelayMs : static_cast<int>(raw);
    return delay + jitter();
}

bool isRetryableNetworkError(int networkError)
{
    switch (networkError) {
    case 2: // remote host closed
    case 3: // host not found
    case 4: // time-out
    case 5: // operation cancelled
    case 7: // temporary network failure
    case 8: // network session failed
        return true;
    default:
        return false;
    }
}

std::optional<qint64> parseRetryAfterSeconds(const QByteArray& value)
{
    const QByteArray t = value.trimmed();
    if (t.isEmpty() || t.size() > 12)
        return std::nullopt;
    for (char c : t) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    return t.toLongLong();
}

RetryDecision decideRetry(const RetryPolicy& policy, int rateLimitBaseDelayMs, qint64 budgetMs, const RetryInput& in)
{
    RetryDecision out;
    // attempt counts the attempts already made; once it reaches maxAttempts there is no retry.
    if (in.attempt >= policy.maxAttempts)
        return out;

    qint64 delay = -1;
    if (isRetryableNetworkError(in.networkError)) {
        // Network errors back off at step attempt + 1, so a first failed attempt waits about 500
        // ms. 408 and other 5xx use step attempt, which makes their first retry immediate.
        delay = policy.backoffDelayMs(in.attempt + 1);
    } else if (in.networkError == 0) {
        const int status = in.httpStatus;
        if (status == 408) {
            delay = policy.backoffDelayMs(in.attempt);
        } else if (status == 429) {
            // A first 429 is retried at once. Later ones use the rate-limit base, are checked
            // against the budget, and are then overridden by Retry-After; that result is checked
            // against the budget again below.
            if (in.attempt <= 1) {
                delay = 0;
            } else {
                const double raw = rateLimitBaseDelayMs * std::pow(policy.multiplier, in.attempt - 2);
                delay = static_cast<qint64>(std::min<double>(policy.maxDelayMs, raw)) + policy.jitter();
                if (in.cumulativeDelayMs + delay > budgetMs)
                    return out;
            }
            if (in.retryAfterSeconds)
                delay = *in.retryAfterSeconds * 1000;
        } else if (status == 501 || status == 505 || status < 500) {
            return out;
        } else {
            delay = policy.backoffDelayMs(in.attempt);
        }
    }
    // A delay still at −1 means a network error outside the retryable list.
    if (delay < 0)
        return out;
    const qint64 total = in.cumulativeDelayMs + delay;
    if (total > budgetMs)
        return out;
    out.retry = true;
    out.delayMs = delay;
    out.newTotalMs = total;
    return out;
}
