/*
 * Finds output columns by exact name and scores cases one at a time. Score refills the same
 * reading and row members on each call, so a caller that needs two rows at once must copy the
 * first.
 */
#include "study/row_scorer.h"
#include "engine/case_reader.h"
#include "engine/case_codes.h"
#include "engine/result_cache.h"

namespace quillon::study {

const ScoredColumn* FindScoredColumn(std::string_view name) {
  for (const ScoredColumn& c : kScoredColumns)
    if (name == c.name) return &c;
  return nullptr;
}

RowScorer::RowScorer(const CaseCodes& codes) : reader_(codes) {}

const ScoredRow& RowScorer::Score(const CaseFields& fields, IntervalLevel fallback) {
  reader_.ReadCase(fields, fallback, reading_);
  row_.gender = reading_.gender;
  row_.band = reading_.band;
  row_.level = reading_.level;
  row_.error = reading_.error;
  row_.band_echo_shows_age = !reader_.BandComesFromAgeBand(fields);
  // A refused row has to clear score and result here, since both still hold the previous case's
  // values.
  if (!row_.error.empty()) {
    row_.score = 0;
    row_.result = nullptr;
    return row_;
  }
  row_.score = reading_.score;
  row_.result = &CachedScore({*reading_.gender, *reading_.band}, reading_.score, *reading_.level);
  return row_;
}

}  // namespace quillon::study
