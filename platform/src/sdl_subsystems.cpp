#include "sdl_subsystems.h"

#include <mutex>

namespace zorb::platform {
namespace {

std::mutex &SubsystemMutex()
{
    static std::mutex mutex;
    return mutex;
}

}  // namespace

bool StartSdlSubsystem(Uint32 flags)
{
    std::lock_guard<std::mutex> lock(SubsystemMutex());
    return SDL_InitSubSystem(flags) == 0;
}

void StopSdlSubsystem(Uint32 flags)
{
    std::lock_guard<std::mutex> lock(SubsystemMutex());
    SDL_QuitSubSystem(flags);
    // With nothing of SDL's running any more, what SDL keeps beside its
    // subsystems (its hints, the lists its drivers made) goes too.
    if (SDL_WasInit(0) == 0) {
        SDL_Quit();
    }
}

}  // namespace zorb::platform
