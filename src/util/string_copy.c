/*
 * Duplicates a C string with one memcpy whose length already counts the terminating zero.
 */
#include "util/string_copy.h"

#include <stdlib.h>
#include <string.h>

char *string_copy(const char *s)
{
    if (s == NULL) {
        return NULL;
    }
    size_t n = strlen(s) + 1;
    char *copy = malloc(n);
    if (copy != NULL) {
        memcpy(copy, s, n);
    }
    return copy;
}
