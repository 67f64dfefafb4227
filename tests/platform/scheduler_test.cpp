// The event queue on its own: the order events run in (by time, then by when they were
// scheduled or re-armed), events that re-arm, cancel or schedule from their own callbacks, and a
// callback that lets the queue run. A long random sequence of operations is checked against a
// plain list of what is pending.
#include "platform/pc/scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using pc::EventId;
using pc::Scheduler;
using pc::TimeNs;

// Runs every event due by limit, the clock `now` following them, and leaves the clock there.
void RunUntil(Scheduler& events, TimeNs& now, TimeNs limit) {
    while (events.RunDue(limit, [&now](TimeNs at) { now = std::max(now, at); })) {
    }
    now = std::max(now, limit);
}

TEST(Scheduler, RunsByTimeThenByTheOrderOfSchedulingAndReArming) {
    Scheduler events;
    std::string ran;
    auto note = [&ran](char c) { return [&ran, c] { ran += c; }; };
    events.Schedule(300, note('c'));
    const EventId b = events.Schedule(200, note('b'));
    events.Schedule(200, note('x'));
    events.Schedule(100, note('a'));
    // Re-armed to the same time, b now counts as scheduled after x.
    ASSERT_TRUE(events.Rearm(b, 200));
    EXPECT_EQ(events.NextEventNs(), 100);
    TimeNs now = 0;
    RunUntil(events, now, 1000);
    EXPECT_EQ(ran, "axbc");
    EXPECT_EQ(events.NextEventNs(), pc::kNever);
    EXPECT_FALSE(events.Rearm(b, 500));  // a finished event is no longer known
}

TEST(Scheduler, APeriodicEventReArmsItselfBetweenOthers) {
    Scheduler events;
    std::vector<std::pair<char, TimeNs>> ran;
    TimeNs now = 0;
    EventId tick = pc::kNoEvent;
    int ticks = 0;
    tick = events.Schedule(100, [&] {
        ran.emplace_back('t', now);
        // While it runs, the queue's next event is another one.
        EXPECT_EQ(events.NextEventNs(), ticks == 0 ? 200 : pc::kNever);
        if (++ticks < 4) {
            EXPECT_TRUE(events.Rearm(tick, now + 100));
        }
        EXPECT_EQ(events.Pending(tick), ticks < 4);
    });
    events.Schedule(200, [&] { ran.emplace_back('o', now); });
    RunUntil(events, now, 1000);
    // At 200 the other event was scheduled first; the tick re-armed for 200 at 100 comes after.
    const std::vector<std::pair<char, TimeNs>> expected = {
        {'t', 100}, {'o', 200}, {'t', 200}, {'t', 300}, {'t', 400}};
    EXPECT_EQ(ran, expected);
    EXPECT_FALSE(events.Pending(tick));
}

TEST(Scheduler, CallbacksCancelThemselvesAndOthers) {
    Scheduler events;
    std::string ran;
    EventId self = pc::kNoEvent;
    EventId other = pc::kNoEvent;
    // Re-armed and then cancelled by its own callback: it does not come back.
    self = events.Schedule(100, [&] {
        ran += 's';
        events.Rearm(self, 150);
        events.Cancel(self);
        events.Cancel(other);
    });
    other = events.Schedule(120, [&] { ran += 'o'; });
    events.Schedule(130, [&] { ran += 'l'; });
    TimeNs now = 0;
    RunUntil(events, now, 1000);
    EXPECT_EQ(ran, "sl");
    EXPECT_FALSE(events.Pending(self));
    EXPECT_FALSE(events.Pending(other));
    // The freed slots serve new events, and the old ids stay dead.
    const EventId again = events.Schedule(2000, [&] { ran += 'n'; });
    EXPECT_NE(again, self);
    EXPECT_FALSE(events.Rearm(self, 3000));
    events.Cancel(other);
    RunUntil(events, now, 5000);
    EXPECT_EQ(ran, "sln");
}

TEST(Scheduler, ACallbackThatLetsTheQueueRunStillReArmsItself) {
    Scheduler events;
    std::vector<std::pair<char, TimeNs>> ran;
    TimeNs now = 0;
    EventId outer = pc::kNoEvent;
    int runs = 0;
    outer = events.Schedule(100, [&] {
        ran.emplace_back('a', now);
        if (++runs == 1) {
            // Lets time pass to 250 from inside: b and c run meanwhile, not a itself.
            RunUntil(events, now, 250);
            EXPECT_TRUE(events.Rearm(outer, 300));
        }
    });
    events.Schedule(150, [&] { ran.emplace_back('b', now); });
    events.Schedule(250, [&] { ran.emplace_back('c', now); });
    events.Schedule(400, [&] { ran.emplace_back('d', now); });
    RunUntil(events, now, 1000);
    const std::vector<std::pair<char, TimeNs>> expected = {
        {'a', 100}, {'b', 150}, {'c', 250}, {'a', 300}, {'d', 400}};
    EXPECT_EQ(ran, expected);
}

