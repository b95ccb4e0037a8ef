#include "thread_id.h"

#include <unistd.h>

namespace zorbtest {

int64_t current_thread_id() { return static_cast<int64_t>(gettid()); }

}  // namespace zorbtest
