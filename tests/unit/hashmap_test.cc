#include "util/hashmap.h"
#include "util/string_copy.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <strings.h>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Every key as its own value, so a walk shows both halves of each entry.
void PutKeys(HashMap *map, const std::vector<std::string> &keys)
{
    for (const std::string &k : keys) {
        hashmap_put(map, k.c_str(), k.c_str());
    }
}

Pairs Walk(HashMap *map)
{
    Pairs out;
    HashMapIterator *it = hashmap_iterator(map);
    while (hashmap_hasNext(it)) {
        hashmap_next(it);
        out.emplace_back(it->entry->key, it->entry->value);
    }
    free(it);
    return out;
}

std::vector<std::string> WalkKeys(HashMap *map)
{
    std::vector<std::string> keys;
    for (const auto &kv : Walk(map)) {
        keys.push_back(kv.first);
    }
    return keys;
}

std::vector<std::string> NumberedKeys(int n)
{
    std::vector<std::string> keys;
    for (int i = 0; i < n; ++i) {
        keys.push_back("key" + std::to_string(i));
    }
    return keys;
}

// "a", "i", "q" and "y" all hash to bucket 1 of 8 (and of 16).
const std::vector<std::string> kBucketOneKeys = {"a", "i", "q", "y"};

class HashMapTest : public ::testing::Test {
protected:
    void TearDown() override { hashmap_delete(map); }

    HashMap *map = hashmap_create();
};

TEST_F(HashMapTest, NewMapIsEmptyWithEightBucketsAndItsOwnOperationsInTheSlots)
{
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->capacity, 8);
    EXPECT_EQ(map->size, 0);
    EXPECT_EQ(map->hashCode, &default_HashCode);
    EXPECT_EQ(map->equal, &hashmap_equal);
    EXPECT_EQ(map->put, &hashmap_put);
    EXPECT_EQ(map->get, &hashmap_get);
    EXPECT_EQ(map->remove, &hashmap_remove);
    EXPECT_EQ(map->clear, &hashmap_clear);
    EXPECT_EQ(map->exists, &hashmap_exists);

    HashMapIterator *it = hashmap_iterator(map);
    EXPECT_EQ(it->map, map);
    EXPECT_EQ(it->entry, nullptr);
    EXPECT_EQ(it->bucket, -1);
    EXPECT_EQ(it->count, 0);
    EXPECT_EQ(hashmap_hasNext(it), 0);
    free(it);
}

TEST_F(HashMapTest, DefaultHashCodeGivesTheDocumentedBuckets)
{
    struct Case {
        const char *key;
        int capacity;
        int bucket;
    };
    // Non-power-of-two bucket counts expose bytes read as signed and a
    // missing 31-bit mask, which a power of two hides in the low bits.
    const Case cases[] = {
        {"a", 8, 1},  {"abc", 8, 2},    {"", 8, 0},       {"abc", 10, 4},
        {"\x80", 10, 8}, {"format", 10, 3}, {"format", 64, 35}, {"zzzzzz", 64, 56},
    };
    for (const Case &c : cases) {
        hashmap_reset(map, c.capacity);
        ASSERT_EQ(map->capacity, c.capacity);
        EXPECT_EQ(default_HashCode(map, c.key), c.bucket) << '"' << c.key << "\" of " << c.capacity;
    }
}

TEST(HashMapEqual, ComparesBytesAndRejectsNull)
{
    EXPECT_EQ(hashmap_equal("abc", "abc"), 1);
    EXPECT_EQ(hashmap_equal("abc", "abd"), 0);
    EXPECT_EQ(hashmap_equal("abc", "ab"), 0);
    EXPECT_EQ(hashmap_equal("", ""), 1);
    EXPECT_EQ(hashmap_equal(nullptr, "a"), 0);
    EXPECT_EQ(hashmap_equal("a", nullptr), 0);
}

TEST(StringCopy, ReturnsAnIndependentHeapCopy)
{
    const char text[] = "media";
    char *copy = string_copy(text);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, text);
    EXPECT_STREQ(copy, "media");
    free(copy);
    EXPECT_EQ(string_copy(nullptr), nullptr);
}

TEST_F(HashMapTest, GrowsBeforeThePutThatFindsItFull)
{
    const std::vector<std::string> keys = NumberedKeys(17);
    const std::map<int, int> capacityAfterPuts = {{1, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 32}};
    for (int i = 0; i < 17; ++i) {
        hashmap_put(map, keys[i].c_str(), keys[i].c_str());
        auto expected = capacityAfterPuts.find(i + 1);
        if (expected != capacityAfterPuts.end()) {
            EXPECT_EQ(map->capacity, expected->second) << "after " << i + 1 << " puts";
        }
    }
    EXPECT_EQ(map->size, 17);
    for (const std::string &k : keys) {
        EXPECT_STREQ(hashmap_get(map, k.c_str()), k.c_str());
    }
}