TEST(Scheduler, ClearFromACallbackDropsEverythingElse) {
    Scheduler events;
    std::string ran;
    EventId self = pc::kNoEvent;
    self = events.Schedule(100, [&] {
        ran += 'c';
        events.Clear();
        EXPECT_EQ(events.NextEventNs(), pc::kNever);
        events.Schedule(500, [&] { ran += 'n'; });
    });
    events.Schedule(200, [&] { ran += 'x'; });
    TimeNs now = 0;
    RunUntil(events, now, 1000);
    EXPECT_EQ(ran, "cn");
    EXPECT_FALSE(events.Pending(self));
}

// Random operations, from the outside and from callbacks, against a list of what is pending:
// every event must run at the time and in the order the list gives.
TEST(Scheduler, RandomOperationsRunAsAPlainOrderedListSays) {
    struct Pending {
        TimeNs at;
        uint64_t order;
    };
    Scheduler events;
    std::map<int, EventId> ids;    // by name
    std::map<int, Pending> model;  // by name: what is pending
    std::vector<std::pair<int, TimeNs>> ran;
    std::vector<std::pair<int, TimeNs>> expected;
    std::mt19937 engine(20240611u);
    auto random = [&engine] { return static_cast<uint32_t>(engine()); };
    uint64_t order = 0;
    int next_name = 0;
    TimeNs now = 0;

    // What a callback does, drawn when it runs: nothing, re-arm itself, schedule another event,
    // cancel another one, or re-arm another one.
    std::function<void(int)> run_event;
    auto schedule = [&](TimeNs at) {
        const int name = next_name++;
        ids[name] = events.Schedule(at, [&run_event, name] { run_event(name); });
        model[name] = Pending{at, order++};
    };
    auto some_pending = [&]() -> int {
        if (model.empty()) return -1;
        auto it = model.begin();
        std::advance(it, static_cast<long>(random() % model.size()));
        return it->first;
    };
    auto model_next = [&model] {
        TimeNs next = pc::kNever;
        for (const auto& entry : model) next = std::min(next, entry.second.at);
        return next;
    };
    run_event = [&](int name) {
        ran.emplace_back(name, now);
        // While it runs, the queue's next event is the earliest of the others.
        EXPECT_EQ(events.NextEventNs(), model_next());
        const unsigned action = random() % 5;
        const TimeNs later = now + static_cast<TimeNs>(random() % 50);
        if (action == 1) {
            ASSERT_TRUE(events.Rearm(ids[name], later));
            model[name] = Pending{later, order++};
        } else if (action == 2) {
            schedule(later);
        } else if (action == 3 || action == 4) {
            const int other = some_pending();
            if (other < 0) return;
            if (action == 3) {
                events.Cancel(ids[other]);
                model.erase(other);
            } else {
                ASSERT_TRUE(events.Rearm(ids[other], later));
                model[other] = Pending{later, order++};
            }
        }
        EXPECT_EQ(events.NextEventNs(), model_next());
    };

    for (int step = 0; step < 20000; ++step) {
        const unsigned op = random() % 4;
        if (op == 0 || model.empty()) {
            schedule(now + static_cast<TimeNs>(random() % 200));
        } else if (op == 1) {
            const int name = some_pending();
            events.Cancel(ids[name]);
            model.erase(name);
        } else if (op == 2) {
            const int name = some_pending();
            const TimeNs at = now + static_cast<TimeNs>(random() % 200);
            ASSERT_TRUE(events.Rearm(ids[name], at));
            model[name] = Pending{at, order++};
        } else {
            // Run what is due by a moment a little ahead, event by event, checking each one
            // against the list before it runs.
            const TimeNs limit = now + static_cast<TimeNs>(random() % 100);
            for (;;) {
                auto first = std::min_element(model.begin(), model.end(), [](auto& a, auto& b) {
                    return a.second.at != b.second.at ? a.second.at < b.second.at
                                                      : a.second.order < b.second.order;
                });
                const TimeNs next = first == model.end() ? pc::kNever : first->second.at;
                ASSERT_EQ(events.NextEventNs(), next) << "step " << step;
                if (next > limit) break;
                const int name = first->first;
                expected.emplace_back(name, std::max(now, next));
                model.erase(first);
                ASSERT_TRUE(events.RunDue(limit, [&now](TimeNs at) { now = std::max(now, at); }));
                ASSERT_EQ(ran, expected) << "step " << step;
            }
            now = std::max(now, limit);
        }
        for (const auto& [name, pending] : model) ASSERT_TRUE(events.Pending(ids[name]));
    }
    EXPECT_GT(ran.size(), 1000u);
}

}  // namespace
