/*
 * libzorbplayer: the playback engine's C interface.
 *
 * This header is the whole contract between the native modules and the
 * engine. On Linux the engine is our own library on FFmpeg (engine/); a test
 * build of the same interface (tests/support/engine/) records every call.
 *
 * Objects and references
 *   A ZorbMediaPlayer is reference counted with an atomic count. The player
 *   is freed when the last reference is dropped, on whatever thread drops it
 *   (possibly the player's own message thread; freeing never joins the thread
 *   that frees).
 *
 * Threads
 *   Every function may be called from any thread while the caller holds a
 *   reference on the player. Calls on one player are serialised inside the
 *   engine. No call blocks on network or disk I/O: opening, reading and
 *   seeking run on the engine's own threads, and ijkmp_stop(),
 *   ijkmp_shutdown(), a new data source and a seek interrupt them promptly.
 *   Each player has one message thread, which runs the loop function given to
 *   ijkmp_android_create().
 *
 * Results
 *   int results are 0 on success or a negative error code (FFmpeg's AVERROR
 *   values where FFmpeg failed). A call that does not fit the player's state
 *   returns a negative code and changes nothing. After ijkmp_shutdown() every
 *   call is a harmless no-op with an error result.
 *
 * Texts
 *   Texts passed in are copied; the caller's memory is not read after the
 *   call returns. Texts handed out are documented per function.
 *
 * Logging
 *   The engine logs through FFmpeg's av_log with its own class
 *   ("zorbplayer"). Loading the engine replaces FFmpeg's default logger,
 *   which writes to stderr, with one that drops every line: nothing of the
 *   engine or of FFmpeg is written anywhere until the application installs
 *   its own callback with av_log_set_callback() (the modules' log bridge).
 *
 * States
 *   idle -> initialized (set_data_source) -> preparing (prepare_async) ->
 *   prepared -> started <-> paused -> completed; stop -> stopped (prepare again
 *   to play again); any fatal error -> error (MSG_ERROR posted).
 *
 *   call                        allowed in              result
 *   set_data_source             every state             tears down any playback, closes the
 *                                                       duplicate of a pipe:N source and takes
 *                                                       one of the new source's N,
 *                                                       -> initialized
 *   prepare_async               initialized, stopped    -> preparing; 200 -> prepared (or
 *                                                       started with start-on-prepared),
 *                                                       100 -> error
 *   start                       prepared, paused,       -> started; from completed it plays
 *                               started, completed      again from the start, with the loop
 *                                                       count afresh
 *   pause                       prepared, started,      -> paused
 *                               paused
 *   stop                        preparing, prepared,    tears down the playback, -> stopped
 *                               started, paused,
 *                               completed, error,
 *                               stopped
 *   seek_to                     prepared, started,      from completed -> paused at the new
 *                               paused, completed       position; 600 carries where it landed:
 *                                                       the target with enable-accurate-seek,
 *                                                       else the key frame at or before it
 *   set_stream_selected         prepared, started,
 *                               paused, completed
 *   adapt_media_control_select  every state             tears down any playback, 420, prepares
 *                                                       the item; 421 after its 200
 *   add_ext_subtitle_url        prepared, started,      the file is read on the read thread,
 *                               paused, completed       then listed and selected
 *   start_record                started                 stop_record while recording; tearing
 *                                                       the playback down (stop, a new source
 *                                                       or item, shutdown) ends a recording as
 *                                                       stop_record does
 *   start_srkit                 prepared, started,      stop_srkit in every state
 *                               paused, completed,
 *                               with video
 *
 *   Anything else returns AVERROR(EPERM); after ijkmp_shutdown(),
 *   AVERROR(ESHUTDOWN). A network source's bearer token and local HLS key
 *   are taken at prepare; a change applies to the next prepare.
 *
 * Errors besides the state's
 *   Every int call returns AVERROR(EINVAL) for a null player. Beyond that:
 *   set_data_source, add_ext_subtitle_url, adapt_media_control_add
 *                        AVERROR(EINVAL) for a null or empty URL (checked
 *                        before the state, after shutdown)
 *   set_decrypt_token_for_hls, set_local_decrypt_key_for_hls
 *                        AVERROR(EINVAL) for a token or key they refuse
 *   set_stream_selected  AVERROR(EINVAL) for a stream that is not there or
 *                        neither audio, video nor subtitles, for deselecting
 *                        the audio or video stream playing, and for a kind
 *                        the source has none of
 *   select_variant, adapt_media_control_select
 *                        AVERROR(EINVAL) for an index out of range
 *   start_srkit          AVERROR_STREAM_NOT_FOUND without a prepared source
 *                        with video
 *   start_record         AVERROR(EBADF) for a descriptor it cannot write,
 *                        AVERROR(EBUSY) while recording, another negative
 *                        code when the codecs do not fit; stop_record
 *                        negative when nothing is recording, a write failed
 *                        or nothing was written
 *
 * Threads, per call: every call may come from any thread (see Threads
 * above), except ijkmp_get_msg(), which belongs to the player's message
 * thread.
 */
