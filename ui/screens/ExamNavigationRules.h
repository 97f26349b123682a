#pragma once

#include <QString>

// What the main window does with an Escape press swallowed during an exam.
namespace ExamNavigationRules {

struct EscapeToast
{
    QString text; // empty: no toast for this press
    int durationMs = 0;
    QString variant;
};

EscapeToast escapeToastFor(int count);
// From the seventh press of an attempt on, each press is reported as a full-screen exit.
bool reportsFullscreenExit(int count);

} // namespace ExamNavigationRules
