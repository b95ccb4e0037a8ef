/*
 * Control of the test engine: the build of libzorbplayer.so that records
 * every call of src/engine/zorbplayer.h, answers queries with values the test
 * chooses and lets the test post messages to a player.
 *
 * Every function is safe to call from any thread at any time, including
 * while players are being created, used and freed on other threads.
 *
 * Players are named by their number: 1 for the first player created in the
 * process, 2 for the next, and so on. Numbers are never reused, and a freed
 * player keeps its number and its record. Where a function takes a player
 * number, 0 means "every player" (a setting for one player wins over one for
 * every player).
 *
 * Nothing here touches a player's reference count, and nothing here is
 * itself recorded as a call.
 */
#ifndef ZORB_TESTS_SUPPORT_ENGINE_TEST_ENGINE_CONTROL_H
#define ZORB_TESTS_SUPPORT_ENGINE_TEST_ENGINE_CONTROL_H

#include <stddef.h>
#include <stdint.h>

#include "engine/zorbplayer.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Error results of the test engine's ijkmp_* functions. */
#define ZORBTEST_ERR_NO_PLAYER (-14) /* called with a null player */
#define ZORBTEST_ERR_BUSY (-16)      /* already recording */
#define ZORBTEST_ERR_INVALID (-22)   /* bad index, malformed key, nothing to stop */
#define ZORBTEST_ERR_SHUT_DOWN (-32) /* every int-returning call after ijkmp_shutdown() */

/* Always 1. Lets a caller check by symbol lookup which engine it is bound to. */
int zorbtest_is_test_engine(void);

/* Forgets the call record, every setting made through this interface and the
 * list of released payloads. Players, their numbers and the payloads still
 * outstanding are kept. */
void zorbtest_reset(void);

/* Whether calls are recorded (on at load). For benchmarks. */
void zorbtest_set_recording(int on);

/* ---- the call record ---------------------------------------------------- */

typedef enum ZorbTestArgKind {
    ZORBTEST_ARG_INT = 0,     /* int and int32_t: `i` */
    ZORBTEST_ARG_INT64 = 1,   /* int64_t, long and size_t: `i` */
    ZORBTEST_ARG_FLOAT = 2,   /* float: `f` */
    ZORBTEST_ARG_STRING = 3,  /* `s`, a copy made during the call; null for a null text */
    ZORBTEST_ARG_POINTER = 4, /* `p`, the pointer's value; never dereferenced */
} ZorbTestArgKind;

typedef struct ZorbTestArg {
    ZorbTestArgKind kind;
    const char *name; /* the parameter's name in zorbplayer.h */
    int64_t i;
    double f;
    const char *s;
    uintptr_t p;
} ZorbTestArg;

/*
 * One call, recorded when it was entered. `player` is the number of the
 * player the call was made on (for ijkmeta_* the player whose metadata the
 * node belongs to; for ijkmp_android_create the player it created), 0 when
 * there is none. `args` excludes the player itself and follows the order of
 * the parameters in zorbplayer.h.
 */
typedef struct ZorbTestCall {
    const char *fn;
    int player;
    uintptr_t player_pointer;
    int64_t thread; /* the kernel thread id of the caller */
    size_t argc;
    const ZorbTestArg *args;
} ZorbTestCall;

/* A copy of the record taken at one moment; owned by the caller, which
 * releases it with zorbtest_calls_release(). */
typedef struct ZorbTestCalls ZorbTestCalls;

ZorbTestCalls *zorbtest_calls_snapshot(void);
size_t zorbtest_calls_count(const ZorbTestCalls *calls);
/* Call `index` (0 to count - 1) in the order the calls were entered; valid
 * until the snapshot is released. */
const ZorbTestCall *zorbtest_calls_at(const ZorbTestCalls *calls, size_t index);
void zorbtest_calls_release(ZorbTestCalls *calls);

void zorbtest_calls_clear(void);

/* ---- players ------------------------------------------------------------ */

typedef struct ZorbTestPlayerInfo {
    int player;
    uintptr_t pointer;
    int refs;             /* current references; 0 once freed */
    int shut_down;        /* ijkmp_shutdown() ran (or the last reference did it) */
    int loop_ended;       /* the loop function has returned */
    int loop_result;      /* what it returned, once it has */
    int freed;
    int64_t loop_thread;  /* kernel thread id of the message thread */
    int64_t freed_thread; /* kernel thread id of the thread that freed it; 0 until then */
} ZorbTestPlayerInfo;

/* Number of players created so far (the highest player number). */
int zorbtest_player_count(void);

/* Fills *info for player `player`; returns 0, or -1 for an unknown number. */
int zorbtest_player_info(int player, ZorbTestPlayerInfo *info);

/* The number of a live player, given the pointer ijkmp_android_create()
 * returned; 0 when it is not a live player of this engine. */
int zorbtest_player_number(const void *mp);

typedef enum ZorbTestPlayerEvent {
    ZORBTEST_EVENT_SHUT_DOWN = 1,
    ZORBTEST_EVENT_LOOP_ENDED = 2,
    ZORBTEST_EVENT_FREED = 3,
} ZorbTestPlayerEvent;

/* Blocks until the event has happened to the player (returns 1) or
 * timeout_ms has passed (returns 0); -1 for an unknown number. */
int zorbtest_wait_player(int player, ZorbTestPlayerEvent event, int timeout_ms);

/* ---- answers to queries ------------------------------------------------- */

