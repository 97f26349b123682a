// A multimedia module built from the interface header of an earlier version of the program, whose
// camera still had hasDevice(): its tables do not match what this program calls.
#include "EarlierMultimediaModule.h"

namespace {

class EarlierModule : public MultimediaModule
{
public:
    std::unique_ptr<CameraBackend> makeDefaultCamera(CameraBackendCallbacks) override { return nullptr; }
    std::unique_ptr<MediaPlayerBackend> makeMediaPlayer(QObject*, QWidget*) override { return nullptr; }
};

} // namespace

extern "C" __attribute__((visibility("default"))) MultimediaModule* pellixMultimediaModule()
{
    static EarlierModule module;
    return &module;
}
