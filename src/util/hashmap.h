#ifndef ZORB_UTIL_HASHMAP_H
#define ZORB_UTIL_HASHMAP_H

/* String-to-string hash map with separate chaining.
 *
 * Ownership: the map holds its own heap copy of every key and value. The
 * caller owns the map (release it with hashmap_delete) and every iterator
 * (release it with free). Pointers obtained from hashmap_get or read through
 * an iterator belong to the map and stay valid only until the next put,
 * remove, clear, reset or delete: a resize copies every string afresh. An
 * iterator is valid only while its map is not changed.
 *
 * Threading: none of these functions locks; a map must be used by one thread
 * at a time.
 *
 * Messages for a missing key go to standard output, not to the system log. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HashMapEntry HashMapEntry;

/* A bucket head lives inside HashMap.table and has key == NULL while its
 * bucket is empty; every further entry of a chain is a heap record. */
struct HashMapEntry {
    char *key;
    char *value;
    HashMapEntry *next;
};

typedef struct HashMap HashMap;

typedef int (*HashMapHashCodeFn)(HashMap *map, const char *key);
typedef int (*HashMapEqualFn)(const char *a, const char *b);
typedef void (*HashMapPutFn)(HashMap *map, const char *key, const char *value);
typedef char *(*HashMapGetFn)(HashMap *map, const char *key);
typedef int (*HashMapRemoveFn)(HashMap *map, const char *key);
typedef void (*HashMapClearFn)(HashMap *map);
typedef int (*HashMapExistsFn)(HashMap *map, const char *key);

/* The slots let a caller reach every operation through the map itself. The
 * map's own operations hash, compare keys and re-insert during a resize only
 * through hashCode, equal and put, so replacing a slot changes them too. */
struct HashMap {
    HashMapEntry *table;
    int32_t capacity; /* buckets; 8 at creation and never fewer */
    int32_t size;     /* entries, heads and chained together */
    HashMapHashCodeFn hashCode;
    HashMapEqualFn equal;
    HashMapPutFn put;
    HashMapGetFn get;
    HashMapRemoveFn remove;
    HashMapClearFn clear;
    HashMapExistsFn exists;
};

/* Walk: while (hashmap_hasNext(it)) { hashmap_next(it); use it->entry; } */
typedef struct HashMapIterator {
    HashMap *map;
    HashMapEntry *entry; /* NULL before the first step */
    int32_t bucket;      /* -1 before the first step */
    int32_t count;       /* entries visited so far */
} HashMapIterator;

/* Returns NULL when memory runs out. */
HashMap *hashmap_create(void);

/* Bucket index in [0, capacity): h = h * 131 + byte over the unsigned bytes,
 * modulo 2^32, masked to 31 bits, modulo capacity. */
int default_HashCode(HashMap *map, const char *key);

/* 1 when both are non-NULL and equal byte for byte, else 0. */
int hashmap_equal(const char *a, const char *b);

/* Doubles the buckets first when size >= capacity, even when the key is
 * already present. NULL key or value: no change. */
void hashmap_put(HashMap *map, const char *key, const char *value);

/* Writes "This key %s does not exist.\n" when the key's bucket is empty. */
char *hashmap_get(HashMap *map, const char *key);

int hashmap_exists(HashMap *map, const char *key);

/* Halves the buckets when size falls below capacity / 2 and the key's bucket
 * was not empty, whether or not an entry was removed. */
int hashmap_remove(HashMap *map, const char *key);

/* Empties the map back to 8 buckets; it stays usable. */
void hashmap_clear(HashMap *map);

/* Rehashes into n buckets by re-putting every entry in iteration order.
 * n < 8: no change. */
void hashmap_reset(HashMap *map, int n);

void hashmap_delete(HashMap *map);

/* For chained entries only: bucket heads are part of the table. */
void hashmap_delete_entry(HashMapEntry *entry);

/* Returns NULL when memory runs out. */
HashMapIterator *hashmap_iterator(HashMap *map);
int hashmap_hasNext(HashMapIterator *it);
HashMapIterator *hashmap_next(HashMapIterator *it);

#ifdef __cplusplus
}
#endif

#endif
