/*
 * Fingerprints the questions as shown. Each question becomes one byte string of its id, text and
 * answers, and all of these strings feed one SHA-256 in array order, so reordering questions or
 * answers changes the result.
 */
#include "QuestionsHash.h"

#include <QCryptographicHash>
#include <QJsonObject>

namespace QuestionsHash {

QString compute(const QJsonArray& questions)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QJsonValue& element : questions) {
        const QJsonObject question = element.toObject();
        // A missing or non-integer id reads as 0. For id 7, text "A" and one answer with id 1 and
        // text "x", the string is "7|A|1:x,".
        QByteArray text = QByteArray::number(question.value(QStringLiteral("id")).toInteger(0));
        text += '|';
        text += question.value(QStringLiteral("question_text")).toString().toUtf8();
        text += '|';
        const QJsonArray answers = question.value(QStringLiteral("answers")).toArray();
        for (const QJsonValue& answerValue : answers) {
            const QJsonObject answer = answerValue.toObject();
            text += QByteArray::number(answer.value(QStringLiteral("id")).toInteger(0));
            text += ':';
            text += answer.value(QStringLiteral("text")).toString().toUtf8();
            text += ',';
        }
        hash.addData(text);
    }
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace QuestionsHash
