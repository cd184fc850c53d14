// The doubly linked entry lists: every operation must leave head, tail,
// count and the links in both directions consistent.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "reader/entry_list.h"
#include "support/faulty_system.h"
#include "support/records.h"

using namespace trevik;

namespace {

// Checks that `list` holds exactly `expected`, in order, walked both ways.
void expect_list(const EntryList& list, const std::vector<FileEntry*>& expected) {
  ASSERT_EQ(list.count, static_cast<std::int32_t>(expected.size()));
  if (expected.empty()) {
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
    return;
  }
  EXPECT_EQ(list.head, expected.front());
  EXPECT_EQ(list.tail, expected.back());
  EXPECT_EQ(list.head->prev, nullptr);
  EXPECT_EQ(list.tail->next, nullptr);

  std::vector<FileEntry*> forward;
  for (FileEntry* entry = list.head; entry != nullptr && forward.size() <= expected.size(); entry = entry->next) {
    forward.push_back(entry);
  }
  EXPECT_EQ(forward, expected);

  std::vector<FileEntry*> backward;
  for (FileEntry* entry = list.tail; entry != nullptr && backward.size() <= expected.size(); entry = entry->prev) {
    backward.insert(backward.begin(), entry);
  }
  EXPECT_EQ(backward, expected);
}

void expect_detached(const FileEntry* entry) {
  EXPECT_EQ(entry->prev, nullptr);
  EXPECT_EQ(entry->next, nullptr);
}

class EntryListTest : public ::testing::Test {
 protected:
  void TearDown() override {
    clear_entry_list(pool_, list_);
    clear_entry_list(pool_, other_);
  }

  // A list of three entries a, b, c.
  void fill_three() {
    a_ = test::add_entry(pool_, list_, "AAAA");
    b_ = test::add_entry(pool_, list_, "BBBB");
    c_ = test::add_entry(pool_, list_, "CCCC");
    expect_list(list_, {a_, b_, c_});
  }