#ifndef ZORB_ENGINE_ZORBPLAYER_H
#define ZORB_ENGINE_ZORBPLAYER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZorbMediaPlayer ZorbMediaPlayer;
typedef struct ZorbMediaMeta ZorbMediaMeta;

/*
 * One message taken from a player's queue. When `obj` is not null the taker
 * owns it and must release it with `free_l(obj)` once done; `free_l` is
 * always set together with `obj`. `next` links queued messages inside the
 * engine; takers do not read it.
 */
typedef struct ZorbMessage {
    int32_t what;
    int32_t arg1;
    int32_t arg2;
    void *obj;
    void (*free_l)(void *obj);
    struct ZorbMessage *next;
} ZorbMessage;

/*
 * Message codes (ZorbMessage.what). Messages of one player come out of its
 * queue in the order they were posted.
 */
enum {
    FFP_MSG_FLUSH = 0,
    FFP_MSG_ERROR = 100,                  /* arg1: negative error code */
    FFP_MSG_PREPARED = 200,
    FFP_MSG_COMPLETED = 300,
    FFP_MSG_VIDEO_SIZE_CHANGED = 400,     /* arg1: width, arg2: height */
    FFP_MSG_SAR_CHANGED = 401,            /* arg1: num, arg2: den */
    FFP_MSG_VIDEO_RENDERING_START = 402,  /* first frame drawn (or presented without a window) */
    FFP_MSG_AUDIO_RENDERING_START = 403,  /* first audio written to the sink */
    FFP_MSG_VIDEO_ROTATION_CHANGED = 404, /* arg1: degrees, from the display matrix */
    FFP_MSG_AUDIO_DECODED_START = 405,
    FFP_MSG_VIDEO_DECODED_START = 406,
    FFP_MSG_OPEN_INPUT = 407,
    FFP_MSG_FIND_STREAM_INFO = 408,
    FFP_MSG_COMPONENT_OPEN = 409,
    FFP_MSG_FRAMECHASING_START = 410,
    FFP_MSG_FRAMECHASING_END = 411,
    FFP_MSG_MEDIA_CHANGE_START = 420,     /* a media item switch begins; arg1: item index */
    FFP_MSG_MEDIA_CHANGE_END = 421,       /* the new item is prepared; arg1: item index */
    FFP_MSG_EXT_SEI_NALU = 422,           /* obj: SEI user data after the UUID, arg2: its length */
    FFP_MSG_VARIANT_CHANGED = 425,        /* arg1: new variant index, arg2: bandwidth in kbit/s */
    FFP_MSG_RESERVED_426 = 426,
    FFP_MSG_RESERVED_427 = 427,
    FFP_MSG_METADATA_TEXT = 428,          /* obj: new stream title (zero-terminated UTF-8) */
    FFP_MSG_AUDIO_INTERRUPT = 429,
    FFP_MSG_LIVE_WINDOW_JUMP = 430,       /* fell out of a live sliding window; arg1: the window's start in ms, where playback goes on */
    FFP_MSG_BUFFERING_START = 500,        /* arg1: 0 */
    FFP_MSG_BUFFERING_END = 501,
    FFP_MSG_BUFFERING_UPDATE = 502,       /* arg1: buffered percent 0-100, arg2: buffered ms */
    FFP_MSG_BUFFERING_BYTES_UPDATE = 503,
    FFP_MSG_BUFFERING_TIME_UPDATE = 504,
    FFP_MSG_SEEK_COMPLETE = 600,          /* arg1: where it landed, in ms */
    FFP_MSG_PLAYBACK_STATE_CHANGED = 700,
    FFP_MSG_TIMED_TEXT = 800,             /* obj: UTF-8 text; no obj: clear the text shown */
    FFP_MSG_ACCURATE_SEEK_COMPLETE = 900, /* arg1: target in ms */
};

