/*
 * Joins the two windows by signals alone: reports and cases flow from worksheet to results, the
 * empty state and the return request flow back.
 */
#include "app/window_wiring.h"

#include "results/template_results.h"
#include "worksheet/metrics_papers.h"
#include "worksheet/template_form.h"

namespace quillon {

void WireWindows(TfrmTemplate& worksheet, TfrmTemplateResults& results) {
  // Passed by hand once, since the signal connected next only tells of later changes.
  worksheet.SetResultsEmpty(results.IsEmpty());
  QObject::connect(&results, &TfrmTemplateResults::emptyChanged, &worksheet,
                   &TfrmTemplate::SetResultsEmpty);
  // Qt drops this connection when either window is destroyed, so the captured references are not
  // used after that.
  QObject::connect(&worksheet, &TfrmTemplate::reportReady, &results,
                   [&worksheet, &results](const std::vector<std::string>& lines) {
                     // Shown before the worksheet hides, so the switch never leaves both windows
                     // hidden.
                     results.show();
                     worksheet.hide();
                     results.setWindowTitle(QStringLiteral("Results viewer: ") +
                                            QString::fromStdString(ProgramTitle));
                     results.AppendLines(lines);
                   });
  QObject::connect(&results, &TfrmTemplateResults::returnRequested, &worksheet, &QWidget::show);
  QObject::connect(&worksheet, &TfrmTemplate::caseScored, &results, &TfrmTemplateResults::SetLastCase);
  QObject::connect(&worksheet, &TfrmTemplate::caseComputed, &results, &TfrmTemplateResults::AddCase);
}

}  // namespace quillon