  EntryPool pool_{platform::real_system()};
  EntryList list_;
  EntryList other_;
  FileEntry* a_ = nullptr;
  FileEntry* b_ = nullptr;
  FileEntry* c_ = nullptr;
};

TEST_F(EntryListTest, NewEntryIsZeroed) {
  FileEntry* entry = new_entry(pool_);
  EXPECT_STREQ(entry->key, "");
  EXPECT_EQ(entry->size, 0);
  EXPECT_EQ(entry->key_length, 0);
  EXPECT_EQ(entry->line_offset, 0);
  EXPECT_EQ(entry->area_index, 0);
  EXPECT_EQ(entry->group_count, 0);
  expect_detached(entry);
  free_entry(pool_, entry);
}

TEST_F(EntryListTest, AppendToEmptyMakesHeadAndTail) {
  FileEntry* entry = new_entry(pool_);
  append_entry(list_, entry);
  expect_list(list_, {entry});
  expect_detached(entry);
}

TEST_F(EntryListTest, AppendKeepsFileOrder) {
  fill_three();
  FileEntry* d = new_entry(pool_);
  append_entry(list_, d);
  expect_list(list_, {a_, b_, c_, d});
}

TEST_F(EntryListTest, UnlinkEachPositionOfThree) {
  struct Case {
    const char* name;
    int which;  // 0 head, 1 middle, 2 tail
  };
  const std::vector<Case> cases{{"head", 0}, {"middle", 1}, {"tail", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear_entry_list(pool_, list_);
    fill_three();
    FileEntry* all[] = {a_, b_, c_};
    FileEntry* gone = all[c.which];
    std::vector<FileEntry*> rest;
    for (FileEntry* entry : all) {
      if (entry != gone)
        rest.push_back(entry);
    }
    unlink_entry(list_, gone);
    expect_list(list_, rest);
    expect_detached(gone);
    free_entry(pool_, gone);
  }
}

TEST_F(EntryListTest, UnlinkOnlyEntryEmptiesListWhichThenWorksAsNew) {
  FileEntry* only = test::add_entry(pool_, list_, "ONLY");
  unlink_entry(list_, only);
  expect_list(list_, {});
  expect_detached(only);

  FileEntry* next = new_entry(pool_);
  append_entry(list_, next);
  expect_list(list_, {next});
  free_entry(pool_, only);
}

TEST_F(EntryListTest, UnlinkedEntryRelinksIntoAnotherList) {
  fill_three();
  FileEntry* x = test::add_entry(pool_, other_, "XXXX");

  unlink_entry(list_, b_);
  append_entry(other_, b_);
  unlink_entry(list_, a_);
  append_entry(other_, a_);

  expect_list(list_, {c_});
  expect_list(other_, {x, b_, a_});
}

TEST_F(EntryListTest, DeleteRemovesFromList) {
  fill_three();
  delete_entry(pool_, list_, b_);
  expect_list(list_, {a_, c_});
  delete_entry(pool_, list_, c_);
  expect_list(list_, {a_});
  delete_entry(pool_, list_, a_);
  expect_list(list_, {});
}

TEST_F(EntryListTest, ClearEmptyAndNonEmpty) {
  clear_entry_list(pool_, list_);
  expect_list(list_, {});

  fill_three();
  clear_entry_list(pool_, list_);
  expect_list(list_, {});

  // The cleared list is filled again like a new one.
  FileEntry* entry = test::add_entry(pool_, list_, "AGAIN");
  expect_list(list_, {entry});
}

// A list that holds some of the entries is freed entry by entry, one that
// holds all of them at once. Either way every entry comes back exactly once.
TEST_F(EntryListTest, ClearedEntriesComeBackOnce) {
  std::set<FileEntry*> first;
  for (int i = 0; i < 5000; ++i) {
    first.insert(test::add_entry(pool_, i % 2 == 0 ? list_ : other_, "KEY" + std::to_string(i)));
  }
  clear_entry_list(pool_, other_);  // half of them
  clear_entry_list(pool_, list_);   // the rest: all there are
  std::set<FileEntry*> second;
  for (int i = 0; i < 5000; ++i) {
    FileEntry* entry = test::add_entry(pool_, list_, "NEW" + std::to_string(i));
    EXPECT_TRUE(first.count(entry) == 1) << "entry " << i << " is not one of the freed";
    EXPECT_TRUE(second.insert(entry).second) << "entry " << i << " handed out twice";
  }
  EXPECT_EQ(list_.count, 5000);
}

// Entries counted as given back without a visit come back with the others
// once the last list is cleared, each of them once.
TEST_F(EntryListTest, EntriesCountedAsGivenBackComeBackWithTheRest) {
  std::set<FileEntry*> first;
  for (int i = 0; i < 5000; ++i) {
    first.insert(i % 2 == 0 ? test::add_entry(pool_, list_, "KEY" + std::to_string(i)) : new_entry(pool_));
  }
  pool_.count_as_given_back(2500);
  clear_entry_list(pool_, list_);
  std::set<FileEntry*> second;
  for (int i = 0; i < 5000; ++i) {
    FileEntry* entry = test::add_entry(pool_, list_, "NEW" + std::to_string(i));
    EXPECT_TRUE(first.count(entry) == 1) << "entry " << i << " is not one of the first";
    EXPECT_TRUE(second.insert(entry).second) << "entry " << i << " handed out twice";
  }
}

TEST_F(EntryListTest, OrderOfAListIsHeadToTail) {
  EXPECT_EQ(test::order_of(list_), EntryOrder(platform::real_system()));
  fill_three();
  unlink_entry(list_, a_);
  append_entry(list_, a_);
  EXPECT_EQ(test::order_of(list_), EntryOrder({b_, c_, a_}, platform::real_system()));
}

TEST_F(EntryListTest, AppendListMovesEveryEntryBehindTheTail) {
  append_list(list_, other_);
  expect_list(list_, {});
  fill_three();
  append_list(other_, list_);  // into an empty list
  expect_list(other_, {a_, b_, c_});
  expect_list(list_, {});
  FileEntry* d = test::add_entry(pool_, list_, "DDDD");
  append_list(list_, other_);
  expect_list(list_, {d, a_, b_, c_});
  expect_list(other_, {});
}

// A pool taken over: its entries count as the taker's, its freed ones are
// handed out again, its blocks are never carved again, and all of them go
// back with the taker.
TEST(EntryPoolTest, AdoptedEntriesAreTheTakersAndStayTheirs) {
  test::FaultySystem system;
  {
    EntryPool pool(system);
    EntryList list;
    test::add_entry(pool, list, "MINE");
    auto other = std::make_unique<EntryPool>(system);
    EntryList theirs;
    std::set<FileEntry*> adopted;
    for (int i = 0; i < 100; ++i) {
      adopted.insert(test::add_entry(*other, theirs, "THEIRS" + std::to_string(i)));
    }
    FileEntry* freed = theirs.head;
    delete_entry(*other, theirs, freed);
    pool.adopt(other);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(pool.live(), 100u);
    append_list(list, theirs);
    EXPECT_EQ(new_entry(pool), freed) << "its freed entry first";
    for (int i = 0; i < 500; ++i) {
      EXPECT_EQ(adopted.count(test::add_entry(pool, list, "NEW" + std::to_string(i))), 0u) << "entry " << i;
    }
    free_entry(pool, freed);
    clear_entry_list(pool, list);
    EXPECT_EQ(pool.live(), 0u);
  }
  EXPECT_EQ(system.blocks_held(), 0u);
}

// Each pool hands out and counts its own entries: one run's entries never
// mix with another's.
TEST(EntryPoolTest, PoolsAreIndependentAndCountTheirEntries) {
  EntryPool first(platform::real_system());
  EntryPool second(platform::real_system());
  EntryList list;
  for (int i = 0; i < 3; ++i) {
    test::add_entry(first, list, "KEY" + std::to_string(i));
  }
  FileEntry* loose = new_entry(second);
  EXPECT_EQ(first.live(), 3u);
  EXPECT_EQ(second.live(), 1u);
  delete_entry(first, list, list.head);
  EXPECT_EQ(first.live(), 2u);
  free_entry(second, loose);
  EXPECT_EQ(second.live(), 0u);
  clear_entry_list(first, list);
  EXPECT_EQ(first.live(), 0u);
}

// A short list takes a block of a few entries; a long one blocks that
// double up to 2 MiB, each asked of the pool's system once and kept for
// the next fill.
TEST(EntryPoolTest, BlocksGrowFromAFewEntriesToTwoMegabytes) {
  test::FaultySystem system;
  EntryPool pool(system);
  EntryList list;
  for (int i = 0; i < 10; ++i) {
    test::add_entry(pool, list, "KEY" + std::to_string(i));
  }
  EXPECT_EQ(system.calls(), 1);
  // 64 + 128 + ... + 32,768 entries in ten blocks, then 43,690 in each of
  // 2 MiB.
  std::set<FileEntry*> taken;
  for (int i = 10; i < 200000; ++i) {
    taken.insert(test::add_entry(pool, list, "KEY" + std::to_string(i)));
  }
  EXPECT_EQ(taken.size(), 199990u);
  EXPECT_EQ(system.calls(), 10 + 4);
  clear_entry_list(pool, list);
  for (int i = 0; i < 200000; ++i) {
    test::add_entry(pool, list, "NEW" + std::to_string(i));
  }
  EXPECT_EQ(system.calls(), 14) << "the blocks are kept";
  clear_entry_list(pool, list);
  EXPECT_EQ(system.blocks_held(), 14);
}

}  // namespace
