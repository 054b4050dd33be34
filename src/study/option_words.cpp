/*
 * Turns a Problem into a sentence in the vocabulary of one front end. Describe holds the sentence
 * patterns once and calls the function pointers of the OptionWords it is given for each name of an
 * option or field. The four tables at the end supply those functions and the closing hints, so a
 * new front end needs a table here and no new sentence.
 */
#include "study/option_words.h"

#include "study/option_table.h"
#include "text/one_line.h"

namespace quillon::study {
namespace {

// The functions' argument for an option ("`female`"), from the option table; an option they do
// not have goes by the command line's name.
std::string Argument(const std::string& name) {
  const StudyOption* option = FindStudyOption(name);
  std::string out(1, '`');
  // An empty argument in the table falls back to the name as well: "band-16-34" becomes
  // `band_16_34`, while "delimiter", which has no argument, stays `delimiter`.
  out.append(option && *option->argument ? option->argument : name);
  return out.append(1, '`');
}

// The form's field for an option ("the Female codes"), from the option table.
std::string FormLabel(const std::string& name) {
  const StudyOption* option = FindStudyOption(name);
  std::string out = "the ";
  return out.append(option && *option->form_label ? option->form_label : name);
}

// The functions take columns, not a header: no field is ever mapped, nor read from bytes.
std::string GivenAs(const std::string& field, const std::string&) { return "given as " + field; }

}  // namespace

std::string Describe(const Problem& p, const OptionWords& words) {
  const auto list = [&words](const std::string& option, const std::string& field) {
    // A code that belongs to one field is named by that field, such as "--na gender=", and any
    // other by its whole option, such as "--female".
    return field.empty() ? words.option(option) : words.field_na(field);
  };
  const std::string subject = words.option(p.option) + " " + p.value;
  using Kind = Problem::Kind;
  switch (p.kind) {
    case Kind::kUnknownOption: return "unknown option " + words.option(p.option);
    case Kind::kNotOfStudy: return words.option(p.option) + " is no option of a study's scoring";
    case Kind::kNotAllowed:
    case Kind::kBadValue: return subject + ": " + p.detail;
    case Kind::kGivenTwice: return subject + " is given twice";
    case Kind::kEmptyCode: return list(p.option, p.field) + ": an empty code";
    case Kind::kCodeTwice:
      return "the code \"" + Quoted(p.value) + "\" is given for both " + list(p.option, p.field) + " and " +
             list(p.other, p.other_field);
    case Kind::kNoSuchField:
      // The field here is the text that matched no field, so it goes through Quoted before it is
      // put into the message.
      return words.field_na(Quoted(p.field)) + ": \"" + Quoted(p.field) +
             "\" is no field; missing codes of their own are for gender, age_band, age or raw_score";
    case Kind::kOtherGender: return "the code \"" + Quoted(p.value) + "\" already stands for the other gender";
    case Kind::kConflict:
      // The value follows the second option's name, so subject, which joins it to the first,
      // cannot be used.
      return words.option(p.option) + " with " + words.option(p.other) + " " + p.value + " " + p.detail;
  }
  // The switch has no default: a kind without a case above is told by its detail alone, with no
  // option named.
  return p.detail;
}

// The entries are positional and must keep OptionWords' order. The last three are all plain
// strings, so swapping two would still compile. The lambdas capture nothing, which lets them
// convert to function pointers.
const OptionWords kCommandLineOptionWords = {
    [](const std::string& name) { return "--" + name; },
    [](const std::string& field) { return "--na " + field + "="; },
    [](const std::string& field, const std::string& name) { return "named by --map " + field + "=" + name; },
    "other names can be mapped with --map FIELD=HEADER",
    "other names can be mapped with --map FIELD=VARIABLE",
    "see --encoding",
};

const OptionWords kPythonOptionWords = {
    Argument,
    [](const std::string& field) {
      std::string name = "`na[\"";  // built up piecewise: GCC 12 warns of an overlap where there is none
      name += field;
      name += "\"]`";
      return name;
    },
    GivenAs, "", "", "",
};

// Differs from the Python table only in how a field's codes are written: `na$gender` instead of
// `na["gender"]`. The hints are empty in both, as columns are passed as arguments and there is no
// mapping to suggest.
const OptionWords kROptionWords = {
    Argument,
    [](const std::string& field) {
      std::string name = "`na$";
      name += field;
      name += "`";
      return name;
    },
    GivenAs, "", "", "",
};

const OptionWords kPageOptionWords = {
    FormLabel,
    [](const std::string& field) { return "the Missing codes of " + field; },
    [](const std::string& field, const std::string&) { return "chosen for " + field + " under Columns"; },
    "choose the columns for other names under Columns",
    "choose the columns for other names under Columns",
    "choose the file's encoding under Encoding: Windows-1252 for a file saved by Excel on Windows",
};

}  // namespace quillon::study
