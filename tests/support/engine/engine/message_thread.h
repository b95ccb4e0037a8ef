#ifndef ZORB_TEST_ENGINE_MESSAGE_THREAD_H
#define ZORB_TEST_ENGINE_MESSAGE_THREAD_H

#include "engine/zorbplayer.h"

namespace zorbtest {

// Starts the player's message thread, which runs loop(mp) on the reference
// the caller took for it, and returns once the thread is known to the
// registry. The thread is detached: it may be the one that frees the player,
// so nobody could join it safely. Returns false when no thread could be made.
bool start_message_thread(ZorbMediaPlayer *mp, ZorbMessageLoop loop);

}  // namespace zorbtest

#endif
