// The "qcm/<id>/questions" reply: shape check, then the question set with the answer-revealing keys
// taken out.
#include "FuzzEnvironment.h"
#include "QcmLists.h"

namespace {

bool revealsAnswer(const QJsonObject& object)
{
    for (const QString& key : QcmLists::answerRevealingKeys()) {
        if (object.contains(key))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonDocument doc = QJsonDocument::fromJson(FuzzEnvironment::bytes(data, size));
    QcmLists::isQuestionReplyShape(doc);
    const QcmLists::QuestionSet set = QcmLists::questionSet(doc.object());
    // Whatever the server sent, no question nor answer handed on may tell the right answer.
    for (qsizetype i = set.withMetadata ? 1 : 0; i < set.items.size(); ++i) {
        const QJsonObject question = set.items.at(i).toObject();
        if (revealsAnswer(question))
            FuzzEnvironment::fail("a question keeps an answer-revealing key");
        const QJsonArray answers = question.value(QStringLiteral("answers")).toArray();
        for (const QJsonValue& answer : answers) {
            if (revealsAnswer(answer.toObject()))
                FuzzEnvironment::fail("an answer keeps an answer-revealing key");
        }
    }
    return 0;
}
