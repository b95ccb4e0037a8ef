/*
 * Drives one player through its states: calls from the app ask player_step() whether they are
 * allowed, then act on the current playback, while playbacks report back through the playback_*
 * callbacks. call_mutex_ serializes the app's calls, state_mutex_ orders state changes and
 * messages against those callbacks, and getters_mutex_ guards the playback_ pointer for
 * duration(). The last two are taken inside the first, not the other way round. A source is set,
 * then prepared, then started; a second playback may be opened ahead for the next media item, with
 * its messages held back until its turn.
 */
#include "core/player.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/thread_name.h"
#include "demux/descriptor_input.h"

namespace {

using State = ZorbMediaPlayer::State;

// Atomic, so players created on different threads get different ids; the first gets 1, the second
// 2.
std::atomic<int> g_next_session_id{1};

}  // namespace

ZorbMediaPlayer::ZorbMediaPlayer()
    : session_id_(g_next_session_id.fetch_add(1)), options_(&log_), video_output_(&log_) {}

ZorbMediaPlayer::~ZorbMediaPlayer() = default;

ZorbMediaPlayer *ZorbMediaPlayer::create(ZorbMessageLoop loop) {
    if (!loop)
        return nullptr;
    // The loop runs on a detached thread that nobody joins. When the thread cannot be started,
    // std::thread throws and the player is deleted directly, as no other code has seen it yet.
    ZorbMediaPlayer *mp = new ZorbMediaPlayer();
    try {
        std::thread([mp, loop] {
            zorb::name_this_thread("zorb-messages");
            loop(mp);
        }).detach();
    } catch (const std::system_error &) {
        delete mp;
        return nullptr;
    }
    return mp;
}

void ZorbMediaPlayer::dec_ref() {
    // fetch_sub returns the count before the decrement, so 1 marks the last holder. The
    // acquire-release order makes what other holders wrote before letting go visible to the thread
    // that deletes.
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    shutdown();
    delete this;
}

void ZorbMediaPlayer::shutdown() {
    std::lock_guard<std::mutex> lock(call_mutex_);
    // Makes a second call harmless, as when shutdown() was called explicitly and the last
    // dec_ref() calls it again.
    if (state() == State::End)
        return;
    // The playback goes first because it holds plain pointers to the sink and the video output,
    // and was given the number of the owned descriptor. Releasing those earlier would pull them
    // from under its running threads.
    teardown_playback();
    sink_.reset();
    video_output_.set_window(nullptr);
    close_owned_fd();
    set_state(State::End);
    messages_.abort();
}

bool ZorbMediaPlayer::shut_down() { return state() == State::End; }

State ZorbMediaPlayer::state() { return state_.load(); }

// Takes state_mutex_ although the state can be read without it, so that a change cannot fall
// between a callback's aborted() check and its own state change. Code already holding that mutex
// must write state_ directly, since locking it twice would deadlock.
void ZorbMediaPlayer::set_state(State s) {
    std::lock_guard<std::mutex> lock(state_mutex_);
    state_ = s;
}

// Abandons the playback first (under the state lock, so none of its
// messages or state changes lands afterwards), then joins its threads.
void ZorbMediaPlayer::teardown_playback() {
    drop_next_locked();
    if (!playback_)
        return;
    {
        std::lock_guard<std::mutex> lock(state_mutex_);
        playback_->request_abort();
    }
    // The pointer is moved out under the getters' lock but destroyed after it is released, so
    // duration() sees either a live playback or none and does not wait for the join. state_mutex_
    // must be free by then too: a callback still waiting for it has to finish before its thread
    // can be joined.
    std::unique_ptr<zorb::Playback> ended;
    {
        std::lock_guard<std::mutex> lock(getters_mutex_);
        has_playback_.store(false);
        ended = std::move(playback_);
    }
    ended.reset();
}

void ZorbMediaPlayer::close_owned_fd() {
    if (owned_fd_ >= 0)
        ::close(owned_fd_);
    // Back to -1, the mark for no descriptor, so a repeated call does not close a number that has
    // since been reused.
    owned_fd_ = -1;
    owned_fd_error_ = 0;
}

void ZorbMediaPlayer::set_surface(void *window) {
    std::lock_guard<std::mutex> lock(call_mutex_);
    if (state() == State::End)
        return;
    video_output_.set_window(static_cast<OHNativeWindow *>(window));
}

void *ZorbMediaPlayer::set_weak_thiz(void *value) {
    std::lock_guard<std::mutex> lock(call_mutex_);
    void *previous = weak_thiz_;
    weak_thiz_ = value;
    return previous;
}

void *ZorbMediaPlayer::weak_thiz() {
    std::lock_guard<std::mutex> lock(call_mutex_);
    return weak_thiz_;
}

