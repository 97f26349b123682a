/*
 * Pure functions behind the supervisor screen: clock text, progress of the time limit, photo
 * labels, and the policy settings as nested JSON objects. None keeps state.
 */
#include "AdminExamRules.h"

#include <QObject>
#include <QtGlobal>

namespace AdminExamRules {

QString clockText(int seconds)
{
    const int clamped = qMax(0, seconds);
    return QStringLiteral("%1:%2")
        .arg(clamped / 60, 2, 10, QLatin1Char('0'))
        .arg(clamped % 60, 2, 10, QLatin1Char('0'));
}

int progressValue(int remainingSeconds, int limitMinutes)
{
    if (limitMinutes <= 0)
        return -1;
    // 64 bits: the server's numbers are not bounded, and both products can pass 2^31.
    const qint64 used = 100 - qint64(remainingSeconds) * 100 / (qint64(limitMinutes) * 60);
    return int(qBound(qint64(0), used, qint64(100)));
}

QString photoEntryText(int k, const QDateTime& now)
{
    return QObject::tr("Photo #%1 (%2)")
        .arg(k)
        .arg(now.addSecs(-60 * qint64(k - 1)).toString(QStringLiteral("HH:mm:ss")));
}

QJsonObject policyObject(const PolicySettings& settings)
{
    return {
        { QStringLiteral("security"),
            QJsonObject { { QStringLiteral("check_processes"), settings.checkProcesses },
                { QStringLiteral("force_fullscreen"), settings.forceFullscreen },
                { QStringLiteral("use_hooks"), settings.useHooks } } },
        { QStringLiteral("surveillance"),
            QJsonObject { { QStringLiteral("enable_photos"), settings.enablePhotos },
                { QStringLiteral("photo_interval"), settings.photoIntervalSeconds },
                { QStringLiteral("enable_recording"), settings.enableRecording } } },
        { QStringLiteral("time"),
            QJsonObject { { QStringLiteral("enable_time_limit"), settings.enableTimeLimit },
                { QStringLiteral("default_time_limit"), settings.defaultTimeLimitMinutes } } },
    };
}

} // namespace AdminExamRules
