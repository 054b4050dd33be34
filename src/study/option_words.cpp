#include "study/option_words.h"

#include <array>

#include "study/option_table.h"

namespace quillon::study {
namespace {

// The code lists' options, in CodeListWords' order.
constexpr const char* kCodeListOptions[6] = {"female", "male", "band-16-34", "band-35-54", "band-55", "na"};

// "`female`": the code lists as the arguments of the Python and R functions, from the option
// table.
const std::array<std::string, 6> kArgumentNames = [] {
  std::array<std::string, 6> names;
  for (std::size_t i = 0; i < names.size(); ++i)
    names[i].append(1, '`').append(FindStudyOption(kCodeListOptions[i])->argument).append(1, '`');
  return names;
}();

OptionWords ArgumentWords(std::string (*field_na)(const std::string&)) {
  OptionWords words{};
  for (std::size_t i = 0; i < kArgumentNames.size(); ++i) words.codes.lists[i] = kArgumentNames[i].c_str();
  words.codes.field_na = field_na;
  // The functions take columns, not a header: no field is ever mapped, nor read from bytes.
  words.mapped = [](const std::string& field, const std::string&) { return "given as " + field; };
  words.map_hint = words.map_hint_variables = "";
  words.encoding_hint = "";
  return words;
}

}  // namespace

const OptionWords kCommandLineOptionWords = {
    kCommandLineWords,
    [](const std::string& field, const std::string& name) { return "named by --map " + field + "=" + name; },
    "other names can be mapped with --map FIELD=HEADER",
    "other names can be mapped with --map FIELD=VARIABLE",
    "see --encoding",
};

const OptionWords kPythonOptionWords =
    ArgumentWords([](const std::string& field) {
      std::string name = "`na[\"";  // built up piecewise: GCC 12 warns of an overlap where there is none
      name += field;
      name += "\"]`";
      return name;
    });

const OptionWords kROptionWords = ArgumentWords([](const std::string& field) {
  std::string name = "`na$";
  name += field;
  name += "`";
  return name;
});

const OptionWords kPageOptionWords = {
    {{"the Female codes", "the Male codes", "the 16-34 codes", "the 35-54 codes", "the 55+ codes",
      "the Missing codes"},
     [](const std::string& field) { return "the Missing codes of " + field; }},
    [](const std::string& field, const std::string&) { return "chosen for " + field + " under Columns"; },
    "choose the columns for other names under Columns",
    "choose the columns for other names under Columns",
    "choose the file's encoding under Encoding: Windows-1252 for a file saved by Excel on Windows",
};

}  // namespace quillon::study
