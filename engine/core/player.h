// The player object behind ZorbMediaPlayer *: references, the state
// machine, options and the playback it runs.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/zorbplayer.h"
#include "base/log.h"
#include "core/message_queue.h"
#include "core/metadata.h"
#include "playback/playback_times.h"
#include "core/options.h"
#include "playback/playback.h"
#include "core/player_states.h"
#include "video/video_output.h"

// Shared by its references (an atomic count); the last ijkmp_dec_ref_p()
// frees it on whatever thread that is. Public calls come from any thread and
// are serialised by call_mutex_. The state and the message queue are also
// touched by the playback's threads, under state_mutex_, which is never held
// while a thread is joined. The message thread is detached: it runs the
// loop with a reference of its own and never touches the player after the
// loop drops it.
//
// Locks, outermost first:
//   call_mutex_      every public call but the position and duration polls
//     state_mutex_   the state and what the playback's end leads to; taken
//                    by the playback's threads too, with none of theirs held;
//                    the playback's own locks (playback.h) come below it
//     getters_mutex_ the playback pointer, for the duration poll; never
//                    together with state_mutex_
// Which call each state takes is the table of player_states.cc.
//
// Fields, below, by who may touch them: set at creation (session_id_, the
// log), "under call_mutex_", "under state_mutex_", and atomics any thread
// reads (refs_, state_, has_playback_, the times).
struct ZorbMediaPlayer final : public zorb::PlaybackHost {
public:
    using State = zorb::PlayerState;

    // The caller gets one reference; the message thread holds another.
    static ZorbMediaPlayer *create(ZorbMessageLoop loop);

    void inc_ref() { refs_.fetch_add(1, std::memory_order_relaxed); }
    void dec_ref();
    void shutdown();

    int get_msg(ZorbMessage *msg, bool block) { return messages_.get(msg, block); }
    void set_surface(void *window);
    void *set_weak_thiz(void *value);
    void *weak_thiz();
    void *set_inject_opaque(void *value);

    int set_data_source(const char *url);
    void set_option(int category, const char *name, const char *value);
    int prepare_async();
    int start();
    int pause();
    int stop();
    int seek_to(long ms);
    bool is_playing();
    long position();
    long duration();
    void set_loop(int loop);
    int loop();
    void set_volume(float left, float right);
    int audio_session_id() const { return session_id_; }
    int codec_info(AVMediaType type, char **out);
    int select_stream(int index, bool selected);
    ZorbMediaMeta *metadata();
    bool shut_down();
    int add_ext_subtitle(const char *url);
    int start_record(int fd);
    int stop_record();
    bool is_record();
    int set_srkit(bool on);

    // hls_controls.cc; the token and key apply from the next prepare.
    int set_hls_token(const char *token);
    int set_hls_key(const char *hex);
    int variant_count();
    char **variant_info();
    int current_variant();
    int select_variant(int index);

    // media_items.cc
    void reset_items();
    int add_item(const char *url);
    int item_count();
    char **items_info();
    int item_index();
    int select_item(int index);

    // properties.cc
    float property_float(int id, float fallback);
    void set_property_float(int id, float value);
    int64_t property_int64(int id, int64_t fallback);

private:
    ZorbMediaPlayer();
    ~ZorbMediaPlayer() override;

    void playback_post(zorb::Playback *pb, int what, int arg1, int arg2) override;
    void playback_post_payload(zorb::Playback *pb, int what, int arg1, int arg2, void *obj) override;
    void playback_prepared(zorb::Playback *pb) override;
    void playback_failed(zorb::Playback *pb, int error) override;
    void playback_completed(zorb::Playback *pb) override;
    void playback_nearing_end(zorb::Playback *pb) override;

