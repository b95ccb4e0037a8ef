// One prepared source being played: the read thread, the decoders, the
// video presenter and the audio renderer, with their queues and clocks.
//
// Threads: the caller's (the player's calls, under its call lock), the read
// thread (opens, reads, replaces components, runs the timed text), one
// thread per decoder, the presenter, the audio sink's thread, the monitor
// (stall limit, buffering reports).
//
// Locks, outermost first; a thread holding one takes only those below it:
//   the player's call_mutex_
//     seek_mutex_           the seek request and the seek in flight; held
//                           while the seek's 600 is posted, so that a newer
//                           request cannot be overtaken by an older report
//       the player's state_mutex_ (player.h), taken by every post
//         components_mutex_ which components exist and the streams they play
//           audio_mutex_      the audio component, for the sink's thread
//           timed_text_mutex_ the timed text files and selection
//             the queues' own locks (packet and frame queues), innermost
//         wait_mutex_       the read thread's sleep
//   clocks_mutex_, then a clock's or the subtitle track's own lock
//   rate_mutex_, then the clocks' own locks
//   record_mutex_, taken alone
//   the HLS hook's lock (its variants, the live window), taken alone
// The player takes components_mutex_ and wait_mutex_ under its state_mutex_
// to abandon a playback: no thread of the playback posts a message while it
// holds either of them, or a lock below them.
//
// Fields, in the class below, by who may touch them:
//   set at construction, then only read: settings_, host_, log_, the outputs;
//   one thread's own (marked with its name: read thread, monitor thread,
//     audio sink thread);
//   under a named mutex (marked "under ..._mutex_");
//   atomics, read by any thread; those the player's getters read live in
//     PlaybackTimes, which outlives the playback.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_end.h"
#include "audio/audio_filter.h"
#include "audio/audio_sink.h"
#include "audio/audio_timeline.h"
#include "base/clock.h"
#include "decode/decoder.h"
#include "base/ffmpeg.h"
#include "decode/frame_queue.h"
#include "demux/descriptor_input.h"
#include "stream/hls_io.h"
#include "stream/hls_keys.h"
#include "base/log.h"
#include "core/metadata.h"
#include "core/options.h"
#include "playback/playback_times.h"
#include "demux/packet_queue.h"
#include "demux/timeline_segments.h"
#include "record/lookback.h"
#include "record/recorder.h"
#include "text/subtitles.h"
#include "video/video_output.h"

namespace zorb {

class Playback;

// What a playback reports to its player. Called on the playback's threads;
// the host must not destroy the playback from inside these calls.
class PlaybackHost {
public:
    virtual ~PlaybackHost() = default;
    // Posts a message unless the playback has been abandoned.
    virtual void playback_post(Playback *pb, int what, int arg1, int arg2) = 0;
    // The same with a malloc'ed payload, which the host takes over (and frees when abandoned).
    virtual void playback_post_payload(Playback *pb, int what, int arg1, int arg2, void *obj) = 0;
    virtual void playback_prepared(Playback *pb) = 0;
    virtual void playback_failed(Playback *pb, int error) = 0;
    virtual void playback_completed(Playback *pb) = 0;
    // The playback is within the preload time of its end (or has read all
    // of its input): the next item may be opened now. Read thread, often.
    virtual void playback_nearing_end(Playback *pb) = 0;
};

// What a playback starts with; it owns the dictionaries.
struct PlaybackSettings {
    std::string url;
    // For a "pipe:N" url: the player's duplicate of N (the player owns it
    // and outlives the playback), or -1 with the error of duplicating N.
    int descriptor = -1;
    int descriptor_error = 0;
    PlayerOptions options;
    AVDictionary *format_options = nullptr;
    NetworkOptions network;
    AVDictionary *codec_options = nullptr;
    double rate = 1.0;
    float volume = 1.0f, left = 1.0f, right = 1.0f;
    int loop = 1;
    std::string bearer_token;           // empty: no Authorization header
    std::optional<HlsKey> local_key;    // answers the key URIs of HLS playlists
    // The player's, shared by the playbacks of its media items so that one
    // item's sound follows another's in the same sink.
    AudioSink *sink = nullptr;
    // Opened ahead while another item plays: it decodes into its queues and
    // waits for activate(); its sound follows the playing one's in the sink
    // when the formats match.
    bool ahead = false;
};

// Numbers behind the player's properties; a snapshot.
struct PlaybackStats {
    float decode_fps = 0, output_fps = 0, av_delay = 0, av_diff = 0, drop_ratio = 0;
    int64_t video_stream = -1, audio_stream = -1, timed_text_stream = -1;
    int64_t video_cached_ms = 0, audio_cached_ms = 0, video_cached_bytes = 0, audio_cached_bytes = 0;
    int64_t video_cached_packets = 0, audio_cached_packets = 0;
    int64_t bit_rate = 0, read_speed = 0, last_seek_ms = 0, dropped_frames = 0;
    // Live playlists: ms from the position to the live edge, and the
    // position's EXT-X-PROGRAM-DATE-TIME (ms since the epoch); -1 otherwise.
    int64_t live_edge_ms = -1, live_date_ms = -1;
};

// Owned by the player. Its public functions are called by the player on the
// calling thread (serialised by the player's call lock); the destructor
// aborts and joins every thread of the playback, so it must not run on one
// of them. The AVFormatContext belongs to the read thread; the components are
// replaced only by the read thread, under components_mutex_ (and
// audio_mutex_ for the audio one) so that readers see whole ones.
class Playback final : private DecoderListener, private AudioSource {
public:
    // `times` is the player's, reset here and written by this playback's
    // threads until it is destroyed.
    Playback(PlaybackSettings settings, PlaybackHost *host, VideoOutput *video_output, MetadataStore *metadata,
             PlaybackTimes *times, LogContext *log);
    ~Playback() override;
    Playback(const Playback &) = delete;
    Playback &operator=(const Playback &) = delete;

