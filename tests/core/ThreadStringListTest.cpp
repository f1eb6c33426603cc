/*
 * Tests TThreadStringList, an indexed list of strings guarded by one lock. They check order and
 * duplicates, index errors that carry the index, that a thrown error still releases the lock, and
 * that LockList or LockLines holds off other threads while the owner may call in again. A seeded
 * random walk checks the front-queue calls, TakeFront, PutFront, DeleteFront and AddLines, against
 * a std::deque after every step.
 */
#include "core/ThreadStringList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <span>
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
    // Add returns the index of the new line, and an equal string is stored again rather than
    // merged.
    EXPECT_EQ(list.Add("same"), 0);
    EXPECT_EQ(list.Add("same"), 1);
    list.Insert(0, "first");
    list.Insert(3, "last");  // index == count appends
    // Bytes above 127 are stored and returned unchanged.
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
    // Get(-1) is caught as std::out_of_range.
    EXPECT_THROW(list.Get(-1), std::out_of_range);
    EXPECT_THROW(list.Put(2, "x"), EStringListError);
    EXPECT_THROW(list.Delete(2), EStringListError);
    // Insert accepts an index up to Count() and refuses anything past it.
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
    // The list stays locked until UnlockList, so the other thread's Add waits and "walk" lands at
    // index 1, before "b".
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


// The queue operations against a plain deque: lines taken from the front,
// given back, added behind and changed in the middle, with the room given
// back now and then, must leave every read seeing the same lines in order.
TEST(ThreadStringListTest, FrontConsumptionKeepsTheRestInOrder)
{
    TThreadStringList list;
    std::deque<std::string> model;
    // The fixed seed makes every run take the same steps, so a failing step number can be
    // reproduced.
    std::mt19937 random(14);
    // pick(n) gives 0 to n-1 and needs n > 0. Each call below guards against a zero count or
    // passes a bound of at least one.
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    int next = 0;
    auto line = [&next] {
        ++next;
        // The trailing x's vary the line length from 0 to 39 so stored strings differ in size.
        return "line " + std::to_string(next) + std::string(static_cast<std::size_t>(next % 40), 'x');
    };
    for (int step = 0; step < 5000; ++step) {
        const int live = static_cast<int>(model.size());
        switch (pick(9)) {
        case 0:
        case 1: {
            std::string s = line();
            model.push_back(s);
            ASSERT_EQ(list.Add(s), live);
            break;
        }
        case 2: {
            std::vector<std::string> lines;
            for (int i = pick(30); i > 0; --i)
                lines.push_back(line());
            model.insert(model.end(), lines.begin(), lines.end());
            list.AddLines(lines);
            break;
        }
        case 3: {
            const int n = pick(40);
            const std::vector<std::string> taken = list.TakeFront(n);
            // TakeFront returns at most n lines, fewer when fewer are stored, and removes them
            // from the list.
            ASSERT_EQ(taken.size(), static_cast<std::size_t>(std::min(n, live)));
            for (const std::string& s : taken) {
                ASSERT_EQ(s, model.front());
                model.pop_front();
            }
            // Some go back, as a blocked store gives back what it could not take.
            if (!taken.empty() && pick(3) == 0) {
                // The lines given back are a tail of the taken ones. PutFront must place them
                // ahead of the rest in their original order.
                const std::vector<std::string> back(taken.begin() + pick(static_cast<int>(taken.size())), taken.end());
                model.insert(model.begin(), back.begin(), back.end());
                list.PutFront(back);
            }
            break;
        }
        case 4: {
            const int n = pick(40);
            list.DeleteFront(n);
            // DeleteFront with n past the count removes everything without throwing, which the
            // model mirrors with min.
            model.erase(model.begin(), model.begin() + std::min(n, live));
            break;
        }
        case 5:
            if (live > 0) {
                const int i = pick(live);
                if (pick(2) == 0) {
                    list.Delete(i);
                    model.erase(model.begin() + i);
                } else {
                    std::string s = line();
                    list.Put(i, s);
                    model[static_cast<std::size_t>(i)] = s;
                }
            }
            break;
        case 6: {
            // The bound live + 1 lets Insert be tried at Count(), which appends.
            const int i = pick(live + 1);
            std::string s = line();
            list.Insert(i, s);
            model.insert(model.begin() + i, s);
            break;
        }
        case 7: {
            const std::span<std::string> lines = list.LockLines();
            // The comparison is stored and the lock released before ASSERT_TRUE, because a failing
            // assertion returns from the test and would leave the list locked.
            const bool same = std::equal(lines.begin(), lines.end(), model.begin(), model.end());
            list.UnlockList();
            ASSERT_TRUE(same) << "walk at step " << step;
            break;
        }
        default: {
            const std::vector<std::string>& lines = list.LockList();
            const bool same = std::equal(lines.begin(), lines.end(), model.begin(), model.end());
            list.UnlockList();
            ASSERT_TRUE(same) << "list at step " << step;
            // Reading at Count() must always throw, whatever the list holds.
            EXPECT_THROW(list.Get(list.Count()), EStringListError);
            // About one time in fifty the list is emptied, so the walk also runs from empty.
            if (pick(50) == 0) {
                list.Clear();
                model.clear();
            }
            break;
        }
        }
        // After every step the count and both ends must match the model.
        ASSERT_EQ(list.Count(), static_cast<int>(model.size())) << "step " << step;
        if (!model.empty()) {
            ASSERT_EQ(list.Get(0), model.front());
            ASSERT_EQ(list.Get(list.Count() - 1), model.back());
        }
    }
}

} // namespace
} // namespace kestova
