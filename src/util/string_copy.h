#ifndef ZORB_UTIL_STRING_COPY_H
#define ZORB_UTIL_STRING_COPY_H

#ifdef __cplusplus
extern "C" {
#endif

/* Returns a malloc'd copy of s (strlen(s) + 1 bytes) that the caller owns and
 * releases with free. Returns NULL when s is NULL or memory runs out.
 * Thread-safe. */
char *string_copy(const char *s);

#ifdef __cplusplus
}
#endif

#endif
