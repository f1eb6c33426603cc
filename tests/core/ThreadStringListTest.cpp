#include "core/ThreadStringList.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace kestova {
namespace {

TEST(ThreadStringListTest, KeepsOrderAndDuplicates)
{
    TThreadStringList list;
    EXPECT_EQ(list.Count(), 0);
    list.Clear();
    EXPECT_EQ(list.Add("same"), 0);
    EXPECT_EQ(list.Add("same"), 1);
    list.Insert(0, "first");
    list.Insert(3, "last");  // index == count appends
    list.Put(1, "\xE9\x80");
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Get(0), "first");
    EXPECT_EQ(list.Get(1), "\xE9\x80");
    EXPECT_EQ(list.Get(2), "same");
    EXPECT_EQ(list.Get(3), "last");
    list.Delete(0);
    EXPECT_EQ(list.Get(0), "\xE9\x80");
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(ThreadStringListTest, IndexErrorNamesTheIndexAndReleasesTheLock)
{
    TThreadStringList list;
    list.Add("a");
    list.Add("b");

    try {
        (void)list.Get(2);
        FAIL() << "no index error";
    } catch (const EStringListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (2)");
        EXPECT_EQ(e.Index(), 2);
    }
    EXPECT_THROW(list.Get(-1), std::out_of_range);
    EXPECT_THROW(list.Put(2, "x"), EStringListError);
    EXPECT_THROW(list.Delete(2), EStringListError);
    EXPECT_THROW(list.Insert(3, "x"), EStringListError);

    // Another thread can still take the lock after the errors.
    std::thread other([&list] { list.Add("c"); });
    other.join();
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Get(2), "c");
}

TEST(ThreadStringListTest, LockListHoldsOffOtherThreadsAndIsReentrant)
{
    TThreadStringList list;
    list.Add("a");
    std::vector<std::string>& lines = list.LockList();
    EXPECT_EQ(list.Count(), 1);  // the owner may call in again
    std::thread other([&list] { list.Add("b"); });
    lines.push_back("walk");
    list.UnlockList();
    other.join();
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Get(1), "walk");
    EXPECT_EQ(list.Get(2), "b");
}

TEST(ThreadStringListTest, ConcurrentAddsLoseNothing)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 2000;
    TThreadStringList list;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&list, t] {
            for (int i = 0; i < kPerThread; ++i)
                list.Add(std::to_string(t) + ":" + std::to_string(i));
        });
    }
    for (auto& th : threads)
        th.join();
    ASSERT_EQ(list.Count(), kThreads * kPerThread);

    // Each thread's lines keep their own order.
    std::vector<int> nextOf(kThreads, 0);
    for (int i = 0; i < list.Count(); ++i) {
        const std::string line = list.Get(i);
        const auto colon = line.find(':');
        const int t = std::stoi(line.substr(0, colon));
        EXPECT_EQ(std::stoi(line.substr(colon + 1)), nextOf[t]++);
    }
}

} // namespace
} // namespace kestova