/* Option categories of ijkmp_set_option() and ijkmp_set_option_int(). */
enum {
    ZORB_OPT_CATEGORY_FORMAT = 1, /* demuxer and protocol options (timeout, user_agent, headers, ...) */
    ZORB_OPT_CATEGORY_CODEC = 2,  /* decoder options (threads, skip_loop_filter, ...) */
    ZORB_OPT_CATEGORY_SWS = 3,    /* scaler options (sws_flags) */
    ZORB_OPT_CATEGORY_PLAYER = 4, /* the engine's own options */
};

/* Property ids of ijkmp_get/set_property_float() and _int64(). */
enum {
    ZORB_PROP_FLOAT_VIDEO_DECODE_FPS = 10001,
    ZORB_PROP_FLOAT_VIDEO_OUTPUT_FPS = 10002,
    ZORB_PROP_FLOAT_PLAYBACK_RATE = 10003,    /* settable, 0.25 to 4.0, pitch kept */
    ZORB_PROP_FLOAT_AVDELAY = 10004,
    ZORB_PROP_FLOAT_AVDIFF = 10005,
    ZORB_PROP_FLOAT_PLAYBACK_VOLUME = 10006,  /* settable, 0.0 to 2.0 */
    ZORB_PROP_FLOAT_DROP_FRAME_RATE = 10007,
    ZORB_PROP_INT64_SELECTED_VIDEO_STREAM = 20001,
    ZORB_PROP_INT64_SELECTED_AUDIO_STREAM = 20002,
    ZORB_PROP_INT64_VIDEO_CACHED_DURATION = 20005,
    ZORB_PROP_INT64_AUDIO_CACHED_DURATION = 20006,
    ZORB_PROP_INT64_VIDEO_CACHED_BYTES = 20007,
    ZORB_PROP_INT64_AUDIO_CACHED_BYTES = 20008,
    ZORB_PROP_INT64_VIDEO_CACHED_PACKETS = 20009,
    ZORB_PROP_INT64_AUDIO_CACHED_PACKETS = 20010,
    ZORB_PROP_INT64_SELECTED_TIMEDTEXT_STREAM = 20011,
    ZORB_PROP_INT64_BIT_RATE = 20100,
    ZORB_PROP_INT64_TCP_SPEED = 20200,
    ZORB_PROP_INT64_LATEST_SEEK_LOAD_DURATION = 20201,
    ZORB_PROP_INT64_DROPPED_VIDEO_FRAMES = 20300, /* late frames not shown, since prepare */
    /* Live HLS playlists (no EXT-X-ENDLIST); -1 for other sources. */
    ZORB_PROP_INT64_LIVE_EDGE_DISTANCE = 20400,   /* ms from the position to the live edge */
    ZORB_PROP_INT64_LIVE_WALL_CLOCK = 20401,      /* the position's EXT-X-PROGRAM-DATE-TIME, ms since the epoch */
};

/* The loop function run on a player's message thread; see ijkmp_android_create(). */
typedef int (*ZorbMessageLoop)(void *mp);

/* ---- set-up ------------------------------------------------------------ */

/* Process-wide set-up (FFmpeg's network layer). Idempotent; any thread. */
void ijkmp_global_init(void);

