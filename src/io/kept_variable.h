// How a kept variable of a statistics file is written into an SPSS or a Stata file: as it was,
// where the target holds it, and carried over where the two packages differ (a date's clock, a
// display format's spelling). What the target cannot hold is told in a note, never dropped
// silently: Stata knows no user-missing declarations and labels whole numbers only, SPSS knows
// no tagged missing values.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "io/batch_scoring.h"
#include "io/stat_variable.h"

namespace quillon::batch {

struct KeptVariable {
  StatStorage storage = StatStorage::kDouble;
  std::size_t width = 0;  // a text's bytes
  bool long_text = false;  // a Stata strL, kept one in a Stata file
  std::string format;     // in the target's spelling; empty: the writer's default
  int display_width = 0;
  StatMeasure measure = StatMeasure::kUnknown;
  StatAlignment alignment = StatAlignment::kUnknown;
  StatClock source_clock = StatClock::kNone;  // what the stored numbers count
  StatClock clock = StatClock::kNone;         // what the written numbers count
  std::vector<StatValueLabel> value_labels;   // those the target holds, texts valid UTF-8
  std::vector<StatMissing> missing;           // likewise
};

// What the target could not hold, variable by variable, for the notes after the run.
class KeptNotes {
 public:
  enum Kind { kUserMissing, kUnlabelledNumbers, kTextLabels, kTaggedMissing, kTrailingBlanks, kKindCount };
  void Add(Kind kind, const std::string& variable) { names_[kind].insert(variable); }
  void Add(const KeptNotes& other) {
    for (int k = 0; k < kKindCount; ++k) names_[k].insert(other.names_[k].begin(), other.names_[k].end());
  }
  // One line a kind, in the target's words ("a Stata file has no user-missing values: ...").
  std::vector<std::string> Lines(Format target) const;

 private:
  std::set<std::string> names_[kKindCount];
};

// How `variable`, written as `name` into a `target` (kSav or kDta) file, is kept; `widest` is
// the longest text its cells hold.
KeptVariable PlanKeptVariable(const StatVariable& variable, Format target, const std::string& name,
                              std::size_t widest, KeptNotes& notes);

// A tagged missing value's letter in the target (Stata's .a to .z), or 0 where it has none and
// the cell is written system missing.
char KeptTag(char tag, Format target);

}  // namespace quillon::batch
