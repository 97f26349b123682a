/*
 * Checks the pure rules of ExamSessionRules, which need no network: which field of a server reply
 * holds the exam session token, the shape of locally made tokens, which tokens may be sent to the
 * server, and the JSON bodies for starting, keeping alive and aborting a session. Each rule is
 * tested with literal inputs, so the expected values here also document the rules.
 */
#include "ExamSessionRules.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QtTest>

class TestExamSessionRules : public QObject
{
    Q_OBJECT

private slots:
    void findSessionToken_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("token");
        // The first three rows show the three top-level keys the lookup accepts. In the first two,
        // a "token" value of "t" is also present and loses to the more specific key.
        QTest::newRow("sessionToken") << QByteArray(R"({"sessionToken":"s1","token":"t"})") << "s1";
        QTest::newRow("session_token") << QByteArray(R"({"session_token":"s2","token":"t"})") << "s2";
        QTest::newRow("token") << QByteArray(R"({"token":"s3"})") << "s3";
        QTest::newRow("inside data") << QByteArray(R"({"success":true,"data":{"session_token":"s4"}})") << "s4";
        // An empty string under "sessionToken" ends the top-level search, so "token" with "t" is
        // not read. With no "data" object, the result is the empty string.
        QTest::newRow("empty text decides") << QByteArray(R"({"sessionToken":"","token":"t"})") << "";
        // The empty top-level value still lets the one-level "data" object be searched next, which
        // yields "s5".
        QTest::newRow("empty top level falls to data")
            << QByteArray(R"({"sessionToken":"","data":{"token":"s5"}})") << "s5";
        // A non-string value such as 42 is skipped rather than converted, so the next key,
        // "token", supplies "s6".
        QTest::newRow("number passed over") << QByteArray(R"({"sessionToken":42,"token":"s6"})") << "s6";
        QTest::newRow("top level wins over data")
            << QByteArray(R"({"token":"s7","data":{"sessionToken":"d"}})") << "s7";
        // "data" counts only when it is an object, and only one level of nesting is searched, as
        // the next row shows.
        QTest::newRow("data not an object") << QByteArray(R"({"data":"s8"})") << "";
        QTest::newRow("nested deeper is not searched") << QByteArray(R"({"data":{"data":{"token":"x"}}})") << "";
        QTest::newRow("none") << QByteArray(R"({"success":true})") << "";
    }

    void findSessionToken()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, token);
        QCOMPARE(ExamSessionRules::findSessionToken(QJsonDocument::fromJson(reply).object()), token);
    }

    void localToken()
    {
        const QString a = ExamSessionRules::newLocalSessionToken();
        const QString b = ExamSessionRules::newLocalSessionToken();
        // The expected shape is the "local_" prefix followed by a lowercase UUID in 8-4-4-4-12 hex
        // groups. Two calls in a row must give different tokens.
        static const QRegularExpression shape(
            QStringLiteral("^local_[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
        QVERIFY2(shape.match(a).hasMatch(), qPrintable(a));
        QVERIFY(a != b);
    }

    void tokensSentToServer_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("sent");
        QTest::newRow("server token") << "sess_abc" << true;
        QTest::newRow("local") << "local_1234" << false;
        QTest::newRow("demo") << "demo_1234" << false;
        // Only an exact, case-sensitive "local_" or "demo_" prefix keeps a token off the server.
        // The same text further inside does not count, and an empty token is never sent.
        QTest::newRow("empty") << "" << false;
        QTest::newRow("prefix is case-sensitive") << "LOCAL_1234" << true;
        QTest::newRow("prefix elsewhere") << "x_local_1" << true;
    }

    void tokensSentToServer()
    {
        QFETCH(QString, token);
        QFETCH(bool, sent);
        QCOMPARE(ExamSessionRules::isServerSessionToken(token), sent);
    }

    void bodies()
    {
        // The client time travels as a string, so 1700000000123 ms must appear as "1700000000123".
        // The whole object is compared, so no extra field may appear.
        const QJsonObject start = QJsonDocument::fromJson(ExamSessionRules::startBody("12", 1700000000123)).object();
        QCOMPARE(start, (QJsonObject { { "qcmId", "12" }, { "clientTime", "1700000000123" } }));

        const QByteArray raw = ExamSessionRules::heartbeatBody("sess", "12", 290, 5);
        // The heartbeat is written as indented text. remainingSeconds stays a JSON number while
        // clientTime is a string.
        QVERIFY(raw.contains('\n')); // indented document
        const QJsonObject heartbeat = QJsonDocument::fromJson(raw).object();
        QVERIFY(heartbeat.value("remainingSeconds").isDouble());
        QCOMPARE(heartbeat.value("remainingSeconds").toInt(), 290);
        QVERIFY(heartbeat.value("clientTime").isString());
        QCOMPARE(heartbeat.value("sessionToken").toString(), QStringLiteral("sess"));
        QCOMPARE(heartbeat.value("qcmId").toString(), QStringLiteral("12"));

        const QJsonObject abort = QJsonDocument::fromJson(ExamSessionRules::abortBody("sess", 7)).object();
        // The abort body holds only the session token and the time 7, written as the string "7".
        QCOMPARE(abort, (QJsonObject { { "sessionToken", "sess" }, { "clientTime", "7" } }));
    }
};

PELLIX_TEST_MAIN(TestExamSessionRules)
#include "TestExamSessionRules.moc"