/*
 * Creates a player in the idle state. The caller owns the one reference
 * returned. Starts the player's message thread, which calls loop(mp) holding a
 * second reference of its own; the loop must drop it with ijkmp_dec_ref_p()
 * once ijkmp_get_msg() reports the abort. Returns null when the player or its
 * thread cannot be created.
 */
ZorbMediaPlayer *ijkmp_android_create(ZorbMessageLoop loop);

/* ---- references -------------------------------------------------------- */

/* Adds one reference. */
void ijkmp_inc_ref(ZorbMediaPlayer *mp);

/*
 * Drops one reference and sets *pmp to null. Does nothing when pmp or *pmp is
 * null. The last reference frees the player (it must have been shut down, or
 * is shut down here).
 */
void ijkmp_dec_ref_p(ZorbMediaPlayer **pmp);

/*
 * Stops playback, joins every engine thread except the message thread,
 * releases the window, closes every file and descriptor the player opened,
 * then aborts the message queue so that the loop's ijkmp_get_msg() returns -1.
 * Prompt even while a network source is being opened. Idempotent.
 */
void ijkmp_shutdown(ZorbMediaPlayer *mp);

/* ---- binding ----------------------------------------------------------- */

/*
 * Hands the player a native window (an OHNativeWindow *) for video output, or
 * takes it away with null. The engine holds its own reference on the window
 * while it has it; once this call returns, the previous window is never
 * touched again.
 */
void ijkmp_android_set_surface(ZorbMediaPlayer *mp, void *native_window);

/* Stores an opaque value for the caller; returns the value stored before. */
void *ijkmp_set_weak_thiz(ZorbMediaPlayer *mp, void *weak_thiz);

/* The value last stored with ijkmp_set_weak_thiz(); null when none was. */
void *ijkmp_get_weak_thiz(ZorbMediaPlayer *mp);

/* Stores the opaque value the engine hands to its own callbacks; returns the previous one. */
void *ijkmp_set_inject_opaque(ZorbMediaPlayer *mp, void *opaque);

/* ---- messages ---------------------------------------------------------- */

/*
 * Takes the next message into *msg. With block set, waits for one. Returns 1
 * with a message, 0 when block is 0 and none is queued, -1 once the queue has
 * been aborted by ijkmp_shutdown(). Called by the message thread.
 */
int ijkmp_get_msg(ZorbMediaPlayer *mp, ZorbMessage *msg, int block);

/* ---- source, options and decryption ------------------------------------ */

/*
 * Sets the source: any URL FFmpeg opens (a path, file:, http(s):, an HLS
 * playlist, pipe:N). A pipe:N source reads a duplicate of descriptor N that
 * the engine takes during this call, and closes only that duplicate (when
 * the player is reset, gets another source or is freed): N stays the
 * caller's, whatever it is (a standard descriptor, or one of the runtime's
 * own), and the caller may close it as soon as this call returns. A
 * descriptor that is not open, or that is no file, pipe, socket or device,
 * fails the prepare with FFP_MSG_ERROR (AVERROR(EBADF), AVERROR(EINVAL)).
 * When N is a regular file, the whole file from its first byte is read
 * seekably (an MP4 with its index at the end plays, seeks work, durations
 * come from the file's size) without moving N's own offset; a pipe, socket
 * or terminal is read as a forward-only stream, waiting for data with
 * poll() so that stop, shutdown and a new source return promptly however
 * silent the writer (the category-1 option "rw_timeout", in µs, also bounds
 * each wait, ending in AVERROR(ETIMEDOUT)); one that cannot be played that
 * way (an MP4 that needs a seek back) ends in FFP_MSG_ERROR. Network sources
 * open with a protocol whitelist, so that a remote playlist never makes the
 * engine read local files; local ones never open FFmpeg's pipe: protocol.
 * idle -> initialized.
 */
int ijkmp_set_data_source(ZorbMediaPlayer *mp, const char *url);

