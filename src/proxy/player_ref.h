/*
 * A reference on an engine player taken at a registry lookup, dropped when
 * the scope ends or earlier with drop(). Holding it keeps the player alive
 * through an engine call whatever other threads drop meanwhile.
 */
#ifndef ZORB_PROXY_PLAYER_REF_H
#define ZORB_PROXY_PLAYER_REF_H

#include "engine/zorbplayer.h"

class PlayerRef {
public:
    explicit PlayerRef(ZorbMediaPlayer *mp) : mp_(mp) {}
    ~PlayerRef() { drop(); }
    PlayerRef(const PlayerRef &) = delete;
    PlayerRef &operator=(const PlayerRef &) = delete;

    ZorbMediaPlayer *get() const { return mp_; }
    explicit operator bool() const { return mp_ != nullptr; }

    // Dropping twice is harmless: the first drop nulls the handle.
    void drop()
    {
        if (mp_ != nullptr) {
            ijkmp_dec_ref_p(&mp_);
        }
    }

private:
    ZorbMediaPlayer *mp_;
};

#endif
