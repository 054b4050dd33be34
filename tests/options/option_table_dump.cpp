// The study options' table as the front ends' checks read it: a line an option, its fields
// separated by tabs (name, letter, kind, value name, allowed values joined by "|", default,
// argument, form field).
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
    std::printf("%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", o.name, o.letter, kind, o.value_name, allowed.c_str(),
                o.default_value, o.argument, o.form_field);
  }
}