/*
 * Sets an option of a category (ZORB_OPT_CATEGORY_*). Unknown keys and
 * unusable values are logged as warnings and ignored; they never fail a call.
 *
 * Network sources have limits by default, each a category-1 option:
 *   "timeout", "rw_timeout"  FFmpeg's connect and read timeouts, in µs
 *                            (default 15000000 each);
 *   "stall-timeout"          the engine's stall limit, in µs (default
 *                            15000000; 0: none): preparing longer, or
 *                            playing (not paused, the input not ended)
 *                            with the position standing still longer
 *                            (waiting for the first frames, buffering, or
 *                            data that decodes to nothing, however often
 *                            buffering ends and starts again), ends in 100
 *                            with AVERROR(ETIMEDOUT). A source whose
 *                            playback moves on is never stalled.
 * Every socket of a request is closed by the time ijkmp_stop(),
 * ijkmp_shutdown() or a new source returns, also mid-request.
 * An input whose leading stream (video when there is video) reaches its end
 * without one decodable frame (garbage, or a server that answers range
 * requests with the wrong bytes) ends in 100 with AVERROR_INVALIDDATA, not
 * in 300.
 * An HLS playlist of more than 256 variants, 512 renditions, 100000 segments
 * or 4 MiB is refused with 100 (AVERROR_INVALIDDATA) before anything it
 * names is fetched.
 */
void ijkmp_set_option(ZorbMediaPlayer *mp, int opt_category, const char *name, const char *value);
void ijkmp_set_option_int(ZorbMediaPlayer *mp, int opt_category, const char *name, int64_t value);

/*
 * From the next prepare on, the HTTP requests of the player (playlists,
 * segments, keys) to the origin of the source URL (scheme, host, port) carry
 * "Authorization: Bearer <token>"; so do requests to the hosts listed in the
 * category-1 option "token-hosts" (comma-separated "host" for any port,
 * "host:port" or "[v6addr]:port"), over HTTPS, or over plain HTTP when the
 * listed host is the source's own host name. Requests to any other origin go
 * without it, and a redirect to another origin never takes it along: requests
 * with the token do not follow redirects inside FFmpeg; the engine follows
 * them itself, judging each target anew. Only visible ASCII is accepted (a
 * token that could end the header line returns AVERROR(EINVAL)); "" removes
 * the token. The engine never logs it; FFmpeg's http protocol prints whole
 * requests at its debug level, so a log bridge that passes debug lines on
 * must drop Authorization values. With a token, HTTP connections are not
 * kept alive from one request to the next.
 */
int ijkmp_set_decrypt_token_for_hls(ZorbMediaPlayer *mp, const char *token);

/*
 * 32 hexadecimal digits: from the next prepare on, AES-128 segments are
 * decrypted with this key and the playlist's key URIs, whatever their scheme
 * (http:, file:, skd:, ...), are answered from memory, never opened; this
 * holds for local playlists too. A malformed key returns AVERROR(EINVAL); ""
 * removes the key. The key is never logged.
 */
int ijkmp_set_local_decrypt_key_for_hls(ZorbMediaPlayer *mp, const char *key);

/* ---- transport --------------------------------------------------------- */

/*
 * initialized/stopped -> preparing. Posts, in order: 407, 408, 409, 400 (when
 * there is video), 401 (when the aspect ratio is known), 404 (when a display
 * matrix is present), 200. A failure posts 100 with a negative code. With
 * option start-on-prepared (default 1) playback starts right after 200.
 */
int ijkmp_prepare_async(ZorbMediaPlayer *mp);
int ijkmp_start(ZorbMediaPlayer *mp);
int ijkmp_pause(ZorbMediaPlayer *mp);
int ijkmp_stop(ZorbMediaPlayer *mp);

/*
 * Asynchronous; of several seeks in a row only the last is carried out. The
 * target clamps to [0, duration]. With enable-accurate-seek, the seek lands
 * on the target: 600 with the target when the first frame there is ready,
 * and 900 with the target once the frame at it is. Without, it lands on the
 * key frame at or before the target (the first sample at or before it for
 * audio alone): 600 carries that landing position, and the position reads
 * the target until 600, then the landing, from which playback goes on.
 * A live HLS playlist's positions count from the first segment of its first
 * reading; the target clamps to its window as it is (from the first segment
 * to the start of the last), and without enable-accurate-seek it lands at
 * the start of the segment it falls in.
 */
