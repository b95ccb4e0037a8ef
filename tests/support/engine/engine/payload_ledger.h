#ifndef ZORB_TEST_ENGINE_PAYLOAD_LEDGER_H
#define ZORB_TEST_ENGINE_PAYLOAD_LEDGER_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "test_engine_control.h"

namespace zorbtest {

// A message payload made for a post: `obj` is null for a message without one.
struct Payload {
    void *obj = nullptr;
    uint64_t token = 0;
};

// Every payload the engine handed out, by token, and what became of it.
// Thread-safe: payloads are made on the test's thread and released on
// whichever thread takes (or drops) the message; one mutex guards it all.
class PayloadLedger {
public:
    Payload make(ZorbTestPayloadKind kind, const void *data, size_t size);
    // The release function of posted messages goes through here.
    void release(void *obj);
    // Takes back a payload that was never queued, leaving no trace of it.
    void withdraw(const Payload &payload);

    ZorbTestPayloadState state(uint64_t token);
    size_t released(uint64_t *tokens, size_t capacity);
    bool info(const void *obj, uint64_t *token, size_t *size);
    uint64_t stray_releases();
    // Forgets released payloads and strays; outstanding ones are kept.
    void forget_released();

private:
    struct Outstanding {
        uint64_t token;
        size_t size;
    };

    std::mutex mutex_;
    uint64_t next_token_ = 1;
    std::unordered_map<const void *, Outstanding> outstanding_;
    // By token (tokens count up from 1): posting must stay cheap enough for
    // benchmarks to flood a player.
    std::vector<int8_t> states_;
    std::vector<uint64_t> released_;
    uint64_t stray_releases_ = 0;
};

PayloadLedger &payload_ledger();

// The free_l of every message the test engine queues.
void release_payload(void *obj);

}  // namespace zorbtest

#endif
