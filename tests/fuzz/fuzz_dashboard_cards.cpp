// A QCM list reply as the dashboard reads it: the assigned list split into cards and history, the
// completed QCMs merged with their attempts, and every card's content read with its fallbacks.
#include "DashboardLists.h"
#include "FuzzEnvironment.h"
#include "HistoryRows.h"
#include "QcmCardContent.h"
#include "QcmLists.h"

#include <QJsonDocument>

namespace {

// Each card is read the way the dashboard shows it, after the default difficulty has been filled
// in, so an input without a difficulty still has to give a non-empty one.
void checkCard(const QJsonObject& qcm)
{
    const QcmCardContent card = QcmCardContent::fromJson(DashboardLists::withDefaultDifficulty(qcm));
    if (card.progress < 0 || card.progress > 100)
        FuzzEnvironment::fail("a card's progress is outside 0..100");
    if (card.title.isEmpty() || card.difficulty.isEmpty())
        FuzzEnvironment::fail("a card has no title or no difficulty");
    if (card.tone != QLatin1String("success") && card.tone != QLatin1String("warning")
        && card.tone != QLatin1String("danger"))
        FuzzEnvironment::fail("a card has an unknown tone");
    // The card's id must come from the same raw-id-to-text conversion the content reader uses, so
    // the two can never drift apart.
    if (card.id != QcmCardContent::idText(QcmCardContent::rawId(qcm)))
        FuzzEnvironment::fail("a card's id differs from its raw id");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body = FuzzEnvironment::bytes(data, size);
    // Such keys may be missed by lookup, as FuzzEnvironment.h notes, which would make the member
    // comparison below fail whatever the merge did.
    if (FuzzEnvironment::holdsByteOrderMark(body))
        return 0;
    // An unreadable or non-object document gives an empty object, so everything below then runs
    // over empty lists.
    const QJsonObject reply = QJsonDocument::fromJson(body).object();
    const QJsonArray cards = QcmLists::assignedCards(reply);
    const DashboardLists::Split split = DashboardLists::splitAssigned(cards);
    // The split is a partition: each assigned card lands on exactly one side, with none dropped
    // and none duplicated.
    if (split.available.size() + split.completed.size() != cards.size())
        FuzzEnvironment::fail("the split lost or made up a card");
    // Only status "completed" may go to the history, and the loop below checks that no such card
    // stays available.
    for (const QJsonValue& value : split.completed) {
        if (value.toObject().value(QLatin1String("status")).toString() != QLatin1String("completed"))
            FuzzEnvironment::fail("a card that is not completed went to the history");
    }
    for (const QJsonValue& value : split.available) {
        if (value.toObject().value(QLatin1String("status")).toString() == QLatin1String("completed"))
            FuzzEnvironment::fail("a completed card stayed on the dashboard");
        checkCard(value.toObject());
    }

    const QJsonArray history = DashboardLists::mergeCompletedAttempts(reply);
    const QJsonArray completed = reply.value(QLatin1String("completedQcms")).toArray();
    // History entries pair with completedQcms by index, and the loop below relies on this to
    // compare merged i with original i.
    if (history.size() != completed.size())
        FuzzEnvironment::fail("the history lost or made up a completed QCM");
    for (qsizetype i = 0; i < history.size(); ++i) {
        const QJsonObject merged = history.at(i).toObject();
        const QJsonObject original = completed.at(i).toObject();
        for (auto it = original.constBegin(); it != original.constEnd(); ++it) {
            static const QStringList attemptKeys { QStringLiteral("completed_at"), QStringLiteral("time_spent"),
                QStringLiteral("best_score"), QStringLiteral("best_percentage") };
            // The merge may overwrite only the four attempt keys. For example, {id:1,
            // best_score:2} merging to {id:1, best_score:5} passes, but a changed id fails.
            if (!attemptKeys.contains(it.key()) && merged.value(it.key()) != it.value())
                FuzzEnvironment::fail("merging an attempt changed a QCM's own data");
        }
        // Merged entries must also meet every card rule, since the history shows them as cards
        // too.
        checkCard(merged);
        // The history table's row for it.
        if (HistoryRows::questionsOf(merged) == 0)
            FuzzEnvironment::fail("a history score without a denominator");
        const double percentage = HistoryRows::bestPercentageOf(merged);
        // Every cell must have text even when "completed_at" is missing, because dateText then
        // receives an empty string.
        if (HistoryRows::scoreText(merged).isEmpty() || HistoryRows::percentageText(percentage).isEmpty()
            || HistoryRows::statusText(percentage).isEmpty() || HistoryRows::bandOf(percentage).marker.isEmpty()
            || HistoryRows::dateText(merged.value(QLatin1String("completed_at")).toString()).isEmpty())
            FuzzEnvironment::fail("a history cell is empty");
    }
    return 0;
}
