#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// How an exam's time limit follows from the server's question list: a leading metadata element,
// the first element's own keys, the questions' limits, or a default of 60 minutes.
namespace ExamTimeLimit {

struct Decision
{
    bool found = false;
    qint64 minutes = 0;
    // The record that says where the limit came from, and whether it is a debug record.
    QString event;
    bool debugRecord = false;
    QJsonObject data;
};

// Whether the first element of a list is the metadata element rather than a question.
bool isMetadataElement(const QJsonValue& first);
// The questions shown to the candidate: the list without its metadata element.
QJsonArray questionsOf(const QJsonArray& list);
// The explicit limit of a non-empty list, tried source by source; not found when none applies.
Decision explicitLimit(const QJsonArray& list);
// The rule for a list that set no explicit limit: a metadata "qcm_time_limit" or a non-question
// "time_limit" anywhere in the list, whatever its sign, otherwise 60 minutes.
Decision defaultLimit(const QJsonArray& list);
// Minutes to seconds without overflowing an int: limits far beyond a lifetime saturate.
int secondsFromMinutes(qint64 minutes);

} // namespace ExamTimeLimit
