// Names the engine's threads, so that top, gdb and /proc tell them apart.
#pragma once

#include <pthread.h>

namespace zorb {

// `name` is at most 15 characters, the limit of a Linux thread name.
inline void name_this_thread(const char *name) { pthread_setname_np(pthread_self(), name); }

}  // namespace zorb
