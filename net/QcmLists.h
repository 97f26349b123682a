#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// Reading the exam server's QCM lists and question sets, without Qt objects.
namespace QcmLists {

// A JSON number that is a whole number within int range.
std::optional<int> wholeInt(const QJsonValue& value);

// The text an assignment's "id" groups under: a string as it is, a whole int in decimal, "0" for
// anything else (other numbers, booleans, null, missing).
QString idText(const QJsonValue& id);

// The flat card list of a "qcm/assigned" reply, current form ("assignedQcms": one item per QCM
// with its "remaining_passages", then the completed ones) or legacy form ("completedQuizzes",
// "purchasedQuizIds").
QJsonArray assignedCards(const QJsonObject& reply);

// True for a reply of a known shape; anything else still yields empty lists but deserves a warning.
// Assigned list: an object in the current or the legacy form, each of whose lists, when present,
// is an array: a list of another type (null included) says nothing about the candidate's exams.
bool isAssignedReplyShape(const QJsonDocument& reply);
// True for a reply that says it failed ("success": false), whatever lists it carries.
bool isRefusal(const QJsonDocument& reply);
// Questions: an object whose "questions" is an array when "success" is true. A refusal ("success"
// not true) is an answer, not a malformed reply.
bool isQuestionReplyShape(const QJsonDocument& reply);

// Keys that would tell the candidate the right answer; never passed on from a question set.
const QStringList& answerRevealingKeys();

struct QuestionSet
{
    QJsonArray items;
    bool withMetadata = false;
    int timeLimit = 0;
    int questionsCount = 0;
};

// The questions of a "qcm/<id>/questions" reply with every answer-revealing key removed from the
// questions and their answers, preceded by a metadata element when the reply has "time_limit".
// Empty unless "success" is JSON true and "questions" is present.
QuestionSet questionSet(const QJsonObject& reply);

// QCM ids travel inside the request URL; only these characters cannot change its meaning.
bool isSafeQcmId(const QString& id);

// The message of a failed list or session request: a server status of 400 or more, else the
// network error, else the operation's own text.
QString failureText(const QString& fallback, bool hasReply, int httpStatus, int networkError, const QString& errorText);

// The message of an assigned-list reply that reads as neither of its forms.
QString unreadableReplyText();

} // namespace QcmLists
