/*
 * Tests the single-producer single-consumer queue. It holds one element less than its slot count,
 * keeps exact counts while its indices wrap, and delivers every element in order when one thread
 * pushes and another pops.
 */
#include "frame/spsc_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace frame {
namespace {

TEST(SpscQueue, HoldsOneLessThanItsSlots) {
  for (const size_t slots : {size_t{2}, size_t{5}, size_t{33}, size_t{513}}) {
    SCOPED_TRACE(slots);
    SpscQueue<int> queue(slots);
    // With 5 slots, 4 pushes succeed and the fifth is refused.
    for (size_t i = 0; i + 1 < slots; ++i) ASSERT_TRUE(queue.Push(static_cast<int>(i)));
    EXPECT_FALSE(queue.Push(-1));
    EXPECT_EQ(queue.ElementsAvailable(), slots - 1);
    for (size_t i = 0; i + 1 < slots; ++i) {
      int value = -1;
      ASSERT_TRUE(queue.Pop(value));
      EXPECT_EQ(value, static_cast<int>(i));
    }
    int value = 0;
    EXPECT_FALSE(queue.Pop(value));
    EXPECT_EQ(queue.ElementsAvailable(), 0u);
  }
}

TEST(SpscQueue, CountsStayExactAcrossTheWrap) {
  // Standing fill levels from empty to nearly full; 40 push/pop pairs carry both indices past the
  // last of the 33 slots and back to the start.
  for (const int standing : {0, 1, 16, 31}) {
    SCOPED_TRACE(standing);
    SpscQueue<int> queue(33);
    int next = 0;
    int expected = 0;
    for (int i = 0; i < standing; ++i) ASSERT_TRUE(queue.Push(next++));
    // Each pair keeps the fill level fixed. ElementsAvailable must read standing + 1 after the
    // push and standing after the pop, including when only the write index has wrapped.
    for (int i = 0; i < 40; ++i) {
      ASSERT_TRUE(queue.Push(next++));
      EXPECT_EQ(queue.ElementsAvailable(), static_cast<size_t>(standing + 1));
      int value = -1;
      ASSERT_TRUE(queue.Pop(value));
      EXPECT_EQ(value, expected++);
      EXPECT_EQ(queue.ElementsAvailable(), static_cast<size_t>(standing));
    }
  }
}

TEST(SpscQueueCrossThread, DeliversEveryElementOnceAndInOrder) {
  constexpr int kCount = 200000;
  for (const size_t slots : {size_t{5}, size_t{33}}) {
    SCOPED_TRACE(slots);
    // A small queue fills often, so refused pushes and the producer's retries are part of the run.
    SpscQueue<int> queue(slots);
    std::thread producer([&queue] {
      for (int i = 0; i < kCount; ++i) {
        while (!queue.Push(i)) std::this_thread::yield();
      }
    });
    int expected = 0;
    int mismatches = 0;
    while (expected < kCount) {
      int value = -1;
      if (queue.Pop(value)) {
        // Mismatches are counted rather than asserted each time, so a fault gives one failure
        // instead of thousands. expected still advances on each pop, so the loop ends after kCount
        // values.
        mismatches += value != expected ? 1 : 0;
        ++expected;
      } else {
        std::this_thread::yield();
      }
    }
    producer.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(queue.ElementsAvailable(), 0u);
  }
}

}  // namespace
}  // namespace frame
