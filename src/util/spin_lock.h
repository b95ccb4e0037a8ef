/*
 * A lock for critical sections that are short and never wait on anything:
 * taking it is one atomic exchange and releasing it one store, where a
 * mutex costs two calls and two atomic operations. A waiter yields its core
 * after a few tries, in case the holder was preempted. Any thread; meets
 * BasicLockable (std::lock_guard).
 */
#ifndef ZORB_UTIL_SPIN_LOCK_H
#define ZORB_UTIL_SPIN_LOCK_H

#include <atomic>
#include <thread>

class SpinLock {
public:
    void lock()
    {
        int tries = 0;
        while (locked_.exchange(true, std::memory_order_acquire)) {
            while (locked_.load(std::memory_order_relaxed)) {
                if (++tries >= kTriesBeforeYield) {
                    std::this_thread::yield();
                }
            }
        }
    }

    void unlock() { locked_.store(false, std::memory_order_release); }

private:
    static constexpr int kTriesBeforeYield = 64;
    std::atomic<bool> locked_{false};
};

#endif
