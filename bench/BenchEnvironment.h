#pragma once

// A private home for a benchmark run: test-mode standard paths under a temporary HOME and the
// application's names, so that the logger and the queue write there and not into the user's data.
#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

class BenchEnvironment
{
public:
    BenchEnvironment()
    {
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("PELLIX_TEST_NO_TIMERS", "1");
        QStandardPaths::setTestModeEnabled(true);
    }

    // Call once the application object exists.
    static void setApplicationNames()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Pellix"));
        QCoreApplication::setApplicationName(QStringLiteral("Pellix Exam Client"));
    }

private:
    QTemporaryDir m_home;
};