    // Starts preparing on the read thread.
    void start();
    // A playback opened ahead takes over the window, and the sink unless
    // its sound already follows there.
    void activate();
    // Makes every thread wind down; no message of this playback is posted afterwards.
    void request_abort();
    bool aborted() const { return abort_.load(); }

    void set_paused(bool paused);
    // `report` posts 600 (and 900) once the first frame there is ready.
    // `exact` drops the frames before the target. A reported seek (the
    // app's) is accurate exactly when `exact` says so; the engine's own
    // seeks are also accurate with the enable-accurate-seek it was prepared
    // with, and use `exact` for seeks that must not be heard or seen.
    void seek(int64_t ms, bool report, bool exact = false);
    // Plays again from the start after the end, with the loop count afresh.
    void restart();
    void set_rate(double rate);
    void set_gains(float volume, float left, float right);
    void set_loop(int loop) { loop_.store(loop); }
    int select_stream(int index, bool selected);
    // Opens the file on the read thread, lists it, and selects it unless subtitles are off.
    int add_external_subtitle(const std::string &url);
    // Takes a duplicate of `fd`; the recording starts at the video key frame
    // at or before the position. Refuses streams MP4 cannot hold.
    int start_record(int fd);
    // Ends the recording for this playback; the caller finishes the file.
    std::unique_ptr<Recorder> take_recorder();
    bool recording() const;
    bool has_video() const { return video_.index >= 0; }

    int64_t position_ms() const;
    int64_t duration_ms() const { return duration_ms_.load(); }
    // "NAME, PROFILE", the name alone, or empty when there is no such stream.
    std::string codec_info(AVMediaType type) const;

    // HLS variants (variants.cc); empty, -1, until prepared with a master playlist.
    std::vector<std::string> variant_texts() const;
    int current_variant() const { return current_variant_.load(); }
    // Switches on the read thread; AVERROR(EINVAL) for an index out of range.
    int select_variant(int index);
    PlaybackStats stats() const;

private:
    struct Component {
        std::atomic<int> index{-1};
        AVStream *stream = nullptr;
        std::unique_ptr<PacketQueue> packets;
        std::unique_ptr<FrameQueue> frames;
        std::unique_ptr<Decoder> decoder;
        std::string codec_info;
    };
    struct SeekRequest {
        bool pending = false;
        int64_t target_ms = 0;
        bool report = false;
        int64_t requested_at = 0;
        bool exact = false;
    };
    // The last seek carried out, until the next one.
    struct SeekInFlight {
        bool valid = false;
        int serial = 0;
        int64_t target_ms = 0;
        bool report = false;
        int64_t requested_at = 0;
        bool first_ready = false;     // 600 is due or done
        bool target_reached = false;  // 900 is due or done
        bool accurate = false;        // frames before the target are dropped
    };
    enum class FrameTiming { Wait, Show, Drop };

