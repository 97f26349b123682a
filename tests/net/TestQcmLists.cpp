/*
 * Tests the pure helpers that turn exam-server replies into quiz cards, question sets, shape
 * checks and messages, using Qt Test's data-driven slots. Each _data slot fills a table of rows,
 * and the slot of the same name fetches one row at a time and compares the helper's output.
 * Replies are written as raw JSON bytes and parsed through objectOf. Card arrays are flattened by
 * summary into short strings, so a whole expected list fits on one line. The cases cover id
 * reading, merging assigned and completed lists, stripping answer-revealing keys, the leading
 * metadata item, reply shapes, id checks for URLs and failure messages.
 */
#include "QcmLists.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QJsonDocument>
#include <QtTest>

namespace {

// Malformed JSON or a top-level array gives an empty object here, so such input reaches the helper
// as an empty reply instead of failing inside the test.
QJsonObject objectOf(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

// "id:status:passages" per card, for compact expectations.
QStringList summary(const QJsonArray& cards)
{
    QStringList out;
    for (const QJsonValue& v : cards) {
        const QJsonObject card = v.toObject();
        const QJsonValue id = card.value("id");
        // String ids are quoted so that "7" and 7 stay distinguishable in expectations: id "7"
        // prints '7' and id 7 prints 7. A missing id, or any other type, prints null.
        QString text = id.isString() ? QStringLiteral("'%1'").arg(id.toString())
            : id.isDouble()          ? QString::number(id.toDouble())
                                     : QStringLiteral("null");
        text += QLatin1Char(':') + card.value("status").toString();
        // The passage count is added only when the card has the key, so cards built from completed
        // lists read as id:status with no third field.
        if (card.contains("remaining_passages"))
            text += QLatin1Char(':') + QString::number(card.value("remaining_passages").toInt());
        out.append(text);
    }
    return out;
}

} // namespace

class TestQcmLists : public QObject
{
    Q_OBJECT

private slots:
    // The table fixes which values idText accepts. Integers within int range and strings come back
    // as text. Fractions, numbers past int range (3000000000 is above 2147483647), booleans and
    // null all give "0", while an empty string stays empty.
    void idText_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("number") << QByteArray("7") << "7";
        QTest::newRow("text") << QByteArray("\"7\"") << "7";
        QTest::newRow("negative") << QByteArray("-3") << "-3";
        QTest::newRow("fraction") << QByteArray("7.5") << "0";
        QTest::newRow("beyond int") << QByteArray("3000000000") << "0";
        QTest::newRow("boolean") << QByteArray("true") << "0";
        QTest::newRow("null") << QByteArray("null") << "0";
        QTest::newRow("empty text") << QByteArray("\"\"") << "";
    }

