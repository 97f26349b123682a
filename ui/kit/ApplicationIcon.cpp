#include "ApplicationIcon.h"

#include <QSize>
#include <QString>

QIcon applicationIcon()
{
    // Window managers draw this icon in title bars, task bars and window switchers, 128 pixels at
    // most. A 256-pixel image in the set made the sign-in window appear some 15 ms later: every
    // size is decoded and sent to the X server before the first window is mapped.
    QIcon icon;
    for (const int size : { 16, 32, 48, 64, 128 })
        icon.addFile(QStringLiteral(":/app/icon_%1.png").arg(size), QSize(size, size));
    return icon;
}
