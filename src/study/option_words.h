// How a front end names the study's options in its messages: the command line its option names
// ("--map raw_score=VOKS", "see --encoding"), Python and R their functions' arguments
// ("`female`"), the page its form's labels. The reasons themselves are the core's, the same
// everywhere.
#pragma once

#include <string>

#include "engine/problem.h"

namespace quillon::study {

struct OptionWords {
  // An option by its name in the option table: "--female", "`female`", "the Female codes".
  std::string (*option)(const std::string& name);
  // A single field's missing codes: "--na gender=", "`na$gender`", "the Missing codes of gender".
  std::string (*field_na)(const std::string& field);
  // The column a study named for a field: "named by --map raw_score=VOKS".
  std::string (*mapped)(const std::string& field, const std::string& name);
  // What to do where the fields are not found by their own names.
  const char* map_hint;            // a header row's columns
  const char* map_hint_variables;  // a statistics file's variables
  // What to do where a field's bytes are not text in the encoding read.
  const char* encoding_hint;
};

// The problem told in `words`: the command line's reads "--level 80: 95 or 90", "the code \"2\" is
// given for both --female and --male".
std::string Describe(const Problem& problem, const OptionWords& words);

extern const OptionWords kCommandLineOptionWords;
extern const OptionWords kPythonOptionWords;  // score()'s arguments: `female`, `na["gender"]`
extern const OptionWords kROptionWords;       // voks_score()'s arguments: `female`, `na$gender`
extern const OptionWords kPageOptionWords;    // the study form's labels: the Female codes

}  // namespace quillon::study
