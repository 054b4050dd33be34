/*
 * Keeps six normative frequency distributions as compile-time constants and copies one of them
 * into a working table, by default the shared NormTable. A successful load overwrites the same 21
 * frequency slots as the one before, so changing cells needs no clearing in between.
 */
#include "engine/norm_tables.h"

namespace quillon {

TNormTable NormTable;

namespace {

struct Cell {
  // Equals the sum of freq in all six cells (1391 in the first). Percentile ranks divide by it, so
  // an edited count must be carried over here.
  std::int32_t n;
  std::int32_t freq[kMaxRawScore - kMinRawScore + 1];  // raw scores 5 to 25
};

// [gender][age band]
constexpr Cell kCells[kGenderCount][kAgeBandCount] = {
    {
        {1391, {134, 74, 94, 81, 105, 67, 86, 92, 69, 78, 71, 56, 50, 44, 62, 47, 50, 35, 31, 18, 47}},
        {2270, {293, 143, 191, 178, 150, 158, 123, 112, 95, 92, 80, 89, 65, 77, 73, 77, 58, 43, 39, 34, 100}},
        {2432, {513, 159, 234, 143, 149, 175, 124, 133, 110, 83, 98, 74, 68, 60, 44, 59, 47, 26, 36, 18, 79}},
    },
    {
        {1069, {203, 88, 109, 91, 76, 67, 63, 55, 61, 45, 35, 35, 21, 18, 23, 21, 18, 10, 10, 5, 15}},
        {1743, {425, 161, 179, 124, 115, 104, 104, 75, 75, 55, 63, 35, 47, 26, 30, 32, 21, 18, 11, 8, 35}},
        {2085, {771, 223, 215, 141, 144, 126, 85, 82, 50, 38, 44, 27, 28, 24, 12, 15, 16, 8, 6, 6, 24}},
    },
};

}  // namespace

void ClearNormTable(TNormTable& table) { table.Freq.fill(0); }

void LoadNormTable(std::int32_t gender, std::int32_t age_band, TNormTable& table) {
  table.MinScore = kMinRawScore;
  table.MaxScore = kMaxRawScore;
  if (gender < 0 || gender >= kGenderCount || age_band < 0 || age_band >= kAgeBandCount) return;
  const Cell& cell = kCells[gender][age_band];
  table.CellN = cell.n;
  // Freq is indexed by raw score, the cell from zero: score 5 comes from freq[0], score 25 from
  // freq[20].
  for (int s = kMinRawScore; s <= kMaxRawScore; ++s) table.Freq[s] = cell.freq[s - kMinRawScore];
}

}  // namespace quillon
