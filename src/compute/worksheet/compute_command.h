// The Compute command's work, apart from the windows: the checks in their order, the inputs file,
// the norms, the interval and the report. The worksheet window gathers the entries and shows the
// outcome.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/case_scoring.h"
#include "engine/case_types.h"
#include "platform/platform_services.h"

namespace quillon {

struct WorksheetEntries {
  std::optional<AgeBand> age_band;  // nothing while no item is chosen
  std::optional<Gender> gender;
  IntervalLevel interval = IntervalLevel::k95;
  bool summary = false;
  std::string raw_score_text;
  std::string raw_score_label;
  std::vector<std::string> notes;  // as the notes box shows them
  std::string notes_label;
};

// Runs one Compute. Answers the report's lines, or nothing when a check refused the entries (its
// message already shown; the caller puts the focus in the raw-score field). `save_inputs` writes
// the inputs file; whatever it throws ends the command before anything is loaded or composed.
// `scored`, when given, receives the case behind a report.
std::optional<std::vector<std::string>> RunCompute(const WorksheetEntries& entries,
                                                   bool results_empty, PlatformServices& services,
                                                   const std::function<void()>& save_inputs,
                                                   ScoredCase* scored = nullptr);

}  // namespace quillon
