// Where a part finds the state its context owns: only ever the installed one.
#include "platform/context_state.h"

#include <gtest/gtest.h>

namespace refshift {
namespace {

struct Counter {
  int value = 0;
};

TEST(ContextStateTest, GivesTheInstalledStateAndStopsWithoutOne) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  ContextState<Counter> slot;
  // Before any context: no state of its own to fall back on.
  EXPECT_DEATH(slot.Get(), "no user interface running");

  Counter first, second;
  slot.Install(first);
  slot.Get().value = 3;
  EXPECT_EQ(first.value, 3);
  // A context that is not the installed one ending leaves the slot alone.
  slot.Uninstall(second);
  EXPECT_EQ(&slot.Get(), &first);
  // The next context replaces the first.
  slot.Install(second);
  EXPECT_EQ(&slot.Get(), &second);
  slot.Uninstall(first);
  EXPECT_EQ(&slot.Get(), &second);
  // After the last one ended, its state is not reached any more.
  slot.Uninstall(second);
  EXPECT_DEATH(slot.Get(), "no user interface running");
}

}  // namespace
}  // namespace refshift
