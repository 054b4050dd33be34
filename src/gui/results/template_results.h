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

  // The case behind the last report since the start or the last Clear Results.
  void SetLastCase(const quillon::ScoredCase& scored);
  TfrmChart* ChartWindow() const { return chart_; }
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
  TfrmChart* chart_ = nullptr;  // made on first use, a child of this window
  std::string save_name_ = "results.txt";
  std::string pdf_name_ = "results.pdf";
  bool shown_before_ = false;
};

}  // namespace quillon
