// A "qcm/<id>/questions" reply as the exam reads its time limit: the question set, then the limit
// from the metadata element, the first element's keys or the questions, or the default. Whatever
// the numbers, the candidate sees every question and a limit in seconds that did not overflow.
#include "ExamTimeLimit.h"
#include "FuzzEnvironment.h"
#include "QcmLists.h"

#include <QJsonDocument>

#include <climits>

namespace {

void checkSeconds(qint64 minutes)
{
    const int seconds = ExamTimeLimit::secondsFromMinutes(minutes);
    const qint64 exact = minutes > LLONG_MAX / 60 ? LLONG_MAX : minutes < LLONG_MIN / 60 ? LLONG_MIN : minutes * 60;
    if (qint64(seconds) != qBound(-qint64(INT_MAX), exact, qint64(INT_MAX)))
        FuzzEnvironment::fail("a limit in minutes turned into other seconds than it is");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonDocument doc = QJsonDocument::fromJson(FuzzEnvironment::bytes(data, size));
    const QJsonArray list = QcmLists::questionSet(doc.object()).items;
    if (list.isEmpty())
        return 0;
    const QJsonArray questions = ExamTimeLimit::questionsOf(list);
    if (questions.size() != list.size() - (ExamTimeLimit::isMetadataElement(list.first()) ? 1 : 0))
        FuzzEnvironment::fail("a question was lost or the metadata element shown as one");

    const ExamTimeLimit::Decision explicitLimit = ExamTimeLimit::explicitLimit(list);
    if (explicitLimit.found) {
        if (explicitLimit.event.isEmpty())
            FuzzEnvironment::fail("an explicit limit without the record of its source");
        checkSeconds(explicitLimit.minutes);
    }
    const ExamTimeLimit::Decision fallback = ExamTimeLimit::defaultLimit(list);
    if (fallback.event.isEmpty())
        FuzzEnvironment::fail("the default limit without the record of its source");
    checkSeconds(fallback.minutes);
    return 0;
}
