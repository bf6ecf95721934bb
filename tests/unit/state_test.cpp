/*
 * Checks that next_page_window_number hands out distinct, consecutive numbers when eight threads
 * each take 1000 of them at the same time.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "window/state.h"

namespace fwh {
namespace {

TEST(State, PageWindowNumbersAreUniqueUnderContention) {
    std::uint64_t first = next_page_window_number();
    std::vector<std::vector<std::uint64_t>> taken(8);
    std::vector<std::thread> threads;
    for (auto& mine : taken)
        threads.emplace_back([&mine] {
            for (int i = 0; i < 1000; ++i) mine.push_back(next_page_window_number());
        });
    for (auto& thread : threads) thread.join();
    std::set<std::uint64_t> all;
    for (const auto& mine : taken) all.insert(mine.begin(), mine.end());
    // 8000 distinct values running from first + 1 to first + 8000 means none was repeated or
    // skipped, provided nothing else takes numbers during the test.
    EXPECT_EQ(all.size(), 8000u);
    EXPECT_EQ(*all.begin(), first + 1);
    EXPECT_EQ(*all.rbegin(), first + 8000);
}

}  // namespace
}  // namespace fwh
