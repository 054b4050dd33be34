// The worksheet window: description, the person's age band and gender, the interval level, the
// summary choice, the raw score and the notes, and the Compute, Clear Data and Exit buttons.
#pragma once

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "results/computed_case.h"
#include "engine/case_scoring.h"
#include "platform/platform_services.h"

namespace Ui {
class TfrmTemplate;
}

namespace quillon {

// The worksheet settings; fixed for this program.
struct WorksheetSettings {
  int InputFieldCount = 0;
  int ReloadFieldCount = 0;
  bool MatrixEntryEnabled = false;
  bool ItemGridEnabled = false;
};
extern WorksheetSettings TheWorksheetSettings;

class TfrmTemplate : public QWidget {
  Q_OBJECT

 public:
  // `inputs_path` is where the inputs file lives: beside the executable in the program.
  TfrmTemplate(PlatformServices& services, std::string inputs_path, QWidget* parent = nullptr);
  ~TfrmTemplate() override;

  // Whether the results text holds no line yet: the first report of a results text has no
  // separator above it. The results window keeps this up to date (see WireWindows).
  void SetResultsEmpty(bool empty) { results_empty_ = empty; }

  // Handlers.
  void cmdComputeClick();
  void btnclearDataClick();
  void ExitBtnClick();
  void SaveCurrentData();
  void LoadPreviousData();

  // The notes as the box shows them: wrapped lines count, an empty last line does not.
  QStringList NotesLines() const;
  QLineEdit* RawScoreField() const;

 signals:
  // A Compute passed its checks and scored this case (sent just before its report).
  void caseScored(const quillon::ScoredCase& scored);
  // The same case with its notes, its report as a first report and the time, for its sheet.
  void caseComputed(const quillon::ComputedCase& computed);
  // A Compute passed its checks and composed this report.
  void reportReady(const std::vector<std::string>& lines);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void FormShow();
  void DescripFldChange();
  void memoCommentsEnter();
  void memoCommentsExit();
  void memoCommentsKeyUp(int key);
  void memoCommentsLimitLength();
  bool txtInput1KeyPress(QKeyEvent* event);
  void txtInput1KeyUp();
  QButtonGroup* MakeGroup(const char* name, int items);
  void SetUpTabOrder();

  std::unique_ptr<Ui::TfrmTemplate> form_;
  PlatformServices& services_;
  std::string inputs_path_;
  bool results_empty_ = true;
  QButtonGroup* age_group_ = nullptr;
  QButtonGroup* gender_group_ = nullptr;
  QButtonGroup* interval_reqd_ = nullptr;
  QButtonGroup* want_summary_ = nullptr;
  // txtInput1 and the seven further fields of the general layout, always hidden here.
  std::array<QLineEdit*, 8> inputs_{};
  std::array<QLabel*, 8> labels_{};
};

}  // namespace quillon