void *ZorbMediaPlayer::set_inject_opaque(void *value) {
    std::lock_guard<std::mutex> lock(call_mutex_);
    void *previous = inject_opaque_;
    inject_opaque_ = value;
    return previous;
}

int ZorbMediaPlayer::set_data_source(const char *url) {
    std::lock_guard<std::mutex> lock(call_mutex_);
    if (state() == State::End)
        return AVERROR(ESHUTDOWN);
    if (!url || !*url)
        return AVERROR(EINVAL);
    // A source of its own leaves the media items behind.
    item_index_ = -1;
    // The generation changes along with the index, before update_next_item_locked() runs, so that
    // call already sees a player without a current media item.
    item_generation_++;
    update_next_item_locked();
    set_source_locked(url);
    // Only after set_source_locked() has torn down the old playback, which was using this sink.
    // settings_for() makes a new one at the next prepare.
    sink_.reset();
    return 0;
}

void ZorbMediaPlayer::set_source_locked(const std::string &url) {
    // Needs call_mutex_ held by the caller. The old playback must be gone before its descriptor is
    // closed and its metadata slot is cleared.
    teardown_playback();
    close_owned_fd();
    metadata_[now_].reset();
    url_ = url;
    // A "pipe:N" source reads a duplicate of N taken now; N stays the
    // caller's, whatever it is (a standard descriptor, one of the runtime's
    // own). A descriptor that is not open fails the prepare.
    const int fd = zorb::pipe_url_descriptor(url_);
    if (fd >= 0) {
        // The 3 asks for the lowest free number from 3 up, so the duplicate cannot land on a
        // standard descriptor that happens to be closed. On failure the error is kept here and
        // travels in the settings to the playback.
        owned_fd_ = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        owned_fd_error_ = owned_fd_ < 0 ? AVERROR(errno) : 0;
    }
    set_state(State::Initialized);
}

void ZorbMediaPlayer::set_option(int category, const char *name, const char *value) {
    std::lock_guard<std::mutex> lock(call_mutex_);
    if (state() == State::End)
        return;
    options_.set(category, name, value);
    // Scaler options are passed to the video output at once, without waiting for the next prepare.
    if (category == ZORB_OPT_CATEGORY_SWS)
        video_output_.set_scaler_options(options_.sws());
    if (category != ZORB_OPT_CATEGORY_PLAYER || !name)
        return;
    if (strcmp(name, "loop") == 0) {
        // Read back from the stored options, not from the text, so an unusable value applies the
        // last accepted option again instead of a bad number.
        loop_ = options_.player().loop;
        if (playback_)
            playback_->set_loop(loop_);
    } else if (strcmp(name, "playback-rate") == 0) {
        apply_rate(options_.player().playback_rate);
    }
}

int ZorbMediaPlayer::prepare_async() {
    std::lock_guard<std::mutex> lock(call_mutex_);
    return prepare_locked();
}

// The caller holds call_mutex_. The playback gets raw pointers to this player, the video output
// and the current metadata and times slots, so these must outlive it; teardown_playback() sees to
// that.
int ZorbMediaPlayer::prepare_locked() {
    const zorb::PlayerStep step = zorb::player_step(state(), zorb::PlayerCall::Prepare);
    if (step.refusal)
        return step.refusal;
    zorb::PlaybackSettings settings = settings_for(url_);
    autostart_ = settings.options.start_on_prepared;
    metadata_[now_].reset();
    auto playback = std::make_unique<zorb::Playback>(std::move(settings), this, &video_output_, &metadata_[now_],
                                                     &times_[now_], &log_);
    {
        std::lock_guard<std::mutex> lock(getters_mutex_);
        playback_ = std::move(playback);
        has_playback_.store(true);
    }
    // The state moves on before start(). From then on playback_prepared() or playback_failed() may
    // set it from another thread, and a later write here would overwrite their result.
    set_state(step.to);
    playback_->start();
    return 0;
}

// The sink is made here, the first time after a new source or a stop, so
// that its kind and its dump follow the options then.
zorb::PlaybackSettings ZorbMediaPlayer::settings_for(const std::string &url) {
    zorb::PlaybackSettings settings;
    settings.url = url;
    // The descriptor taken when the source was set belongs to the source,
    // not to the media items opened after it.
    if (url == url_) {
        settings.descriptor = owned_fd_;
        settings.descriptor_error = owned_fd_error_;
    }
    settings.options = options_.player();
    // The dictionaries are copies, so options set after this point do not reach a playback already
    // made.
    settings.format_options = zorb::copy_dict(options_.format());
    settings.network = options_.network();
    settings.codec_options = zorb::copy_dict(options_.codec());
    settings.rate = rate_;
    settings.volume = volume_;
    settings.left = left_;
    settings.right = right_;
    settings.loop = loop_;
    settings.bearer_token = hls_token_;
    settings.local_key = hls_key_;
    if (!sink_) {
        const zorb::PlayerOptions &o = options_.player();
        sink_ = o.untimed ? zorb::make_untimed_audio_sink(o.audio_dump, &log_)
                          : zorb::make_renderer_audio_sink(o.audio_dump, &log_);
    }
    // Only lent: the player keeps the sink, and the playbacks it prepares share it until a new
    // source, a stop or the shutdown drops it.
    settings.sink = sink_.get();
    return settings;
}

