#include "sdl_subsystems.h"

#include <cstdlib>
#include <mutex>
#include <string>

#include <sys/stat.h>

namespace zorb::platform {
namespace {

std::mutex &SubsystemMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Whether a user session bus listens where D-Bus looks for one when no
// address is given.
bool UserBusListens()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') {
        return false;
    }
    struct stat info {};
    return stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// SDL connects to the session bus when a subsystem starts. With no bus to
// find, D-Bus "autolaunches" one: it forks this process, threads and all, to
// run dbus-launch, and reads the child's answer. A child forked from a
// player with a dozen threads can stop on a lock another thread held at the
// fork, and SDL's start then waits for it for ever (seen under the address
// sanitizer's allocator). A player has no use for a bus it would have to
// launch: where none is set or listening, the address given names none, so
// the connection fails at once and SDL goes on without it.
void KeepSdlFromLaunchingABus()
{
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr && !UserBusListens()) {
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
    }
}

}  // namespace

bool StartSdlSubsystem(Uint32 flags)
{
    std::lock_guard<std::mutex> lock(SubsystemMutex());
    static bool bus_checked = false;
    if (!bus_checked) {
        KeepSdlFromLaunchingABus();
        bus_checked = true;
    }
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
