/*
 * Exports the module's factory; nothrow new turns an allocation failure into a null result.
 */
#include "CascadePresenceDetector.h"

#include <new>

extern "C" __attribute__((visibility("default"))) PresenceDetector* pellixMakePresenceDetector()
{
    return new (std::nothrow) CascadePresenceDetector();
}
