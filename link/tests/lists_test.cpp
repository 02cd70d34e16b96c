// The generic lists: node links after appending and prepending, and the
// walk with its early stop.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "lists.h"

// This test program's own report, as every program linking the unit has.
void list_alloc_failed(const char *what) {
  // Status 3 differs from the 1 that gtest's run returns for failed checks, so a failed allocation
  // can be told apart.
  std::fprintf(stderr, "test: cannot allocate %s list\n", what);
  std::exit(3);
}

namespace {

int items[5] = {10, 20, 30, 40, 50};

// The -1 tells foreach to go on, so the walk reaches the last node and the vector gets the
// elements in list order.
long collect(void *e, void *arg, list_node *) {
  static_cast<std::vector<int> *>(arg)->push_back(*static_cast<int *>(e));
  return -1;
}

// As collect gives no other answer, foreach must itself end with -1. A null list yields an empty
// vector.
std::vector<int> walk(list_node *l) {
  std::vector<int> v;
  EXPECT_EQ(foreach(l, collect, &v), -1);
  return v;
}

// Follows next alone, since link leads back round to the last node. The elements stay, as they
// point into the static items array.
void free_list(list_node *l) {
  while (l) {
    // next has to be read before the node is freed.
    list_node *n = l->next;
    std::free(l);
    l = n;
  }
}

// Every node but the first links back to its predecessor; the first links
// to the last; the last has no next.
void check_links(list_node *l) {
  ASSERT_NE(l, nullptr);
  list_node *prev = nullptr, *n = l;
  for (; n->next; n = n->next) {
    // prev is null only at the first node, whose link goes to the last node and is checked after
    // the loop.
    if (prev) {
      EXPECT_EQ(n->link, prev);
    }
    prev = n;
  }
  // The loop stops on the last node without checking it, so that is done here. In a list of one,
  // prev is still null and only the final check applies, with l linking to itself.
  if (prev) {
    EXPECT_EQ(n->link, prev);
  }
  EXPECT_EQ(l->link, n);
}

TEST(Lists, FirstNodeLinksToItself) {
  list_node *l = nullptr;
  list_node *n = list_add(&l, &items[0], "one", 1);
  EXPECT_EQ(l, n);
  EXPECT_EQ(n->element, &items[0]);
  EXPECT_EQ(n->next, nullptr);
  EXPECT_EQ(n->link, n);
  free_list(l);
}

TEST(Lists, AppendKeepsOrderPrependReverses) {
  struct Case {
    int where;
    std::vector<int> want;
  } cases[] = {{1, {10, 20, 30, 40}}, {0, {40, 30, 20, 10}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.where);
    list_node *l = nullptr;
    for (int i = 0; i < 4; ++i) {
      list_node *n = list_add(&l, &items[i], "test", c.where);
      EXPECT_EQ(n->element, &items[i]);
      // Checking after each add covers lists of one to four nodes, not just the finished one.
      check_links(l);
    }
    EXPECT_EQ(walk(l), c.want);
    free_list(l);
  }
}

TEST(Lists, MixedAddsLinkTheLastNode) {
  list_node *l = nullptr;
  list_add(&l, &items[1], "m", 0);  // 20
  list_add(&l, &items[2], "m", 1);  // 20 30
  list_add(&l, &items[0], "m", 0);  // 10 20 30
  // The prepend that follows must hand the link to this node over to the new head, 50.
  list_node *last = list_add(&l, &items[3], "m", 1);  // 10 20 30 40
  list_add(&l, &items[4], "m", 0);  // 50 10 20 30 40
  EXPECT_EQ(walk(l), (std::vector<int>{50, 10, 20, 30, 40}));
  EXPECT_EQ(l->link, last);
  check_links(l);
  free_list(l);
}

// 0 counts as an answer, because only -1 lets the walk go on. The calls for 10, 20 and 30 make the
// count 3.
long stop_at_30(void *e, void *arg, list_node *) {
  ++*static_cast<int *>(arg);
  return *static_cast<int *>(e) == 30 ? 0 : -1;
}
long node_of_40(void *e, void *, list_node *node) {
  return *static_cast<int *>(e) == 40 ? reinterpret_cast<long>(node) : -1;
}

TEST(Lists, WalkStopsAtTheFirstAnswer) {
  int calls = 0;
  EXPECT_EQ(foreach(nullptr, stop_at_30, &calls), -1);
  EXPECT_EQ(calls, 0);
  list_node *l = nullptr;
  for (int i = 0; i < 5; ++i) list_add(&l, &items[i], "w", 1);
  EXPECT_EQ(foreach(l, stop_at_30, &calls), 0);
  EXPECT_EQ(calls, 3);
  // The callback sees each element's own node.
  long r = foreach(l, node_of_40, nullptr);
  ASSERT_NE(r, -1);
  EXPECT_EQ(reinterpret_cast<list_node *>(r)->element, &items[3]);
  free_list(l);
}

TEST(Lists, EntryByPosition) {
  list_node *l = nullptr;
  // An all-ones pointer is the answer for a position outside the list, an empty list included.
  void *const none = reinterpret_cast<void *>(-1L);
  EXPECT_EQ(list_entry(l, 0), none);
  // The reference matters: the list stores addresses, and a copied loop variable would not give
  // those of the items.
  for (int &i : items) list_add(&l, &i, "test", 1);
  EXPECT_EQ(list_entry(l, 0), &items[0]);
  EXPECT_EQ(list_entry(l, 3), &items[3]);
  EXPECT_EQ(list_entry(l, 4), &items[4]);
  EXPECT_EQ(list_entry(l, 5), none);
  EXPECT_EQ(list_entry(l, 50), none);
  // The counter starts again at every call.
  EXPECT_EQ(list_entry(l, 1), &items[1]);
  free_list(l);
}

}  // namespace
