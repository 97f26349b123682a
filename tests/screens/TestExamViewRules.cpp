/*
 * Checks the pure helpers of ExamViewRules that the exam screen relies on: how ticked options pack
 * into an int answer, when a question counts as answered, the timer text and colour, media URLs,
 * and the French wording of the review, finish, start, ending and warning dialogs. Each check is a
 * Qt data-driven pair. A "_data" slot declares columns and rows, and the slot of the same name
 * reads one row with QFETCH and compares the helper's result. No state is shared between rows.
 * ConfirmDialog supplies the Default and Warning variants, which the finish rows store as int.
 */
#include "ConfirmDialog.h"
#include "ExamViewRules.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QtTest>

using namespace ExamViewRules;

// QtTest runs each private slot as a test function, and runs a slot once per row of the slot named
// like it with a "_data" suffix.
class TestExamViewRules : public QObject
{
    Q_OBJECT

private slots:
    // Rows give an answer value before a click, the option clicked, whether the click ticks or
    // unticks it, and the mask expected after. A value of -1 stands for no answer and acts as an
    // empty mask, so ticking option 0 on it gives 1. Ticking option 2 on mask 1 gives 1 | 4 = 5,
    // and unticking option 0 from 5 gives 4.
    void answerEncoding_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("option");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<int>("mask");
        QTest::newRow("first tick on an unanswered question") << -1 << 0 << true << 1;
        QTest::newRow("options 0 then 2") << 1 << 2 << true << 5;
        QTest::newRow("untick 0 of 0 and 2") << 5 << 0 << false << 4;
        QTest::newRow("untick the last one") << 4 << 2 << false << 0;
        QTest::newRow("untick on an unanswered question") << -1 << 3 << false << 0;
        QTest::newRow("tick twice keeps one bit") << 4 << 2 << true << 4;
        // Only options 0 to 30 fit in the mask. Bit 31 would make the int negative, and shifting
        // an int by 32 or more is undefined in C++, so clicks on those options must return the
        // current value untouched.
        QTest::newRow("option 30 is the highest positive bit") << 0 << 30 << true << (1 << 30);
        // Options the mask cannot hold change nothing: neither an alias bit nor the sign bit.
        QTest::newRow("option 33 leaves the answer alone") << 2 << 33 << true << 2;
        QTest::newRow("option 31 would turn the value negative") << 4 << 31 << true << 4;
        QTest::newRow("option 32 would alias option 0") << 0 << 32 << true << 0;
    }
    // The second check reads the new mask back. The clicked option must show as ticked just when
    // the click ticked it and optionFitsMask accepts it, so the rows for options 31 to 33 also
    // prove those bits are not read as ticked.
    void answerEncoding()
    {
        QFETCH(int, current);
        QFETCH(int, option);
        QFETCH(bool, ticked);
        QFETCH(int, mask);
        QCOMPARE(maskAfterToggle(current, option, ticked), mask);
        QCOMPARE(isOptionTicked(mask, option), ticked && optionFitsMask(option));
    }

    // A single-choice value is an option index, so 0 is already an answer and only -1 is none. A
    // multiple-choice value is a mask, so 0, with everything unticked, is no answer either. The
    // last row packs only bit 31, which makes the int negative, and expects it to read as
    // unanswered like -1.
    void answered_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("multiple");
        QTest::addColumn<bool>("answered");
        QTest::newRow("single, none") << -1 << false << false;
        QTest::newRow("single, option 0") << 0 << false << true;
        QTest::newRow("single, option 3") << 3 << false << true;
        QTest::newRow("multiple, none") << -1 << true << false;
        QTest::newRow("multiple, all unticked") << 0 << true << false;
        QTest::newRow("multiple, option 0 ticked") << 1 << true << true;
        QTest::newRow("multiple, bit 31 reads as unanswered") << int(0x80000000u) << true << false;
    }
    void answered()
    {
        QFETCH(int, value);
        QFETCH(bool, multiple);
        QFETCH(bool, answered);
        QCOMPARE(isAnswered(value, multiple), answered);
    }

    // Rows check how a stored value redraws the option boxes. The value -1 must not be read as a
    // mask with every bit set, which would tick all boxes. The 34-option row checks that bit 1
    // ticks option 1 only, and not option 33, which would share bit 1 if option indexes wrapped at
    // 32.
    void ticks_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QList<bool>>("ticks");
        QTest::newRow("unanswered redraws nothing ticked") << -1 << QList<bool> { false, false, false };
        QTest::newRow("mask 5 redraws 0 and 2") << 5 << QList<bool> { true, false, true };
        QTest::newRow("mask 0 redraws nothing ticked") << 0 << QList<bool> { false, false, false };
        QList<bool> beyond(34, false);
        beyond[1] = true;
        QTest::newRow("bit 1 ticks option 1 and not option 33") << 2 << beyond;
    }
    void ticks()
    {
        QFETCH(int, value);
        QFETCH(QList<bool>, ticks);
        // Every option from 0 to the list's size minus one is compared, so the rows also pin the
        // options that must stay unticked.
        for (int i = 0; i < ticks.size(); ++i)
            QCOMPARE(isOptionTicked(value, i), ticks.at(i));
    }

    // timerText writes seconds as hours, minutes and seconds, each padded to two digits. For
    // example, 3725 is 1 h 2 min 5 s, giving 01:02:05, and 360000 gives 100:00:00, so hours grow
    // past two digits. The tone is empty from 600 seconds up, "warning" from 300 to 599 and
    // "danger" below 300, so each boundary row sits on one side of a threshold.
    void timer_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tone");
        QTest::newRow("an hour and a bit") << 3725 << "01:02:05"
                                           << "";
        QTest::newRow("ten minutes") << 600 << "00:10:00"
                                     << "";
        QTest::newRow("just under ten minutes") << 599 << "00:09:59"
                                                << "warning";
        QTest::newRow("five minutes") << 300 << "00:05:00"
                                      << "warning";
        QTest::newRow("just under five minutes") << 299 << "00:04:59"
                                                 << "danger";
        QTest::newRow("a minute") << 59 << "00:00:59"
                                  << "danger";
        QTest::newRow("zero") << 0 << "00:00:00"
                              << "danger";
        QTest::newRow("a hundred hours") << 360000 << "100:00:00"
                                         << "";
    }
    void timer()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QFETCH(QString, tone);
        QCOMPARE(timerText(seconds), text);
        QCOMPARE(timerTone(seconds), tone);
    }

    // elapsedPercent gives the share of the limit already used: 900 left of 3600 means 2700 used,
    // so 75. With 1 of 3 left, 2/3 is 66.7 and the row expects 67. A limit of 0 yields -1 instead
    // of a division by zero. The last row expects 0 where computing remaining times 100 in int
    // would overflow.
    void elapsed_data()
    {
        QTest::addColumn<int>("remaining");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("percent");
        QTest::newRow("a quarter left") << 900 << 3600 << 75;
        QTest::newRow("all left") << 3600 << 3600 << 0;
        QTest::newRow("truncated") << 1 << 3 << 67;
        QTest::newRow("no limit") << 100 << 0 << -1;
        QTest::newRow("huge remaining does not overflow") << 2147483647 << 2147483647 << 0;
    }
    void elapsed()
    {
        QFETCH(int, remaining);
        QFETCH(int, limit);
        QFETCH(int, percent);
        QCOMPARE(elapsedPercent(remaining, limit), percent);
    }

    // questionCounter takes a zero-based index, so index 2 of 12 reads as question 3.
    // countdownText puts the seconds left into the automatic return message.
    void counter()
    {
        QCOMPARE(questionCounter(2, 12), QStringLiteral("QUESTION 3 / 12"));
        QCOMPARE(questionCounter(0, 10), QStringLiteral("QUESTION 1 / 10"));
        QCOMPARE(countdownText(9), QStringLiteral("Retour automatique dans 9 secondes..."));
    }

    // The title switches to the "all questions seen" wording when the review is opened from the
    // last question, index total - 1, as in 4 of 5 and 1 of 2. In these rows, index 0 gets the
    // overview title. Counts of 0 and 1 take the singular "question", as French does, in both the
    // summary and the callout.
    void review_data()
    {
        QTest::addColumn<int>("returnIndex");
        QTest::addColumn<int>("answered");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("summaryStart");
        QTest::addColumn<QString>("callout");
        QTest::newRow("one of five from the first question") << 0 << 1 << 5 << "Vue d'ensemble de l'examen"
                                                             << "Vous avez répondu à 1 question sur 5."
                                                             << "4 questions sans réponse.";
        QTest::newRow("four of five from the last question") << 4 << 4 << 5 << "Vous avez parcouru toutes les questions"
                                                             << "Vous avez répondu à 4 questions sur 5."
                                                             << "1 question sans réponse.";
        QTest::newRow("none of two") << 0 << 0 << 2 << "Vue d'ensemble de l'examen"
                                     << "Vous avez répondu à 0 question sur 2."
                                     << "2 questions sans réponse.";
        QTest::newRow("all answered") << 1 << 2 << 2 << "Vous avez parcouru toutes les questions"
                                      << "Vous avez répondu à 2 questions sur 2."
                                      << "0 question sans réponse.";
    }
    void review()
    {
        QFETCH(int, returnIndex);
        QFETCH(int, answered);
        QFETCH(int, total);
        QFETCH(QString, title);
        QFETCH(QString, summaryStart);
        QFETCH(QString, callout);
        // Only the start of the summary is fixed, so wording after it may change; on failure the
        // whole summary is printed. The callout is given total minus answered.
        QCOMPARE(reviewTitle(returnIndex, total), title);
        QVERIFY2(reviewSummary(answered, total).startsWith(summaryStart), qPrintable(reviewSummary(answered, total)));
        QCOMPARE(unansweredCallout(total - answered), callout);
    }

    // With nothing unanswered, the dialog uses the Default variant and the plain submit and cancel
    // buttons. Any unanswered question switches to the Warning variant, a "finish anyway" confirm
    // and a "go back" cancel. The message then starts with the count, singular for 1 and plural
    // for 3.
    void finish_data()
    {
        QTest::addColumn<int>("unanswered");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("messageStart");
        QTest::addColumn<int>("variant");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("all answered") << 0 << "Soumettre vos réponses ?"
                                      << "Une fois l'examen terminé, vous ne pourrez plus modifier vos réponses."
                                      << int(ConfirmDialog::Default) << "Terminer l'examen"
                                      << "Annuler";
        QTest::newRow("one unanswered") << 1 << "Terminer avec des questions sans réponse ?"
                                        << "1 question n'a pas de réponse. Une fois l'examen terminé"
                                        << int(ConfirmDialog::Warning) << "Terminer quand même"
                                        << "Revenir";
        QTest::newRow("three unanswered")
            << 3 << "Terminer avec des questions sans réponse ?"
            << "3 questions n'ont pas de réponse. Une fois" << int(ConfirmDialog::Warning) << "Terminer quand même"
            << "Revenir";
    }
    void finish()
    {
        QFETCH(int, unanswered);
        QFETCH(QString, title);
        QFETCH(QString, messageStart);
        QFETCH(int, variant);
        QFETCH(QString, confirm);
        QFETCH(QString, cancel);
        const DialogText d = finishDialog(unanswered);
        QCOMPARE(d.title, title);
        // Only the opening words of the message are fixed, so the rest of the sentence can change
        // without breaking these rows.
        QVERIFY2(d.message.startsWith(messageStart), qPrintable(d.message));
        QCOMPARE(d.variant, variant);
        QCOMPARE(d.confirm, confirm);
        QCOMPARE(d.cancel, cancel);
    }

    // The conditions come before anything else: the row that fails all three requirements still
    // gets the conditions title. A refused step shows a single button, so its cancel text is
    // empty, while the accepted step has a cancel button.
    void start_data()
    {
        QTest::addColumn<bool>("disclaimer");
        QTest::addColumn<bool>("presence");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("title");
        QTest::newRow("conditions not accepted") << false << true << 3 << true << "Conditions";
        QTest::newRow("conditions first of all") << false << false << 0 << true << "Conditions";
        QTest::newRow("presence not validated") << true << false << 3 << true << "Validation humaine";
        QTest::newRow("questions not loaded") << true << true << 0 << true << "Erreur";
        QTest::newRow("all met") << true << true << 3 << false << "Confirmation";
    }
    void start()
    {
        QFETCH(bool, disclaimer);
        QFETCH(bool, presence);
        QFETCH(int, questions);
        QFETCH(bool, refused);
        QFETCH(QString, title);
        const StartStep step = startStep(disclaimer, presence, questions);
        QCOMPARE(step.refused, refused);
        QCOMPARE(step.dialog.title, title);
        QCOMPARE(step.dialog.cancel.isEmpty(), refused);
        // Only an accepted step is checked for the question count in its message and for the
        // "Commencer" confirm; the accepted row passes 3 questions.
        if (!refused) {
            QVERIFY(step.dialog.message.contains(QStringLiteral("contient 3 questions")));
            QCOMPARE(step.dialog.confirm, QStringLiteral("Commencer"));
        }
    }

    // Each list holds one status per check. An empty list counts as both passed and startable. A
    // list of only 1s passes both tests, and a 2 or a 0 anywhere fails both. Statuses 3 and 7 fail
    // the pass test but leave the start allowed, unless a 2 sits beside them.
    void checks_data()
    {
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<bool>("passed");
        QTest::addColumn<bool>("startable");
        QTest::newRow("none") << QList<int>() << true << true;
        QTest::newRow("all passed") << QList<int> { 1, 1 } << true << true;
        QTest::newRow("one failed") << QList<int> { 1, 2 } << false << false;
        QTest::newRow("one pending") << QList<int> { 0, 1 } << false << false;
        // Drawn without an icon: it holds the button back neither way, yet it is no pass for the
        // automatic start.
        QTest::newRow("an unknown status") << QList<int> { 1, 3 } << false << true;
        QTest::newRow("an unknown status beside a failed one") << QList<int> { 7, 2 } << false << false;
    }
    void checks()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(bool, passed);
        QFETCH(bool, startable);
        // The two helpers differ on unknown statuses. allChecksPassed needs every entry to pass,
        // while noCheckBlocksStart fails only on statuses that hold the start back, 0 and 2 in
        // these rows.
        QCOMPARE(allChecksPassed(statuses), passed);
        QCOMPARE(noCheckBlocksStart(statuses), startable);
    }

    // Each FinishedKind maps to one finished screen. In these rows only Sent has toResults and so
    // leads to results. Refused and NotSaved offer a resend. Every kind except Sending and Sent
    // offers the dashboard.
    void finished_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("words");
        QTest::addColumn<bool>("toResults");
        QTest::addColumn<bool>("resend");
        QTest::addColumn<bool>("dashboard");
        QTest::newRow("on their way") << int(FinishedKind::Sending) << "Examen terminé"
                                      << "en cours" << false << false << false;
        QTest::newRow("on their way, already on disk")
            << int(FinishedKind::SendingStored) << "Examen terminé"
            << "déjà enregistrées sur cet ordinateur" << false << false << true;
        QTest::newRow("kept until the next sign-in")
            << int(FinishedKind::AwaitingSignIn) << "Réponses enregistrées"
            << "seront envoyées automatiquement à votre prochaine connexion" << false << false << true;
        QTest::newRow("sent") << int(FinishedKind::Sent) << "Examen terminé"
                              << "envoyées" << true << false << false;
        QTest::newRow("kept for the automatic replay")
            << int(FinishedKind::Queued) << "Réponses enregistrées"
            << "enregistrées sur cet ordinateur et seront envoyées automatiquement" << false << false << true;
        QTest::newRow("refused") << int(FinishedKind::Refused) << "Réponses refusées"
                                 << "rien de ce que vous avez répondu n'est perdu" << false << true << true;
        QTest::newRow("not saved anywhere") << int(FinishedKind::NotSaved) << "Réponses non enregistrées"
                                            << "n'ont PAS pu être enregistrées" << false << true << true;
        QTest::newRow("demonstration, nothing sent")
            << int(FinishedKind::Local) << "Examen terminé"
            << "Mode démonstration : vos réponses n'ont pas été envoyées et aucun résultat ne sera disponible." << false
            << false << true;
    }
    void finished()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, words);
        QFETCH(bool, toResults);
        QFETCH(bool, resend);
        QFETCH(bool, dashboard);
        // The kind column holds the enum as int and is cast back here, so a new FinishedKind is
        // only covered once it has a row of its own.
        const FinishedScreen screen = finishedScreen(FinishedKind(kind));
        QCOMPARE(screen.title, title);
        QVERIFY2(screen.message.contains(words), qPrintable(screen.message));
        // The countdown and the close button are both tied to toResults, so the test requires them
        // to be on or off together.
        QCOMPARE(screen.countdown, toResults);
        QCOMPARE(screen.close, toResults);
        QCOMPARE(screen.resend, resend);
        QCOMPARE(screen.dashboard, dashboard);
        // Nothing but a delivered submission says the server is out of reach or leads to results.
        QVERIFY(!screen.message.contains(QStringLiteral("injoignable")));
        // Only answers the server took are told as sent, and drawn as a success.
        QCOMPARE(screen.message.contains(QStringLiteral("ont été envoyées")), toResults);
        QCOMPARE(screen.tone == QLatin1String("success"), toResults);
    }

    // Each reason gives one fixed sentence. Only Infractions uses the count and only
    // ForbiddenProgram uses the labels, so the other rows pass an empty list and 0.
    void endingTexts_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<QStringList>("programs");
        QTest::addColumn<int>("infractions");
        QTest::addColumn<QString>("text");
        using Reason = AttemptEnding::Reason;
        QTest::newRow("candidate") << int(Reason::Finished) << QStringList() << 0 << "Vous avez terminé l'examen.";
        QTest::newRow("time") << int(Reason::TimeExpired) << QStringList() << 0
                              << "Le temps imparti pour l'examen est écoulé.";
        QTest::newRow("infractions")
            << int(Reason::Infractions) << QStringList() << 4
            << "L'examen a été terminé automatiquement après 4 sorties de la fenêtre ou tentatives de raccourci.";
        QTest::newRow("two programs")
            << int(Reason::ForbiddenProgram) << QStringList { "Sonde A", "Sonde <b>B</b>" } << 0
            << "Applications interdites détectées : Sonde A, Sonde <b>B</b>. L'examen a été terminé automatiquement.";
        QTest::newRow("program without a label")
            << int(Reason::ForbiddenProgram) << QStringList() << 0
            << "Applications interdites détectées. L'examen a été terminé automatiquement.";
        QTest::newRow("presence") << int(Reason::PresenceNotConfirmed) << QStringList() << 0
                                  << "Votre présence devant la caméra n'a pas pu être confirmée. L'examen a été "
                                     "terminé automatiquement.";
        QTest::newRow("another exam") << int(Reason::AnotherExamPrepared) << QStringList() << 0
                                      << "L'examen a été interrompu : un autre examen a été ouvert.";
    }
    void endingTexts()
    {
        QFETCH(int, reason);
        QFETCH(QStringList, programs);
        QFETCH(int, infractions);
        QFETCH(QString, text);
        // The ending is built by brace initialisation in the order reason, labels, infraction
        // count, so this test relies on that order of AttemptEnding's members. Program labels are
        // joined with a comma and a space; with no labels, the colon and the list are left out.
        QCOMPARE(endingText({ AttemptEnding::Reason(reason), programs, infractions }), text);
    }

    // infractionWarningDialog is given the exits made so far and the further attempts allowed, 2
    // and 3 here, and both numbers must appear in the message. The warning has a single
    // acknowledge button, so its cancel is empty. terminatedForInfractionsDialog states the total,
    // 4, and that the session is flagged for checking.
    void warningTexts()
    {
        const DialogText warning = infractionWarningDialog(2, 3);
        QCOMPARE(warning.title, QStringLiteral("Avertissement"));
        QCOMPARE(warning.confirm, QStringLiteral("J'ai compris"));
        QVERIFY(warning.cancel.isEmpty());
        QVERIFY(warning.message.startsWith(
            QStringLiteral("Vous avez quitté la fenêtre d'examen ou tenté un raccourci de sortie à 2 reprises.\n\n")));
        QVERIFY(warning.message.contains(QStringLiteral("Au bout de 3 tentatives supplémentaires")));
        QVERIFY(warning.message.endsWith(QStringLiteral("jusqu'à la fin de l'épreuve.")));
        const DialogText ended = terminatedForInfractionsDialog(4);
        QCOMPARE(ended.title, QStringLiteral("Examen terminé"));
        QVERIFY(ended.message.startsWith(QStringLiteral("L'examen a été terminé automatiquement après 4 sorties")));
        QVERIFY(ended.message.contains(QStringLiteral("La session est signalée pour vérification")));
        QCOMPARE(timeExpiredDialog().title, QStringLiteral("Temps écoulé"));
    }

    // mediaKind reads the type without regard to case, treats an empty type as an image and
    // returns None for a blank URL whatever the type. Fetchability is judged apart from the kind:
    // file, qrc and ftp URLs and URLs with a user and password still get Image, yet only the plain
    // http and https rows are fetchable.
    void media_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("fetchable");
        QTest::newRow("image over https") << "https://cdn.example/q1.png"
                                          << "image" << int(MediaKind::Image) << true;
        QTest::newRow("video, type in capitals") << "http://127.0.0.1:8/v.mp4"
                                                 << "VIDEO" << int(MediaKind::Video) << true;
        QTest::newRow("audio") << "https://cdn.example/a.ogg"
                               << "audio" << int(MediaKind::Audio) << true;
        QTest::newRow("no type is an image") << "https://cdn.example/x"
                                             << "" << int(MediaKind::Image) << true;
        QTest::newRow("blank url") << "   "
                                   << "image" << int(MediaKind::None) << false;
        QTest::newRow("local file") << "file:///etc/passwd"
                                    << "image" << int(MediaKind::Image) << false;
        QTest::newRow("resource of the program") << "qrc:/app/icon.png"
                                                 << "image" << int(MediaKind::Image) << false;
        QTest::newRow("credentials in the url") << "https://user:pw@cdn.example/x.png"
                                                << "image" << int(MediaKind::Image) << false;
        QTest::newRow("ftp") << "ftp://cdn.example/x.png"
                             << "image" << int(MediaKind::Image) << false;
    }
    void media()
    {
        QFETCH(QString, url);
        QFETCH(QString, type);
        QFETCH(int, kind);
        QFETCH(bool, fetchable);
        QCOMPARE(int(mediaKind(url, type)), kind);
        // The URL is trimmed before QUrl parses it, so the blank row reaches isFetchableMediaUrl
        // as an empty URL and must be rejected.
        QCOMPARE(isFetchableMediaUrl(QUrl(url.trimmed())), fetchable);
    }
};

// PELLIX_TEST_MAIN comes from TestEnvironment.h. Because Q_OBJECT sits in this .cpp, the generated
// TestExamViewRules.moc has to be included after the class so that its meta-object code is
// compiled in.
PELLIX_TEST_MAIN(TestExamViewRules)
#include "TestExamViewRules.moc"
