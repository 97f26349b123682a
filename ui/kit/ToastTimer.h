#pragma once

#include <functional>

class QObject;

// Where a toast waits out its display time. Production uses a single-shot timer in the toast's
// context; tests put in one that records the times and fires when the test says so, so that toast
// timing is checked without waiting for it.
class ToastTimer
{
public:
    virtual ~ToastTimer() = default;
    // Calls fire after delayMs on the event loop, unless context is destroyed first.
    virtual void schedule(int delayMs, QObject* context, std::function<void()> fire) = 0;
};
