/*
 * Feeds the rows of a run one by one into a single PDF document: a scored row becomes a sheet with
 * its notes, report and chart, a refused row one line with its reason.
 */
#include "study/case_sheet_writer.h"

#include "text/one_line.h"

namespace quillon::study {

CaseSheetWriter::CaseSheetWriter(std::ostream& out, sheet::Paper paper, sheet::SheetTime time)
    : document_(out, paper, time, "Quillon case sheets") {}

void CaseSheetWriter::Entry(const RunRow& row, const std::vector<std::string>& lines) {
  // The report file's words for the case, so that a sheet and its report entry are found alike.
  std::string case_line = "Case: ";
  case_line.append(OneLine(row.id.text)).append(" (data row ").append(std::to_string(row.number)).append(")");
  if (row.refused()) {
    // Refused rows leave here, so row.texts below is dereferenced for scored rows only. Row 3 with
    // id A7 is listed as "Case: A7 (data row 3) refused: " and its reason.
    document_.AddRefused(case_line.append(" refused: ").append(row.reason));
    return;
  }
  sheet::CaseSheet sheet;
  sheet.case_line = std::move(case_line);
  if (row.notes) sheet.notes = *row.notes;
  sheet.report = lines;
  sheet.chart = ChartDataFor(row.texts->scored);
  document_.AddCase(sheet);
}

sheet::CaseSheet CaseSheetOf(const ScoredCase& scored, std::vector<std::string> notes, std::vector<std::string> report) {
  sheet::CaseSheet sheet;
  sheet.notes = std::move(notes);
  sheet.report = std::move(report);
  sheet.chart = ChartDataFor(scored);
  return sheet;
}

}  // namespace quillon::study