int ZorbMediaPlayer::start() {
    std::lock_guard<std::mutex> lock(call_mutex_);
    const State from = state();
    const zorb::PlayerStep step = zorb::player_step(from, zorb::PlayerCall::Start);
    // A call that changes nothing, such as a start while already started, returns here without
    // touching the playback.
    if (step.refusal || step.already)
        return step.refusal;
    if (from == State::Completed)
        playback_->restart();
    set_state(step.to);
    playback_->set_paused(false);
    // The playback opened ahead follows the same paused flag, so that it agrees with the player
    // when its turn comes.
    if (next_)
        next_->set_paused(false);
    return 0;
}

int ZorbMediaPlayer::pause() {
    std::lock_guard<std::mutex> lock(call_mutex_);
    const zorb::PlayerStep step = zorb::player_step(state(), zorb::PlayerCall::Pause);
    if (step.refusal || step.already)
        return step.refusal;
    set_state(step.to);
    playback_->set_paused(true);
    if (next_)
        next_->set_paused(true);
    return 0;
}

int ZorbMediaPlayer::stop() {
    std::lock_guard<std::mutex> lock(call_mutex_);
    const zorb::PlayerStep step = zorb::player_step(state(), zorb::PlayerCall::Stop);
    if (step.refusal || step.already)
        return step.refusal;
    // Playback before sink, as the playback still plays into it. The source and its descriptor
    // stay, so the player can be prepared again without setting them anew.
    teardown_playback();
    sink_.reset();
    set_state(step.to);
    return 0;
}

int ZorbMediaPlayer::seek_to(long ms) {
    std::lock_guard<std::mutex> lock(call_mutex_);
    const State from = state();
    const zorb::PlayerStep step = zorb::player_step(from, zorb::PlayerCall::Seek);
    if (step.refusal)
        return step.refusal;
    // When the seek itself changes the state, the playback is paused to match; otherwise it goes
    // on as it was.
    if (step.to != from) {
        set_state(step.to);
        playback_->set_paused(true);
    }
    // The item after this one is opened again when the new position nears the end.
    drop_next_locked();
    // Read at each seek, so that an app can mix accurate and key-frame seeks.
    playback_->seek(ms, true, options_.player().accurate_seek);
    return 0;
}

bool ZorbMediaPlayer::is_playing() { return state() == State::Started; }

// Takes no lock, so it does not wait behind a long call such as a stop that joins threads. It
// reads only atomics and the times slot, which belongs to the player and outlives the playback.
long ZorbMediaPlayer::position() {
    State s = state();
    if (!has_playback_.load() || s == State::Preparing || s == State::Error)
        return 0;
    return static_cast<long>(times_[now_.load()].position_ms());
}

long ZorbMediaPlayer::duration() {
    // Unlike position() this uses the playback itself, so it needs the lock under which
    // teardown_playback() takes the pointer away.
    std::lock_guard<std::mutex> lock(getters_mutex_);
    return playback_ ? static_cast<long>(playback_->duration_ms()) : 0;
}

void ZorbMediaPlayer::set_loop(int loop) {
    std::lock_guard<std::mutex> lock(call_mutex_);
    if (loop < 0) {
        av_log(&log_, AV_LOG_WARNING, "negative loop count %d ignored\n", loop);
        return;
    }
    loop_ = loop;
    if (playback_)
        playback_->set_loop(loop);
}

int ZorbMediaPlayer::loop() {
    std::lock_guard<std::mutex> lock(call_mutex_);
    return loop_;
}

void ZorbMediaPlayer::set_volume(float left, float right) {
    std::lock_guard<std::mutex> lock(call_mutex_);
    // Clamping lets a NaN through, and a NaN gain silences the sound.
    if (std::isnan(left) || std::isnan(right)) {
        av_log(&log_, AV_LOG_WARNING, "volume %g, %g is not a number, ignored\n", left, right);
        return;
    }
    // Gains up to twice the original level are allowed: 2.5 becomes 2.0 and -1 becomes 0. They are
    // stored even without a playback, and settings_for() gives them to the next one.
    left_ = av_clipf(left, 0.0f, 2.0f);
    right_ = av_clipf(right, 0.0f, 2.0f);
    if (playback_)
        playback_->set_gains(volume_, left_, right_);
}

