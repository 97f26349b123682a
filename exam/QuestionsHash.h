#pragma once

#include <QJsonArray>
#include <QString>

// The fingerprint of the questions shown to the candidate, sent with the answers so the server
// can tell which wording they answered.
namespace QuestionsHash {

// Lower-case hexadecimal SHA-256 over "id|question_text|" and "answerId:text," per answer, for
// every question in order.
QString compute(const QJsonArray& questions);

} // namespace QuestionsHash
