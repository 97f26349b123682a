/*
 * Table-driven checks of the three pure helpers of VersionGate: turning a status word into a
 * NetworkManager verdict, screening a download link, and parsing a JSON reply body. Each test slot
 * is paired with a _data slot, and QTest runs it once per row, fetching the columns by name. The
 * QFETCH type must therefore match the type given to addColumn. Verdicts are stored as int in the
 * tables, and each result is cast the same way before it is compared.
 */
#include "TestEnvironment.h"
#include "VersionGate.h"

#include <QApplication>
#include <QtTest>

class TestVersionGate : public QObject
{
    Q_OBJECT

private slots:
    void verdictFromStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("verdict");
        QTest::newRow("supported") << "supported" << int(NetworkManager::Supported);
        QTest::newRow("deprecated") << "deprecated" << int(NetworkManager::Deprecated);
        QTest::newRow("obsolete") << "obsolete" << int(NetworkManager::Obsolete);
        // From here on every row expects Unknown. The match is exact, so a change of case, a
        // leading space, empty text or any other word is not recognised.
        QTest::newRow("capitalised") << "Obsolete" << int(NetworkManager::Unknown);
        QTest::newRow("all capitals") << "SUPPORTED" << int(NetworkManager::Unknown);
        QTest::newRow("padded") << " deprecated" << int(NetworkManager::Unknown);
        QTest::newRow("empty") << "" << int(NetworkManager::Unknown);
        QTest::newRow("other word") << "blocked" << int(NetworkManager::Unknown);
    }

    void verdictFromStatus()
    {
        QFETCH(QString, status);
        QFETCH(int, verdict);
        // The enum result is cast to int so that it can be compared with the int column; a
        // mismatch reports both numbers.
        QCOMPARE(int(VersionGate::verdictFromStatus(status)), verdict);
    }

    void downloadUrl_data()
    {
        // kept is the link returned when it is accepted, rejected marks a refusal, and scheme is
        // the refused scheme that is reported.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("rejected");
        QTest::addColumn<QString>("scheme");
        QTest::newRow("https") << "https://dl.example/pellix.deb"
                               << "https://dl.example/pellix.deb" << false << "";
        QTest::newRow("http refused") << "http://dl.example/pellix.deb"
                                      << "" << true << "http";
        // An empty host is refused even over https, and rejectedScheme still reports https.
        QTest::newRow("https without a host") << "https:///pellix.deb"
                                              << "" << true << "https";
        // The scheme check ignores case, yet kept holds the text unchanged, capitals included.
        QTest::newRow("scheme in capitals") << "HTTPS://dl.example/x"
                                            << "HTTPS://dl.example/x" << false << "";
        QTest::newRow("ftp") << "ftp://dl.example/x"
                             << "" << true << "ftp";
        QTest::newRow("file") << "file:///etc/passwd"
                              << "" << true << "file";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << "" << true << "javascript";
        // Text without a scheme is refused, but there is no scheme to report, so rejectedScheme
        // stays empty.
        QTest::newRow("no scheme") << "dl.example/x"
                                   << "" << true << "";
        // Empty text is neither kept nor rejected, so an absent link can be told apart from a
        // refused one.
        QTest::newRow("empty is not checked") << ""
                                              << "" << false << "";
    }

    void downloadUrl()
    {
        QFETCH(QString, text);
        QFETCH(QString, kept);
        QFETCH(bool, rejected);
        QFETCH(QString, scheme);
        // All three fields are compared in every row, so the accepted rows also prove that
        // rejectedScheme stays empty.
        const VersionGate::DownloadUrl url = VersionGate::checkDownloadUrl(text);
        QCOMPARE(url.kept, kept);
        QCOMPARE(url.rejected, rejected);
        QCOMPARE(url.rejectedScheme, scheme);
    }

    void parse_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("message");
        QTest::newRow("full") << QByteArray(R"({"status":"deprecated","message":"Mettez à jour"})") << true
                              << int(NetworkManager::Deprecated) << "Mettez à jour";
        QTest::newRow("empty object") << QByteArray("{}") << true << int(NetworkManager::Unknown) << "";
        // Fields of the wrong type fall back to Unknown and an empty message, yet the object still
        // counts as readable.
        QTest::newRow("status of the wrong type")
            << QByteArray(R"({"status":1,"message":["x"]})") << true << int(NetworkManager::Unknown) << "";
        // A top-level array, text that is not JSON and an empty body are all unreadable, with
        // verdict Unknown and no message.
        QTest::newRow("array") << QByteArray(R"(["supported"])") << false << int(NetworkManager::Unknown) << "";
        QTest::newRow("not JSON") << QByteArray("<html>supported</html>") << false << int(NetworkManager::Unknown)
                                  << "";
        QTest::newRow("empty") << QByteArray() << false << int(NetworkManager::Unknown) << "";
    }

    void parse()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, readable);
        QFETCH(int, verdict);
        QFETCH(QString, message);
        const VersionGate::Reply reply = VersionGate::parse(body);
        QCOMPARE(reply.readable, readable);
        QCOMPARE(int(reply.verdict), verdict);
        QCOMPARE(reply.message, message);
    }
};

PELLIX_TEST_MAIN(TestVersionGate)
#include "TestVersionGate.moc"
