#include "RunUniqueName.h"

#include <QRandomGenerator>

QString runUniqueSuffix()
{
    // Drawn once: the fake server's list and the processes a test starts must agree on it.
    static const QString suffix = QLatin1Char('-') + QString::number(QRandomGenerator::system()->generate64(), 36);
    return suffix;
}
