/*
 * Stores copied string pairs in a table of bucket heads, with colliding entries chained as heap
 * records. Lookups, insertions and removals find a bucket through the hashCode slot and walk its
 * chain with the equal slot. Insertion and removal can resize through hashmap_reset, which
 * detaches the strings, empties the old table and inserts them again through the put slot, so
 * insertion and resizing call each other.
 */
#include "util/hashmap.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "util/string_copy.h"

enum { MIN_CAPACITY = 8 };

/* The slot's result is used as an index unchecked, so a replacement hashCode must stay within 0
   and capacity - 1. */
static HashMapEntry *bucket_of(HashMap *map, const char *key)
{
    return &map->table[map->hashCode(map, key)];
}

/* Releases every string and chained record, leaving all heads empty. */
static void release_entries(HashMap *map)
{
    for (int32_t b = 0; b < map->capacity; ++b) {
        HashMapEntry *head = &map->table[b];
        HashMapEntry *e = head->next;
        while (e != NULL) {
            HashMapEntry *next = e->next;
            hashmap_delete_entry(e);
            e = next;
        }
        /* The head is part of the table, so only its strings are freed here. */
        free(head->key);
        free(head->value);
        head->key = NULL;
        head->value = NULL;
        head->next = NULL;
    }
    /* hashmap_reset relies on this zero, as its insertions count the entries again. */
    map->size = 0;
}

HashMap *hashmap_create(void)
{
    HashMap *map = malloc(sizeof *map);
    HashMapEntry *table = calloc(MIN_CAPACITY, sizeof *table);
    if (map == NULL || table == NULL) {
        free(map);
        free(table);
        return NULL;
    }
    map->table = table;
    map->capacity = MIN_CAPACITY;
    map->size = 0;
    map->hashCode = default_HashCode;
    map->equal = hashmap_equal;
    map->put = hashmap_put;
    map->get = hashmap_get;
    map->remove = hashmap_remove;
    map->clear = hashmap_clear;
    map->exists = hashmap_exists;
    return map;
}

/* For example, "ab" gives 97 * 131 + 98 = 12805, which lands in bucket 5 of 8. A NULL key goes to
   bucket 0. */
int default_HashCode(HashMap *map, const char *key)
{
    uint32_t h = 0;
    if (key != NULL) {
        for (const unsigned char *p = (const unsigned char *)key; *p != '\0'; ++p) {
            h = h * 131u + *p;
        }
    }
    h &= 0x7FFFFFFFu;
    return (int)(h % (uint32_t)map->capacity);
}

int hashmap_equal(const char *a, const char *b)
{
    return a != NULL && b != NULL && strcmp(a, b) == 0;
}

void hashmap_put(HashMap *map, const char *key, const char *value)
{
    if (map == NULL || key == NULL || value == NULL) {
        return;
    }
    /* Copy before a resize can release the strings the caller passed in,
     * which may be the map's own (a value from hashmap_get). */
    char *k = string_copy(key);
    char *v = string_copy(value);
    if (k == NULL || v == NULL) {
        free(k);
        free(v);
        return;
    }
    /* The ninth distinct key put into 8 buckets makes them 16. The INT32_MAX / 2 bound keeps the
       doubling from overflowing; beyond it the chains just grow longer. */
    if (map->size >= map->capacity && map->capacity <= INT32_MAX / 2) {
        hashmap_reset(map, map->capacity * 2);
    }
    /* The bucket is found after the resize, because it depends on capacity, and from k, because
       key may have been released by then. */
    HashMapEntry *head = bucket_of(map, k);
    if (head->key == NULL) {
        head->key = k;
        head->value = v;
        map->size++;
        return;
    }
    for (HashMapEntry *e = head; e != NULL; e = e->next) {
        if (map->equal(k, e->key)) {
            /* The entry keeps its existing key, so the new key copy is released. v is already a
               separate copy, so value may be the very string freed here. */
            free(e->value);
            e->value = v;
            free(k);
            return;
        }
    }
    HashMapEntry *added = malloc(sizeof *added);
    if (added == NULL) {
        free(k);
        free(v);
        return;
    }
    added->key = k;
    added->value = v;
    /* New records go right behind the head: keys A, B and C put into one bucket are walked as A,
       C, B. */
    added->next = head->next;
    head->next = added;
    map->size++;
}

char *hashmap_get(HashMap *map, const char *key)
{
    if (map == NULL || key == NULL) {
        return NULL;
    }
    HashMapEntry *head = bucket_of(map, key);
    if (head->key == NULL) {
        printf("This key %s does not exist.\n", key);
        return NULL;
    }
    for (HashMapEntry *e = head; e != NULL; e = e->next) {
        if (map->equal(e->key, key)) {
            return e->value;
        }
    }
    return NULL;
}

int hashmap_exists(HashMap *map, const char *key)
{
    if (map == NULL || key == NULL) {
        return 0;
    }
    HashMapEntry *head = bucket_of(map, key);
    if (head->key == NULL) {
        return 0;
    }
    for (HashMapEntry *e = head; e != NULL; e = e->next) {
        if (map->equal(e->key, key)) {
            return 1;
        }
    }
    return 0;
}

