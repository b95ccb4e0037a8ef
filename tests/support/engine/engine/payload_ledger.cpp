/*
 * Copies each payload to a heap block and tracks it by token until release() or withdraw() frees
 * it. Token t has its state at states_[t - 1], so a token and its state must be added under the
 * same lock. outstanding_ finds the token from the block's address, and released_ keeps tokens in
 * order of release.
 */
#include "payload_ledger.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace zorbtest {

namespace {

// For a string, size is ignored and the data must be null-terminated: "abc" takes 4 bytes with its
// terminator.
size_t payload_size(ZorbTestPayloadKind kind, const void *data, size_t size) {
    if (kind == ZORBTEST_PAYLOAD_STRING) return std::strlen(static_cast<const char *>(data)) + 1;
    return size;
}

}  // namespace

Payload PayloadLedger::make(ZorbTestPayloadKind kind, const void *data, size_t size) {
    Payload payload;
    bool has_payload = kind != ZORBTEST_PAYLOAD_NONE && data;
    size_t bytes = has_payload ? payload_size(kind, data, size) : 0;
    if (has_payload) {
        // A zero-length payload still needs an address of its own to be told
        // apart from "no payload".
        payload.obj = std::malloc(std::max<size_t>(bytes, 1));
        // Nothing sensible is left to test once the heap is exhausted.
        if (!payload.obj) std::abort();
        if (bytes) std::memcpy(payload.obj, data, bytes);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // A message without a payload uses up a token as well. The first two calls get tokens 1 and 2,
    // with states at indexes 0 and 1; 0 is left to mean no token.
    payload.token = next_token_++;
    states_.push_back(has_payload ? ZORBTEST_PAYLOAD_OUTSTANDING : ZORBTEST_PAYLOAD_ABSENT);
    if (has_payload) outstanding_[payload.obj] = Outstanding{payload.token, bytes};
    return payload;
}

void PayloadLedger::release(void *obj) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = outstanding_.find(obj);
        // An address that is not outstanding is counted but not freed, since the ledger does not
        // own it.
        if (it == outstanding_.end()) {
            ++stray_releases_;
            return;
        }
        states_[it->second.token - 1] = ZORBTEST_PAYLOAD_RELEASED;
        released_.push_back(it->second.token);
        // The entry must go before the block is freed. Afterwards malloc may give the same address
        // to another thread's make(), whose new entry would be the one erased.
        outstanding_.erase(it);
    }
    std::free(obj);
}

void PayloadLedger::withdraw(const Payload &payload) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The token is not used again; it reads as unknown, like one never handed out.
        states_[payload.token - 1] = ZORBTEST_PAYLOAD_UNKNOWN;
        if (payload.obj) outstanding_.erase(payload.obj);
    }
    std::free(payload.obj);
}

ZorbTestPayloadState PayloadLedger::state(uint64_t token) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (token == 0 || token > states_.size()) return ZORBTEST_PAYLOAD_UNKNOWN;
    return static_cast<ZorbTestPayloadState>(states_[token - 1]);
}

// Copies the oldest tokens first and returns the full total, which may exceed capacity: with 5
// released and room for 3, it copies 3 and returns 5.
size_t PayloadLedger::released(uint64_t *tokens, size_t capacity) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = std::min(capacity, released_.size());
    std::copy_n(released_.begin(), n, tokens);
    return released_.size();
}

bool PayloadLedger::info(const void *obj, uint64_t *token, size_t *size) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = outstanding_.find(obj);
    if (it == outstanding_.end()) return false;
    if (token) *token = it->second.token;
    if (size) *size = it->second.size;
    return true;
}

uint64_t PayloadLedger::stray_releases() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stray_releases_;
}

void PayloadLedger::forget_released() {
    std::lock_guard<std::mutex> lock(mutex_);
    // States are overwritten rather than removed, because removing one would shift the index of
    // every later token.
    for (int8_t &state : states_) {
        if (state == ZORBTEST_PAYLOAD_RELEASED || state == ZORBTEST_PAYLOAD_ABSENT) state = ZORBTEST_PAYLOAD_UNKNOWN;
    }
    released_.clear();
    stray_releases_ = 0;
}

PayloadLedger &payload_ledger() {
    // Never deleted, so detached message threads can still release payloads while the process
    // exits.
    static PayloadLedger *instance = new PayloadLedger;
    return *instance;
}

void release_payload(void *obj) { payload_ledger().release(obj); }

}  // namespace zorbtest