int ijkmp_seek_to(ZorbMediaPlayer *mp, long msec);

/* True (1) while started and not paused, completed or stopped. */
int ijkmp_is_playing(ZorbMediaPlayer *mp);

/* Milliseconds; the duration is 0 when unknown or live. */
long ijkmp_get_current_position(ZorbMediaPlayer *mp);
long ijkmp_get_duration(ZorbMediaPlayer *mp);

/* 0 loops forever, 1 (the default) plays once, k plays k times. */
void ijkmp_set_loop(ZorbMediaPlayer *mp, int loop);
int ijkmp_get_loop(ZorbMediaPlayer *mp);

/* ---- audio ------------------------------------------------------------- */

/* Per-channel gain, 0.0 to 2.0, applied to the samples the sink plays. */
void ijkmp_android_set_volume(ZorbMediaPlayer *mp, float left, float right);

/* A positive id unique to the player within the process. */
int ijkmp_android_get_audio_session_id(ZorbMediaPlayer *mp);

/* ---- properties -------------------------------------------------------- */

/* Unknown ids return `default_value`; setting an unknown or read-only id does nothing. */
float ijkmp_get_property_float(ZorbMediaPlayer *mp, int id, float default_value);
void ijkmp_set_property_float(ZorbMediaPlayer *mp, int id, float value);
int64_t ijkmp_get_property_int64(ZorbMediaPlayer *mp, int id, int64_t default_value);
void ijkmp_set_property_int64(ZorbMediaPlayer *mp, int id, int64_t value);

/* ---- streams ----------------------------------------------------------- */

/*
 * "NAME, PROFILE" (e.g. "h264, High") or the name alone, of the selected
 * stream, stored into *codec_info as a malloc'ed copy that the caller frees
 * with free(); *codec_info is left untouched when there is no such stream.
 */
int ijkmp_get_video_codec_info(ZorbMediaPlayer *mp, char **codec_info);
int ijkmp_get_audio_codec_info(ZorbMediaPlayer *mp, char **codec_info);

/*
 * Selecting an audio, video or timed-text stream makes it the stream of its
 * kind, switched at the current position; deselecting the current timed-text
 * stream turns subtitles off. A bad index or kind returns a negative code.
 */
int ijkmp_set_stream_selected(ZorbMediaPlayer *mp, int stream, int selected);

/*
 * Opens a subtitle file (SRT, WebVTT, ASS) as an extra timed-text stream and
 * selects it; it is listed in the metadata with is_ext_subtitle 1 and is_valid
 * 1, or is_valid 0 when it could not be opened or parsed.
 */
int ijkmp_add_ext_subtitle_url(ZorbMediaPlayer *mp, const char *url);

/*
 * Sharper scaling of small videos to large windows while on: lanczos scaling
 * and a light unsharp mask on the picture drawn into the window. start is
 * negative unless a prepared source has video; stop always succeeds.
 */
int ijkmp_start_srkit(ZorbMediaPlayer *mp);
int ijkmp_stop_srkit(ZorbMediaPlayer *mp);

/* ---- recording --------------------------------------------------------- */

/*
 * Remuxes the selected audio and video packets into fragmented MP4 written
 * to a duplicate of `fd` (the caller keeps its own descriptor), without
 * re-encoding. The recording covers what is played from the call on: it
 * starts at the video key frame at or before the current position (without
 * video, at the current position), however far the input was read ahead,
 * and ends at the stop, with what the decoders hold ahead (tenths of a
 * second). ADTS AAC, Annex B video are converted. Negative, writing nothing,
 * when not playing, already recording, the descriptor is unusable (closed,
 * not writable) or a selected stream's codec cannot go into MP4 (PCM, VP8,
 * ...). A fragment is written per video key frame, the moov box first, so a
 * recording cut off (crash, kill) stays readable up to its last whole
 * fragment. Timestamps start at 0 and go on across seeks and loops.
 * Stopping or replacing the playback ends it as ijkmp_stop_record() does.
 */
int ijkmp_start_record(ZorbMediaPlayer *mp, int fd);

