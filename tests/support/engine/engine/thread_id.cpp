#include "thread_id.h"

#include <unistd.h>

namespace zorbtest {

// Every recorded call asks; the kernel is asked once per thread.
int64_t current_thread_id()
{
    thread_local const int64_t id = static_cast<int64_t>(gettid());
    return id;
}

}  // namespace zorbtest