    State state();
    void set_state(State s);
    void teardown_playback();
    void close_owned_fd();
    void apply_rate(double rate);
    void set_source_locked(const std::string &url);
    int prepare_locked();
    zorb::PlaybackSettings settings_for(const std::string &url);
    // media_items.cc
    void switch_item_locked(int index);
    void update_next_item_locked();
    // Under state_mutex_, on the read thread: moves on to the next item on
    // a thread of its own (the playback cannot be replaced from its own thread).
    bool start_next_item();
    void advance_item(uint64_t generation);
    // Under state_mutex_: the playing item has ended.
    void completed_locked();
    // preload.cc: the next item opened ahead and the move onto it.
    void preload_item(uint64_t generation);
    void drop_next_locked();
    bool next_ready_locked();
    bool wait_for_next_locked();
    void move_on_locked();
    void promote_next_locked();

    zorb::LogContext log_;
    std::atomic<int> refs_{2};
    const int session_id_;
    zorb::MessageQueue messages_;

    std::mutex call_mutex_;
    std::mutex state_mutex_;
    // The duration is polled while other calls may take long (a recording's
    // end, a stop joining threads): it reads the playback under this lock
    // instead of the call lock. `playback_` is replaced under both; a
    // playback leaving is destroyed outside this one.
    std::mutex getters_mutex_;
    // The position is polled more often still (a progress bar): it reads
    // the times every playback of this player writes, lent to each in turn,
    // with no lock. True while `playback_` is set (stored under both locks).
    zorb::PlaybackTimes times_[2];
    // Which of the pairs of times and metadata the playing playback has;
    // the next item opened ahead has the other. Flipped under both locks.
    std::atomic<int> now_{0};
    std::atomic<bool> has_playback_{false};
    // Changed under state_mutex_; read without it, as position polls do.
    std::atomic<State> state_{State::Idle};

    // Under call_mutex_.
    zorb::Options options_;
    zorb::VideoOutput video_output_;
    zorb::MetadataStore metadata_[2];
    std::unique_ptr<zorb::Playback> playback_;
    // Outlives the playbacks of the media items (and so does its dump);
    // made anew by the first prepare after a new source, a stop or a reset.
    std::unique_ptr<zorb::AudioSink> sink_;
    // The next media item opened ahead, and its URL.
    std::unique_ptr<zorb::Playback> next_;
    std::string next_url_;
    std::string url_;
    // The duplicate a "pipe:N" source reads, closed with the source; or why
    // none could be taken.
    int owned_fd_ = -1;
    int owned_fd_error_ = 0;
    bool autostart_ = true;
    int loop_ = 1;
    double rate_ = 1.0;
    float volume_ = 1.0f, left_ = 1.0f, right_ = 1.0f;
    void *weak_thiz_ = nullptr;
    void *inject_opaque_ = nullptr;
    // Under call_mutex_. Never logged. `variant_info_` points into
    // `variant_texts_`; both are rebuilt only by variant_info().
    std::string hls_token_;
    std::optional<zorb::HlsKey> hls_key_;
    std::vector<std::string> variant_texts_;
    std::vector<char *> variant_info_;

    // Media items, under call_mutex_. `items_info_` is handed out by
    // items_info() and rebuilt only by calls on the player. A switch counts
    // up `item_generation_`, so that a move to the next item that was
    // overtaken by another call is dropped.
    std::vector<std::string> items_;
    std::vector<char *> items_info_;
    int item_index_ = -1;
    std::atomic<uint64_t> item_generation_{0};
    // Under state_mutex_: what the playback's end leads to.
    bool item_follows_ = false;
    int item_changing_ = -1;  // the item whose 421 is due once it is prepared
    // Under state_mutex_: the playback opened ahead (next_), whose messages
    // wait in `ahead_messages_` until it plays; whether it is prepared, and
    // whether it has been asked for since the last drop.
    struct HeldMessage {
        int what, arg1, arg2;
        void *obj;
    };
    zorb::Playback *ahead_ = nullptr;
    std::vector<HeldMessage> ahead_messages_;
    bool ahead_prepared_ = false;
    bool ahead_failed_ = false;
    bool ahead_completed_ = false;  // it played to its end before its join (a short item, untimed)
    bool ahead_asked_ = false;
    // The item before ended while this one was still preparing: the join waits for it.
    bool join_waiting_ = false;
};
