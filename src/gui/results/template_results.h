// The results window: the accumulated reports, with saving, clearing, printing, the way back to
// the worksheet and Exit.
#pragma once

#include <QMainWindow>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/case_scoring.h"
#include "platform/platform_services.h"
#include "results/computed_case.h"

namespace Ui {
class TfrmTemplateResults;
}
class QPlainTextEdit;

namespace quillon {

class TfrmChart;

class TfrmTemplateResults : public QMainWindow {
  Q_OBJECT

 public:
  explicit TfrmTemplateResults(PlatformServices& services, QWidget* parent = nullptr);
  ~TfrmTemplateResults() override;

  // True while the box holds no line.
  bool IsEmpty() const;
  // Appends lines at the end of the box without touching what it holds.
  void AppendLines(const std::vector<std::string>& lines);
  // The box's whole text as saved: every line ends in CR LF, an empty box gives no byte.
  std::string ResultsText() const;
  // The highlighted text with CR LF line ends, empty when nothing is highlighted.
  std::string SelectedText() const;
  QPlainTextEdit* ResultsBox() const;

  // Handlers.
  void cmdSaveOutputClick();
  void cmdClearResultsClick();
  void cmdReturnClick();
  void cmdExitClick();
  void mnuPrintClick();
  void mnuPrintSelectionClick();
  void mnuSaveAsPdfClick();
  void mnuShowLastCaseClick();
  void mnuSaveCaseSheetClick();
  void mnuPrintCaseSheetClick();

  // The case behind the last report since the start or the last Clear Results.
  void SetLastCase(const quillon::ScoredCase& scored);
  TfrmChart* ChartWindow() const { return chart_; }
  // A computed case whose report comes next in AppendLines: its lines are marked as its own.
  void AddCase(const quillon::ComputedCase& computed);
  // The case whose report the cursor stands in, else the last one; null when there is none.
  const ComputedCase* SheetCase() const;
  // The sheet of that case as Save Case Sheet writes it.
  std::string CaseSheetBytes() const;
  // Opens the menu bar's first menu, as F10 or Alt alone does.
  void OpenMenus();
 signals:
  // The user leaves this window for the worksheet (Return to Worksheet, or the window manager
  // closing it).
  void returnRequested();
  // The box became empty or stopped being empty.
  void emptyChanged(bool empty);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PrintText(const std::string& text);

  std::unique_ptr<Ui::TfrmTemplateResults> form_;
  PlatformServices& services_;
  bool empty_ = true;
  std::optional<ScoredCase> last_case_;
  std::vector<ComputedCase> cases_;          // since the start or the last Clear Results
  std::optional<ComputedCase> pending_case_;  // its report not appended yet
  bool alt_alone_ = false;                    // Alt is down, and no other key came since
  TfrmChart* chart_ = nullptr;  // made on first use, a child of this window
  std::string save_name_ = "results.txt";
  std::string pdf_name_ = "results.pdf";
  std::string sheet_name_ = "case-sheet.pdf";
  bool shown_before_ = false;
};

}  // namespace quillon
