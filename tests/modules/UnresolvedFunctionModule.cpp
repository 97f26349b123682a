// A multimedia module built against a newer library than the machine has: it needs a function that
// no library loaded with it provides. Bound lazily, it loads and ends the process at its first call.
#include "MultimediaModule.h"

extern "C" MultimediaModule* pellixTestFunctionOfANewerLibrary();

extern "C" __attribute__((visibility("default"))) MultimediaModule* pellixMultimediaModule()
{
    return pellixTestFunctionOfANewerLibrary();
}
