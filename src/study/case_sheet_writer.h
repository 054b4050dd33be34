// The case sheets of a study: a report sink that gives every scored row its sheet, headed
// "Case: ID (data row N)", and lists the refused rows with their reasons on the closing pages.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "sheet/case_sheet.h"
#include "study/table_run.h"

namespace quillon::study {

class CaseSheetWriter : public ReportSink {
 public:
  CaseSheetWriter(std::ostream& out, sheet::Paper paper, sheet::SheetTime time);
  void Entry(const RunRow& row, const std::vector<std::string>& lines) override;
  // The closing pages and the file's end; nothing is a whole document before.
  void Finish() { document_.Finish(); }

 private:
  sheet::SheetDocument document_;
};

// One case's sheet, as the windows, the page, Python and R make it: no case line.
sheet::CaseSheet CaseSheetOf(const ScoredCase& scored, std::vector<std::string> notes,
                             std::vector<std::string> report);

}  // namespace quillon::study
