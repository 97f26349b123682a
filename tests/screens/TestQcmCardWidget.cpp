#include "ElidedText.h"
#include "LogCapture.h"
#include "QcmCardContent.h"
#include "QcmCardWidget.h"
#include "TestEnvironment.h"
#include "UiStyleManager.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <type_traits>

namespace {

QJsonObject parse(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

QStringList labelTexts(const QWidget* card, const QString& objectName)
{
    QStringList out;
    for (const QLabel* label : card->findChildren<QLabel*>(objectName))
        out.append(label->text());
    return out;
}

QList<QLabel*> pillLabels(const QWidget* card)
{
    QList<QLabel*> out;
    for (QLabel* label : card->findChildren<QLabel*>()) {
        if (label->property("pill").toString() == QLatin1String("true"))
            out.append(label);
    }
    return out;
}

} // namespace

class TestQcmCardWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { UiStyleManager::instance()->applyTheme(QStringLiteral("light")); }

    void id_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("hasButton");
        QTest::addColumn<int>("rawType");
        QTest::newRow("qcm_id number") << QByteArray(R"({"qcm_id": 42, "id": 9})") << "42" << true << 2;
        QTest::newRow("id string with spaces") << QByteArray(R"({"id": "  17 "})") << "17" << true << 3;
        QTest::newRow("qcm_id null, id true") << QByteArray(R"({"qcm_id": null, "id": true})") << "true" << true << 1;
        QTest::newRow("non-integral number") << QByteArray(R"({"id": 4.5})") << "0" << true << 2;
        QTest::newRow("number out of int range") << QByteArray(R"({"id": 1e12})") << "0" << true << 2;
        QTest::newRow("id array") << QByteArray(R"({"id": [1, 2]})") << "" << false << 4;
        QTest::newRow("id object") << QByteArray(R"({"id": {"v": 3}})") << "" << false << 5;
        QTest::newRow("no id, open") << QByteArray(R"({"status": "open"})") << "" << false << 128;
        QTest::newRow("completed, id kept") << QByteArray(R"({"id": 5, "status": " Completed "})") << "5" << false << 2;
    }

    void id()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, id);
        QFETCH(bool, hasButton);
        QFETCH(int, rawType);
        LogCapture log;
        QcmCardWidget card(parse(json));
        QCOMPARE(log.last(QStringLiteral("qcmCardInitRawId")).data.value("rawType").toInt(), rawType);
        QCOMPARE(log.last(QStringLiteral("qcmCardFinalId")).data.value("qcmId").toString(), id);
        QCOMPARE(log.last(QStringLiteral("qcmCardFinalId")).data.value("isEmpty").toBool(), id.isEmpty());
        QPushButton* start = card.findChild<QPushButton*>();
        QCOMPARE(start != nullptr, hasButton);
        if (!hasButton) {
            QCOMPARE(labelTexts(&card, QStringLiteral("QcmCardDone")).size(), 1);
            return;
        }
        QCOMPARE(start->text(), QStringLiteral("Commencer"));
        QSignalSpy spy(&card, &QcmCardWidget::startRequested);
        start->click();
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), id);
        QCOMPARE(log.last(QStringLiteral("qcmCardStartRequested")).data.value("qcmId").toString(), id);
    }

    void progress_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("successTone");
        QTest::addColumn<QString>("done");
        QTest::newRow("42.5 rounds up") << QByteArray(R"({"id": 1, "progress": 42.5})") << 43 << false << "";
        QTest::newRow("negative") << QByteArray(R"({"id": 1, "progress": -3})") << 0 << false << "";
        QTest::newRow("negative but completed")
            << QByteArray(R"({"id": 1, "progress": -3, "status": "completed"})") << 100 << true << "Terminé";
        QTest::newRow("250") << QByteArray(R"({"id": 1, "progress": 250})") << 100 << true << "";
        QTest::newRow("huge") << QByteArray(R"({"id": 1, "progress": 1e300})") << 100 << true << "";
        QTest::newRow("huge negative") << QByteArray(R"({"id": 1, "progress": -1e300})") << 0 << false << "";
        QTest::newRow("text") << QByteArray(R"({"id": 1, "progress": "80"})") << 80 << false << "";
        QTest::newRow("text with decimals") << QByteArray(R"({"id": 1, "progress": "42.5"})") << 43 << false << "";
        QTest::newRow("text that is no number") << QByteArray(R"({"id": 1, "progress": "80 %"})") << 0 << false << "";
        QTest::newRow("Completed capital, 0")
            << QByteArray(R"({"id": 1, "progress": 0, "status": " Completed "})") << 100 << true << "Terminé";
        QTest::newRow("completed keeps its 30")
            << QByteArray(R"({"id": 1, "progress": 30, "status": "completed"})") << 30 << false << "Terminé";
    }

    void progress()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, value);
        QFETCH(bool, successTone);
        QFETCH(QString, done);
        QcmCardWidget card(parse(json));
        auto* bar = card.findChild<QProgressBar*>();
        QVERIFY(bar);
        QCOMPARE(bar->value(), value);
        QCOMPARE(bar->isTextVisible(), false);
        QCOMPARE(bar->property("tone").toString() == QLatin1String("success"), successTone);
        QVERIFY(labelTexts(&card, QStringLiteral("QcmCardMeta")).contains(QStringLiteral("%1 % complété").arg(value)));
        if (!done.isEmpty())
            QCOMPARE(labelTexts(&card, QStringLiteral("QcmCardDone")), QStringList { done });
    }

    void progressValueIsBoundedBeforeRounding()
    {
        QCOMPARE(QcmCardContent::progressValue(1e200, false), 100);
        QCOMPARE(QcmCardContent::progressValue(-1e200, false), 0);
        QCOMPARE(QcmCardContent::progressValue(std::numeric_limits<double>::infinity(), false), 100);
        QCOMPARE(QcmCardContent::progressValue(std::numeric_limits<double>::quiet_NaN(), false), 0);
        QCOMPARE(QcmCardContent::progressValue(99.5, false), 100);
        QCOMPARE(QcmCardContent::progressValue(0.49, false), 0);
    }

    void pills_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("difficulty");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("passages");
        QTest::newRow("Avancé capital") << QByteArray(R"({"difficulty": "Avancé"})") << "Avancé"
                                        << "danger"
                                        << "";
        QTest::newRow("Avance without accent") << QByteArray(R"({"difficulty": "Avance"})") << "Avance"
                                               << "success"
                                               << "";
        QTest::newRow("intermédiaire entity")
            << QByteArray("{\"difficulty\": \"interm&#233;diaire \"}") << "intermédiaire"
            << "warning"
            << "";
        QTest::newRow("empty difficulty") << QByteArray(R"({"difficulty": "  "})") << "Débutant"
                                          << "success"
                                          << "";
        QTest::newRow("one passage") << QByteArray(R"({"remaining_passages": 1})") << "Débutant"
                                     << "success"
                                     << "";
        QTest::newRow("three passages") << QByteArray(R"({"remaining_passages": 3})") << "Débutant"
                                        << "success"
                                        << "3 passages restants";
        QTest::newRow("passages as text") << QByteArray(R"({"remaining_passages": "3"})") << "Débutant"
                                          << "success"
                                          << "3 passages restants";
        QTest::newRow("passages as a fraction in text") << QByteArray(R"({"remaining_passages": "3.5"})") << "Débutant"
                                                        << "success"
                                                        << "";
    }

    void pills()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, difficulty);
        QFETCH(QString, tone);
        QFETCH(QString, passages);
        QcmCardWidget card(parse(json));
        const QList<QLabel*> found = pillLabels(&card);
        QCOMPARE(found.size(), passages.isEmpty() ? 1 : 2);
        QCOMPARE(found.at(0)->text(), difficulty);
        QCOMPARE(found.at(0)->property("tone").toString(), tone);
        QCOMPARE(found.at(0)->textFormat(), Qt::PlainText);
        if (!passages.isEmpty()) {
            QCOMPARE(found.at(1)->text(), passages);
            QCOMPARE(found.at(1)->property("tone").toString(), QStringLiteral("accent"));
        }
    }

    void texts_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QStringList>("meta");
        QTest::newRow("fallbacks") << QByteArray(R"({"title": " ", "topic": ""})") << "QCM sans titre"
                                   << "QCM sur les qcm sans titre" << QStringList { "0 % complété" };
        QTest::newRow("topic and summary") << QByteArray(R"({"topic": "Réseaux", "summary": "Les bases"})") << "Réseaux"
                                           << "Les bases" << QStringList { "0 % complété" };
        QTest::newRow("time_limit when estimated is 0")
            << QByteArray(R"({"title": "T", "estimated_minutes": 0, "time_limit": 45})") << "T"
            << "QCM sur les t" << QStringList { "45 min", "0 % complété" };
        QTest::newRow("one question") << QByteArray(R"({"title": "T", "question_count": 1})") << "T"
                                      << "QCM sur les t" << QStringList { "1 question", "0 % complété" };
        QTest::newRow("questions_count") << QByteArray(
            R"({"title": "T", "questions_count": 12, "estimated_minutes": 20})")
                                         << "T"
                                         << "QCM sur les t" << QStringList { "20 min", "12 questions", "0 % complété" };
        // The list of "qcm/assigned" copies the server's values as they are, text included.
        QTest::newRow("limit and count as text")
            << QByteArray(R"({"title": "T", "time_limit": "30", "questions_count": "12"})") << "T"
            << "QCM sur les t" << QStringList { "30 min", "12 questions", "0 % complété" };
        QTest::newRow("limit and count in words")
            << QByteArray(R"({"title": "T", "time_limit": "trente", "questions_count": "douze"})") << "T"
            << "QCM sur les t" << QStringList { "0 % complété" };
        QTest::newRow("markup stays text")
            << QByteArray(R"({"title": "&lt;b&gt;Gras&lt;/b&gt; <i>x</i>", "description": "a &amp; b"})")
            << "<b>Gras</b> <i>x</i>"
            << "a & b" << QStringList { "0 % complété" };
        QTest::newRow("named references") << QByteArray(
            R"({"title": "Culture g&eacute;n&eacute;rale &ndash; &Eacute;T&Eacute;", "description": "&Agrave; choix"})")
                                          << "Culture générale – ÉTÉ"
                                          << "À choix" << QStringList { "0 % complété" };
    }

    void texts()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, title);
        QFETCH(QString, description);
        QFETCH(QStringList, meta);
        QcmCardWidget card(parse(json));
        auto* titleLabel = card.findChild<QLabel*>(QStringLiteral("QcmCardTitle"));
        auto* descLabel = card.findChild<QLabel*>(QStringLiteral("QcmCardDesc"));
        QCOMPARE(titleLabel->text(), title);
        QCOMPARE(titleLabel->textFormat(), Qt::PlainText);
        QCOMPARE(descLabel->text(), description);
        QCOMPARE(descLabel->textFormat(), Qt::PlainText);
        QCOMPARE(::labelTexts(&card, QStringLiteral("QcmCardMeta")), meta);
        QCOMPARE(card.width(), 300);
    }

    void elision()
    {
        const QString longTitle = QStringLiteral("<b>Sécurité</b> des applications web : injections, sessions, "
                                                 "contrôle d'accès, chiffrement et journalisation des événements "
                                                 "sensibles dans une architecture moderne");
        QcmCardWidget card(QJsonObject { { "id", 1 }, { "title", longTitle } });
        auto* label = card.findChild<QLabel*>(QStringLiteral("QcmCardTitle"));
        const QStringList lines = label->text().split('\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(1).endsWith(QChar(0x2026)));
        QCOMPARE(label->height(), QFontMetrics(label->font()).lineSpacing() * 2);
        // The tool tip renders rich text: the server's markup must show as typed.
        QVERIFY(label->toolTip().contains(longTitle.toHtmlEscaped()));
        QVERIFY(!label->toolTip().contains(QStringLiteral("<b>Sécurité")));

        QcmCardWidget shortCard(QJsonObject { { "id", 1 }, { "title", "Court" } });
        auto* shortLabel = shortCard.findChild<QLabel*>(QStringLiteral("QcmCardTitle"));
        QCOMPARE(shortLabel->text(), QStringLiteral("Court"));
        QVERIFY(shortLabel->toolTip().isEmpty());
    }

    void elideToLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("elided");
        const QString words = QStringLiteral("mot ").repeated(120);
        QTest::newRow("short") << "un  deux\n trois" << 4 << 1 << false;
        QTest::newRow("long, four lines") << words << 4 << 4 << true;
        QTest::newRow("long, one line") << words << 1 << 1 << true;
        QTest::newRow("empty") << "   " << 2 << 0 << false;
    }

    void elideToLines()
    {
        QFETCH(QString, text);
        QFETCH(int, maxLines);
        QFETCH(int, lines);
        QFETCH(bool, elided);
        QFont font = QApplication::font();
        font.setPixelSize(12);
        const QString out = ::elideToLines(text, font, maxLines, 264);
        QCOMPARE(out.isEmpty() ? 0 : out.split('\n').size(), lines);
        QCOMPARE(out.endsWith(QChar(0x2026)), elided);
        for (const QString& line : out.split('\n'))
            QVERIFY(QFontMetrics(font).horizontalAdvance(line) <= 264);
    }

    // The receiver of startRequested may delete the card (a list reload) before it reads the id.
    // A receiver taking references reads after the delete: the arguments must not live in the card.
    void startRequestedOutlivesTheCard()
    {
        // Normalised signatures hide a const reference from the meta-object: ask the compiler.
        static_assert(
            std::is_same_v<decltype(&QcmCardWidget::startRequested), void (QcmCardWidget::*)(QString, QString)>);
        QPointer<QcmCardWidget> card = new QcmCardWidget(QJsonObject { { "id", 77 }, { "title", "Titre" } });
        QString id;
        QString title;
        connect(card, &QcmCardWidget::startRequested, this, [&](const QString& qcmId, const QString& shownTitle) {
            delete card.data();
            id = qcmId;
            title = shownTitle;
        });
        card->findChild<QPushButton*>()->click();
        QVERIFY(card.isNull());
        QCOMPARE(id, QStringLiteral("77"));
        QCOMPARE(title, QStringLiteral("Titre"));
    }
};

PELLIX_TEST_MAIN(TestQcmCardWidget)
#include "TestQcmCardWidget.moc"
