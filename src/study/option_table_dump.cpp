// The study options' table as the builds outside CMake (the R package's argument lists) and the
// front ends' checks read it: a line an option, its fields separated by tabs (name, letter, kind,
// value name, allowed values joined by "|", default, argument, form field, help, and "codes" for
// a list of codes or "reports" for an option of reports alone).
#include <cstdio>
#include <string>

#include "study/option_table.h"

int main() {
  using quillon::study::OptionKind;
  for (const quillon::study::StudyOption& o : quillon::study::kStudyOptions) {
    std::string allowed;
    for (const char* const* v = o.allowed; v && *v; ++v) {
      if (!allowed.empty()) allowed += '|';
      allowed += *v;
    }
    const char* kind = o.kind == OptionKind::kFlag ? "flag" : o.kind == OptionKind::kValue ? "value" : "repeatable";
    namespace apply = quillon::study::apply;
    const bool codes = o.apply == apply::Female || o.apply == apply::Male || o.apply == apply::Band16To34 ||
                       o.apply == apply::Band35To54 || o.apply == apply::Band55 || o.apply == apply::Missing;
    std::printf("%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", o.name, o.letter, kind, o.value_name, allowed.c_str(),
                o.default_value, o.argument, o.form_field, o.help,
                codes ? "codes" : o.apply == apply::Summary ? "reports" : "");
  }
}
