#include "frame/timer.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/frame/test_plugin.h"

namespace frame {
namespace {

constexpr uint32_t kIntervalMs = 20;
constexpr gint64 kIntervalUs = kIntervalMs * 1000;

// Runs the default main context until done() or until limitMs have passed.
template <typename Done>
void RunMainContext(int limitMs, Done done) {
  const gint64 end = g_get_monotonic_time() + limitMs * 1000;
  // A wake-up source keeps the iteration from blocking past the limit.
  const guint wake = g_timeout_add(
      5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(wake);
}

TEST(Timer, TicksAtOnceThenOnTheIntervalGrid) {
  std::vector<gint64> ticks;
  const gint64 start = g_get_monotonic_time();
  std::unique_ptr<Timer> timer(
      Timer::Create([&ticks](Timer&) { ticks.push_back(g_get_monotonic_time()); }, kIntervalMs));
  // The first tick does not wait for an interval: the first look at the main context runs it.
  g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(ticks.size(), 1u);
  RunMainContext(2000, [&] { return ticks.size() >= 8; });
  ASSERT_EQ(ticks.size(), 8u);
  // No tick comes before its place on the grid, and on average they keep to the interval.
  for (size_t k = 1; k < ticks.size(); ++k) EXPECT_GE(ticks[k] - start, static_cast<gint64>(k) * kIntervalUs) << k;
  const double meanUs = static_cast<double>(ticks.back() - ticks.front()) / (ticks.size() - 1);
  EXPECT_GT(meanUs, 0.95 * kIntervalUs);
  EXPECT_LT(meanUs, 3.0 * kIntervalUs);  // generous: a loaded machine skips grid places
}

TEST(Timer, RunsNoCallbackAfterStop) {
  struct Case {
    const char* what;
    bool stopInsideCallback;
  };
  for (const Case& c : {Case{"stopped by its owner", false}, Case{"stopped inside its callback", true}}) {
    SCOPED_TRACE(c.what);
    int ticks = 0;
    std::unique_ptr<Timer> timer(Timer::Create(
        [&](Timer& self) {
          ++ticks;
          if (c.stopInsideCallback && ticks == 2) self.Stop();
        },
        kIntervalMs));
    RunMainContext(1000, [&] { return ticks >= 2; });
    ASSERT_EQ(ticks, 2);
    if (!c.stopInsideCallback) timer->Stop();
    timer->Stop();  // a second Stop does nothing
    RunMainContext(5 * kIntervalMs, [] { return false; });
    EXPECT_EQ(ticks, 2);
  }
}

TEST(Timer, KeepsTickingInsideANestedMainLoop) {
  // A modal dialog runs its own loop on the default context from some other event's handler;
  // the timer must go on ticking inside it.
  int ticks = 0;
  int ticksInsideModal = -1;
  std::unique_ptr<Timer> timer(Timer::Create([&ticks](Timer&) { ++ticks; }, kIntervalMs));

  struct Modal {
    int* ticks;
    int* ticksInside;
  } modal{&ticks, &ticksInsideModal};
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* m = static_cast<Modal*>(data);
        const int before = *m->ticks;
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        g_timeout_add(
            8 * kIntervalMs,
            [](gpointer l) -> gboolean {
              g_main_loop_quit(static_cast<GMainLoop*>(l));
              return G_SOURCE_REMOVE;
            },
            loop);
        g_main_loop_run(loop);
        g_main_loop_unref(loop);
        *m->ticksInside = *m->ticks - before;
        return G_SOURCE_REMOVE;
      },
      &modal);
  RunMainContext(2000, [&] { return ticksInsideModal >= 0; });
  EXPECT_GE(ticksInsideModal, 3);  // of about 8 intervals
}

TEST(Timer, PluginIdleTimerTicksOnTheMainContext) {
  test::TestPlugin plugin({}, test::MakeTestConfig(0));
  ASSERT_TRUE(plugin.mLog.empty());
  RunMainContext(1000, [&] { return plugin.mLog.size() >= 2; });
  EXPECT_EQ(plugin.mLog, (std::vector<std::string>{"idle", "idle"}));
}

}  // namespace
}  // namespace frame
