// Prints the report the core composes for one case, CR LF after every line, for the end-to-end
// test to compare with what the program saved.
// Usage: expected_report GENDER AGE_BAND SCORE [NOTE]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fakes/case_report.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  quillon::ReportInputs in =
      quillon::testing::CaseReportInputs(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]));
  if (argc > 4) in.notes = {argv[4]};
  for (const std::string& line : quillon::ComposeReport(in)) std::printf("%s\r\n", line.c_str());
}
