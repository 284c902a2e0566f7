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
  ContextState<Counter> holder;
  // Before any context: no state of its own to fall back on.
  EXPECT_DEATH(holder.Get(), "no user interface running");

  Counter first, second;
  holder.Install(first);
  holder.Get().value = 3;
  EXPECT_EQ(first.value, 3);
  // A context that is not the installed one ending leaves the holder alone.
  holder.Uninstall(second);
  EXPECT_EQ(&holder.Get(), &first);
  // The next context replaces the first.
  holder.Install(second);
  EXPECT_EQ(&holder.Get(), &second);
  holder.Uninstall(first);
  EXPECT_EQ(&holder.Get(), &second);
  // After the last one ended, its state is not reached any more.
  holder.Uninstall(second);
  EXPECT_DEATH(holder.Get(), "no user interface running");
}

}  // namespace
}  // namespace refshift
