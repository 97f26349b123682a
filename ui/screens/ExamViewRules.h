#pragma once

#include "AttemptEnding.h"

#include <QList>
#include <QString>
#include <QUrl>

// The exam screen's decisions, apart from its widgets: how a choice becomes an answer value, the
// texts of the counter, timer, review and finished screen, which dialog a finish or a start asks
// for, and which question media may be fetched.
namespace ExamViewRules {

// Answer values: -1 unanswered, the option index for a single answer, a bit mask for a multiple one.
// Bit i holds option i; bit 31 would turn the value negative, which reads as unanswered, so a
// multiple-choice question holds its first 31 options and the others cannot be ticked.
constexpr int kMaskOptions = 31;
bool optionFitsMask(int option);
// An option the mask cannot hold leaves the value as it was.
int maskAfterToggle(int current, int option, bool ticked);
bool isOptionTicked(int value, int option);
bool isAnswered(int value, bool multiple);

QString questionCounter(int index, int total);
QString timerText(int remainingSeconds);
// "danger" under 5 minutes, "warning" under 10, empty from 10 minutes on.
QString timerTone(int remainingSeconds);
// Share of the time limit already spent, in percent; -1 when no limit is known.
int elapsedPercent(int remainingSeconds, int limitSeconds);

QString reviewTitle(int returnIndex, int total);
QString reviewSummary(int answered, int total);
QString unansweredCallout(int unanswered);
constexpr int kReviewColumns = 12;

struct DialogText
{
    QString title;
    QString message;
    int variant = 0; // ConfirmDialog::Variant
    QString confirm;
    QString cancel; // empty: no cancel button
};

DialogText finishDialog(int unanswered);
DialogText timeExpiredDialog();
DialogText infractionWarningDialog(int count, int remaining);
DialogText terminatedForInfractionsDialog(int count);

// What "Démarrer l'examen" leads to: a refusal that only closes, or the confirmation.
struct StartStep
{
    bool refused = true;
    DialogText dialog;
};
StartStep startStep(bool disclaimerAccepted, bool presenceValidated, int questionCount);
// Check statuses as the controller reports them (1 = passed); an empty list counts as all passed.
bool allChecksPassed(const QList<int>& statuses);
// What the drawn list says about the start button: only a pending (0) or failed (2) check holds it
// back; a status this program does not know is drawn without an icon and blocks nothing.
bool noCheckBlocksStart(const QList<int>& statuses);

QString countdownText(int seconds);

// Where an ended attempt's answers stand, as the finished screen tells it.
enum class FinishedKind {
    Sending, // on their way
    SendingStored, // on their way, and already kept on this computer for the replay
    Sent, // accepted by the server
    Queued, // kept on this computer for an automatic replay
    AwaitingSignIn, // kept on this computer until the next sign-in
    Refused, // refused by the server, kept on this computer
    NotSaved, // neither delivered nor stored
    Local, // a demonstration: nothing to send them to, and no result to come
};
// What the finished screen says and offers.
struct FinishedScreen
{
    QString title;
    QString message;
    QString icon; // "check", "cross" or "dots"
    QString tone; // "success", "warning" or "danger"
    bool countdown = false; // counts down to the results
    bool close = false; // "Fermer": to the results now
    bool resend = false; // the same answers once more
    bool dashboard = false; // back to the dashboard, with no results to show
};
FinishedScreen finishedScreen(FinishedKind kind);
// Why the attempt ended, as the closing screen tells it.
QString endingText(const AttemptEnding& ending);

// Question media: "video" and "audio" go to the player, anything else is fetched as an image.
enum class MediaKind { None, Video, Audio, Image };
MediaKind mediaKind(const QString& url, const QString& type);
// Media addresses come from the server: only absolute http(s) URLs with a host are followed.
bool isFetchableMediaUrl(const QUrl& url);
constexpr qint64 kMaxImageBytes = 8 * 1024 * 1024;
constexpr int kMediaTransferTimeoutMs = 15000;
constexpr int kImageAllocationLimitMb = 64;
constexpr int kMaxImageWidth = 760;

} // namespace ExamViewRules