/*
 * Writes what is left and the last fragment, and closes the duplicate. 0
 * only for a readable recording: negative when nothing was recorded (not
 * one picture or sample) or a write failed. May block on disk I/O: call it
 * off the UI thread.
 */
int ijkmp_stop_record(ZorbMediaPlayer *mp);

/* 1 while recording, else 0. */
int ijkmp_is_record(ZorbMediaPlayer *mp);

/* ---- metadata ---------------------------------------------------------- */

/*
 * The root of the player's metadata tree, or null before the input is
 * prepared. Nodes and their strings belong to the engine and stay valid while
 * the caller holds its reference and makes no other call on the player.
 *
 * Root keys: format, duration_us, start_us, bitrate, video, audio, timedtext,
 * and "tags" when the container has tags (title, artist, album, ...): one
 * JSON object text of them, keys lowercased, values UTF-8 strings, e.g.
 * {"title":"Clip","artist":"Someone"}. A tag never becomes a root key of its
 * own, so none can shadow the keys above.
 * One child per stream, in stream order: type ("video", "audio", "timedtext",
 * "unknown"), language, title, codec_name, codec_long_name, codec_profile,
 * codec_level, codec_profile_id, codec_pixel_format, bitrate; video: width,
 * height, fps_num, fps_den, tbr_num, tbr_den, sar_num, sar_den; audio:
 * sample_rate, channel_layout; external subtitles: is_ext_subtitle, is_valid
 * (int64).
 */
ZorbMediaMeta *ijkmp_get_meta_l(ZorbMediaPlayer *mp);

/* The string stored under `name`, or null. */
const char *ijkmeta_get_string_l(ZorbMediaMeta *meta, const char *name);

/* The integer stored under `name`, or default_value. */
int64_t ijkmeta_get_int64_l(ZorbMediaMeta *meta, const char *name, int64_t default_value);

size_t ijkmeta_get_children_count_l(ZorbMediaMeta *meta);

/* Child `index` (0 to count - 1), or null. */
ZorbMediaMeta *ijkmeta_get_child_l(ZorbMediaMeta *meta, size_t index);

/* ---- media items ------------------------------------------------------- */

/*
 * An ordered playlist of URLs. select(i) switches playback to item i (posting
 * 420, the prepare sequence of the item, then 421) and returns 0, or a
 * negative code for a bad index. When an item completes and another follows,
 * playback moves on (420 ... 421) instead of posting 300; 300 follows the last.
 */
void ijkmp_adapt_media_control_reset(ZorbMediaPlayer *mp);
int ijkmp_adapt_media_control_add(ZorbMediaPlayer *mp, const char *url);
int ijkmp_adapt_media_control_get_medias_count(ZorbMediaPlayer *mp);

/*
 * Count entries (an entry may be null), or null; owned by the engine, valid
 * while the caller holds its reference and makes no other call on the player.
 */
char **ijkmp_adapt_media_control_get_medias_info(ZorbMediaPlayer *mp);

/* The current item, -1 before any. */
int ijkmp_adapt_media_control_index(ZorbMediaPlayer *mp);
int ijkmp_adapt_media_control_select(ZorbMediaPlayer *mp, int index);

/* ---- variants ---------------------------------------------------------- */

/*
 * The variants of an HLS master playlist, in playlist order, each a JSON
 * object text such as {"bandwidth":1280000,"width":1280,"height":720,
 * "codecs":"avc1.64001f,mp4a.40.2"}. The array: as for media items.
 */
int ijkmp_get_variant_count(ZorbMediaPlayer *mp);
char **ijkmp_get_variant_info(ZorbMediaPlayer *mp);
int ijkmp_get_current_variant_index(ZorbMediaPlayer *mp);

/*
 * Switches to the variant's streams where playback is (the demuxer restarts
 * at the segment holding the position) and posts 425; a bad index returns
 * AVERROR(EINVAL) and changes nothing; the current variant returns 0 and
 * posts nothing.
 */
int ijkmp_select_variant(ZorbMediaPlayer *mp, int index);

#ifdef __cplusplus
}
#endif

#endif
