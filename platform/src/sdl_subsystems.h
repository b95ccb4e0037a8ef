/*
 * SDL's subsystems as the stand-ins share them. The display thread starts and
 * stops video, renderer threads start audio; SDL's init and quit are not safe
 * to run on two threads at once, and SDL_Quit would stop the other's
 * subsystem under it. Every start and stop of a subsystem goes through here:
 * one at a time, and only the subsystem named. Any thread.
 */
#ifndef ZORB_PLATFORM_SDL_SUBSYSTEMS_H
#define ZORB_PLATFORM_SDL_SUBSYSTEMS_H

#include <SDL.h>

namespace zorb::platform {

// SDL_InitSubSystem(flags), serialised with every other start and stop; true
// when the subsystems are up.
bool StartSdlSubsystem(Uint32 flags);

// SDL_QuitSubSystem(flags), serialised likewise. Stops no other subsystem;
// once none runs, SDL_Quit() releases the rest of SDL's state.
void StopSdlSubsystem(Uint32 flags);

}  // namespace zorb::platform

#endif
