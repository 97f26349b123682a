#pragma once

#include <QString>

// A text drawn at random once per test process, starting with "-". Whatever a test puts into the
// world under a name (a program on the forbidden list, the process that plays it) carries it, so
// that no real program on the machine and no other copy of the suite can match or be matched.
QString runUniqueSuffix();

// `base` followed by this run's suffix: "obs" gives "obs-" and the random text, one word to the
// forbidden-name match, which never takes it for a plain "obs".
inline QString runUniqueName(const QString& base)
{
    return base + runUniqueSuffix();
}
