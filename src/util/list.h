#ifndef ZORB_UTIL_LIST_H
#define ZORB_UTIL_LIST_H

/* Doubly linked list of C strings, handled through any one of its nodes:
 * functions that need the head or the tail walk there from the node given.
 *
 * Ownership: the caller owns the nodes (list_remove and list_delete release
 * them) and the strings, which the list never copies or releases.
 *
 * Threading: none of these functions locks; a list must be used by one thread
 * at a time.
 *
 * Messages for a failed look-up go to standard output, not to the system log. */

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ListNode ListNode;

struct ListNode {
    char *data;
    ListNode *prev; /* NULL at the head */
    ListNode *next; /* NULL at the tail */
};

/* One node with every field NULL, or NULL when memory runs out. */
ListNode *list_create(void);

ListNode *list_head(ListNode *node);
ListNode *list_tail(ListNode *node);

/* Steps n times along next from node (not from the head); n <= 0 stays put.
 * Writes "Index Out Of Bounds\n" and returns NULL when the walk runs off. */
ListNode *list_index(ListNode *node, int n);

/* Links a node with NULL data behind the tail for the caller to fill through
 * list_tail. Returns node. */
ListNode *list_append(ListNode *node);

/* Releases the first node, from the head, whose data equals data (a node
 * with NULL data never matches), and returns the head afterwards: NULL once
 * the list is empty. Writes "node %s is not exist\n" when none matches. */
ListNode *list_remove(ListNode *node, const char *data);

/* Releases every node of the list that node belongs to. */
void list_delete(ListNode *node);

#ifdef __cplusplus
}
#endif

#endif
