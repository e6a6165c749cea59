// The worker's memory budget: what it grants and refuses, a budget that is part of another, what
// cannot be refused, and the charges that give their room back.

#include <gtest/gtest.h>

#include <utility>

#include "base/memory_budget.h"

namespace sw::test {
namespace {

TEST(MemoryBudget, GrantsWhatItHasRoomForAndItsWholeToo) {
    MemoryBudget whole(100);
    MemoryBudget part(60, &whole);
    // The part's own limit of 60 refuses this, though the whole still has 100 free.
    EXPECT_FALSE(part.Take(61));
    EXPECT_TRUE(part.Take(60));
    EXPECT_EQ(whole.Held(), 60u);
    EXPECT_TRUE(whole.Take(40));
    part.Give(60);
    EXPECT_FALSE(part.Take(61)) << "its own capacity";
    EXPECT_TRUE(whole.Take(50));
    // The whole holds 40 + 50 = 90, so only 10 are left there, although the part has all its 60
    // free. 11 is refused and 10 fits exactly.
    EXPECT_FALSE(part.Take(11)) << "the whole's room";
    EXPECT_EQ(part.Held(), 0u) << "a refusal takes nothing of either";
    EXPECT_EQ(whole.Held(), 90u);
    EXPECT_TRUE(part.Take(10));
    EXPECT_EQ(whole.Peak(), 100u);
    // The peak stays at the earlier 60 although the part now holds 10.
    EXPECT_EQ(part.Peak(), 60u);
}

TEST(MemoryBudget, WhatMustBeTakenGoesOverAndStopsTheRest) {
    MemoryBudget budget(100);
    ASSERT_TRUE(budget.Take(80));
    budget.Force(50);
    EXPECT_EQ(budget.Held(), 130u);
    EXPECT_EQ(budget.Peak(), 130u);
    EXPECT_FALSE(budget.Take(1));
    // Back to 80 held, so 20 fits exactly and one byte more does not.
    budget.Give(50);
    EXPECT_TRUE(budget.Take(20));
    EXPECT_FALSE(budget.Take(1));
}

TEST(MemoryBudget, ChargesGrowByTheDifferenceAndGiveBackAsTheyGo) {
    MemoryBudget budget(100);
    {
        MemoryCharge charge;
        EXPECT_TRUE(charge.Reserve(&budget, 40));
        // Reserve names the total wanted, not an addition: 30 is covered by the 40 held, and 90
        // takes only 50 more. Added up, the three would be 160 and not fit.
        EXPECT_TRUE(charge.Reserve(&budget, 30)) << "holds 40 already";
        EXPECT_TRUE(charge.Reserve(&budget, 90));
        EXPECT_EQ(budget.Held(), 90u);
        EXPECT_FALSE(charge.Reserve(&budget, 101));
        EXPECT_EQ(charge.Bytes(), 90u) << "as it was";
        // The move hands the 90 bytes over without touching the budget, so they are given back
        // once, by the new owner.
        MemoryCharge moved = std::move(charge);
        EXPECT_EQ(charge.Bytes(), 0u);
        EXPECT_EQ(budget.Held(), 90u);
        moved.Release();
        EXPECT_EQ(budget.Held(), 0u);
        // Left held on purpose: the end of the scope has to give back even what went over the
        // limit.
        moved.Force(&budget, 150);
        EXPECT_EQ(budget.Held(), 150u);
    }
    EXPECT_EQ(budget.Held(), 0u);
    MemoryCharge unbounded;
    EXPECT_TRUE(unbounded.Reserve(nullptr, 1u << 30)) << "no budget bounds nothing";
}

}  // namespace
}  // namespace sw::test
