/*
 * Runs one data set with algotype 3 and expects status 45, zero risk and -1.0 in r.trees.
 */
#include <gtest/gtest.h>

#include "support/problem.h"

using namespace dulmet_test;

TEST(Entry, NoSearchReturnsPresetsAndCompletes) {
  Data d = make_data(1, {});
  Options o;
  o.algotype = 3;
  o.ntreevalues = 35;
  Result r = run(d, o);
  EXPECT_EQ(r.status, 45);
  EXPECT_EQ(r.risk, 0.0);
  for (double v : r.trees) EXPECT_EQ(v, -1.0);
}
