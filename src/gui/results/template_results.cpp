#include "results/template_results.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include "io/safe_file.h"
#include "platform/window_look.h"
#include "platform/window_placement.h"
#include "results/chart_window.h"
#include "results/printing.h"
#include "results/results_text.h"
#include "worksheet/metrics_papers.h"
#include "ui_template_results.h"

namespace quillon {

TfrmTemplateResults::TfrmTemplateResults(PlatformServices& services, QWidget* parent)
    : QMainWindow(parent), form_(std::make_unique<Ui::TfrmTemplateResults>()), services_(services) {
  form_->setupUi(this);
  PinWindowFont(this);
  setWindowIcon(ProgramIcon());
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  form_->centralwidget->setFixedSize(kResultsClientSize);
  setFixedSize(kResultsClientSize +
               QSize(0, form_->MainMenu1->sizeHint().height()));
  CentreOnScreen(this);

  QFont mono(QStringLiteral("Courier New"));
  mono.setPixelSize(12);
  mono.setHintingPreference(QFont::PreferFullHinting);  // whole-pixel advances: 103 columns fit
  QPlainTextEdit* box = form_->memoResults;
  box->setFont(mono);
  box->document()->setDocumentMargin(2);
  // The highlight stays visible while the box does not have the focus.
  QPalette palette = box->palette();
  palette.setColor(QPalette::Inactive, QPalette::Highlight,
                   palette.color(QPalette::Active, QPalette::Highlight));
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   palette.color(QPalette::Active, QPalette::HighlightedText));
  box->setPalette(palette);
  BlackOnWhite(box);
  box->setAccessibleName(QStringLiteral("Results"));

  setTabOrder(box, form_->cmdSaveOutput);
  setTabOrder(form_->cmdSaveOutput, form_->cmdClearResults);
  setTabOrder(form_->cmdClearResults, form_->cmdReturn);
  setTabOrder(form_->cmdReturn, form_->cmdExit);
  PressFocusedButtonsWithEnter(this);

  connect(form_->cmdSaveOutput, &QPushButton::clicked, this, &TfrmTemplateResults::cmdSaveOutputClick);
  connect(form_->cmdClearResults, &QPushButton::clicked, this,
          &TfrmTemplateResults::cmdClearResultsClick);
  connect(form_->cmdReturn, &QPushButton::clicked, this, &TfrmTemplateResults::cmdReturnClick);
  connect(form_->cmdExit, &QPushButton::clicked, this, &TfrmTemplateResults::cmdExitClick);
  connect(form_->mnuPrint, &QAction::triggered, this, &TfrmTemplateResults::mnuPrintClick);
  connect(form_->mnuPrintSelection, &QAction::triggered, this,
          &TfrmTemplateResults::mnuPrintSelectionClick);
  connect(form_->mnuSaveAsPdf, &QAction::triggered, this, &TfrmTemplateResults::mnuSaveAsPdfClick);
  connect(form_->mnuShowLastCase, &QAction::triggered, this,
          &TfrmTemplateResults::mnuShowLastCaseClick);
  // No drag and drop: a slip of the mouse must not move a report's text. A press inside the
  // highlight starts a new selection there, as the edit boxes of the program's first platform do.
  box->setAcceptDrops(false);
  box->viewport()->setAcceptDrops(false);
  box->viewport()->installEventFilter(this);
  connect(box, &QPlainTextEdit::textChanged, this, [this] {
    const bool empty = IsEmpty();
    if (empty == empty_) return;
    empty_ = empty;
    emit emptyChanged(empty);
  });
  box->clear();
}

TfrmTemplateResults::~TfrmTemplateResults() = default;

QPlainTextEdit* TfrmTemplateResults::ResultsBox() const { return form_->memoResults; }

bool TfrmTemplateResults::IsEmpty() const { return form_->memoResults->document()->isEmpty(); }

