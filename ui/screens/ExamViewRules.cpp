/*
 * Pure helpers that turn exam state into texts, dialog contents and small decisions for the exam
 * view: bitmasks for multiple-choice answers, counters, timer text and colour tone, the gate
 * before starting, check statuses, finished-screen contents, ending texts and media
 * classification. None keeps state, and each result depends only on its arguments, so the view may
 * call them in any order. Every string goes through the "ExamView" translation context, the one
 * the view's own tr() uses, so both share a single set of translations.
 */
#include "ExamViewRules.h"

#include "ConfirmDialog.h"

#include <QCoreApplication>

namespace ExamViewRules {

namespace {
    // Uses the "ExamView" context so these free functions find the same translations as strings
    // written inside the view class.
    QString tr(const char* text)
    {
        return QCoreApplication::translate("ExamView", text);
    }

    // Yields the number, a space and the chosen word; plural(1, "question", "questions", false)
    // gives "1 question", and a count of 3 gives "3 questions".
    QString plural(int count, const QString& singular, const QString& several, bool severalFromTwo)
    {
        const bool many = severalFromTwo ? count >= 2 : count > 1;
        return QString::number(count) + QLatin1Char(' ') + (many ? several : singular);
    }

    QString twoDigits(int value)
    {
        // Pads to at least two characters with zeros, so 5 becomes "05" and 123 stays "123".
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    }