/*
 * Sets what the int- or long-returning function `fn` (its name in
 * zorbplayer.h) returns while the player is not shut down. An action whose
 * result is set this way changes the player's state (current item, variant,
 * recording) only when the result is not negative. A negative result for
 * ijkmp_android_create makes it return null. Returns 0, or -1 when `fn`
 * returns nothing a test can choose.
 */
int zorbtest_set_result_int(const char *fn, int player, int64_t value);

/*
 * A property's value for ijkmp_get_property_float()/_int64(). Without one
 * those return the value the player last stored with ijkmp_set_property_*()
 * (for the settable ids), else the caller's default. A setting for one player
 * is overwritten by the player's own later ijkmp_set_property_*().
 */
void zorbtest_set_property_int64(int player, int id, int64_t value);
void zorbtest_set_property_float(int player, int id, double value);

/* The text ijkmp_get_video/audio_codec_info() hand out; null: none (the
 * caller's pointer is left untouched). */
typedef enum ZorbTestCodecKind {
    ZORBTEST_CODEC_VIDEO = 0,
    ZORBTEST_CODEC_AUDIO = 1,
} ZorbTestCodecKind;
void zorbtest_set_codec_info(ZorbTestCodecKind kind, int player, const char *text);

/* ---- metadata ------------------------------------------------------------ */

/*
 * A metadata tree for a player, built with the functions below and then handed
 * to zorbtest_set_meta(), which takes ownership. ijkmp_get_meta_l() hands out
 * a copy of it; the copy stays valid until the player's next
 * ijkmp_get_meta_l() or until the player is freed. Strings and integers are
 * kept apart: ijkmeta_get_string_l() does not see integers, nor the other way
 * round.
 */
ZorbMediaMeta *zorbtest_meta_new(void);
void zorbtest_meta_set_string(ZorbMediaMeta *node, const char *name, const char *value);
void zorbtest_meta_set_int64(ZorbMediaMeta *node, const char *name, int64_t value);
/* Appends a child (null for a null child); takes ownership of it. */
void zorbtest_meta_add_child(ZorbMediaMeta *node, ZorbMediaMeta *child);
/* Frees a tree not handed to zorbtest_set_meta(). */
void zorbtest_meta_free(ZorbMediaMeta *root);
/* Sets the player's tree (player must not be 0); null: none. */
void zorbtest_set_meta(int player, ZorbMediaMeta *root);

/* ---- media items and variants ------------------------------------------- */

/*
 * The arrays ijkmp_adapt_media_control_get_medias_info() and
 * ijkmp_get_variant_info() hand out for a player (not 0), and the counts
 * reported beside them. `items` (n entries, each may be null) is copied; a
 * null `items` makes the engine hand out a null array. Each hand-out is a
 * fresh copy valid until the player's next call of the same function or until
 * it is freed. Without a setting, media items are the URLs added since the
 * last reset and there are no variants.
 */
void zorbtest_set_media_items(int player, const char *const *items, size_t n, int count);
void zorbtest_set_variants(int player, const char *const *items, size_t n, int count);

/* ---- behaviour switches ------------------------------------------------- */

/* 1: a pipe:N source owns descriptor N and the engine closes it when the
 * source is replaced, the player shut down or freed. 0 (the default): the
 * descriptor is only recorded and never closed. */
void zorbtest_set_close_pipes(int close_pipes);

/* ijkmp_stop_record() sleeps this long before it does anything (0 by default). */
void zorbtest_set_stop_record_delay_ms(int delay_ms);

/* ---- posting ------------------------------------------------------------ */

typedef enum ZorbTestPayloadKind {
    ZORBTEST_PAYLOAD_NONE = 0,   /* obj and free_l stay null */
    ZORBTEST_PAYLOAD_STRING = 1, /* `data` is a zero-terminated text; copied with its terminator */
    ZORBTEST_PAYLOAD_BYTES = 2,  /* `size` bytes at `data` */
} ZorbTestPayloadKind;

/*
 * Queues a message for the player's message thread, behind those already
 * queued. A payload is copied into memory malloc'ed by the engine and is
 * released by the message's free_l (by the taker, or by the engine when it
 * drops queued messages at shutdown). Returns a token (> 0) that names the
 * message, or 0 when the player is unknown, freed or shut down (nothing is
 * queued then).
 */
uint64_t zorbtest_post(int player, int what, int arg1, int arg2, ZorbTestPayloadKind kind, const void *data,
                       size_t size);

typedef enum ZorbTestPayloadState {
    ZORBTEST_PAYLOAD_UNKNOWN = -1,    /* no such token */
    ZORBTEST_PAYLOAD_OUTSTANDING = 0, /* not released yet */
    ZORBTEST_PAYLOAD_RELEASED = 1,
    ZORBTEST_PAYLOAD_ABSENT = 2,      /* posted without a payload */
} ZorbTestPayloadState;

ZorbTestPayloadState zorbtest_payload_state(uint64_t token);

/* Writes up to `capacity` tokens of released payloads, in the order they were
 * released, to `tokens`; returns how many there are in all. */
size_t zorbtest_released_tokens(uint64_t *tokens, size_t capacity);

/* Token and size of a payload that is still outstanding; returns 0, or -1
 * when `obj` is no such payload. */
int zorbtest_payload_info(const void *obj, uint64_t *token, size_t *size);

/* How often a release function was called on memory that is not an
 * outstanding payload (released twice, or never handed out). Such calls free
 * nothing. */
uint64_t zorbtest_stray_release_count(void);

#ifdef __cplusplus
}
#endif

#endif
