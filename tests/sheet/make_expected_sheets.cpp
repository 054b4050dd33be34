// Writes the checked-in sheets of sheet_cases.h into a folder: run after a change that is meant
// to change the sheet's bytes (a new version is one), and check the new files with the tests'
// poppler checks and by eye. Usage: make_expected_sheets FOLDER
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "sheet_cases.h"
#include "study/quillon_study.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_expected_sheets FOLDER\n";
    return 2;
  }
  std::vector<quillon::sheet_cases::SheetCase> cases = quillon::sheet_cases::Cases();
  cases.push_back(quillon::sheet_cases::NonLatinCase());
  for (const auto& c : cases) {
    QuillonRun* run = quillon_run_new(QUILLON_WORDS_COMMAND_LINE);
    if (c.summary) quillon_run_option(run, "summary", "1");
    quillon_run_check(run);
    QuillonValue fields[QUILLON_FIELD_COUNT] = {};
    const std::string gender = c.gender, band = c.age_band;
    fields[QUILLON_GENDER] = {QUILLON_TEXT, gender.c_str(), gender.size(), 0, nullptr, 0, nullptr, 0, 0};
    fields[QUILLON_AGE_BAND] = {QUILLON_TEXT, band.c_str(), band.size(), 0, nullptr, 0, nullptr, 0, 0};
    fields[QUILLON_RAW_SCORE] = {QUILLON_NUMBER, nullptr, 0, c.raw_score, nullptr, 0, nullptr, 0, 0};
    fields[QUILLON_LEVEL] = {QUILLON_NUMBER, nullptr, 0, static_cast<double>(c.level), nullptr, 0, nullptr, 0, 0};
    std::vector<const char*> notes;
    for (const std::string& n : c.notes) notes.push_back(n.c_str());
    const QuillonSheetTime time{quillon::sheet_cases::kYear, quillon::sheet_cases::kMonth, quillon::sheet_cases::kDay,
                                quillon::sheet_cases::kHour, quillon::sheet_cases::kMinute};
    std::size_t size = 0;
    const char* bytes = quillon_run_case_sheet(run, fields, notes.data(), notes.size(), QUILLON_PAPER_A4, &time, &size);
    if (!bytes) {
      std::cerr << c.file << ": " << quillon_run_problem(run) << "\n";
      return 1;
    }
    std::ofstream(std::string(argv[1]) + "/" + c.file, std::ios::binary).write(bytes, static_cast<std::streamsize>(size));
    quillon_run_free(run);
  }
  return 0;
}
