#pragma once

#include <QColor>
#include <QJsonObject>
#include <QString>

// The history table's reading of one completed QCM: each cell's text, and the colours of the
// percentage band.
namespace HistoryRows {

struct Band
{
    QString marker;
    QColor background;
    QColor text;
};

// The best score and percentage: "best_score" and "best_percentage", or, in an entry of the server
// client's QCM list, which names them "score" and "percentage", those.
int bestScoreOf(const QJsonObject& entry);
double bestPercentageOf(const QJsonObject& entry);
// The questions count, or 1 when it is 0, so that a score always has a denominator.
int questionsOf(const QJsonObject& entry);
QString dateText(const QString& completedAt);
QString scoreText(const QJsonObject& entry);
Band bandOf(double percentage);
QString percentageText(double percentage);
QString timeSpentText(int seconds);
QString questionsText(const QJsonObject& entry);
QString statusText(double percentage);
QString attemptsText(int attempts);

} // namespace HistoryRows