int hashmap_remove(HashMap *map, const char *key)
{
    if (map == NULL || key == NULL) {
        return 0;
    }
    HashMapEntry *head = bucket_of(map, key);
    if (head->key == NULL) {
        return 0;
    }
    /* key may be the map's own copy: it is not read after being released. */
    int removed = 0;
    if (map->equal(head->key, key)) {
        free(head->key);
        free(head->value);
        HashMapEntry *successor = head->next;
        /* A head cannot be freed on its own, so the first chained record is copied into it,
           strings and link included, and only the leftover record is freed. */
        if (successor != NULL) {
            *head = *successor;
            free(successor);
        } else {
            head->key = NULL;
            head->value = NULL;
        }
        removed = 1;
    } else {
        for (HashMapEntry *prev = head, *e = head->next; e != NULL; prev = e, e = e->next) {
            if (map->equal(e->key, key)) {
                prev->next = e->next;
                hashmap_delete_entry(e);
                removed = 1;
                break;
            }
        }
    }
    map->size -= removed;
    /* With 16 buckets, going from 8 entries to 7 halves the table to 8. At 8 buckets hashmap_reset
       ignores the request for 4, so the table stays. */
    if (map->size < map->capacity / 2) {
        hashmap_reset(map, map->capacity / 2);
    }
    return removed;
}

void hashmap_reset(HashMap *map, int n)
{
    if (map == NULL || n < MIN_CAPACITY) {
        return;
    }
    /* Both allocations come first so that running out of memory leaves the
     * map as it was. */
    HashMapEntry *table = calloc((size_t)n, sizeof *table);
    /* At least one slot is requested, because calloc of zero bytes may return NULL, which would
       look like running out of memory. */
    size_t slots = map->size > 0 ? (size_t)map->size : 1;
    char **pairs = calloc(slots, 2 * sizeof *pairs);
    if (table == NULL || pairs == NULL) {
        free(table);
        free(pairs);
        return;
    }
    /* Detach the strings in iteration order; they outlive the old table. */
    size_t count = 0;
    for (int32_t b = 0; b < map->capacity; ++b) {
        HashMapEntry *head = &map->table[b];
        if (head->key == NULL) {
            continue;
        }
        for (HashMapEntry *e = head; e != NULL && count < (size_t)map->size; e = e->next) {
            pairs[2 * count] = e->key;
            pairs[2 * count + 1] = e->value;
            /* With these pointers cleared, release_entries frees the chained records but not the
               strings now held in pairs. */
            e->key = NULL;
            e->value = NULL;
            count++;
        }
    }
    release_entries(map);
    free(map->table);
    map->table = table;
    map->capacity = n;
    for (size_t i = 0; i < count; ++i) {
        /* put stores copies of its own, so the detached originals are released after each
           insertion. When n is below the entry count, put doubles the table again on the way. */
        map->put(map, pairs[2 * i], pairs[2 * i + 1]);
        free(pairs[2 * i]);
        free(pairs[2 * i + 1]);
    }
    free(pairs);
}

void hashmap_clear(HashMap *map)
{
    if (map == NULL) {
        return;
    }
    release_entries(map);
    HashMapEntry *table = calloc(MIN_CAPACITY, sizeof *table);
    if (table == NULL) {
        /* The emptied table still serves, at its present capacity. */
        return;
    }
    free(map->table);
    map->table = table;
    map->capacity = MIN_CAPACITY;
}

void hashmap_delete(HashMap *map)
{
    if (map == NULL) {
        return;
    }
    release_entries(map);
    free(map->table);
    free(map);
}

/* Does not unlink the entry: callers first take it out of its chain or save its next pointer. */
void hashmap_delete_entry(HashMapEntry *entry)
{
    if (entry == NULL) {
        return;
    }
    free(entry->key);
    free(entry->value);
    free(entry);
}

/* The iterator borrows the map. Starting at bucket -1 makes the first step scan from bucket 0. */
HashMapIterator *hashmap_iterator(HashMap *map)
{
    HashMapIterator *it = malloc(sizeof *it);
    if (it == NULL) {
        return NULL;
    }
    it->map = map;
    it->entry = NULL;
    it->bucket = -1;
    it->count = 0;
    return it;
}

int hashmap_hasNext(HashMapIterator *it)
{
    return it != NULL && it->map != NULL && it->count < it->map->size;
}

/* Follows the current chain to its end, then moves to the next occupied bucket. Once the walk is
   over, entry stays on the last one visited. */
HashMapIterator *hashmap_next(HashMapIterator *it)
{
    if (!hashmap_hasNext(it)) {
        return it;
    }
    if (it->entry != NULL && it->entry->next != NULL) {
        it->entry = it->entry->next;
        it->count++;
        return it;
    }
    HashMap *map = it->map;
    for (int32_t b = it->bucket + 1; b < map->capacity; ++b) {
        if (map->table[b].key != NULL) {
            it->bucket = b;
            it->entry = &map->table[b];
            it->count++;
            return it;
        }
    }
    it->bucket = map->capacity;
    return it;
}
