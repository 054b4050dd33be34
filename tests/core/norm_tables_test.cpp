/*
 * Loads the norm table of each gender and age band and checks its frequencies against the cell's
 * size, mean and median, then checks the pooled total and mean. A second test covers reuse of one
 * table: loading overwrites what was there, clearing empties the frequencies but keeps CellN, and
 * an index outside the choices changes nothing.
 */
#include "engine/norm_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace quillon {
namespace {

TEST(NormTables, EveryCellSumsToItsSizeAndMatchesItsSummary) {
  struct Cell {
    int gender, age, n;
    double mean;
    int median;
  };
  const Cell cells[] = {{0, 0, 1391, 12.89, 12}, {0, 1, 2270, 12.18, 11}, {0, 2, 2432, 10.96, 10},
                        {1, 0, 1069, 10.39, 9},  {1, 1, 1743, 9.95, 8},   {1, 2, 2085, 8.35, 7}};
  long double pooled_sum = 0, pooled_n = 0;
  for (const Cell& cell : cells) {
    TNormTable t;
    LoadNormTable(cell.gender, cell.age, t);
    EXPECT_EQ(t.MinScore, 5);
    EXPECT_EQ(t.MaxScore, 25);
    EXPECT_EQ(t.CellN, cell.n);
    long double n = 0, sum = 0;
    int median = -1;
    for (int s = 0; s <= 200; ++s) {
      if (s < 5 || s > 25) {
        EXPECT_EQ(t.Freq[s], 0) << "slot " << s;
      }
      n += t.Freq[s];
      sum += s * t.Freq[s];
      // The median is the first score whose running count reaches half the cell. In the first cell
      // half is 695.5: 641 lie below 12 and 92 at it, and 733 passes the mark.
      if (median < 0 && n >= cell.n / 2.0) median = s;
    }
    EXPECT_EQ(n, cell.n);
    EXPECT_NEAR(static_cast<double>(sum / n), cell.mean, 0.005);
    EXPECT_EQ(median, cell.median);
    pooled_sum += sum;
    pooled_n += n;
  }
  EXPECT_EQ(pooled_n, 10990);
  EXPECT_NEAR(static_cast<double>(pooled_sum / pooled_n), 10.74, 0.005);
}

TEST(NormTables, LoadReplacesClearKeepsSizeAndNoChoiceLoadsNothing) {
  TNormTable t;
  LoadNormTable(0, 0, t);
  EXPECT_EQ(t.Freq[5], 134);
  EXPECT_EQ(t.Freq[25], 47);
  LoadNormTable(1, 2, t);  // no clear in between
  EXPECT_EQ(t.CellN, 2085);
  EXPECT_EQ(t.Freq[5], 771);
  EXPECT_EQ(t.Freq[25], 24);

  ClearNormTable(t);
  EXPECT_EQ(t.CellN, 2085);
  // The table is empty here, so a load that fell back to some other cell would show up as nonzero
  // frequencies.
  LoadNormTable(-1, 1, t);
  LoadNormTable(1, -1, t);
  LoadNormTable(2, 0, t);
  for (long double f : t.Freq) EXPECT_EQ(f, 0);
  EXPECT_EQ(t.CellN, 2085);
}

}  // namespace
}  // namespace quillon
