#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

// The supervisor view's readings of an exam's times.
namespace AdminExamRules {

// Minutes and seconds, each with at least two digits: 3725 s reads "62:05". A negative time from
// the server reads as "00:00".
QString clockText(int seconds);
// How much of the time limit is used, 0 to 100, truncated; -1 when there is no positive limit to
// measure against.
int progressValue(int remainingSeconds, int limitMinutes);
// The k-th photo (1 the newest), as the list names it, taken to be a minute older than the one before.
QString photoEntryText(int k, const QDateTime& now);

// The exam-policy settings of the configuration page, as the server receives them.
struct PolicySettings
{
    bool checkProcesses = true;
    bool forceFullscreen = true;
    bool useHooks = true;
    bool enablePhotos = true;
    int photoIntervalSeconds = 60;
    bool enableRecording = false;
    bool enableTimeLimit = true;
    int defaultTimeLimitMinutes = 60;
};
QJsonObject policyObject(const PolicySettings& settings);

} // namespace AdminExamRules
