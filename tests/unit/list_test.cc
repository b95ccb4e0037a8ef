/*
 * Exercises the doubly linked list of C strings: creation, append, stepping, removal and the head
 * and tail lookups, along with the messages printed on stdout. MakeAbc builds a, b, c and hands
 * back the node pointers, so a test can enter the list at any position, and Contents then reads
 * the result forward. Fixture tests share nodes and head. TearDown deletes from head, so a test
 * that removes the first node must move head on.
 */
#include "util/list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Nodes point straight at these static arrays, and one array may sit in two nodes at once, so the
// list must not free its data.
char kA[] = "a";
char kB[] = "b";
char kC[] = "c";

// Data from head to tail, checking the back links on the way.
std::vector<std::string> Contents(ListNode *head)
{
    std::vector<std::string> out;
    const ListNode *prev = nullptr;
    // The comma expression sets prev before n advances. At the first node prev is still null, so
    // the check also proves that the caller passed the real head.
    for (ListNode *n = head; n != nullptr; prev = n, n = n->next) {
        EXPECT_EQ(n->prev, prev) << "broken back link at node " << out.size();
        out.push_back(n->data != nullptr ? n->data : "<null>");
    }
    return out;
}

// Nodes a, b, c, built the way callers build lists; the caller deletes them.
std::vector<ListNode *> MakeAbc()
{
    ListNode *head = list_create();
    head->data = kA;
    for (char *data : {kB, kC}) {
        // list_append returns the node it was given, not the new one, so the added node has to be
        // fetched with list_tail before its data is set.
        list_append(head);
        list_tail(head)->data = data;
    }
    return {head, head->next, head->next->next};
}

class LinkedListTest : public ::testing::Test {
protected:
    void TearDown() override { list_delete(head); }

    // Must stay declared before head: members initialise in declaration order, and head reads
    // nodes[0].
    std::vector<ListNode *> nodes = MakeAbc();
    ListNode *head = nodes[0];
};

TEST(LinkedListCreate, GivesOneNodeWithEveryFieldNull)
{
    ListNode *node = list_create();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->data, nullptr);
    EXPECT_EQ(node->prev, nullptr);
    EXPECT_EQ(node->next, nullptr);
    EXPECT_EQ(list_head(node), node);
    EXPECT_EQ(list_tail(node), node);
    list_delete(node);
}

TEST_F(LinkedListTest, HeadAndTailAreFoundFromAnyNode)
{
    for (ListNode *n : nodes) {
        EXPECT_EQ(list_head(n), nodes[0]);
        EXPECT_EQ(list_tail(n), nodes[2]);
    }
}

TEST_F(LinkedListTest, AppendLinksAnEmptyNodeBehindTheTailFromAnyNode)
{
    EXPECT_EQ(list_append(nodes[1]), nodes[1]);
    ListNode *added = list_tail(head);
    EXPECT_EQ(added->data, nullptr);
    EXPECT_EQ(Contents(head), (std::vector<std::string>{"a", "b", "c", "<null>"}));
    EXPECT_EQ(list_append(nullptr), nullptr);
}

TEST_F(LinkedListTest, IndexStepsForwardFromTheNodeGiven)
{
    struct Case {
        int start;
        int steps;
        const char *data;  // nullptr: ran off the tail
    };
    // A negative count takes no step, so {2, -5} gives c itself. From a, two steps reach c and a
    // third runs off the tail, giving null and the message.
    const Case cases[] = {
        {0, 0, "a"}, {1, 0, "b"}, {0, 2, "c"}, {1, 1, "c"},
        {2, -5, "c"}, {0, 3, nullptr}, {2, 1, nullptr}, {1, 100, nullptr},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStdout();
        ListNode *got = list_index(nodes[c.start], c.steps);
        // The capture ends before the first assertion, because ASSERT_NE leaves the test at once
        // and would otherwise keep stdout captured.
        const std::string output = testing::internal::GetCapturedStdout();
        if (c.data == nullptr) {
            EXPECT_EQ(got, nullptr) << c.start << "+" << c.steps;
            EXPECT_EQ(output, "Index Out Of Bounds\n");
        } else {
            ASSERT_NE(got, nullptr) << c.start << "+" << c.steps;
            EXPECT_STREQ(got->data, c.data);
            EXPECT_EQ(output, "");
        }
    }
}

TEST(LinkedListRemove, UnlinksTheFirstMatchAndReturnsTheHead)
{
    struct Case {
        const char *data;
        int from;  // node handed in; the head is found from it
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"b", 2, {"a", "c"}},  // middle
        {"c", 0, {"a", "b"}},  // tail
        {"a", 1, {"b", "c"}},  // head: its successor becomes the head
    };
    for (const Case &c : cases) {
        // Each case gets a fresh list, since removal changes the links and frees its caller from
        // the old head: only the returned pointer is used afterwards.
        const std::vector<ListNode *> abc = MakeAbc();
        ListNode *newHead = list_remove(abc[c.from], c.data);
        EXPECT_EQ(Contents(newHead), c.left) << "removing " << c.data;
        list_delete(newHead);
    }
}

TEST_F(LinkedListTest, RemoveOfAnAbsentStringWritesTheMessageAndKeepsTheList)
{
    const char *absent[] = {"zz", nullptr};
    const char *expected[] = {"node zz is not exist\n", "node (null) is not exist\n"};
    for (int i = 0; i < 2; ++i) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(list_remove(nodes[2], absent[i]), head);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), expected[i]);
    }
    EXPECT_EQ(Contents(head), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(LinkedListTest, RemoveSkipsNodesWithoutDataAndMatchesTheFirstEqualString)
{
    list_append(head);  // empty tail
    list_append(head);
    list_tail(head)->data = kA;
    EXPECT_EQ(list_remove(head, "a"), nodes[1]);
    // The old head has been removed, so TearDown has to start from b. The later node holding the
    // same string stays in place.
    head = nodes[1];
    EXPECT_EQ(Contents(head), (std::vector<std::string>{"b", "c", "<null>", "a"}));
}

TEST(LinkedListRemove, OfTheOnlyNodeLeavesNoList)
{
    ListNode *node = list_create();
    char data[] = "only";
    node->data = data;
    // Null means no list is left, so there is nothing to pass to list_delete.
    EXPECT_EQ(list_remove(node, "only"), nullptr);
}

TEST(LinkedListNullInput, IsHandledWithoutTouchingMemory)
{
    EXPECT_EQ(list_head(nullptr), nullptr);
    EXPECT_EQ(list_tail(nullptr), nullptr);
    // One capture spans both calls, so the expected text joins their messages in call order.
    testing::internal::CaptureStdout();
    EXPECT_EQ(list_index(nullptr, 0), nullptr);
    EXPECT_EQ(list_remove(nullptr, "x"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Index Out Of Bounds\nnode x is not exist\n");
    list_delete(nullptr);
}

}  // namespace
