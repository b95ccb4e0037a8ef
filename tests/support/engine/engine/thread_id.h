#ifndef ZORB_TEST_ENGINE_THREAD_ID_H
#define ZORB_TEST_ENGINE_THREAD_ID_H

#include <cstdint>

namespace zorbtest {

// The kernel's id of the calling thread: unlike std::thread::id it can be
// compared with what the Node addon reports for the JS thread.
int64_t current_thread_id();

}  // namespace zorbtest

#endif