TEST_F(HashMapTest, ReplacingAKeyInAFullMapStillGrowsIt)
{
    const std::vector<std::string> keys = NumberedKeys(8);
    PutKeys(map, keys);
    ASSERT_EQ(map->capacity, 8);

    hashmap_put(map, "key3", "new");
    EXPECT_EQ(map->capacity, 16);
    EXPECT_EQ(map->size, 8);
    EXPECT_STREQ(hashmap_get(map, "key3"), "new");
}

TEST_F(HashMapTest, PutAcceptsTheMapsOwnStringsEvenWhenItGrows)
{
    PutKeys(map, NumberedKeys(8));
    // Both pointers are released by the resize this put triggers.
    hashmap_put(map, hashmap_get(map, "key0"), hashmap_get(map, "key0"));
    EXPECT_EQ(map->capacity, 16);
    EXPECT_STREQ(hashmap_get(map, "key0"), "key0");

    hashmap_put(map, "key1", hashmap_get(map, "key2"));
    EXPECT_STREQ(hashmap_get(map, "key1"), "key2");
}

TEST_F(HashMapTest, StoresCopiesOfKeyAndValue)
{
    char key[] = "title";
    char value[] = "first";
    hashmap_put(map, key, value);
    key[0] = 'X';
    value[0] = 'X';
    EXPECT_STREQ(hashmap_get(map, "title"), "first");
    EXPECT_EQ(hashmap_exists(map, key), 0);
}

TEST_F(HashMapTest, SecondPutOfAKeyReplacesItsValue)
{
    hashmap_put(map, "language", "eng");
    hashmap_put(map, "language", "chi");
    EXPECT_EQ(map->size, 1);
    EXPECT_STREQ(hashmap_get(map, "language"), "chi");
}

TEST_F(HashMapTest, NullKeyOrValueLeavesTheMapUnchanged)
{
    hashmap_put(map, nullptr, "v");
    hashmap_put(map, "k", nullptr);
    EXPECT_EQ(map->size, 0);
    EXPECT_EQ(hashmap_get(map, nullptr), nullptr);
    EXPECT_EQ(hashmap_exists(map, nullptr), 0);
    EXPECT_EQ(hashmap_remove(map, nullptr), 0);
}

TEST_F(HashMapTest, ChainKeepsTheHeadAndLinksNewEntriesBehindIt)
{
    PutKeys(map, kBucketOneKeys);
    EXPECT_EQ(WalkKeys(map), (std::vector<std::string>{"a", "y", "q", "i"}));
    EXPECT_EQ(map->table[1].next->next->next->next, nullptr);

    hashmap_put(map, "q", "replaced");
    EXPECT_EQ(Walk(map), (Pairs{{"a", "a"}, {"y", "y"}, {"q", "replaced"}, {"i", "i"}}));
    EXPECT_EQ(map->size, 4);
}

TEST_F(HashMapTest, MetadataKeysWalkInBucketOrder)
{
    PutKeys(map, {"format", "duration_us", "start_us", "bitrate", "video", "audio", "timedtext", "streams"});
    EXPECT_EQ(WalkKeys(map), (std::vector<std::string>{"duration_us", "bitrate", "format", "streams", "video",
                                                        "timedtext", "audio", "start_us"}));

    std::vector<int> buckets;
    HashMapIterator *it = hashmap_iterator(map);
    while (hashmap_hasNext(it)) {
        buckets.push_back(hashmap_next(it)->bucket);
    }
    EXPECT_EQ(buckets, (std::vector<int>{1, 1, 3, 3, 3, 4, 6, 7}));
    EXPECT_EQ(it->count, 8);
    EXPECT_EQ(hashmap_next(it)->bucket, 7) << "a finished walk must not move";
    free(it);
}

TEST_F(HashMapTest, GetWritesTheMessageOnlyWhenTheKeysBucketIsEmpty)
{
    hashmap_put(map, "a", "1");
    struct Case {
        const char *key;
        const char *value;
        std::string output;
    };
    const Case cases[] = {
        {"a", "1", ""},
        {"i", nullptr, ""},  // bucket 1, behind "a"
        {"abc", nullptr, "This key abc does not exist.\n"},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStdout();
        const char *got = hashmap_get(map, c.key);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << c.key;
        EXPECT_STREQ(got, c.value) << c.key;
    }
}

