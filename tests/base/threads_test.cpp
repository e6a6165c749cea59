// Starting threads: a thread the system refuses leaves its work to the threads that started,
// the caller's among them, and never ends the process; the cores counted are the ones this
// process may run on.

#include <sched.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/threads.h"
#include "support/refusing_threads.h"

namespace sw::test {
namespace {

using support::RefuseThread;
using support::RefuseThreadsFrom;

TEST(RunOnThreads, RunsOnTheThreadsGrantedAndTheCaller) {
    struct Case {
        const char* what;
        ThreadStarter start;
        std::size_t ran;  // with 4 asked for
    };
    const Case cases[] = {
        {"every thread granted", SystemThreads(), 4},
        {"the first refused", RefuseThread(1), 1},
        {"the second refused", RefuseThread(2), 2},
        {"the third on refused", RefuseThreadsFrom(3), 3},
        {"none granted", RefuseThreadsFrom(1), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::mutex mutex;
        std::multiset<std::thread::id> ranOn;
        const std::size_t ran = RunOnThreads(
            4,
            [&] {
                const std::lock_guard<std::mutex> lock(mutex);
                ranOn.insert(std::this_thread::get_id());
            },
            c.start);
        EXPECT_EQ(ran, c.ran);
        EXPECT_EQ(ranOn.size(), c.ran);
        EXPECT_EQ(ranOn.count(std::this_thread::get_id()), 1u);  // the caller's own run
        EXPECT_EQ(std::set<std::thread::id>(ranOn.begin(), ranOn.end()).size(), c.ran);
    }
}

TEST(RunOnThreads, ThrowsAgainWhatARunThrewOnceAllHaveEnded) {
    std::atomic<int> ended{0};
    std::atomic<int> runs{0};
    const auto body = [&] {
        const bool first = runs++ == 0;
        std::this_thread::yield();
        ++ended;
        if (first) {
            throw std::runtime_error("the first run failed");
        }
    };
    EXPECT_THROW(RunOnThreads(3, body), std::runtime_error);
    EXPECT_EQ(ended.load(), 3);
}

TEST(ThreadGroup, SaysWhyAThreadWasRefusedAndJoinsTheOthersWhenItGoes) {
    std::atomic<bool> release{false};
    std::atomic<int> ended{0};
    const auto wait = [&] {
        while (!release.load()) {
            std::this_thread::yield();
        }
        ++ended;
    };
    {
        ThreadGroup group(RefuseThread(2));
        EXPECT_TRUE(group.Start(wait));
        EXPECT_EQ(group.Refusal(), "");
        EXPECT_FALSE(group.Start(wait));
        EXPECT_NE(group.Refusal().find("Resource temporarily unavailable"), std::string::npos)
            << group.Refusal();
        EXPECT_TRUE(group.Start(wait));  // the system may grant one again
        EXPECT_EQ(group.Size(), 2u);
        release = true;
    }  // joined here, never destroyed while running
    EXPECT_EQ(ended.load(), 2);

    ThreadGroup some(RefuseThreadsFrom(3));
    EXPECT_EQ(some.StartUpTo(5, [&] { ++ended; }), 2u);
    some.Join();
    EXPECT_EQ(ended.load(), 4);
}

// The cores counted are the affinity's: a thread bound to one core counts one, whatever the
// machine has.
TEST(UsableCores, CountsTheCoresOfTheAffinity) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(UsableCores(), static_cast<unsigned>(CPU_COUNT(&all)));
    unsigned onOne = 0;
    std::thread bound([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        if (sched_setaffinity(0, sizeof one, &one) == 0) {
            onOne = UsableCores();
        }
    });
    bound.join();
    EXPECT_EQ(onOne, 1u);
}

}  // namespace
}  // namespace sw::test