    void idText()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, text);
        // The value is wrapped in a one-element array because QJsonDocument only parses an object
        // or an array at the top level. Element 0 is then the bare value under test.
        const QJsonValue v = QJsonDocument::fromJson("[" + value + "]").array().at(0);
        QCOMPARE(QcmLists::idText(v), text);
    }

    void assignedCards_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("cards");
        // Repeated ids in assignedQcms collapse into one card whose passage count is the number of
        // entries. Id 7 appears twice and 9 once, giving 2 and 1, ordered by where each id is
        // first seen.
        QTest::newRow("passages grouped in order of first appearance")
            << QByteArray(R"({"assignedQcms":[{"id":7,"is_completed":false},{"id":9},{"id":7}]})")
            << QStringList { "7:available:2", "9:available:1" };
        // Entries are grouped by their id text, so "7" and 7 join one card. The card keeps the
        // first id value seen, here the string, which summary prints quoted.
        QTest::newRow("text and number ids share a card, first value kept")
            << QByteArray(R"({"assignedQcms":[{"id":"7"},{"id":7}]})") << QStringList { "'7':available:2" };
        // An entry with no id joins the card for 0, and because it comes first the card's id stays
        // absent and prints null. The entry with an empty string id is dropped, so the count is 2,
        // not 3.
        QTest::newRow("missing id counts as 0, empty id skipped")
            << QByteArray(R"({"assignedQcms":[{"title":"a"},{"id":""},{"id":0}]})")
            << QStringList { "null:available:2" };
        // Only the JSON boolean true marks a card completed. The number 1 and the string "true"
        // leave it available.
        QTest::newRow("completed flag must be JSON true") << QByteArray(
            R"({"assignedQcms":[{"id":1,"is_completed":true},{"id":2,"is_completed":1},)"
            R"({"id":3,"is_completed":"true"}]})") << QStringList { "1:completed:1", "2:available:1", "3:available:1" };
        // completedQcms entries are neither grouped nor merged with assigned cards. Id 5 therefore
        // shows once as available and twice as completed, and completed cards carry no passage
        // count.
        QTest::newRow("completed list appended, not merged")
            << QByteArray(R"({"assignedQcms":[{"id":5}],"completedQcms":[{"id":5},{"id":5}]})")
            << QStringList { "5:available:1", "5:completed", "5:completed" };
        // A bare number in the list is read like an object with no id, so it becomes the id-0 card
        // that prints null.
        QTest::newRow("non-object assignment reads as id 0")
            << QByteArray(R"({"assignedQcms":[12,{"id":3}]})") << QStringList { "null:available:1", "3:available:1" };
        // A list given as an object or a string is read as empty rather than rejected, so no cards
        // result.
        QTest::newRow("lists of the wrong type are empty")
            << QByteArray(R"({"assignedQcms":{"id":1},"completedQcms":"x"})") << QStringList {};
        // In the older reply form, quizId entries become completed cards and purchased ids become
        // available cards. A purchased id that is already completed with the same JSON type is
        // skipped, so 3 stays completed and only 4 is added.
        QTest::newRow("legacy: purchased already completed (same type) is left out")
            << QByteArray(R"({"completedQuizzes":[{"quizId":3,"score":8}],"purchasedQuizIds":[3,4]})")
            << QStringList { "3:completed", "4:available" };
        // The completed id is the string "3" and the purchased id is the number 3. Because the
        // type differs they are not matched, and both cards appear.
        QTest::newRow("legacy: text never equals number")
            << QByteArray(R"({"completedQuizzes":[{"quizId":"3"}],"purchasedQuizIds":[3]})")
            << QStringList { "'3':completed", "3:available" };
        QTest::newRow("empty object") << QByteArray("{}") << QStringList {};
    }

    void assignedCards()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, cards);
        QCOMPARE(summary(QcmLists::assignedCards(objectOf(reply))), cards);
    }

    // Checks the field names a card exposes. best_score and best_percentage come out as score and
    // percentage, and description is present as null when the reply lacks it.
    void cardKeys()
    {
        const QJsonArray cards = QcmLists::assignedCards(objectOf(
            R"({"assignedQcms":[{"id":7,"title":"Culture","best_score":3,"best_percentage":75,"time_limit":10,)"
            R"("questions_count":4}]})"));
        const QJsonObject card = cards.at(0).toObject();
        QCOMPARE(card.value("title").toString(), QStringLiteral("Culture"));
        QCOMPARE(card.value("score").toInt(), 3);
        QCOMPARE(card.value("percentage").toInt(), 75);
        QCOMPARE(card.value("time_limit").toInt(), 10);
        QVERIFY(card.contains("description"));
        QVERIFY(card.value("description").isNull());

        // In the older form the title is a prefix followed by id text. The completed string id
        // "12" gives the title QCM 12, while the purchased numeric id 13 gives only the prefix, as
        // the expectation shows.
        const QJsonArray legacy
            = QcmLists::assignedCards(objectOf(R"({"completedQuizzes":[{"quizId":"12"}],"purchasedQuizIds":[13]})"));
        QCOMPARE(legacy.at(0).toObject().value("title").toString(), QStringLiteral("QCM 12"));
        QCOMPARE(legacy.at(1).toObject().value("title").toString(), QStringLiteral("QCM "));
        // Passing -1 as the default tells an absent score apart from a stored 0, so this confirms
        // the score key is set to 0.
        QCOMPARE(legacy.at(1).toObject().value("score").toInt(-1), 0);
        // Only current-form cards carry a null description; older-form cards have no such key.
        QVERIFY(!legacy.at(1).toObject().contains("description"));
    }

    void questionsLoseEveryRevealingKey()
    {
        QJsonObject answer { { "text", "Canberra" } };
        QJsonObject question { { "question_text", "Capitale ?" }, { "type", "single" } };
        // Every key listed by answerRevealingKeys is planted in both the question and its answer,
        // so the expected object below shows them removed at both levels while other keys stay.
        for (const QString& key : QcmLists::answerRevealingKeys()) {
            answer.insert(key, true);
            question.insert(key, QStringLiteral("secret"));
        }
        // The number 5 among the answers comes back as an empty object, as the expected value
        // shows.
        question.insert("answers", QJsonArray { answer, 5 });
        const QJsonObject reply { { "success", true }, { "questions", QJsonArray { question } } };

        const QcmLists::QuestionSet set = QcmLists::questionSet(reply);
        QCOMPARE(set.items.size(), 1);
        // The reply has no time_limit, so no metadata item is put in front of the questions.
        QVERIFY(!set.withMetadata);
        const QJsonObject q = set.items.at(0).toObject();
        QCOMPARE(q,
            (QJsonObject { { "question_text", "Capitale ?" }, { "type", "single" },
                { "answers", QJsonArray { QJsonObject { { "text", "Canberra" } }, QJsonObject() } } }));
        // The list is pinned at six keys, so adding or removing a key fails this test until the
        // count is changed.
        QCOMPARE(QcmLists::answerRevealingKeys().size(), 6);
    }

    // When answers is an object rather than an array it is returned untouched, nested is_correct
    // included, but the question-level solution key is still removed.
    void answersThatAreNoArrayStay()
    {
        const QJsonObject reply
            = objectOf(R"({"success":true,"questions":[{"answers":{"a":{"is_correct":true}},"solution":"x"}]})");
        const QJsonObject q = QcmLists::questionSet(reply).items.at(0).toObject();
        QCOMPARE(q, objectOf(R"({"answers":{"a":{"is_correct":true}}})"));
    }

    // Each row maps a question reply to the item count, whether a metadata item leads the list,
    // and the parsed time limit.
    void metadataFirst_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("metadata");
        QTest::addColumn<int>("timeLimit");
        // Two questions plus the metadata item give 3 items.
        QTest::newRow("time limit, title and description")
            << QByteArray(R"({"success":true,"time_limit":30,"title":"T","description":"D","questions":[{},{}]})") << 3
            << true << 30;
        // The string "30" is read as 30. The string "trente" still adds a metadata item, but its
        // time limit reads as 0.
        QTest::newRow("time limit as text")
            << QByteArray(R"({"success":true,"time_limit":"30","questions":[{}]})") << 2 << true << 30;
        QTest::newRow("time limit in words")
            << QByteArray(R"({"success":true,"time_limit":"trente","questions":[{}]})") << 2 << true << 0;
        QTest::newRow("no time limit") << QByteArray(R"({"success":true,"questions":[{},{}]})") << 2 << false << 0;
        // success must be the JSON boolean true. false, a missing key or the string "true" yield
        // no items at all, even with questions present.
        QTest::newRow("success false") << QByteArray(R"({"success":false,"time_limit":5,"questions":[{}]})") << 0
                                       << false << 0;
        QTest::newRow("success missing") << QByteArray(R"({"questions":[{}]})") << 0 << false << 0;
        QTest::newRow("success as text") << QByteArray(R"({"success":"true","questions":[{}]})") << 0 << false << 0;
        QTest::newRow("questions missing") << QByteArray(R"({"success":true,"time_limit":5})") << 0 << false << 0;
    }

    void metadataFirst()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, size);
        QFETCH(bool, metadata);
        QFETCH(int, timeLimit);
        const QcmLists::QuestionSet set = QcmLists::questionSet(objectOf(reply));
        QCOMPARE(set.items.size(), size);
        QCOMPARE(set.withMetadata, metadata);
        QCOMPARE(set.timeLimit, timeLimit);
        if (metadata) {
            const QJsonObject first = set.items.at(0).toObject();
            QCOMPARE(first.value("metadata"), QJsonValue(true));
            // The metadata item keeps time_limit exactly as the reply had it, number or string,
            // and questionsCount leaves that item out.
            QCOMPARE(first.value("time_limit"), objectOf(reply).value("time_limit"));
            QCOMPARE(set.questionsCount, size - 1);
        }
    }

    // readable and refusal are checked independently. A reply with success false and a valid list
    // is both readable and a refusal.
    void assignedReplyShapes_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("refusal");
        QTest::newRow("current form") << QByteArray(R"({"assignedQcms":[],"completedQcms":[]})") << true << false;
        QTest::newRow("current form without completed list") << QByteArray(R"({"assignedQcms":[]})") << true << false;
        QTest::newRow("older form, one list") << QByteArray(R"({"purchasedQuizIds":[]})") << true << false;
        QTest::newRow("says it succeeded") << QByteArray(R"({"success":true,"assignedQcms":[]})") << true << false;
        QTest::newRow("neither form") << QByteArray(R"({"error":"x"})") << false << false;
        QTest::newRow("array") << QByteArray("[]") << false << false;
        // A list key that is present but not an array fails the shape check, unlike assignedCards,
        // which reads such a list as empty.
        QTest::newRow("assigned list null") << QByteArray(R"({"assignedQcms":null})") << false << false;
        QTest::newRow("assigned list a number") << QByteArray(R"({"assignedQcms":3})") << false << false;
        QTest::newRow("completed list an object")
            << QByteArray(R"({"assignedQcms":[],"completedQcms":{}})") << false << false;
        QTest::newRow("older form, completed list null")
            << QByteArray(R"({"completedQuizzes":null,"purchasedQuizIds":[]})") << false << false;
        QTest::newRow("older form, purchased list a text")
            << QByteArray(R"({"purchasedQuizIds":"3"})") << false << false;
        QTest::newRow("says it failed") << QByteArray(R"({"success":false,"assignedQcms":[]})") << true << true;
        // Only the boolean false counts as a refusal; the string "false" does not.
        QTest::newRow("success as a text is no refusal")
            << QByteArray(R"({"success":"false","assignedQcms":[]})") << true << false;
    }

    void assignedReplyShapes()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, readable);
        QFETCH(bool, refusal);
        const QJsonDocument doc = QJsonDocument::fromJson(reply);
        QCOMPARE(QcmLists::isAssignedReplyShape(doc), readable);
        QCOMPARE(QcmLists::isRefusal(doc), refusal);
    }

    void replyShapes()
    {
        // A reply with success false counts as a question-reply shape even without questions. A
        // questions object in place of an array, or text that does not parse, does not.
        QVERIFY(QcmLists::isQuestionReplyShape(QJsonDocument::fromJson(R"({"success":false})")));
        QVERIFY(!QcmLists::isQuestionReplyShape(QJsonDocument::fromJson(R"({"success":true,"questions":{}})")));
        QVERIFY(!QcmLists::isQuestionReplyShape(QJsonDocument::fromJson("not json")));
    }

    // Only ASCII letters, digits, hyphen and underscore pass. Characters that can change a URL's
    // path or query, such as ampersand, hash, plus, question mark, slash and percent, are
    // rejected, as are space, dot, non-ASCII letters and digits, and the empty id.
    void safeQcmId_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("safe");
        QTest::newRow("number") << "12" << true;
        QTest::newRow("letters, hyphen, underscore") << "abc-DEF_9" << true;
        QTest::newRow("ampersand") << "12&endpoint=auth/login" << false;
        QTest::newRow("hash") << "12#x" << false;
        QTest::newRow("plus") << "1+2" << false;
        QTest::newRow("question mark") << "12?a=b" << false;
        QTest::newRow("slash") << "12/../admin" << false;
        QTest::newRow("percent") << "12%26" << false;
        QTest::newRow("space") << "1 2" << false;
        QTest::newRow("dot") << "1.2" << false;
        QTest::newRow("non-ASCII letter") << "é1" << false;
        QTest::newRow("Arabic-Indic digit") << QString(QChar(0x0661)) << false;
        QTest::newRow("empty") << "" << false;
    }

    void safeQcmId()
    {
        QFETCH(QString, id);
        QFETCH(bool, safe);
        QCOMPARE(QcmLists::isSafeQcmId(id), safe);
    }

    // The HTTP status wins over the network error when both are set, as the 503 row with error 403
    // shows. With no reply, or a 200 with no error, the given fallback text is returned.
    void failureText_data()
    {
        QTest::addColumn<bool>("hasReply");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("no reply") << false << 0 << 0 << "Repli";
        QTest::newRow("server status") << true << 503 << 403 << "Erreur serveur (503)";
        QTest::newRow("network error") << true << 0 << 1 << "Erreur réseau : refusé";
        QTest::newRow("neither") << true << 200 << 0 << "Repli";
    }

    void failureText()
    {
        QFETCH(bool, hasReply);
        QFETCH(int, status);
        QFETCH(int, error);
        QFETCH(QString, text);
        QCOMPARE(
            QcmLists::failureText(QStringLiteral("Repli"), hasReply, status, error, QStringLiteral("refusé")), text);
    }
};

PELLIX_TEST_MAIN(TestQcmLists)
#include "TestQcmLists.moc"
