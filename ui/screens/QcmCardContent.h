#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// What a QCM card shows, read from the server's QCM object with every fallback applied. Kept apart
// from the widget so that the reading rules can be checked without building one.
struct QcmCardContent
{
    QString id;
    bool completed = false;
    QString difficulty;
    QString tone;
    int remainingPassages = 1;
    QString title;
    QString description;
    int minutes = 0;
    int questionCount = 0;
    int progress = 0;

    static QcmCardContent fromJson(const QJsonObject& qcm);

    // "qcm_id", or "id" when that one is missing or null.
    static QJsonValue rawId(const QJsonObject& qcm);
    static QString idText(const QJsonValue& raw);
    static QString difficultyTone(const QString& difficulty);
    // The bar's value: bounded before it is rounded, so that no server number can overflow.
    static int progressValue(double progress, bool completed);
};
