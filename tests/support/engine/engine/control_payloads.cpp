// Payload bookkeeping of test_engine_control.h.

#include "payload_ledger.h"
#include "test_engine_control.h"

using namespace zorbtest;

extern "C" {

ZorbTestPayloadState zorbtest_payload_state(uint64_t token) { return payload_ledger().state(token); }

size_t zorbtest_released_tokens(uint64_t *tokens, size_t capacity) {
    // A null array counts as capacity 0, so nothing is copied and the call just returns the total.
    // A caller can ask for the number that way before sizing its array.
    return payload_ledger().released(tokens, tokens ? capacity : 0);
}

int zorbtest_payload_info(const void *obj, uint64_t *token, size_t *size) {
    return payload_ledger().info(obj, token, size) ? 0 : -1;
}

uint64_t zorbtest_stray_release_count(void) { return payload_ledger().stray_releases(); }

}  // extern "C"
