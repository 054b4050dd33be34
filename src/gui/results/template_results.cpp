/*
 * Shows the reports of computed cases as text and saves, prints or charts them. AddCase parks a
 * case; the AppendLines call that follows adds the report's text, moves the case into cases_ and
 * marks the report's lines with its index. SheetCase reads the mark at the text cursor to choose
 * the case for the sheet that is saved or printed. The chart works from last_case_, which
 * SetLastCase sets separately. Clearing drops the text and the cases together, and closing the
 * window only hides it and signals the return.
 */
#include "results/template_results.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlockUserData>
#include <QMenuBar>
#include <QTextBlock>
#include <QTextCursor>

#include "io/safe_file.h"
#include "platform/window_look.h"
#include "platform/window_placement.h"
#include "results/chart_window.h"
#include "results/printing.h"
#include "results/results_text.h"
#include "results/cups_queue.h"
#include "study/case_sheet_writer.h"
#include "worksheet/metrics_papers.h"
#include "ui_template_results.h"

namespace quillon {
namespace {

// Marks the lines of one case's report with the case's place in the window's list.
class CaseMark : public QTextBlockUserData {
 public:
  // An index rather than a pointer, so a mark stays usable while cases are added at the end of the
  // list.
  explicit CaseMark(std::size_t index) : index(index) {}
  std::size_t index;
};

sheet::Paper LocalePaper() {
  return LocalePaperSize() == QPageSize::Letter ? sheet::Paper::kLetter : sheet::Paper::kA4;
}

}  // namespace

TfrmTemplateResults::TfrmTemplateResults(PlatformServices& services, QWidget* parent)
    : QMainWindow(parent), form_(std::make_unique<Ui::TfrmTemplateResults>()), services_(services) {
  form_->setupUi(this);
  PinWindowFont(this);
  setWindowIcon(ProgramIcon());
  // With CustomizeWindowHint only the parts named here are asked for: a title, but no close,
  // minimise or maximise button.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  form_->centralwidget->setFixedSize(kResultsClientSize);
  // The menu bar's height is added to the client area: a bar 22 pixels high makes the window 554 +
  // 22 = 576 high.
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
  // Starts from the palette just set and changes other roles, so the highlight colours above
  // survive.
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
  connect(form_->mnuSaveCaseSheet, &QAction::triggered, this, &TfrmTemplateResults::mnuSaveCaseSheetClick);
  connect(form_->mnuPrintCaseSheet, &QAction::triggered, this, &TfrmTemplateResults::mnuPrintCaseSheetClick);
  // The menus from the keyboard, as on the program's first platform: F10, or Alt pressed and
  // released alone, opens the first menu; the arrow keys and Enter do the rest.
  auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
  f10->setContext(Qt::WindowShortcut);
  connect(f10, &QShortcut::activated, this, &TfrmTemplateResults::OpenMenus);
  // Watches the whole application because key events go to whichever widget has the focus;
  // eventFilter narrows them down to this window.
  qApp->installEventFilter(this);
  // No drag and drop: a slip of the mouse must not move a report's text. A press inside the
  // highlight starts a new selection there, as the edit boxes of the program's first platform do.
  box->setAcceptDrops(false);
  box->viewport()->setAcceptDrops(false);
  // The viewport, not the box around it, is the widget that receives the mouse presses on the
  // text.
  box->viewport()->installEventFilter(this);
  connect(box, &QPlainTextEdit::textChanged, this, [this] {
    const bool empty = IsEmpty();
    // Typing changes the text all the time; the signal goes out only when the box turns from empty
    // to filled or back.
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
  // An empty report leaves a parked case waiting for the next call.
  if (lines.empty()) return;
  QString text;
  for (const std::string& line : lines) {
    // Compares addresses, not texts, since a later line may read the same as the first. The breaks
    // go between lines only, with none after the last.
    if (&line != &lines.front()) text += QLatin1Char('\n');
    text += QString::fromStdString(line);
  }
  QPlainTextEdit* box = form_->memoResults;
  QTextCursor cursor(box->document());
  cursor.movePosition(QTextCursor::End);
  // A last line left empty (the text ends in a line break) takes the first new line.
  // The program's own reports are not kept a second time in the box's undo history.
  QTextDocument* doc = box->document();
  // Switching undo off also empties the history, so edits the user made before this report can no
  // longer be undone.
  doc->setUndoRedoEnabled(false);
  if (!IsEmpty() && !cursor.block().text().isEmpty()) cursor.insertBlock();
  cursor.insertText(text);
  doc->setUndoRedoEnabled(true);
  // The cursor ends up on the new report's last line, so SheetCase picks this case until the user
  // moves it.
  box->setTextCursor(cursor);
  box->ensureCursorVisible();
  if (!pending_case_) return;
  // The report's lines are the last lines.size() blocks.
  const std::size_t index = cases_.size();
  cases_.push_back(std::move(*pending_case_));
  pending_case_.reset();
  QTextBlock block = doc->lastBlock();
  // Walks back from the last block, so each entry of `lines` must be a single line for the count
  // to match. Every block gets a CaseMark of its own because a block owns and deletes its user
  // data.
  for (std::size_t i = 0; i < lines.size() && block.isValid(); ++i, block = block.previous())
    block.setUserData(new CaseMark(index));
  form_->mnuSaveCaseSheet->setEnabled(true);
  form_->mnuPrintCaseSheet->setEnabled(true);
}

std::string TfrmTemplateResults::ResultsText() const {
  return WithCrLfLineEnds(form_->memoResults->toPlainText());
}

std::string TfrmTemplateResults::SelectedText() const {
  // Nothing is added at the end, so no selection gives an empty string, which
  // mnuPrintSelectionClick tests for.
  return WithCrLf(form_->memoResults->textCursor().selectedText());
}

void TfrmTemplateResults::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Only the first showing sets the focus; later ones leave it where the user had it.
  if (!shown_before_) {
    shown_before_ = true;
    form_->cmdReturn->setFocus();
  }
  raise();
  activateWindow();
}

// Alt opens the menus on its release, and only if nothing came in between: pressing Alt sets
// alt_alone_, and another key or a mouse press clears it. With Alt+F, the F clears it and letting
// go of Alt does nothing. Keys count only while this window is active and the watched widget is in
// it.
bool TfrmTemplateResults::eventFilter(QObject* watched, QEvent* event) {
  if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && isActiveWindow() &&
      watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (event->type() == QEvent::KeyPress) {
      // Alt's own bit is masked out because the press may carry it; any other modifier held down,
      // such as Ctrl, rules the press out.
      alt_alone_ = key->key() == Qt::Key_Alt && !key->isAutoRepeat() &&
                   (key->modifiers() & ~Qt::AltModifier) == Qt::NoModifier;
    } else if (key->key() == Qt::Key_Alt && alt_alone_ && !key->isAutoRepeat()) {
      alt_alone_ = false;
      OpenMenus();
      return true;
    }
  } else if (event->type() == QEvent::MouseButtonPress) {
    alt_alone_ = false;
  }
  QPlainTextEdit* box = form_->memoResults;
  if (watched == box->viewport() && event->type() == QEvent::MouseButtonPress) {
    const auto* press = static_cast<QMouseEvent*>(event);
    QTextCursor cursor = box->textCursor();
    const int at = box->cursorForPosition(press->position().toPoint()).position();
    if (press->button() == Qt::LeftButton && cursor.hasSelection() &&
        at >= cursor.selectionStart() && at <= cursor.selectionEnd()) {
      // The press still goes on to the box, which now finds no selection under the mouse and
      // starts a new one instead of a drag.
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
  // Remembered before writing, so the next dialog proposes this name even if the write fails.
  save_name_ = *chosen;
  WriteFileSafely(*chosen, ResultsText());
}

void TfrmTemplateResults::cmdClearResultsClick() {
  // The marks go with their lines, and the box's undo history is emptied too, so no old mark can
  // come back and point at a case added later under the same index.
  form_->memoResults->clear();
  last_case_.reset();
  cases_.clear();
  pending_case_.reset();
  form_->mnuShowLastCase->setEnabled(false);
  form_->mnuSaveCaseSheet->setEnabled(false);
  form_->mnuPrintCaseSheet->setEnabled(false);
  // Only closed, not deleted; mnuShowLastCaseClick uses the same window again.
  if (chart_) chart_->close();
}

void TfrmTemplateResults::SetLastCase(const ScoredCase& scored) {
  last_case_ = scored;
  form_->mnuShowLastCase->setEnabled(true);
}

// A second call before AppendLines replaces the parked case, and the first never reaches the list.
void TfrmTemplateResults::AddCase(const ComputedCase& computed) { pending_case_ = computed; }

const ComputedCase* TfrmTemplateResults::SheetCase() const {
  if (cases_.empty()) return nullptr;
  // The cast gives null for a line without a mark. With three cases, a cursor on a line marked 1
  // picks the second case, and on an unmarked line the newest. The pointer leads into cases_, so
  // do not keep it once a case is added or the list is cleared.
  if (const auto* mark = dynamic_cast<const CaseMark*>(form_->memoResults->textCursor().block().userData());
      mark && mark->index < cases_.size())
    return &cases_[mark->index];
  return &cases_.back();
}

std::string TfrmTemplateResults::CaseSheetBytes() const {
  const ComputedCase* c = SheetCase();
  // The menu handlers test SheetCase first, so they neither save nor print this empty result.
  if (!c) return {};
  return sheet::CaseSheetPdf(study::CaseSheetOf(c->scored, c->notes, c->report), LocalePaper(), c->time);
}

void TfrmTemplateResults::mnuSaveCaseSheetClick() {
  if (!SheetCase()) return;
  const std::string bytes = CaseSheetBytes();  // a note no font can show stops here, before the dialog
  const auto chosen = services_.AskSaveFileName(sheet_name_, "*.pdf");
  if (!chosen) return;
  sheet_name_ = *chosen;
  WriteFileSafely(*chosen, bytes);
}

void TfrmTemplateResults::mnuPrintCaseSheetClick() {
  if (!SheetCase()) return;
  // The finished PDF goes to CUPS as it is, without passing through QPrinter and the text stream.
  PrintPdfOnDefaultPrinter(CaseSheetBytes(), "Quillon case sheet");
}

void TfrmTemplateResults::OpenMenus() {
  QMenuBar* bar = menuBar();
  if (!bar || bar->actions().isEmpty()) return;
  bar->setFocus(Qt::ShortcutFocusReason);
  bar->setActiveAction(bar->actions().constFirst());
}

void TfrmTemplateResults::mnuShowLastCaseClick() {
  if (!last_case_) return;
  // Made on first use and then kept; as its owner, this window deletes it.
  if (!chart_) chart_ = new TfrmChart(services_, this);
  chart_->ShowCase(*last_case_);
}

void TfrmTemplateResults::cmdReturnClick() {
  hide();
  // The chart is a window of its own and is closed explicitly. The signal comes last, when both
  // windows are out of the way.
  if (chart_) chart_->close();
  emit returnRequested();
}

void TfrmTemplateResults::cmdExitClick() {
  // exit() ends the event loop; the program then finishes where that loop was started.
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
  // The added line break matches the one in mnuSaveAsPdfClick, so paper and PDF hold the same
  // lines. It is an empty line, for which the text stream starts no new page. The font's pixel
  // size does not matter here, as PrintDocument sets 8 points.
  PrintOnDefaultPrinter(font, text + "\r\n");
}

}  // namespace quillon
