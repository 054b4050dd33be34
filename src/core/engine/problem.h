// A problem with what a front end was given (an option, a code), as a value: what kind it is,
// the option it concerns by its name in the option table, and the value given. Each front end
// tells it in its own words (the study library's option words): "--female" on the command line,
// "`female`" in Python and R, "the Female codes" in the page.
#pragma once

#include <string>

namespace quillon {

struct Problem {
  enum class Kind {
    kUnknownOption,  // no option of that name
    kNotOfStudy,     // an option of the command line's own, given to a study's scoring
    kNotAllowed,     // a value the option does not take; detail: the values it does
    kBadValue,       // a value that cannot be used; detail: why
    kGivenTwice,     // the option's value (a map's field) given twice
    kEmptyCode,      // an empty code in a list
    kCodeTwice,      // one code in two lists that it cannot mean both of
    kNoSuchField,    // missing codes of their own for a field that has none; value: the field
    kOtherGender,    // a gender's code that is the other gender's name
    kConflict,       // two options that cannot go together; detail: why
  };
  Kind kind;
  std::string option;       // the option, by its name in the option table ("female", "na")
  std::string field;        // with "na": the one field its codes are for, else empty
  std::string value;        // the value or code given
  std::string detail;
  std::string other;        // kCodeTwice, kConflict: the second option
  std::string other_field;  // kCodeTwice: the second option's field
};

}  // namespace quillon