    QString finalSentence()
    {
        return tr("Une fois l'examen terminé, vous ne pourrez plus modifier vos réponses.");
    }
} // namespace

bool optionFitsMask(int option)
{
    // Only options from 0 to kMaskOptions - 1 have a bit in the answer mask.
    return option >= 0 && option < kMaskOptions;
}

int maskAfterToggle(int current, int option, bool ticked)
{
    // A negative answer, meaning none given, starts from an empty mask.
    const unsigned start = current < 0 ? 0u : static_cast<unsigned>(current);
    // An option with no bit leaves the mask as it was, so no other option gets ticked or cleared.
    if (!optionFitsMask(option))
        return static_cast<int>(start);
    // For a current mask of 5 (options 0 and 2), ticking option 1 gives 7, and unticking option 2
    // gives 1.
    const unsigned bit = 1u << static_cast<unsigned>(option);
    return static_cast<int>(ticked ? (start | bit) : (start & ~bit));
}

bool isOptionTicked(int value, int option)
{
    // Both -1 (no answer) and 0 (empty mask) show every box unticked; for value 5, options 0 and 2
    // report ticked.
    return value > 0 && optionFitsMask(option) && (static_cast<unsigned>(value) & (1u << option)) != 0;
}

bool isAnswered(int value, bool multiple)
{
    // A multiple-choice question counts as answered only with at least one bit set; for a single
    // choice, option index 0 is a real answer and only negatives mean none.
    return multiple ? value > 0 : value >= 0;
}

QString questionCounter(int index, int total)
{
    // The index is zero-based and shown one-based, so index 0 of 20 reads "QUESTION 1 / 20".
    return tr("QUESTION %1 / %2").arg(index + 1).arg(total);
}

QString timerText(int remainingSeconds)
{
    // For 3725 seconds: 3725 / 3600 = 1 hour, 125 / 60 = 2 minutes, 5 seconds, giving "01:02:05";
    // hours are not capped, so 100 hours print as "100".
    return QStringLiteral("%1:%2:%3")
        .arg(twoDigits(remainingSeconds / 3600), twoDigits((remainingSeconds % 3600) / 60),
            twoDigits(remainingSeconds % 60));
}

QString timerTone(int remainingSeconds)
{
    // Below five minutes the tone is "danger" and below ten it is "warning"; the empty string
    // means the default look, which the view compares against the label's current property.
    if (remainingSeconds <= 299)
        return QStringLiteral("danger");
    if (remainingSeconds <= 599)
        return QStringLiteral("warning");
    return {};
}

int elapsedPercent(int remainingSeconds, int limitSeconds)
{
    // -1 tells the caller there is no usable limit, and it also keeps the division below from
    // dividing by zero.
    if (limitSeconds <= 0)
        return -1;
    // In 64 bits: a remaining time near the int range would overflow the product.
    return static_cast<int>(100 - (static_cast<qint64>(remainingSeconds) * 100) / limitSeconds);
}

QString reviewTitle(int returnIndex, int total)
{
    // Any return point before the last question gives the overview title; a return point on the
    // last question means the candidate went through every question.
    return returnIndex < total - 1 ? tr("Vue d'ensemble de l'examen") : tr("Vous avez parcouru toutes les questions");
}

QString reviewSummary(int answered, int total)
{
    return tr("Vous avez répondu à %1 sur %2. Vous pouvez encore revenir sur une question en cas de doute, puis "
              "terminer l'examen.")
        .arg(plural(answered, tr("question"), tr("questions"), false))
        .arg(total);
}

QString unansweredCallout(int unanswered)
{
    return tr("%1 sans réponse.").arg(plural(unanswered, tr("question"), tr("questions"), true));
}

DialogText finishDialog(int unanswered)
{
    // With nothing unanswered the dialog is a plain confirmation; otherwise it is a warning whose
    // buttons read "finish anyway" and "go back".
    if (unanswered < 1)
        return { tr("Soumettre vos réponses ?"), finalSentence(), ConfirmDialog::Default, tr("Terminer l'examen"),
            tr("Annuler") };
    // Singular only for exactly one, so 1 reads "1 question … n'a pas" and 3 reads "3 questions …
    // n'ont pas".
    const QString count
        = QString::number(unanswered) + QLatin1Char(' ') + (unanswered == 1 ? tr("question") : tr("questions"));
    const QString sentence
        = (unanswered == 1 ? tr("%1 n'a pas de réponse.") : tr("%1 n'ont pas de réponse.")).arg(count);
    return { tr("Terminer avec des questions sans réponse ?"), sentence + QLatin1Char(' ') + finalSentence(),
        ConfirmDialog::Warning, tr("Terminer quand même"), tr("Revenir") };
}

DialogText timeExpiredDialog()
{
    return { tr("Temps écoulé"),
        tr("Le temps imparti pour l'examen est écoulé. Vos réponses ont été soumises automatiquement."),
        ConfirmDialog::Warning, tr("OK"), {} };
}

DialogText infractionWarningDialog(int count, int remaining)
{
    return { tr("Avertissement"),
        tr("Vous avez quitté la fenêtre d'examen ou tenté un raccourci de sortie à %1 reprises.\n\nCes actions sont "
           "enregistrées et transmises au surveillant. Au bout de %2 tentatives supplémentaires, l'examen sera "
           "terminé automatiquement et vos réponses seront soumises en l'état.\n\nRestez sur la fenêtre d'examen "
           "jusqu'à la fin de l'épreuve.")
            .arg(count)
            .arg(remaining),
        ConfirmDialog::Warning, tr("J'ai compris"), {} };
}

DialogText terminatedForInfractionsDialog(int count)
{
    return { tr("Examen terminé"),
        tr("L'examen a été terminé automatiquement après %1 sorties de la fenêtre ou tentatives de raccourci.\n\nVos "
           "réponses ont été soumises et seront corrigées normalement : vous ne perdez pas votre travail.\n\nLa "
           "session est signalée pour vérification par un surveillant, qui examinera les éléments enregistrés. "
           "Aucune conclusion n'est tirée automatiquement.")
            .arg(count),
        ConfirmDialog::Warning, tr("OK"), {} };
}

// Checks run in a fixed order, and the first unmet one decides the dialog; the leading flag is
// true for each refusal and false only for the final confirmation, which is reached only when
// every check passes.
StartStep startStep(bool disclaimerAccepted, bool presenceValidated, int questionCount)
{
    if (!disclaimerAccepted)
        return { true,
            { tr("Conditions"), tr("Veuillez accepter le disclaimer avant de commencer."), ConfirmDialog::Warning,
                tr("OK"), {} } };
    if (!presenceValidated)
        return { true,
            { tr("Validation humaine"), tr("La validation humaine doit être complétée."), ConfirmDialog::Warning,
                tr("OK"), {} } };
    if (questionCount <= 0)
        return { true,
            { tr("Erreur"), tr("Les questions ne sont pas encore chargées. Veuillez patienter ou actualiser."),
                ConfirmDialog::Warning, tr("OK"), {} } };
    return { false,
        { tr("Confirmation"),
            tr("Êtes-vous prêt à commencer l'examen?\nL'examen contient %1 questions. Une fois commencé, "
               "l'application passera en mode plein écran.")
                .arg(questionCount),
            ConfirmDialog::Default, tr("Commencer"), tr("Annuler") } };
}

bool allChecksPassed(const QList<int>& statuses)
{
    // Passes only when every status equals 1; an empty list passes.
    for (int status : statuses) {
        if (status != 1)
            return false;
    }
    return true;
}

bool noCheckBlocksStart(const QList<int>& statuses)
{
    // Only statuses 0 and 2 block the start; any other value passes, and so does an empty list.
    for (int status : statuses) {
        if (status == 0 || status == 2)
            return false;
    }
    return true;
}

QString countdownText(int seconds)
{
    return tr("Retour automatique dans %1 secondes...").arg(seconds);
}

FinishedScreen finishedScreen(FinishedKind kind)
{
    // Flags left unset by a case keep the struct's defaults, so each case sets only the buttons it
    // offers.
    FinishedScreen screen;
    switch (kind) {
    case FinishedKind::Sending:
        screen.title = tr("Examen terminé");
        screen.message = tr("Envoi de vos réponses en cours…");
        screen.icon = QStringLiteral("dots");
        screen.tone = QStringLiteral("warning");
        break;
    case FinishedKind::SendingStored:
        screen.title = tr("Examen terminé");
        screen.message = tr("Envoi de vos réponses en cours… Elles sont déjà enregistrées sur cet ordinateur : si "
                            "l'envoi n'aboutit pas, elles seront envoyées automatiquement. Vous pouvez revenir au "
                            "tableau de bord sans attendre.");
        screen.icon = QStringLiteral("dots");
        screen.tone = QStringLiteral("warning");
        screen.dashboard = true;
        break;
    case FinishedKind::Sent:
        screen.title = tr("Examen terminé");
        screen.message = tr("Vos réponses ont été envoyées. Les résultats seront disponibles sous peu.");
        screen.icon = QStringLiteral("check");
        screen.tone = QStringLiteral("success");
        screen.countdown = screen.close = true;
        break;
    case FinishedKind::Queued:
        // The server may have answered (overloaded, say) or not at all: either way it did not take
        // the answers now, and the replay sends this very copy; a retry here would add a second.
        screen.title = tr("Réponses enregistrées");
        screen.message = tr("Le serveur ne peut pas recevoir vos réponses pour le moment. Elles sont enregistrées "
                            "sur cet ordinateur et seront envoyées automatiquement. Vos résultats seront "
                            "disponibles une fois vos réponses envoyées.");
        screen.icon = QStringLiteral("check");
        screen.tone = QStringLiteral("warning");
        screen.dashboard = true;
        break;
    case FinishedKind::AwaitingSignIn:
        screen.title = tr("Réponses enregistrées");
        screen.message = tr("Votre session a expiré avant l'envoi de vos réponses. Elles sont enregistrées sur cet "
                            "ordinateur et seront envoyées automatiquement à votre prochaine connexion. Vos résultats "
                            "seront disponibles une fois vos réponses envoyées.");
        screen.icon = QStringLiteral("check");
        screen.tone = QStringLiteral("warning");
        screen.dashboard = true;
        break;
    case FinishedKind::Refused:
        screen.title = tr("Réponses refusées");
        screen.message = tr("Le serveur a refusé vos réponses. Elles sont conservées sur cet ordinateur : rien de ce "
                            "que vous avez répondu n'est perdu. Vous pouvez les envoyer à nouveau ou revenir au "
                            "tableau de bord.");
        screen.icon = QStringLiteral("cross");
        screen.tone = QStringLiteral("danger");
        screen.resend = screen.dashboard = true;
        break;
    case FinishedKind::NotSaved:
        screen.title = tr("Réponses non enregistrées");
        screen.message = tr("Vos réponses n'ont pas pu être envoyées et n'ont PAS pu être enregistrées sur cet "
                            "ordinateur. Envoyez-les à nouveau avant de quitter.");
        screen.icon = QStringLiteral("cross");
        screen.tone = QStringLiteral("danger");
        screen.resend = screen.dashboard = true;
        break;
    case FinishedKind::Local:
        screen.title = tr("Examen terminé");
        screen.message = tr("Mode démonstration : vos réponses n'ont pas été envoyées et aucun résultat ne sera "
                            "disponible.");
        screen.icon = QStringLiteral("cross");
        screen.tone = QStringLiteral("warning");
        screen.dashboard = true;
        break;
    }
    return screen;
}

QString endingText(const AttemptEnding& ending)
{
    using Reason = AttemptEnding::Reason;
    // Each reason returns its own sentence; the empty string after the switch is reached only for
    // a value outside the listed reasons.
    switch (ending.reason) {
    case Reason::Finished:
        return tr("Vous avez terminé l'examen.");
    case Reason::TimeExpired:
        return tr("Le temps imparti pour l'examen est écoulé.");
    case Reason::Infractions:
        return tr("L'examen a été terminé automatiquement après %1 sorties de la fenêtre ou tentatives de raccourci.")
            .arg(ending.infractionCount);
    case Reason::ForbiddenProgram:
        // With no program names the sentence drops the list rather than end with an empty colon.
        if (ending.programs.isEmpty())
            return tr("Applications interdites détectées. L'examen a été terminé automatiquement.");
        return tr("Applications interdites détectées : %1. L'examen a été terminé automatiquement.")
            .arg(ending.programs.join(QStringLiteral(", ")));
    case Reason::PresenceNotConfirmed:
        return tr("Votre présence devant la caméra n'a pas pu être confirmée. L'examen a été terminé "
                  "automatiquement.");
    case Reason::AnotherExamPrepared:
        return tr("L'examen a été interrompu : un autre examen a été ouvert.");
    }
    return {};
}

MediaKind mediaKind(const QString& url, const QString& type)
{
    // A blank URL means no media whatever the type; any type other than video or audio, including
    // an empty one, is treated as an image, and the type is compared without regard to case, so
    // "VIDEO" counts as video.
    if (url.trimmed().isEmpty())
        return MediaKind::None;
    const QString kind = type.toLower();
    if (kind == QLatin1String("video"))
        return MediaKind::Video;
    if (kind == QLatin1String("audio"))
        return MediaKind::Audio;
    return MediaKind::Image;
}

bool isFetchableMediaUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty() && url.userInfo().isEmpty();
}

} // namespace ExamViewRules
