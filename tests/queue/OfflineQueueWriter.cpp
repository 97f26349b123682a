// Test helper: enqueues submissions into the queue in the given directory as fast as it can,
// printing the committed size after each save, until it is killed.
#include "JsonLogger.h"
#include "OfflineQueue.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString directory = QString::fromLocal8Bit(argv[1]);
    OfflineQueue queue(directory);
    // Sizeable entries make each rewrite long enough for the kill to land in the middle of one.
    const QString filler(4000, QLatin1Char('r'));
    for (int i = 0;; ++i) {
        queue.enqueue({ QStringLiteral("qcm_submission"),
            { { QStringLiteral("examId"), QString::number(i) }, { QStringLiteral("filler"), filler } }, i });
        std::printf("%d\n", queue.size());
        std::fflush(stdout);
    }
}