void TfrmTemplateResults::AppendLines(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  QString text;
  for (const std::string& line : lines) {
    if (&line != &lines.front()) text += QLatin1Char('\n');
    text += QString::fromStdString(line);
  }
  QPlainTextEdit* box = form_->memoResults;
  QTextCursor cursor(box->document());
  cursor.movePosition(QTextCursor::End);
  // A last line left empty (the text ends in a line break) takes the first new line.
  // The program's own reports are not kept a second time in the box's undo history.
  QTextDocument* doc = box->document();
  doc->setUndoRedoEnabled(false);
  if (!IsEmpty() && !cursor.block().text().isEmpty()) cursor.insertBlock();
  cursor.insertText(text);
  doc->setUndoRedoEnabled(true);
  box->setTextCursor(cursor);
  box->ensureCursorVisible();
}

std::string TfrmTemplateResults::ResultsText() const {
  return WithCrLfLineEnds(form_->memoResults->toPlainText());
}

std::string TfrmTemplateResults::SelectedText() const {
  return WithCrLf(form_->memoResults->textCursor().selectedText());
}

void TfrmTemplateResults::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!shown_before_) {
    shown_before_ = true;
    form_->cmdReturn->setFocus();
  }
  raise();
  activateWindow();
}

bool TfrmTemplateResults::eventFilter(QObject* watched, QEvent* event) {
  QPlainTextEdit* box = form_->memoResults;
  if (watched == box->viewport() && event->type() == QEvent::MouseButtonPress) {
    const auto* press = static_cast<QMouseEvent*>(event);
    QTextCursor cursor = box->textCursor();
    const int at = box->cursorForPosition(press->position().toPoint()).position();
    if (press->button() == Qt::LeftButton && cursor.hasSelection() &&
        at >= cursor.selectionStart() && at <= cursor.selectionEnd()) {
      cursor.clearSelection();
      box->setTextCursor(cursor);
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TfrmTemplateResults::closeEvent(QCloseEvent* event) {
  // A window manager can still close this window: that is the way back to the worksheet.
  event->ignore();
  cmdReturnClick();
}

void TfrmTemplateResults::cmdSaveOutputClick() {
  const auto chosen = services_.AskSaveFileName(save_name_, "*.txt");
  if (!chosen) return;
  save_name_ = *chosen;
  WriteFileSafely(*chosen, ResultsText());
}

void TfrmTemplateResults::cmdClearResultsClick() {
  form_->memoResults->clear();
  last_case_.reset();
  form_->mnuShowLastCase->setEnabled(false);
  if (chart_) chart_->close();
}

void TfrmTemplateResults::SetLastCase(const ScoredCase& scored) {
  last_case_ = scored;
  form_->mnuShowLastCase->setEnabled(true);
}

void TfrmTemplateResults::mnuShowLastCaseClick() {
  if (!last_case_) return;
  if (!chart_) chart_ = new TfrmChart(services_, this);
  chart_->ShowCase(*last_case_);
}

void TfrmTemplateResults::cmdReturnClick() {
  hide();
  if (chart_) chart_->close();
  emit returnRequested();
}

void TfrmTemplateResults::cmdExitClick() {
  if (services_.Confirm(ExitQuestion)) QApplication::exit(0);
}

void TfrmTemplateResults::mnuPrintClick() { PrintText(ResultsText()); }

void TfrmTemplateResults::mnuPrintSelectionClick() {
  const std::string selected = SelectedText();
  if (selected.empty()) {
    services_.ShowWarning("You have not selected any text.");
    return;
  }
  PrintText(selected);
}

void TfrmTemplateResults::mnuSaveAsPdfClick() {
  const auto chosen = services_.AskSaveFileName(pdf_name_, "*.pdf");
  if (!chosen) return;
  pdf_name_ = *chosen;
  // Exactly the pages Print All would print, written whole or not at all.
  WriteFileSafely(*chosen, RenderPdf(form_->memoResults->font(), ResultsText() + "\r\n",
                                     LocalePaperSize()));
}

void TfrmTemplateResults::PrintText(const std::string& text) {
  QFont font = form_->memoResults->font();
  PrintOnDefaultPrinter(font, text + "\r\n");
}

}  // namespace quillon
