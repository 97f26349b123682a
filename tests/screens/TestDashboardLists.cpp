/*
 * Exercises the JSON helpers of DashboardLists with data-driven cases and no network.
 * splitAssigned separates assigned QCMs into available and completed lists. mergeCompletedAttempts
 * folds quiz attempts into completed QCM entries, and withDefaultDifficulty fills in a missing
 * difficulty. userNameFromEmail and avatarInitial derive the name and letter shown for the user.
 * Expected JSON is parsed by the same helpers as the input, so results compare as QJsonArray
 * values.
 */
#include "DashboardLists.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QJsonDocument>
#include <QtTest>

namespace {
QJsonArray array(const QByteArray& json)
{
    // A document that is invalid or is not an array gives an empty array.
    return QJsonDocument::fromJson(json).array();
}
QJsonObject object(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}
} // namespace

class TestDashboardLists : public QObject
{
    Q_OBJECT

private slots:
    void splitAssigned_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QList<int>>("available");
        QTest::addColumn<QList<int>>("completed");
        QTest::newRow("three, one completed")
            << QByteArray(R"([{"id":1},{"id":2,"status":"completed"},{"id":3,"status":"open"}])") << QList<int> { 1, 3 }
            << QList<int> { 2 };
        // Only the exact lower-case string "completed" counts; any other spelling, or a status
        // that is not a string, leaves the entry available.
        QTest::newRow("capital C and leading space stay")
            << QByteArray(R"([{"id":1,"status":"Completed"},{"id":2,"status":" completed"}])") << QList<int> { 1, 2 }
            << QList<int> {};
        QTest::newRow("all completed") << QByteArray(R"([{"id":1,"status":"completed"},{"id":2,"status":"completed"}])")
                                       << QList<int> {} << QList<int> { 1, 2 };
        QTest::newRow("status of the wrong type")
            << QByteArray(R"([{"id":1,"status":true}])") << QList<int> { 1 } << QList<int> {};
        QTest::newRow("empty") << QByteArray("[]") << QList<int> {} << QList<int> {};
    }

    void splitAssigned()
    {
        QFETCH(QByteArray, list);
        QFETCH(QList<int>, available);
        QFETCH(QList<int>, completed);
        const DashboardLists::Split split = DashboardLists::splitAssigned(array(list));
        // Reduces each entry to its id so each row can state its result as a plain integer list,
        // in the order the entries came in.
        auto ids = [](const QJsonArray& a) {
            QList<int> out;
            for (const QJsonValue& v : a)
                out.append(v.toObject().value("id").toInt());
            return out;
        };
        QCOMPARE(ids(split.available), available);
        QCOMPARE(ids(split.completed), completed);
    }

    void mergeCompletedAttempts_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("missing attempt keys become null")
            << QByteArray(R"({"completedQcms":[{"id":7}],"completedQuizzes":[{"quizId":7,"score":12}]})")
            << QByteArray(R"([{"id":7,"best_score":12,"completed_at":null,"time_spent":null,"best_percentage":null}])");
        // The first attempt whose quizId equals the QCM id supplies score, percentage, completedAt
        // and timeSpent under the snake_case keys, and its score replaces the entry's own
        // best_score. Later matches are ignored. QJsonObject compares without regard to key order,
        // so the expected keys may be listed in any order.
        QTest::newRow("first matching attempt wins, existing values replaced")
            << QByteArray(R"({"completedQcms":[{"id":3,"best_score":1}],"completedQuizzes":[
                  {"quizId":4,"score":9},{"quizId":3,"score":15,"percentage":75,"completedAt":"2024-05-02",
                  "timeSpent":600},{"quizId":3,"score":2}]})")
            << QByteArray(R"([{"id":3,"best_score":15,"best_percentage":75,"completed_at":"2024-05-02",
                  "time_spent":600}])");
        // Ids are compared as integers, so the text id "5" reads as 0 and matches the attempt with
        // quizId 0, while the entry keeps its text id.
        QTest::newRow("text ids count as 0")
            << QByteArray(R"({"completedQcms":[{"id":"5"}],"completedQuizzes":[{"quizId":0,"score":3}]})")
            << QByteArray(
                   R"([{"id":"5","best_score":3,"completed_at":null,"time_spent":null,"best_percentage":null}])");
        // Without any attempt the entry comes back unchanged, with no null keys added.
        QTest::newRow("no attempt: kept unmerged")
            << QByteArray(R"({"completedQcms":[{"id":9}]})") << QByteArray(R"([{"id":9}])");
        // When both keys hold the wrong JSON type the result is an empty array.
        QTest::newRow("keys of the wrong type")
            << QByteArray(R"({"completedQcms":{"id":9},"completedQuizzes":"x"})") << QByteArray("[]");
    }

    void mergeCompletedAttempts()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, expected);
        QCOMPARE(DashboardLists::mergeCompletedAttempts(object(data)), array(expected));
    }

    void defaultDifficulty()
    {
        // A missing difficulty becomes the beginner label, but a present empty one is kept as it
        // is.
        QCOMPARE(DashboardLists::withDefaultDifficulty(object(R"({"id":1})")).value("difficulty").toString(),
            QStringLiteral("Débutant"));
        QCOMPARE(DashboardLists::withDefaultDifficulty(object(R"({"difficulty":""})")).value("difficulty").toString(),
            QString());
    }

    void userNameFromEmail_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::newRow("address") << "camille.durand@pellix.example"
                                 << "camille.durand"
                                 << "C";
        // A name taken before the @ would be empty here, so the whole text is kept and the initial
        // is @.
        QTest::newRow("starts with @") << "@pellix.example"
                                       << "@pellix.example"
                                       << "@";
        QTest::newRow("no @") << "camille"
                              << "camille"
                              << "C";
        // The name stops at the first @.
        QTest::newRow("two @") << "a@b@c"
                               << "a"
                               << "A";
        // An empty address gives an empty name, for which the initial falls back to U.
        QTest::newRow("empty") << ""
                               << ""
                               << "U";
        // The initial is upper-cased, accents included.
        QTest::newRow("accented") << "élodie@x.fr"
                                  << "élodie"
                                  << "É";
    }

    void userNameFromEmail()
    {
        QFETCH(QString, email);
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QCOMPARE(DashboardLists::userNameFromEmail(email), name);
        QCOMPARE(DashboardLists::avatarInitial(DashboardLists::userNameFromEmail(email)), initial);
    }
};

PELLIX_TEST_MAIN(TestDashboardLists)
#include "TestDashboardLists.moc"
