/*
 * Tests the stateless rules under the exam-server client, each in its own data-driven slot pair. A
 * _data slot fills a Qt Test table, and the matching slot runs the rule once per row. The back-off
 * and retry checks repeat each case many times, because jitter makes delays random and the stated
 * ranges must hold on every draw. The remaining slots call static helpers directly with literal
 * inputs, so no network or shared state is involved.
 */
#include "RequestRules.h"
#include "RetryPolicy.h"
#include "SignInReply.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QtTest>

// Registering the enum as a metatype lets it be a column type in the submissionFailure table,
// where QTEST compares it.
Q_DECLARE_METATYPE(RequestRules::SubmissionFailure)

// The pure rules under the exam-server client: URL building, the https rule, the retry table and
// the sign-in reply reader.
class TestRequestRules : public QObject
{
    Q_OBJECT

private slots:
    // A base ending in index.php, in lower case only, gets the endpoint as an endpoint= query
    // parameter, joined with & when a query already exists. Any other base has the endpoint added
    // as a path with exactly one slash, so INDEX.PHP is treated as an ordinary path.
    void endpointUrl_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("expected");
        QTest::newRow("index.php without query") << "https://a.test/index.php"
                                                 << "qcm/12/submit"
                                                 << "https://a.test/index.php?endpoint=qcm/12/submit";
        QTest::newRow("index.php with query") << "https://a.test/index.php?lang=fr"
                                              << "auth/login"
                                              << "https://a.test/index.php?lang=fr&endpoint=auth/login";
        // index.php followed by more path still takes the query form, with the parameter after the
        // full path.
        QTest::newRow("index.php mid-path") << "https://a.test/index.php/v2"
                                            << "auth/me"
                                            << "https://a.test/index.php/v2?endpoint=auth/me";
        QTest::newRow("INDEX.PHP is a path") << "https://a.test/INDEX.PHP"
                                             << "auth/me"
                                             << "https://a.test/INDEX.PHP/auth/me";
        QTest::newRow("path without slash") << "https://a.test/api"
                                            << "auth/me"
                                            << "https://a.test/api/auth/me";
        QTest::newRow("path with slash") << "https://a.test/api/"
                                         << "auth/me"
                                         << "https://a.test/api/auth/me";
        // An empty base still gets the separating slash, giving a relative path.
        QTest::newRow("empty base") << ""
                                    << "auth/me"
                                    << "/auth/me";
    }

    void endpointUrl()
    {
        QFETCH(QString, base);
        QFETCH(QString, endpoint);
        QFETCH(QString, expected);
        QCOMPARE(RequestRules::endpointUrlText(base, endpoint), expected);
    }

    // https passes in any letter case. Plain http passes only for loopback hosts: any 127.x
    // address, localhost in any case, and ::1. A host that merely begins with localhost, a private
    // LAN address, other schemes and a URL with no host are refused.
    void allowedServerUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https remote") << "https://exam.example/index.php" << true;
        QTest::newRow("HTTPS capitals") << "HTTPS://exam.example/index.php" << true;
        QTest::newRow("http remote") << "http://exam.example/index.php" << false;
        QTest::newRow("http private address") << "http://192.168.1.10/index.php" << false;
        QTest::newRow("http 127.0.0.1") << "http://127.0.0.1:8765/index.php" << true;
        QTest::newRow("http 127.8.9.10") << "http://127.8.9.10/index.php" << true;
        QTest::newRow("http localhost") << "http://LocalHost:8765/x" << true;
        QTest::newRow("http ::1") << "http://[::1]:8765/x" << true;
        QTest::newRow("http localhost lookalike") << "http://localhost.evil.example/x" << false;
        QTest::newRow("ftp remote") << "ftp://exam.example/x" << false;
        QTest::newRow("relative, no host") << "/auth/login" << false;
    }

    void allowedServerUrl()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        // TolerantMode lets the capital scheme and the bare relative path parse, so the rule
        // itself decides those rows.
        QCOMPARE(RequestRules::isAllowedServerUrl(QUrl(url, QUrl::TolerantMode)), allowed);
    }

    // Attempts 0 and 1 wait nothing. From attempt 2 the base doubles from 500 ms (2 gives 500, 3
    // gives 1000, 4 gives 2000), with 0 to 249 ms of jitter added. By attempt 12 the base is
    // capped at 15000. Looping 200 times checks these bounds across many random draws.
    void backoff()
    {
        const RetryPolicy policy;
        for (int i = 0; i < 200; ++i) {
            QCOMPARE(policy.backoffDelayMs(0), 0);
            QCOMPARE(policy.backoffDelayMs(1), 0);
            const int two = policy.backoffDelayMs(2);
            QVERIFY(two >= 500 && two <= 749);
            const int three = policy.backoffDelayMs(3);
            QVERIFY(three >= 1000 && three <= 1249);
            const int capped = policy.backoffDelayMs(12);
            QVERIFY(capped >= 15000 && capped <= 15249);
        }
        RetryPolicy noJitter;
        // With jitter turned off the delay is exact, so attempt 4 must give 2000.
        noJitter.jitterMs = 0;
        QCOMPARE(noJitter.backoffDelayMs(4), 2000);
    }

    // Delays as [min, max] (jitter is random); min -1 means give up.
    void retryDecision_data()
    {
        QTest::addColumn<int>("attempt");
        QTest::addColumn<int>("networkError");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("cumulative");
        QTest::addColumn<int>("retryAfter"); // -1: no header
        QTest::addColumn<int>("minDelay");
        QTest::addColumn<int>("maxDelay");
        // Network-error rows on attempt n wait the back-off of attempt n+1: attempt 1 gets 500-749
        // and attempt 2 gets 1000-1249. Bare 503 and 408 lag one step behind, waiting 0 on attempt
        // 1 and 500-749 on attempt 2.
        QTest::newRow("time-out, attempt 1") << 1 << 4 << 0 << 0 << -1 << 500 << 749;
        QTest::newRow("closed, attempt 2") << 2 << 2 << 0 << 600 << -1 << 1000 << 1249;
        QTest::newRow("cancelled is retried") << 1 << 5 << 0 << 0 << -1 << 500 << 749;
        // Attempt 3 gives up even on an error that is otherwise retried.
        QTest::newRow("attempt 3 gives up") << 3 << 4 << 0 << 0 << -1 << -1 << -1;
        QTest::newRow("refused is not retried") << 1 << 1 << 0 << 0 << -1 << -1 << -1;
        QTest::newRow("TLS failure is not retried") << 1 << 6 << 0 << 0 << -1 << -1 << -1;
        // A network error code together with a non-zero status is never retried, whatever the
        // status.
        QTest::newRow("network 503 with error code") << 1 << 403 << 503 << 0 << -1 << -1 << -1;
        QTest::newRow("200 with error code") << 1 << 99 << 200 << 0 << -1 << -1 << -1;
        QTest::newRow("503 bare, attempt 1") << 1 << 0 << 503 << 0 << -1 << 0 << 0;
        QTest::newRow("503 bare, attempt 2") << 2 << 0 << 503 << 0 << -1 << 500 << 749;
        QTest::newRow("408 bare, attempt 1") << 1 << 0 << 408 << 0 << -1 << 0 << 0;
        QTest::newRow("408 bare, attempt 2") << 2 << 0 << 408 << 0 << -1 << 500 << 749;
        // Other 5xx statuses, 404 and status 0 with no error give up straight away.
        QTest::newRow("501 gives up") << 1 << 0 << 501 << 0 << -1 << -1 << -1;
        QTest::newRow("505 gives up") << 1 << 0 << 505 << 0 << -1 << -1 << -1;
        QTest::newRow("404 gives up") << 1 << 0 << 404 << 0 << -1 << -1 << -1;
        QTest::newRow("status 0 gives up") << 1 << 0 << 0 << 0 << -1 << -1 << -1;
        QTest::newRow("429 attempt 1") << 1 << 0 << 429 << 0 << -1 << 0 << 0;
        // A 429 on attempt 2 waits 2000-2249, matching the 2000 passed to decideRetry plus jitter,
        // instead of the 500 ms back-off.
        QTest::newRow("429 attempt 2") << 2 << 0 << 429 << 0 << -1 << 2000 << 2249;
        // Retry-After is in seconds and is used exactly, with no jitter: 7 gives 7000 ms.
        QTest::newRow("429 Retry-After 7") << 1 << 0 << 429 << 0 << 7 << 7000 << 7000;
        // 40 seconds exceeds the 30000 ms budget, so the request gives up. 30 seconds fills the
        // budget exactly and is still allowed, so the limit is inclusive.
        QTest::newRow("429 Retry-After 40 over budget") << 1 << 0 << 429 << 0 << 40 << -1 << -1;
        QTest::newRow("429 Retry-After fills the budget exactly") << 1 << 0 << 429 << 0 << 30 << 30000 << 30000;
        // With 28500 ms already spent, attempt 2 gives up even though Retry-After 1 alone would
        // add only 1000 ms.
        QTest::newRow("429 computed delay over the budget") << 2 << 0 << 429 << 28500 << 1 << -1 << -1;
        // 29500 ms spent plus the attempt-2 network back-off of at least 1000 passes 30000, so the
        // request gives up.
        QTest::newRow("budget exceeded by back-off") << 2 << 4 << 0 << 29500 << -1 << -1 << -1;
    }

    void retryDecision()
    {
        QFETCH(int, attempt);
        QFETCH(int, networkError);
        QFETCH(int, status);
        QFETCH(int, cumulative);
        QFETCH(int, retryAfter);
        QFETCH(int, minDelay);
        QFETCH(int, maxDelay);
        RetryInput in;
        in.attempt = attempt;
        in.networkError = networkError;
        in.httpStatus = status;
        in.cumulativeDelayMs = cumulative;
        // The field is set only for rows that have a header, so those rows exercise the path where
        // no Retry-After is present.
        if (retryAfter >= 0)
            in.retryAfterSeconds = retryAfter;
        // Give-up rows return after the first check. Retry rows are drawn 50 times so that random
        // jitter is sampled, and newTotalMs must always equal the spent time plus the chosen
        // delay.
        for (int i = 0; i < 50; ++i) {
            const RetryDecision d = decideRetry(RetryPolicy(), 2000, 30000, in);
            if (minDelay < 0) {
                QVERIFY(!d.retry);
                return;
            }
            QVERIFY(d.retry);
            QVERIFY2(d.delayMs >= minDelay && d.delayMs <= maxDelay, qPrintable(QString::number(d.delayMs)));
            QCOMPARE(d.newTotalMs, cumulative + d.delayMs);
        }
    }

    // Only a whole, non-negative number of seconds parses, with surrounding spaces and tabs
    // allowed. HTTP dates, decimals, negatives and empty text give no value.
    void retryAfterParsing_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("seconds"); // -1: not usable
        QTest::newRow("plain") << QByteArray("40") << 40;
        QTest::newRow("spaces") << QByteArray("  3 \t") << 3;
        QTest::newRow("zero") << QByteArray("0") << 0;
        QTest::newRow("negative") << QByteArray("-1") << -1;
        QTest::newRow("http date") << QByteArray("Wed, 21 Oct 2015 07:28:00 GMT") << -1;
        QTest::newRow("decimal") << QByteArray("1.5") << -1;
        QTest::newRow("empty") << QByteArray("") << -1;
    }

    void retryAfterParsing()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, seconds);
        const auto parsed = parseRetryAfterSeconds(value);
        QCOMPARE(parsed.has_value(), seconds >= 0);
        if (parsed)
            QCOMPARE(*parsed, qint64(seconds));
    }

    void offlineRules()
    {
        // These network error codes let a submission be queued for later; the codes in the second
        // list do not.
        for (int code : { 1, 2, 3, 4, 7, 8, 99 })
            QVERIFY(RequestRules::isOfflineQueueableError(code));
        for (int code : { 0, 5, 6, 203, 299, 403 })
            QVERIFY(!RequestRules::isOfflineQueueableError(code));
        // The exam id is taken from the endpoint path, so qcm/12/submit gives 12. A body that is a
        // JSON array, or that does not parse, yields no payload.
        const auto payload
            = RequestRules::offlineSubmissionPayload(QStringLiteral("qcm/12/submit"), "{\"answers\":{}}");
        QVERIFY(payload);
        QCOMPARE(payload->value(QStringLiteral("examId")).toString(), QStringLiteral("12"));
        QVERIFY(!RequestRules::offlineSubmissionPayload(QStringLiteral("qcm/12/submit"), "[1,2]"));
        QVERIFY(!RequestRules::offlineSubmissionPayload(QStringLiteral("qcm/12/submit"), "{cut"));
    }

    // token is the expected token, lenient whether it was found only by the fallback text scan,
    // and key the expected proctoring key.
    void signInReply_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("lenient");
        QTest::addColumn<QString>("key");
        QTest::newRow("clean JSON") << QByteArray("{\"token\":\"T1\",\"proctoring_key\":\"K1\"}") << "T1" << false
                                    << "K1";
        QTest::newRow("token under data")
            << QByteArray("{\"data\":{\"token\":\"T2\",\"proctoring_key\":\"K2\"}}") << "T2" << false << "K2";
        QTest::newRow("access_token under data")
            << QByteArray("{\"data\":{\"access_token\":\"T3\"}}") << "T3" << false << "";
        QTest::newRow("top-level access_token") << QByteArray("{\"access_token\":\"T4\"}") << "T4" << false << "";
        // data exists but holds no token, so the top-level access_token is found by the fallback
        // scan, and the result is marked lenient.
        QTest::newRow("data without token, access_token at top: raw scan")
            << QByteArray("{\"data\":{\"user\":1},\"access_token\":\"T5\"}") << "T5" << true << "";
        // A body with HTML around the JSON is not valid JSON, so the token comes from the raw text
        // scan.
        QTest::newRow("JSON inside HTML")
            << QByteArray("<b>Warning</b> deprecated\n{\"token\":\"T6\"}\n<!-- end -->") << "T6" << true << "";
        QTest::newRow("raw scan only") << QByteArray("token list: \"token\" : \"T7\" end") << "T7" << true << "";
        // A numeric token is not converted to text, so no token is returned.
        QTest::newRow("numeric token") << QByteArray("{\"token\":12345}") << "" << false << "";
        // An empty token string at the top level ends the search, and data.token is never read.
        QTest::newRow("empty token string decides")
            << QByteArray("{\"token\":\"\",\"data\":{\"token\":\"X\"}}") << "" << false << "";
        QTest::newRow("array") << QByteArray("[\"token\",\"T8\"]") << "" << false << "";
        QTest::newRow("data is a string") << QByteArray("{\"data\":\"token\"}") << "" << false << "";
        // A proctoring key that is not a string is dropped while the token is still kept.
        QTest::newRow("key not a string")
            << QByteArray("{\"token\":\"T9\",\"proctoring_key\":7}") << "T9" << false << "";
        QTest::newRow("empty body") << QByteArray() << "" << false << "";
        // Cut-off JSON gives no token, because the raw scan also needs a closing quote.
        QTest::newRow("cut short") << QByteArray("{\"token\":\"T1") << "" << false << "";
    }

    void signInReply()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, token);
        QFETCH(bool, lenient);
        QFETCH(QString, key);
        const SignInReply r = SignInReply::parse(body);
        QCOMPARE(r.token, token);
        QCOMPARE(r.lenient, lenient);
        QCOMPARE(r.proctoringKey, key);
    }

    // extractQuotedValue looks only at the key's first occurrence and skips spaces, tabs and the
    // colon after it. It then returns the text up to the next quote, without decoding escapes, so
    // a backslash is kept and the escaped quote ends the value.
    void quotedValueScan_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("value");
        QTest::newRow("colon and spaces") << QByteArray("\"token\" :\t \"abc\"") << "abc";
        QTest::newRow("digit after key") << QByteArray("\"token\": 12") << "";
        QTest::newRow("no closing quote") << QByteArray("\"token\": \"abc") << "";
        QTest::newRow("first occurrence only") << QByteArray("\"token\" x \"token\":\"b\"") << "";
        QTest::newRow("escapes kept") << QByteArray("\"token\":\"a\\\"") << "a\\";
        QTest::newRow("absent") << QByteArray("nothing") << "";
    }

    void quotedValueScan()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, value);
        QCOMPARE(SignInReply::extractQuotedValue(body, "\"token\""), value);
    }

    // Only a server that read the answers and said no is a refusal; every other ending leaves them
    // for the replay.
    void submissionFailure_data()
    {
        using F = RequestRules::SubmissionFailure;
        QTest::addColumn<int>("networkError");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<F>("expected");
        // A readable 4xx reply is a refusal, whatever network error code comes with it.
        QTest::newRow("422 refusal") << 299 << 422 << true << F::Refused;
        QTest::newRow("404 refusal") << 203 << 404 << true << F::Refused;
        // A 2xx reply counts as a refusal only when its body is readable and no error code comes
        // with it. Error 299 with status 200 gives no verdict.
        QTest::newRow("readable 2xx saying no") << 0 << 200 << true << F::Refused;
        QTest::newRow("2xx proxy page") << 0 << 200 << false << F::NoVerdict;
        QTest::newRow("2xx over the size cap") << 299 << 200 << true << F::NoVerdict;
        // Statuses that say nothing about the answers themselves, such as an expired token, a
        // time-out, rate limiting, unavailability or an unfollowed redirect, give no verdict.
        QTest::newRow("401 expired token") << 204 << 401 << true << F::NoVerdict;
        QTest::newRow("408") << 299 << 408 << true << F::NoVerdict;
        QTest::newRow("429") << 299 << 429 << true << F::NoVerdict;
        QTest::newRow("503") << 403 << 503 << true << F::NoVerdict;
        QTest::newRow("redirect not followed") << 0 << 302 << true << F::NoVerdict;
        // Failures with no HTTP status, including a request stopped before it was sent, never
        // count as refusals.
        QTest::newRow("time-out") << 4 << 0 << true << F::NoVerdict;
        QTest::newRow("TLS handshake failure") << 6 << 0 << true << F::NoVerdict;
        QTest::newRow("pin abort") << 5 << 0 << true << F::NoVerdict;
        QTest::newRow("proxy connection refused") << 101 << 0 << true << F::NoVerdict;
        QTest::newRow("protocol failure") << 399 << 0 << true << F::NoVerdict;
        QTest::newRow("request refused before sending") << 0 << 0 << true << F::NoVerdict;
    }

    void submissionFailure()
    {
        QFETCH(int, networkError);
        QFETCH(int, httpStatus);
        QFETCH(bool, readable);
        QTEST(RequestRules::classifySubmissionFailure(networkError, httpStatus, readable), "expected");
    }

    // The same person typing their address with a stray space or capitals owns the same answers.
    void accountKey_data()
    {
        // accountKey trims surrounding whitespace, tabs included, and lowercases the whole
        // address, local part as well as domain.
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("expected");
        QTest::newRow("as typed") << "a@pellix.example" << "a@pellix.example";
        QTest::newRow("capitals") << "Anne.B@Pellix.Example" << "anne.b@pellix.example";
        QTest::newRow("spaces around") << "  anne.b@pellix.example \t" << "anne.b@pellix.example";
        QTest::newRow("spaces and capitals") << " Anne.B@Pellix.example " << "anne.b@pellix.example";
    }

    void accountKey()
    {
        QFETCH(QString, email);
        QTEST(RequestRules::accountKey(email), "expected");
    }
};

PELLIX_TEST_MAIN(TestRequestRules)
#include "TestRequestRules.moc"