    static int interrupt_cb(void *opaque);
    void update_clocks();
    // Paused or buffering: the clocks, and so the position, stand still.
    bool clocks_stopped() const { return paused_.load() || buffering_.load(); }
    void post(int what, int arg1 = 0, int arg2 = 0);
    // Wakes every thread in wait_for() and wait(), and an idle audio sink.
    void wake();
    // Sleeps up to `seconds`, less when wake() is called or was called since
    // wake_count() gave `seen`: a thread reads the count before it looks at
    // what it waits for, so that no wake() in between is lost.
    void wait_for(double seconds, uint64_t seen);
    // The same without a time limit: for waits that only a request, a
    // drained output or the end of playback can end.
    void wait(uint64_t seen);
    uint64_t wake_count() const { return wakes_.load(); }

    // read thread (reading.cc)
    void read_main();
    int open_input();
    int open_descriptor(AVDictionary **opts);
    int open_components();
    int open_component(int index, Component *c);
    bool waits_on_one_thread(const AVStream *st) const;
    // Any thread (the video decoder's too, to hand over); failures are logged.
    int open_codec(const AVCodecParameters *par, AVRational time_base, const AVCodec *codec, bool one_thread,
                   AVCodecContext **out);
    void report_video_geometry();
    void publish_metadata();
    void start_components();
    void read_loop(AVPacket *pkt);
    int read_packet(AVPacket *pkt);
    int demux_packet(AVPacket *pkt);
    int route_packet(AVPacket *pkt);
    // Read thread: no more packets; the decoders drain towards the end.
    void end_input();
    bool queues_full() const;
    bool outputs_full() const;
    void handle_seek();
    // seeking.cc, read thread
    int seek_to_key_frame(int64_t ts, std::vector<AVPacket *> *landing);
    // The input moved to `ts` (the demuxer's timestamps are `demux_offset_us_` off ours).
    int seek_input(int64_t min_ts, int64_t ts, int64_t max_ts, int flags);
    bool scan_to_key_frame(int64_t ts, std::vector<AVPacket *> *landing);
    bool seek_to_start();
    void update_seek_position_locked();
    void handle_stream_switch();
    // variants.cc, read thread
    const AVProgram *variant_program(int index) const;
    int first_variant_stream() const;
    void start_variants();
    void keep_only(const AVProgram *program);
    void handle_variant_switch();
    // live.cc: live playlists, read thread unless noted
    void take_live_start_index(AVDictionary **opts);
    void start_live();
    // Moves a live seek into the window; how far the demuxer's timestamps
    // for it are from the engine's, in µs (0 for other sources).
    int64_t place_live_seek(int64_t *target_ms);
    // False when the packet is to be dropped: the demuxer fell out of the window.
    bool check_live_window(AVPacket *pkt);
    bool live() const;  // any thread
    // Any thread; -1 when not live.
    int64_t live_edge_ms() const;
    void keep_live_latency();  // monitor thread
    void apply_rate();         // any thread
    // stream_title.cc, read thread
    void poll_stream_title();
    bool check_end();
    void check_nearing_end();
    void update_rates();

    // buffering monitor thread of network sources (reading.cc): the read
    // thread itself may be blocked in I/O when the data runs out.
    void monitor_main();
    void update_buffering();
    void check_stall();
    // Any thread doing the input's I/O (through the interrupt callback).
    bool stalled();
    bool starved() const;
    int64_t buffered_ms() const;

    // decoder listener
    bool on_frame_decoded(AVMediaType type, int serial, double pts) override;
    void on_decoder_drained(AVMediaType type, int serial) override;
    double shown_from(AVMediaType type, int serial) override;
    bool playback_started() const override { return started_.load(); }
    VideoLag video_lag(int serial) override;
    void on_frames_skipped(int serial, int64_t count) override;
    AVMediaType seek_leader() const;
    void report_seek_ready(AVMediaType type, int serial, double pts);
    void report_target_reached_locked();
    bool before_seek_target(AVMediaType type, int serial, double pts);

    // presenter thread (presentation.cc)
    void start_presenter();  // read thread
    void presenter_main(int shown_serial);
    FrameTiming frame_timing(const QueuedFrame &f, int serial, uint64_t seen);
    bool show_landing(int serial);
    // Draws the frame and moves the video clock to it.
    void present(const QueuedFrame &f, int serial);
    void draw(const QueuedFrame &f);
    // The stream's sample aspect ratio, for frames that carry none.
    AVRational stream_sar() const;
    // How pictures are turned for the window: upright per the stream's
    // display matrix, unless `auto-rotate` is off.
    Orientation video_orientation() const;
    // Audio when it is playing, else the wall clock; NAN before either runs.
    double master_clock(int serial) const;
    // Where playback of `serial` starts from when the window already shows
    // its landing (a cover, a paused seek's): that picture's time; NAN
    // otherwise. Any thread.
    double landing_time(int serial) const;

