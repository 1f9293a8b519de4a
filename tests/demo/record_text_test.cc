/*
 * Pins the exact text of a state record and the order in which deferred actions run.
 */
#include "demo/record_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/deferred.h"

namespace {

using zorv::client::StateItem;
using zorv::demo::PrintedForm;

TEST(PrintedFormTest, Records) {
  struct Case {
    StateItem item;
    std::string text;
  };
  // Value bytes print as decimal numbers, "82" as [56 50], and map keys in byte order, so B comes
  // before a.
  const std::vector<Case> cases = {
      {{"order_2", "82", "1", {}}, "&{order_2 [56 50] 1 map[]}"},
      {{"order_2", "82", "", {}}, "&{order_2 [56 50]  map[]}"},
      {{"k", "", "7", {}}, "&{k [] 7 map[]}"},
      {{"k", std::string("\x00\xff", 2), "e", {}}, "&{k [0 255] e map[]}"},
      {{"k", "1", "e", {{"b", "2"}, {"B", "3"}, {"a", "x y"}}}, "&{k [49] e map[B:3 a:x y b:2]}"},
  };
  for (const auto& [item, text] : cases) EXPECT_EQ(PrintedForm(item), text);
}

TEST(DeferredTest, RunsLastFirstAndOnlyOnce) {
  std::vector<int> order;
  {
    zorv::demo::Deferred deferred;
    for (int i = 1; i <= 3; ++i) deferred.Add([&order, i] { order.push_back(i); });
    deferred.RunAll();
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
    // Added after RunAll, so it waits for the end of the block, where deferred is destroyed.
    deferred.Add([&order] { order.push_back(4); });
  }
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1, 4}));
}

}  // namespace
