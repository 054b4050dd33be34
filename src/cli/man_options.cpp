// Writes quillon-batch's man page from its template, with the options' list made from the option
// table where the template has the line ".\" OPTIONS FROM THE TABLE": each option's names, its
// value (the values it allows, else what --help calls it) and its help, as --help gives them.
// Usage: quillon_man_options TEMPLATE > PAGE
#include <cctype>
#include <fstream>
#include <iostream>
#include <string>

#include "study/option_table.h"

namespace {

// Text as roff shows it: a backslash and every minus escaped (an unescaped "-" may print as a
// hyphen), and a line that would begin with a control character guarded.
std::string Roff(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '-') out += "\\-";
    else out += c;
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

std::string Sentence(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

void WriteOption(const quillon::study::StudyOption& o, std::ostream& out) {
  using quillon::study::OptionKind;
  const std::string name = std::string("\\-\\-").append(Roff(o.name));
  std::string value;
  if (o.kind != OptionKind::kFlag) {
    for (const char* const* v = o.allowed; v && *v; ++v) {
      if (!value.empty()) value += '|';
      value.append(Roff(*v));
    }
    if (value.empty()) value = Roff(o.value_name);
  }
  out << ".TP\n";
  if (*o.letter) {
    out << ".BR \\-" << o.letter << " \", \" " << name;
    if (!value.empty()) out << " \" \\fI" << value << "\\fR\"";
    out << "\n";
  }
  else if (value.empty())
    out << ".B " << name << "\n";
  else
    out << ".BI " << name << " \" " << value << "\"\n";
  out << Roff(Sentence(o.help)) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: quillon_man_options TEMPLATE > PAGE\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "quillon_man_options: cannot read " << argv[1] << "\n";
    return 2;
  }
  bool spliced = false;
  for (std::string line; std::getline(in, line);) {
    if (line != ".\\\" OPTIONS FROM THE TABLE") {
      std::cout << line << "\n";
      continue;
    }
    for (const quillon::study::StudyOption& o : quillon::study::kStudyOptions) WriteOption(o, std::cout);
    spliced = true;
  }
  if (!spliced) {
    std::cerr << "quillon_man_options: " << argv[1] << " has no line .\\\" OPTIONS FROM THE TABLE\n";
    return 2;
  }
  return std::cout ? 0 : 1;
}