    // audio sink thread (audio_output.cc)
    int fill(uint8_t *buf, int bytes, int64_t first_frame) override;
    void presented(int64_t frame, int64_t time_us) override;
    bool idle() const override;
    void discard_stale() override;
    bool ended() const override;
    bool refill_pending(int serial);
    void reset_audio_renderer(int serial);
    void set_audio_drained();
    void apply_gains(uint8_t *buf, int bytes) const;

    void close_component(Component *c);
    bool has_audio() const { return audio_.index >= 0; }

    // timed text (timed_text.cc), on the read thread unless noted
    struct ExternalSubtitle {
        std::string url;
        int index;  // stream index, after the input's own streams
        bool loaded, valid;
        std::string codec_name;
        std::vector<Cue> cues;
    };
    static constexpr int kNoTimedTextRequest = -2;
    static constexpr int kTimedTextOff = -1;
    void start_subtitle_track();  // constructor
    void open_timed_text();
    int open_embedded_subtitles(int index);
    void handle_timed_text_requests();
    // True when the packet was a subtitle packet (consumed).
    bool route_subtitle_packet(AVPacket *pkt);
    void post_timed_text(const std::string *text);  // the track's thread
    int select_timed_text(int index, bool selected);  // caller, under components_mutex_
    void add_timed_text_metadata(ZorbMediaMeta *root) const;
    int64_t timed_text_stream() const;  // any thread
    // The position for subtitles; -1 while a seek is on its way (the
    // position then is the target, not where playback resumes).
    int64_t timed_text_position() const;
    SubtitleTrack::Time timed_text_time() const;  // the track's thread

    // recording (recording.cc), decoder threads
    void on_packet_taken(AVMediaType type, const AVPacket *pkt, AVRational time_base, int serial) override;

    // presenter thread (sei.cc)
    void post_sei(const AVFrame *frame);

    const PlaybackSettings settings_;
    PlaybackHost *const host_;
    PlaybackTimes &times_;
    VideoOutput *const video_output_;
    MetadataStore *const metadata_;
    LogContext *const log_;
    bool network_ = false;
    HlsIo hls_io_;
    TimelineSegments timeline_segments_;  // read thread
    std::atomic<int> variant_programs_{0};  // variants that can be selected, set once prepared
    std::atomic<int> current_variant_{-1}, variant_request_{-1};
    // read thread: the last ICY block seen and the last title posted
    int64_t icy_polled_at_ = 0;
    std::string icy_block_, stream_title_;

    // The input of a descriptor source; outlives ic_.
    DescriptorInput descriptor_input_;
    AVFormatContext *ic_ = nullptr;
    Component video_, audio_;
    std::vector<AVMediaType> stream_types_;  // as prepared, under components_mutex_
    mutable std::mutex components_mutex_;
    std::mutex audio_mutex_;
    // Made with the playback, opened by the read thread, closed by the
    // destructor; other threads only poke it.
    AudioSink *const sink_;
    AudioFormat sink_format_{0, 0};
    std::thread read_thread_, presenter_thread_, monitor_thread_;
    std::atomic<bool> presenter_stop_{false};

    std::atomic<bool> abort_{false};
    // The stall limit: set by the monitor or the interrupt callback, ends the read thread.
    std::atomic<bool> timed_out_{false};
    std::atomic<bool> prepared_{false};
    std::atomic<bool> activated_{false};
    std::atomic<int64_t> prepare_started_{0};
    int64_t stall_position_ = -1, progress_at_ = 0;  // monitor thread
    std::atomic<bool> paused_{true};
    std::atomic<bool> started_{false};  // once started: the queues fill to their playing level
    std::atomic<bool> buffering_{false};
    std::atomic<int> &serial_ = times_.serial;
    std::mutex wait_mutex_;
    std::condition_variable wait_cond_;
    std::atomic<uint64_t> wakes_{0};  // changed under wait_mutex_

