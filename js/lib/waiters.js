// Pending promises of a player, by what settles them. Each waiter ends
// exactly once: by its event, by a failure of the player, by its signal or
// by its timeout; whichever comes first removes it from the rest.
export class Waiters {
  #byKey = new Map();

  /**
   * A promise waiting under `key`. `onAbort(reason)` and `onTimeout(ms)`
   * give the error it rejects with when `signal` or `timeout` ends it.
   */
  add(key, { signal, timeout, onAbort, onTimeout }) {
    return new Promise((resolve, reject) => {
      let timer = null;
      // The waiter is gone before its outcome is made, so that what making
      // it does (stopping a preparation) cannot settle it another way.
      const waiter = {
        settle: (fn, outcome) => {
          this.#remove(key, waiter);
          clearTimeout(timer);
          signal?.removeEventListener('abort', abort);
          fn(outcome());
        },
        resolve: (value) => waiter.settle(resolve, () => value),
        reject: (error) => waiter.settle(reject, () => error),
      };
      const abort = () => waiter.settle(reject, () => onAbort(signal.reason));
      signal?.addEventListener('abort', abort, { once: true });
      if (timeout !== undefined) timer = setTimeout(() => waiter.settle(reject, () => onTimeout(timeout)), timeout);
      if (!this.#byKey.has(key)) this.#byKey.set(key, new Set());
      this.#byKey.get(key).add(waiter);
    });
  }

  #remove(key, waiter) {
    const set = this.#byKey.get(key);
    set?.delete(waiter);
    if (set?.size === 0) this.#byKey.delete(key);
  }

  /** Resolves every waiter under `key`. */
  resolve(key, value) {
    for (const waiter of [...(this.#byKey.get(key) ?? [])]) waiter.resolve(value);
  }

  /** Rejects every waiter there is. */
  rejectAll(error) {
    for (const [, set] of [...this.#byKey]) for (const waiter of [...set]) waiter.reject(error);
  }
}
