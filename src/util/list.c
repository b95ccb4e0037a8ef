/*
 * Keeps strings in a doubly linked chain with no separate list object, so the head and tail are
 * found by walking. Removal can free the head or the node passed in, so callers must carry on from
 * the returned head.
 */
#include "util/list.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

ListNode *list_create(void)
{
    return calloc(1, sizeof(ListNode));
}

ListNode *list_head(ListNode *node)
{
    if (node == NULL) {
        return NULL;
    }
    while (node->prev != NULL) {
        node = node->prev;
    }
    return node;
}

ListNode *list_tail(ListNode *node)
{
    if (node == NULL) {
        return NULL;
    }
    while (node->next != NULL) {
        node = node->next;
    }
    return node;
}

ListNode *list_index(ListNode *node, int n)
{
    for (int i = 0; i < n && node != NULL; ++i) {
        node = node->next;
    }
    if (node == NULL) {
        puts("Index Out Of Bounds");
    }
    return node;
}

ListNode *list_append(ListNode *node)
{
    if (node == NULL) {
        return NULL;
    }
    ListNode *added = list_create();
    if (added != NULL) {
        ListNode *tail = list_tail(node);
        added->prev = tail;
        tail->next = added;
    }
    /* The given node is returned even when no memory was left; the tail is then still the old one. */
    return node;
}

ListNode *list_remove(ListNode *node, const char *data)
{
    ListNode *head = list_head(node);
    ListNode *found = head;
    while (found != NULL && !(data != NULL && found->data != NULL && strcmp(found->data, data) == 0)) {
        found = found->next;
    }
    if (found == NULL) {
        printf("node %s is not exist\n", data != NULL ? data : "(null)");
        return head;
    }
    if (found->prev != NULL) {
        found->prev->next = found->next;
    } else {
        /* Removing the head makes its successor the new head, or NULL if it was the only node. */
        head = found->next;
    }
    if (found->next != NULL) {
        found->next->prev = found->prev;
    }
    free(found);
    return head;
}

void list_delete(ListNode *node)
{
    ListNode *n = list_head(node);
    while (n != NULL) {
        /* next is read before the node that holds it is freed. */
        ListNode *next = n->next;
        free(n);
        n = next;
    }
}
