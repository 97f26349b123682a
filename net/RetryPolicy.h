#pragma once

#include <QtGlobal>

#include <optional>

// Retry settings of the exam-server client and the decision taken for a failed attempt.
struct RetryPolicy
{
    int maxAttempts = 3;
    int baseDelayMs = 500;
    double multiplier = 2.0;
    int maxDelayMs = 15000;
    int jitterMs = 250;

    // Delay before a request at back-off step n: 0 below step 2, then exponential, capped, plus a
    // random jitter from the process-wide generator.
    int backoffDelayMs(int step) const;
    int jitter() const;
};

// What a finished, unsuccessful attempt tells the retry logic.
struct RetryInput
{
    int attempt = 1;
    int networkError = 0;
    int httpStatus = 0;
    qint64 cumulativeDelayMs = 0;
    // Seconds from a "Retry-After" header, when it read as a decimal integer of 0 or more.
    std::optional<qint64> retryAfterSeconds;
};

struct RetryDecision
{
    bool retry = false;
    qint64 delayMs = 0;
    // Total delay of the request once this retry is counted.
    qint64 newTotalMs = 0;
};

// The retry table: retryable network errors back off; without a network error the status decides
// (408 backs off, 429 has its own base delay and honours "Retry-After", 501/505 and other 4xx give
// up, other 5xx back off); the total delay of one request stays within the budget.
RetryDecision decideRetry(const RetryPolicy& policy, int rateLimitBaseDelayMs, qint64 budgetMs, const RetryInput& in);

bool isRetryableNetworkError(int networkError);

// "Retry-After" as whole seconds: trimmed, decimal digits only; nothing for dates and junk.
std::optional<qint64> parseRetryAfterSeconds(const QByteArray& value);