TEST_F(HashMapTest, ExistsFindsHeadsAndChainedEntriesSilently)
{
    PutKeys(map, {"a", "i"});
    testing::internal::CaptureStdout();
    EXPECT_EQ(hashmap_exists(map, "a"), 1);
    EXPECT_EQ(hashmap_exists(map, "i"), 1);
    EXPECT_EQ(hashmap_exists(map, "q"), 0);
    EXPECT_EQ(hashmap_exists(map, "abc"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(HashMapTest, RemoveUnlinksHeadMiddleAndTailOfAChain)
{
    struct Case {
        const char *key;
        std::vector<std::string> left;  // walk order afterwards
    };
    const Case cases[] = {
        {"a", {"y", "q", "i"}},  // head with a successor
        {"q", {"y", "i"}},       // middle
        {"i", {"y"}},            // tail
        {"y", {}},               // lone head
    };
    PutKeys(map, kBucketOneKeys);
    for (const Case &c : cases) {
        EXPECT_EQ(hashmap_remove(map, c.key), 1) << c.key;
        EXPECT_EQ(WalkKeys(map), c.left) << "after removing " << c.key;
        EXPECT_EQ(map->size, static_cast<int>(c.left.size()));
        for (const std::string &k : c.left) {
            EXPECT_STREQ(hashmap_get(map, k.c_str()), k.c_str());
        }
        EXPECT_EQ(hashmap_remove(map, c.key), 0) << c.key << " twice";
    }
    EXPECT_EQ(map->table[1].key, nullptr);
}

TEST_F(HashMapTest, RemoveAcceptsTheMapsOwnKey)
{
    PutKeys(map, kBucketOneKeys);
    EXPECT_EQ(hashmap_remove(map, map->table[1].key), 1);
    EXPECT_EQ(hashmap_remove(map, map->table[1].next->key), 1);
    EXPECT_EQ(WalkKeys(map), (std::vector<std::string>{"y", "i"}));
}

TEST_F(HashMapTest, RemoveShrinksOnlyWhenTheKeysBucketIsOccupied)
{
    hashmap_put(map, "a", "1");
    hashmap_reset(map, 16);
    ASSERT_EQ(map->capacity, 16);

    EXPECT_EQ(hashmap_remove(map, "abc"), 0);  // bucket 2 of 16: empty
    EXPECT_EQ(map->capacity, 16);
    EXPECT_EQ(hashmap_remove(map, "q"), 0);  // bucket 1 of 16: holds "a"
    EXPECT_EQ(map->capacity, 8);
    EXPECT_STREQ(hashmap_get(map, "a"), "1");
}

TEST_F(HashMapTest, RemovalBelowHalfLoadHalvesDownToEightBuckets)
{
    const std::vector<std::string> keys = NumberedKeys(9);
    PutKeys(map, keys);
    ASSERT_EQ(map->capacity, 16);
    for (int i = 0; i < 9; ++i) {
        ASSERT_EQ(hashmap_remove(map, keys[i].c_str()), 1);
        EXPECT_EQ(map->capacity, map->size < 8 ? 8 : 16) << "size " << map->size;
        for (int j = i + 1; j < 9; ++j) {
            EXPECT_STREQ(hashmap_get(map, keys[j].c_str()), keys[j].c_str());
        }
    }
    EXPECT_EQ(map->size, 0);
}

TEST_F(HashMapTest, ResetBelowEightChangesNothing)
{
    PutKeys(map, kBucketOneKeys);
    const HashMapEntry *table = map->table;
    for (int n : {7, 1, 0, -1, -64}) {
        hashmap_reset(map, n);
        EXPECT_EQ(map->table, table) << n;
        EXPECT_EQ(map->capacity, 8) << n;
        EXPECT_EQ(WalkKeys(map), (std::vector<std::string>{"a", "y", "q", "i"})) << n;
    }
}

TEST_F(HashMapTest, ResetRehashesEveryEntryIntoTheNewBucketCount)
{
    const std::vector<std::string> keys = NumberedKeys(20);
    PutKeys(map, keys);
    hashmap_reset(map, 64);
    EXPECT_EQ(map->capacity, 64);
    EXPECT_EQ(map->size, 20);

    HashMapIterator *it = hashmap_iterator(map);
    while (hashmap_hasNext(it)) {
        hashmap_next(it);
        EXPECT_EQ(it->bucket, default_HashCode(map, it->entry->key)) << it->entry->key;
    }
    free(it);
    for (const std::string &k : keys) {
        EXPECT_STREQ(hashmap_get(map, k.c_str()), k.c_str());
    }
}

TEST_F(HashMapTest, ResetToFewerBucketsThanEntriesKeepsThemAll)
{
    PutKeys(map, NumberedKeys(40));
    hashmap_reset(map, 8);
    EXPECT_EQ(map->size, 40);
    EXPECT_GE(map->capacity, 40);
    EXPECT_EQ(Walk(map).size(), 40u);
}

TEST_F(HashMapTest, ClearEmptiesBackToEightBucketsAndStaysUsable)
{
    PutKeys(map, NumberedKeys(17));
    ASSERT_EQ(map->capacity, 32);
    hashmap_clear(map);
    EXPECT_EQ(map->capacity, 8);
    EXPECT_EQ(map->size, 0);
    EXPECT_TRUE(Walk(map).empty());
    EXPECT_EQ(hashmap_exists(map, "key0"), 0);

    hashmap_put(map, "key0", "again");
    EXPECT_STREQ(hashmap_get(map, "key0"), "again");
    EXPECT_EQ(map->size, 1);
}

int CollideEverything(HashMap *, const char *)
{
    return 0;
}

int EqualIgnoringCase(const char *a, const char *b)
{
    return strcasecmp(a, b) == 0;
}

int slotPuts = 0;

void CountingPut(HashMap *map, const char *key, const char *value)
{
    ++slotPuts;
    hashmap_put(map, key, value);
}

TEST_F(HashMapTest, OwnOperationsHashCompareAndReinsertThroughTheSlots)
{
    map->hashCode = CollideEverything;
    map->equal = EqualIgnoringCase;
    map->put = CountingPut;
    slotPuts = 0;
    PutKeys(map, NumberedKeys(9));  // the ninth put rehashes through the slots
    EXPECT_EQ(map->capacity, 16);
    EXPECT_EQ(slotPuts, 8);
    EXPECT_EQ(map->table[1].key, nullptr);

    hashmap_put(map, "KEY4", "upper");
    EXPECT_EQ(map->size, 9);
    EXPECT_STREQ(hashmap_get(map, "Key4"), "upper");
    EXPECT_EQ(hashmap_exists(map, "KEY8"), 1);
    EXPECT_EQ(hashmap_remove(map, "KEY0"), 1);
    EXPECT_EQ(hashmap_exists(map, "key0"), 0);
}

TEST(HashMapDeleteEntry, ReleasesAChainedRecordAndItsStrings)
{
    auto *entry = static_cast<HashMapEntry *>(malloc(sizeof(HashMapEntry)));
    entry->key = string_copy("k");
    entry->value = string_copy("v");
    entry->next = nullptr;
    hashmap_delete_entry(entry);  // the leak checker fails the run otherwise
}

TEST_F(HashMapTest, AgreesWithUnorderedMapOverRandomOperations)
{
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> keyPick(0, 79);
    std::uniform_int_distribution<int> opPick(0, 9);
    std::unordered_map<std::string, std::string> model;

    // ASSERTs leave the lambda, so the capture below is always ended.
    auto run = [&] {
        for (int step = 0; step < 5000; ++step) {
            const std::string key = "k" + std::to_string(keyPick(rng));
            const int op = opPick(rng);
            if (op < 5) {
                const std::string value = "v" + std::to_string(step);
                hashmap_put(map, key.c_str(), value.c_str());
                model[key] = value;
            } else if (op < 8) {
                ASSERT_EQ(hashmap_remove(map, key.c_str()), static_cast<int>(model.erase(key))) << "step " << step;
            } else {
                auto found = model.find(key);
                const char *got = hashmap_get(map, key.c_str());
                ASSERT_EQ(got != nullptr, found != model.end()) << "step " << step;
                if (got != nullptr) {
                    ASSERT_EQ(got, found->second) << "step " << step;
                }
            }
            ASSERT_EQ(map->size, static_cast<int>(model.size())) << "step " << step;
            ASSERT_GE(map->capacity, 8);
            ASSERT_LE(map->size, map->capacity);
            ASSERT_TRUE(map->capacity == 8 || map->size >= map->capacity / 2) << "step " << step;

            if (step % 50 == 0) {
                std::unordered_map<std::string, std::string> walked;
                for (const auto &kv : Walk(map)) {
                    ASSERT_TRUE(walked.insert(kv).second) << kv.first << " walked twice";
                }
                ASSERT_EQ(walked, model) << "step " << step;
                for (int k = 0; k < 80; ++k) {
                    const std::string probe = "k" + std::to_string(k);
                    ASSERT_EQ(hashmap_exists(map, probe.c_str()), static_cast<int>(model.count(probe)));
                }
            }
        }
    };
    testing::internal::CaptureStdout();  // absent keys make get talk
    run();
    const std::string talk = testing::internal::GetCapturedStdout();
    if (HasFailure()) {
        std::fputs(talk.c_str(), stdout);  // it holds the failure messages too
    }
}

}  // namespace
