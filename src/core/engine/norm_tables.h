// The six built-in normative frequency distributions and the process-wide table into which the
// chosen cell is loaded.
#pragma once

#include <array>
#include <cstdint>

#include "distributions/extended.h"

namespace quillon {

struct TNormTable {
  std::int32_t MinScore = 0;
  std::int32_t MaxScore = 0;
  std::int32_t CellN = 0;
  // Indexed by the raw score itself; only slots 5 to 25 are ever written.
  std::array<Extended, 201> Freq{};
};

extern TNormTable NormTable;

constexpr int kMinRawScore = 5;
constexpr int kMaxRawScore = 25;

// 5 <= value <= 25: a raw score the norms have.
inline bool InRawScoreRange(double value) { return value >= kMinRawScore && value <= kMaxRawScore; }
constexpr int kGenderCount = 2;   // 0 female, 1 male
constexpr int kAgeBandCount = 3;  // 0 16-34, 1 35-54, 2 55 and above

// Sets every Freq slot to zero; MinScore, MaxScore and CellN keep their values.
void ClearNormTable(TNormTable& table = NormTable);

// Loads the cell named by the two radio-group indexes. Indexes that name no cell (-1 while
// nothing is chosen) still set MinScore and MaxScore but leave CellN and Freq as they were.
void LoadNormTable(std::int32_t gender, std::int32_t age_band, TNormTable& table = NormTable);

}  // namespace quillon
