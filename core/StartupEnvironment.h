#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// What start-up reads from the environment before the application object exists, and the one
// variable it may write: a set DISPLAY forces the X11 platform plugin.
struct StartupEnvironment
{
    QString sessionType; // XDG_SESSION_TYPE as read, empty when unset
    QString requestedPlatform; // QT_QPA_PLATFORM as read before any change, empty when unset
    bool x11 = false; // DISPLAY set and not empty
    bool forceXcb = false; // QT_QPA_PLATFORM must become "xcb"

    // Pure rule over raw values; a null array stands for an unset variable.
    static StartupEnvironment decide(
        const QByteArray& sessionType, const QByteArray& platform, const QByteArray& display);
    // Reads the three variables of this process.
    static StartupEnvironment read();
    // Writes QT_QPA_PLATFORM when forceXcb is set; call before the application object exists.
    void apply() const;
    // Data of the "linux_display_session" record, with the plugin the application really loaded.
    QJsonObject displaySessionData(const QString& loadedPlatform) const;
};