    mutable std::mutex seek_mutex_;
    SeekRequest seek_req_;
    SeekInFlight seek_flight_;
    // What the position is while a seek is on its way: the target of the
    // pending request, else that of the seek in flight until its first frame
    // is ready; -1 otherwise. Stored under seek_mutex_ by
    // update_seek_position_locked() after each change of either, read without it.
    std::atomic<int64_t> &seek_position_ms_ = times_.seek_position_ms;
    std::atomic<int> switch_request_{-1};
    // The streams the metadata was last published with: what the selection
    // properties report, so that an app that sees a switch in them finds
    // it in the metadata too. Stored after each publish.
    std::atomic<int> published_video_{-1}, published_audio_{-1};

    Clock &audio_clock_ = times_.audio_clock;
    Clock &video_clock_ = times_.video_clock;
    Clock &external_clock_ = times_.external_clock;
    std::mutex clocks_mutex_;
    std::atomic<bool> eof_{false}, audio_drained_{false}, video_drained_{false};
    std::atomic<bool> &completed_ = times_.completed;
    std::atomic<bool> video_decoded_{false}, audio_decoded_{false}, video_shown_{false}, audio_played_{false};
    std::atomic<int> plays_done_{0};
    // The picture drawn while paused where a serial lands, written by the
    // presenter (the time, then the serial) when it draws it: playback
    // started from it starts both clocks at its time, and the sound before
    // it, which would play while the picture stands, is not played.
    std::atomic<double> landing_pts_{NAN};
    std::atomic<int> landing_serial_{-1};
    std::atomic<int> loop_;
    std::atomic<double> rate_;  // the clocks' speed: the app's rate times the catch-up
    std::atomic<double> app_rate_, catch_up_{1.0};
    std::mutex rate_mutex_;  // around a change of rate_; the clocks' locks inside it
    // read thread: the app's live_start_index (taken from the options, the
    // demuxer starts live playlists at their first segment); the offset of
    // the seek being carried out
    std::optional<int> live_start_index_;
    int64_t demux_offset_us_ = 0;
    std::atomic<float> volume_, left_, right_;

    std::atomic<int64_t> &duration_ms_ = times_.duration_ms;
    std::atomic<int64_t> &start_us_ = times_.start_us;
    std::atomic<int64_t> &last_pos_ms_ = times_.last_pos_ms;
    std::atomic<int64_t> bit_rate_{0};
    std::atomic<int64_t> frames_decoded_{0}, frames_shown_{0}, frames_dropped_{0};
    // Written by the presenter at each frame it judges, read by the video
    // decoder; the three may be a frame apart, which the decoder can bear.
    std::atomic<double> lag_late_{NAN}, lag_pts_{NAN};
    std::atomic<int> lag_serial_{-1};
    std::atomic<float> decode_fps_{0}, output_fps_{0};
    std::atomic<int64_t> read_speed_{0}, last_seek_ms_{0};
    // read thread: the previous counters of update_rates()
    int64_t rates_at_ = 0, decoded_at_ = 0, shown_at_ = 0, bytes_at_ = 0;
    int64_t last_buffering_report_ = 0;  // monitor thread

    // audio sink thread
    AudioFilter filter_;
    AVFrame *pending_ = nullptr;
    int pending_offset_ = 0;
    int audio_serial_ = -1;
    double audio_pos_ = 0;
    double audio_from_ = NAN;  // sound before this time is skipped (landing_time)
    bool filter_ended_ = false;
    double audio_end_ = NAN;  // exact_audio_end(), set before the sink first pulls
    AudioTimeline timeline_;

    // Timed text. The decoder and its stream belong to the read thread; the
    // files and the selection are shared with the caller's thread under
    // timed_text_mutex_ (taken alone, or inside components_mutex_).
    std::unique_ptr<SubtitleDecoder> subtitle_decoder_;
    int subtitle_stream_ = -1;
    mutable std::mutex timed_text_mutex_;
    std::vector<ExternalSubtitle> externals_;
    int timed_text_request_ = kNoTimedTextRequest;
    int timed_text_index_ = -1;

    // The recording and what it would start from, between the caller's
    // thread and the decoder threads; record_mutex_ is taken alone.
    mutable std::mutex record_mutex_;
    std::unique_ptr<Recorder> recorder_;
    int recorder_serial_ = -1;  // of the packets the recorder was given last
    RecordLookback lookback_;

    // Made with the playback unless subtitles are off, and kept to the end,
    // so any thread may use it; last, so that its thread ends first.
    std::unique_ptr<SubtitleTrack> subtitles_;
};

}  // namespace zorb
