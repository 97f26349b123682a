#include "CaptureExclusion.h"

namespace CaptureExclusion {

namespace {

    // Set and read on the GUI thread only (the exam controller), so it needs no lock of its own.
    QString& lastErrorText()
    {
        static QString text;
        return text;
    }

} // namespace

bool isSupported()
{
    return false;
}

bool enable(QWidget* window)
{
    Q_UNUSED(window)
    lastErrorText() = QStringLiteral("plateforme sans exclusion de capture");
    return false;
}

bool disable(QWidget* window)
{
    Q_UNUSED(window)
    return false;
}

bool isEnabled(QWidget* window)
{
    Q_UNUSED(window)
    return false;
}

QString lastError()
{
    return lastErrorText();
}

Guard::Guard(QWidget* window)
    : m_window(window)
{
}

Guard::~Guard()
{
    if (m_active)
        enable(m_window);
}

} // namespace CaptureExclusion
