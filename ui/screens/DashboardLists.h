#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The dashboard's reading of the server's QCM lists and account data.
namespace DashboardLists {

struct Split
{
    QJsonArray available;
    QJsonArray completed;
};

// Entries whose "status" is exactly "completed" go to the history; the rest stay on the dashboard.
Split splitAssigned(const QJsonArray& qcms);
// The completed QCMs of a list reply, each merged with its first attempt ("quizId" equal to "id").
QJsonArray mergeCompletedAttempts(const QJsonObject& data);
// What a card is built from: the entry with "difficulty" defaulted to "Débutant".
QJsonObject withDefaultDifficulty(const QJsonObject& qcm);
// The part of the address before its first "@", or the whole address when that part is empty.
QString userNameFromEmail(const QString& email);
// The avatar's letter: the name's first character in upper case, "U" without a name.
QString avatarInitial(const QString& userName);

} // namespace DashboardLists
