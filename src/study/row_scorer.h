// The row scorer: a case's fields in, one scored row out, read by the case vocabulary's rules in
// its one order and scored from the result cache. Every front end scores its rows through it.
#pragma once

#include "study/scored_row.h"
#include "engine/case_reader.h"
#include "engine/case_codes.h"

namespace quillon::study {

class RowScorer {
 public:
  explicit RowScorer(const CaseCodes& codes = {});

  // Reads and scores one case; `fallback` is the level where the case gives none. The row lives
  // until the next call.
  const ScoredRow& Score(const CaseFields& fields, IntervalLevel fallback);

  const CaseReader& reader() const { return reader_; }

 private:
  CaseReader reader_;
  CaseReading reading_;
  ScoredRow row_;
};

}  // namespace quillon::study
