// Each native module has one listener for all its players. The modules call
// it with the id of the player whose message it is as `this`; a channel per
// module keeps the open players by id and hands each message to its own.
const DELIVER = Symbol('deliver');

class Channel {
  #players = new Map();
  #module = null;
  // A plain function: the receiver is the player id.
  #listener = (() => {
    const channel = this;
    return function listener(what, arg1, arg2, text) {
      channel.#route(this, what, arg1, arg2, text);
    };
  })();

  has(id) {
    return this.#players.has(id);
  }

  join(player, api) {
    this.#players.set(player.id, player);
    // The last registration wins for the whole module; registering ours again
    // takes the listener back from whoever replaced it. Every XComponent's
    // exports of the video module reach the same listener, so once per
    // module is enough unless someone else registered meanwhile.
    if (this.#module !== api) {
      api._setMessageListener(player.id, this.#listener);
      this.#module = api;
    }
  }

  leave(player) {
    if (this.#players.get(player.id) === player) this.#players.delete(player.id);
  }

  #route(id, what, arg1, arg2, text) {
    const player = this.#players.get(id);
    if (!player) return;
    const message = Object.freeze({ what, arg1, arg2, text: text ?? null });
    try {
      player[DELIVER](message);
    } catch (error) {
      // The module ignores what its listener throws; an application's
      // handler that throws should fail loudly, as any event handler does.
      process.nextTick(() => {
        throw error;
      });
    }
  }
}

const channels = { video: new Channel(), audio: new Channel() };

/** The channel of the module kind ('video' or 'audio'). */
export function channelOf(kind) {
  return channels[kind];
}

/** Throws when a player of `kind` ('video' or 'audio') with this id is open. */
export function assertIdFree(kind, id) {
  if (channels[kind].has(id)) throw new Error(`a ${kind} player with id "${id}" is already open`);
}

export { DELIVER };
