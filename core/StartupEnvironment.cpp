/*
 * Decides at start-up, from DISPLAY alone, whether to force the X11 platform plugin, writes that
 * choice, and reports the session afterwards; read feeds decide the variables of this process.
 */
#include "StartupEnvironment.h"

#include <QtGlobal>

StartupEnvironment StartupEnvironment::decide(
    const QByteArray& sessionType, const QByteArray& platform, const QByteArray& display)
{
    StartupEnvironment env;
    env.sessionType = QString::fromLocal8Bit(sessionType);
    env.requestedPlatform = QString::fromLocal8Bit(platform);
    env.x11 = !display.isEmpty();
    // Session type and requested platform play no part here: with DISPLAY set, even a Wayland
    // session, or an explicitly requested plugin, is switched to xcb.
    env.forceXcb = env.x11;
    return env;
}

StartupEnvironment StartupEnvironment::read()
{
    return decide(qgetenv("XDG_SESSION_TYPE"), qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"));
}

void StartupEnvironment::apply() const
{
    if (forceXcb)
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb"));
}

QJsonObject StartupEnvironment::displaySessionData(const QString& loadedPlatform) const
{
    return QJsonObject { { QStringLiteral("sessionType"), sessionType },
        { QStringLiteral("requestedPlatform"), requestedPlatform }, { QStringLiteral("platform"), loadedPlatform },
        { QStringLiteral("x11"), x11 } };
}