void ZorbMediaPlayer::apply_rate(double rate) {
    rate_ = rate;
    if (playback_)
        playback_->set_rate(rate);
}

int ZorbMediaPlayer::codec_info(AVMediaType type, char **out) {
    std::lock_guard<std::mutex> lock(call_mutex_);
    if (!out)
        return AVERROR(EINVAL);
    if (state() == State::End)
        return AVERROR(ESHUTDOWN);
    std::string info = playback_ ? playback_->codec_info(type) : std::string();
    if (info.empty())
        return AVERROR_STREAM_NOT_FOUND;
    // The caller owns the copy and releases it with free(). On failure the output pointer is left
    // untouched.
    char *copy = strdup(info.c_str());
    if (!copy)
        return AVERROR(ENOMEM);
    *out = copy;
    return 0;
}

int ZorbMediaPlayer::select_stream(int index, bool selected) {
    std::lock_guard<std::mutex> lock(call_mutex_);
    const zorb::PlayerStep step = zorb::player_step(state(), zorb::PlayerCall::SelectStream);
    // Uses playback_ without a null check, relying on player_step() to refuse the states that have
    // no playback.
    return step.refusal ? step.refusal : playback_->select_stream(index, selected);
}

ZorbMediaMeta *ZorbMediaPlayer::metadata() {
    std::lock_guard<std::mutex> lock(call_mutex_);
    if (state() == State::End)
        return nullptr;
    return metadata_[now_].hand_out();
}

void ZorbMediaPlayer::playback_post(zorb::Playback *pb, int what, int arg1, int arg2) {
    playback_post_payload(pb, what, arg1, arg2, nullptr);
}

void ZorbMediaPlayer::playback_post_payload(zorb::Playback *pb, int what, int arg1, int arg2, void *obj) {
    // Takes over obj, which must come from malloc. It is freed at once for an aborted playback,
    // held with the message for the one opened ahead, or handed to the queue with free as its
    // deleter.
    std::lock_guard<std::mutex> lock(state_mutex_);
    if (pb->aborted())
        free(obj);
    else if (pb == ahead_)
        ahead_messages_.push_back(HeldMessage{what, arg1, arg2, obj});
    else if (obj)
        messages_.post(what, arg1, arg2, obj, free);
    else
        messages_.post(what, arg1, arg2);
}

void ZorbMediaPlayer::playback_prepared(zorb::Playback *pb) {
    std::lock_guard<std::mutex> lock(state_mutex_);
    if (pb->aborted())
        return;
    if (pb == ahead_) {
        ahead_prepared_ = true;
        ahead_messages_.push_back(HeldMessage{FFP_MSG_PREPARED, 0, 0, nullptr});
        // The player may already be waiting for this item. start_next_item() returns true once it
        // has taken over, which ends the wait; false keeps it waiting.
        if (join_waiting_)
            join_waiting_ = !start_next_item();
        return;
    }
    // State first, then the messages, so an app reacting to them finds the player already prepared
    // or started. The end of a media change is posted after the prepared message, and only when
    // one is under way; -1 means none.
    state_ = autostart_ ? State::Started : State::Prepared;
    messages_.post(FFP_MSG_PREPARED);
    if (item_changing_ >= 0)
        messages_.post(FFP_MSG_MEDIA_CHANGE_END, item_changing_);
    item_changing_ = -1;
    if (autostart_)
        pb->set_paused(false);
}

// An item that fails when opened ahead is opened again at its turn, and
// fails then, in its place among the messages.
void ZorbMediaPlayer::playback_failed(zorb::Playback *pb, int error) {
    std::lock_guard<std::mutex> lock(state_mutex_);
    if (pb->aborted())
        return;
    if (pb == ahead_) {
        ahead_failed_ = true;
        if (join_waiting_)
            join_waiting_ = !start_next_item();
        return;
    }
    state_ = State::Error;
    // A failed item also ends the media change, so a later prepare does not report the end of one
    // that did not finish.
    item_changing_ = -1;
    messages_.post(FFP_MSG_ERROR, error);
}

void ZorbMediaPlayer::playback_completed(zorb::Playback *pb) {
    std::lock_guard<std::mutex> lock(state_mutex_);
    if (pb->aborted())
        return;
    if (pb == ahead_) {
        // Only noted: an item opened ahead can be read to its end before its turn, and that must
        // not complete the item now playing.
        ahead_completed_ = true;
        return;
    }
    completed_locked();
}

// The caller holds state_mutex_. The completed message is posted only when no next item takes
// over, so a list that runs on reports no completion between its items.
void ZorbMediaPlayer::completed_locked() {
    state_ = State::Completed;
    if (item_follows_ && start_next_item())
        return;
    messages_.post(FFP_MSG_COMPLETED);
}
