/*
 * Checks QuestionsHash::compute against fixed hex digests for small question arrays built by
 * question(). The comments above the rows give the text each array is expected to reduce to: id,
 * text, then each answer's id and text. Ids that are not numbers count as 0.
 */
#include "QuestionsHash.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QJsonObject>
#include <QtTest>

class TestQuestionsHash : public QObject
{
    Q_OBJECT

private:
    // An undefined answers value leaves the key out, unlike a null, so a question without answers
    // can be built.
    static QJsonObject question(const QJsonValue& id, const QString& text, const QJsonValue& answers)
    {
        QJsonObject q { { "id", id }, { "question_text", text } };
        if (!answers.isUndefined())
            q.insert("answers", answers);
        return q;
    }

private slots:
    void compute_data()
    {
        QTest::addColumn<QJsonArray>("questions");
        QTest::addColumn<QString>("digest");
        // Answers carry their text under "text", not "question_text".
        const QJsonArray ab { QJsonObject { { "id", 1 }, { "text", "A" } },
            QJsonObject { { "id", 2 }, { "text", "B" } } };
        QTest::newRow("no questions") << QJsonArray()
                                      << "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
        // 7|Q|1:A,2:B,
        QTest::newRow("one question with two answers")
            << QJsonArray { question(7, "Q", ab) }
            << "68fee98006576d5fc793bdfed425473447e549790b44f9d17fe19c06145f873e";
        // 7|Q|1:A,2:B,0|Ré| : an id given as text counts as 0, no answers add nothing, UTF-8 text.
        QTest::newRow("text id and no answers")
            << QJsonArray { question(7, "Q", ab), question("12", QStringLiteral("Ré"), QJsonValue::Undefined) }
            << "3615ee74f16148e82dbc3e0d3cc0ea0b6da5c1915d12906e11e707de0bd72f37";
        // 0|Quelle année ?|1:1789,0:1815, : an answer without an id counts as 0.
        QTest::newRow("answer without id") << QJsonArray { question(QJsonValue(), QStringLiteral("Quelle année ?"),
            QJsonArray { QJsonObject { { "id", 1 }, { "text", "1789" } }, QJsonObject { { "text", "1815" } } }) }
                                           << "7a4c71eaf8be3e87a9ab6741fecfbbb402484a130838f22737058a452a05651f";
    }

    void compute()
    {
        QFETCH(QJsonArray, questions);
        QFETCH(QString, digest);
        QCOMPARE(QuestionsHash::compute(questions), digest);
    }
};

PELLIX_TEST_MAIN(TestQuestionsHash)
#include "TestQuestionsHash.moc"
