#pragma once

#include <QString>

class QWidget;

// Hiding the exam window from other programs' screen captures. X11 offers no such exclusion: every
// request fails with one fixed reason, which the exam's log and proctoring events report.
namespace CaptureExclusion {

bool isSupported();
bool enable(QWidget* window);
bool disable(QWidget* window);
bool isEnabled(QWidget* window);
// The reason the most recent enable() failed; empty until the first call.
QString lastError();

// Lifts the exclusion for the duration of the client's own screen grab and restores it afterwards.
class Guard
{
public:
    explicit Guard(QWidget* window);
    ~Guard();

private:
    Q_DISABLE_COPY(Guard)

    QWidget* m_window = nullptr;
    bool m_active = false;
};

} // namespace CaptureExclusion
