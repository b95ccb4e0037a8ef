/*
 * Formats FFmpeg's log messages and passes them to the module log. Installing the callback also
 * sets FFmpeg's level to debug. Each message is built from optional parent and object prefixes
 * plus its text, and a shared flag, set from how one message ended, decides whether the next gets
 * prefixes. Text that may hold credentials is redacted before it is logged.
 */
#include "util/ffmpeg_log.h"

extern "C" {
#include <libavutil/bprint.h>
#include <libavutil/log.h>
}

#include "util/log.h"
#include "util/redact.h"

#include <cstring>
#include <string>

namespace {

constexpr unsigned kTextMaxBytes = 65536;

// An FFmpeg logging context starts with a pointer to its AVClass, so that first pointer is read
// here; a null context has no class.
const AVClass *ClassOf(void *context)
{
    return context ? *static_cast<const AVClass **>(context) : nullptr;
}

void *ParentOf(void *context, const AVClass *cls)
{
    if (cls->parent_log_context_offset == 0) {
        return nullptr;
    }
    return *reinterpret_cast<void **>(static_cast<char *>(context) + cls->parent_log_context_offset);
}

void PrintPrefix(AVBPrint *prefix, void *context, const AVClass *cls)
{
    const char *name = cls->item_name ? cls->item_name(context) : cls->class_name;
    av_bprintf(prefix, "[%s @ %p] ", name, context);
}

bool EndsLine(const AVBPrint &text)
{
    // len counts the bytes the whole text needed, so len >= size means it was cut and its real
    // last byte is not in the buffer.
    if (text.len == 0 || text.len >= text.size) {
        return false;
    }
    char last = text.str[text.len - 1];
    return last == '\n' || last == '\r';
}

// FFmpeg's protocol lines may carry credentials (URLs, request headers);
// only those lines pay for a cleaned copy.
bool MayHoldSecrets(const char *text)
{
    return std::strchr(text, '@') != nullptr || strcasestr(text, "authorization") != nullptr;
}

// Both the bprint helpers and the flag are shared by every logging thread.
int NewLine()
{
    return __atomic_load_n(&g_av_log_new_line, __ATOMIC_RELAXED);
}

void SetNewLine(int value)
{
    __atomic_store_n(&g_av_log_new_line, value, __ATOMIC_RELAXED);
}

}  // namespace

extern "C" {

int g_av_log_new_line = 1;

void open_custom_ffmpeg_log_print(void)
{
    av_log_set_level(AV_LOG_DEBUG);
    av_log_set_callback(av_log_callback);
}

void av_log_callback(void *context, int level, const char *format, va_list args)
{
    (void)level;
    const AVClass *cls = ClassOf(context);
    AVBPrint parentPrefix;
    AVBPrint objectPrefix;
    AVBPrint text;
    // Automatic size keeps both prefixes inside the structs' own buffers, so only text can hold
    // heap memory and need finalizing.
    av_bprint_init(&parentPrefix, 0, AV_BPRINT_SIZE_AUTOMATIC);
    av_bprint_init(&objectPrefix, 0, AV_BPRINT_SIZE_AUTOMATIC);
    av_bprint_init(&text, 0, kTextMaxBytes);

    if (NewLine() != 0 && cls != nullptr) {
        void *parent = ParentOf(context, cls);
        const AVClass *parentClass = ClassOf(parent);
        if (parentClass != nullptr) {
            PrintPrefix(&parentPrefix, parent, parentClass);
        }
        PrintPrefix(&objectPrefix, context, cls);
    }

    va_list copy;
    va_copy(copy, args);
    av_vbprintf(&text, format, copy);
    va_end(copy);

    // An entirely empty message leaves the flag alone. After "a" the flag is 0, so a following
    // "b\n" is logged without prefixes and sets it back to 1.
    if (parentPrefix.len != 0 || objectPrefix.len != 0 || text.len != 0) {
        SetNewLine(EndsLine(text) ? 1 : 0);
    }
    if (MayHoldSecrets(text.str)) {
        ZLOGI("%s%s%s", parentPrefix.str, objectPrefix.str, zorb::RedactSecrets(text.str).c_str());
    } else {
        ZLOGI("%s%s%s", parentPrefix.str, objectPrefix.str, text.str);
    }
    av_bprint_finalize(&text, nullptr);
}

}  // extern "C"
