#include "worksheet/template_form.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QRadioButton>

#include "worksheet/compute_command.h"
#include "engine/norm_tables.h"
#include "engine/report.h"
#include "platform/window_look.h"
#include "platform/window_placement.h"
#include "ui_template_form.h"
#include "worksheet/description.h"
#include "worksheet/inputs_file.h"
#include "worksheet/metrics_papers.h"
#include "worksheet/notes_lines.h"

namespace quillon {

WorksheetSettings TheWorksheetSettings;

namespace {

constexpr int kNotesSmallHeight = 25;
constexpr int kNotesLargeHeight = 70;

}  // namespace

TfrmTemplate::TfrmTemplate(PlatformServices& services, std::string inputs_path, QWidget* parent)
    : QWidget(parent), form_(std::make_unique<Ui::TfrmTemplate>()), services_(services),
      inputs_path_(std::move(inputs_path)) {
  form_->setupUi(this);
  PinWindowFont(this);
  setWindowIcon(ProgramIcon());
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setFixedSize(kWorksheetSize);
  CentreOnScreen(this);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  form_->DescripFld->setBackgroundRole(QPalette::Button);
  QPalette description = form_->DescripFld->palette();
  description.setColor(QPalette::Base, description.color(QPalette::Button));
  form_->DescripFld->setPalette(description);

  // The notes box starts at x 112; the bold caption is set a little tighter to end before it.
  QFont caption = form_->lblComments->font();
  caption.setLetterSpacing(QFont::AbsoluteSpacing, -0.6);
  form_->lblComments->setFont(caption);

  QFont notes(QStringLiteral("Courier New"));
  notes.setPixelSize(12);
  form_->memoComments->setFont(notes);
  BlackOnWhite(form_->memoComments);
  // What a screen reader says for each control the Tab key reaches.
  form_->Label1->setBuddy(form_->txtInput1);
  form_->txtInput1->setAccessibleName(QStringLiteral("Raw score on the Voksian Scale (VOKS)"));
  form_->lblComments->setBuddy(form_->memoComments);
  form_->memoComments->setAccessibleName(QStringLiteral("User's Notes"));
  form_->DescripFld->setAccessibleName(QStringLiteral("Description"));
  form_->memoComments->raise();  // lies over the notes strip, and over the groups when grown

  age_group_ = MakeGroup("Age_group", 3);
  gender_group_ = MakeGroup("Gender_Group", 2);
  interval_reqd_ = MakeGroup("Interval_reqd", 2);
  want_summary_ = MakeGroup("want_summary", 2);

  inputs_[0] = form_->txtInput1;
  labels_[0] = form_->Label1;
  for (int i = 1; i < 8; ++i) {
    inputs_[i] = new QLineEdit(form_->Panel1);
    inputs_[i]->setObjectName(i == 7 ? QStringLiteral("txtinput8")
                                     : QStringLiteral("txtInput%1").arg(i + 1));
    labels_[i] = new QLabel(form_->Panel1);
    labels_[i]->setObjectName(QStringLiteral("Label%1").arg(i + 1));
    inputs_[i]->hide();
    labels_[i]->hide();
  }

  form_->txtInput1->installEventFilter(this);
  form_->memoComments->installEventFilter(this);
  connect(form_->cmdCompute, &QPushButton::clicked, this, &TfrmTemplate::cmdComputeClick);
  connect(form_->btnclearData, &QPushButton::clicked, this, &TfrmTemplate::btnclearDataClick);
  connect(form_->ExitBtn, &QPushButton::clicked, this, &TfrmTemplate::ExitBtnClick);
  connect(form_->memoComments, &QPlainTextEdit::textChanged, this,
          &TfrmTemplate::memoCommentsLimitLength);
  SetUpTabOrder();
  PressFocusedButtonsWithEnter(this);
  FormCreate();
}

TfrmTemplate::~TfrmTemplate() = default;

QButtonGroup* TfrmTemplate::MakeGroup(const char* name, int items) {
  auto* group = new QButtonGroup(this);
  group->setObjectName(QString::fromLatin1(name) + QStringLiteral("Buttons"));
  group->setExclusive(true);
  for (int i = 0; i < items; ++i) {
    auto* button = findChild<QRadioButton*>(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i));
    group->addButton(button, i);
    // One tab stop per group; the arrow keys move within it.
    if (i > 0) button->setFocusPolicy(Qt::ClickFocus);
  }
  return group;
}

void TfrmTemplate::SetUpTabOrder() {
  QList<QWidget*> order = {form_->txtInput1};
  for (QButtonGroup* group : {want_summary_, interval_reqd_, age_group_, gender_group_})
    for (QAbstractButton* b : group->buttons()) order.append(b);
  order << form_->memoComments << form_->cmdCompute << form_->btnclearData << form_->ExitBtn;
  for (int i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
}

void TfrmTemplate::FormCreate() {
  form_->memoComments->clear();
  for (QLineEdit* field : inputs_) field->clear();
  setWindowTitle(QString::fromStdString(ProgramTitle));
  form_->DescripFld->setPlainText(QString::fromStdString(DescriptionText()));
  DescripFldChange();
  form_->Label1->setText(QStringLiteral("Raw score on the Voksian Scale (VOKS):"));
  ClearNormTable();
  form_->Age_group->setEnabled(true);
  TheWorksheetSettings = {1, 0, false, false};
  // Nothing chosen for age band and gender; 95% and "Suppress listing" chosen.
  interval_reqd_->button(0)->setChecked(true);
  want_summary_->button(0)->setChecked(true);
  form_->memoComments->setFixedHeight(kNotesSmallHeight);
  LoadPreviousData();
}

void TfrmTemplate::DescripFldChange() {
  const bool long_text =
      static_cast<std::size_t>(form_->DescripFld->toPlainText().size()) > kDescriptionScrollThreshold;
  form_->DescripFld->setVerticalScrollBarPolicy(long_text ? Qt::ScrollBarAlwaysOn
                                                          : Qt::ScrollBarAlwaysOff);
}

void TfrmTemplate::LoadPreviousData() {
  // The file is opened when it exists, but no value is read back: ReloadFieldCount is 0. A file
  // that cannot be read is reported and the rest of the reload skipped; the window still opens.
  try {
    ProbeInputsFile(inputs_path_);
  } catch (const std::exception& error) {
    services_.ShowError(error.what());
    return;
  }
  for (int i = 0; i < 8; ++i) {
    const bool visible = i < TheWorksheetSettings.InputFieldCount;
    inputs_[i]->setVisible(visible);
    labels_[i]->setVisible(visible);
  }
}

void TfrmTemplate::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only a show by the program (the first one, Return to Worksheet) runs FormShow; the window
  // system's own show when a minimised window is restored is spontaneous and leaves the focus where
  // the user had it.
  if (!event->spontaneous()) FormShow();
}

void TfrmTemplate::FormShow() {
  if (form_->txtInput1->text().isEmpty()) {
    form_->txtInput1->setFocus();
  } else {
    raise();
    activateWindow();
  }
}

void TfrmTemplate::closeEvent(QCloseEvent* event) {
  // The main window's close box ends the program without a question.
  event->accept();
  QApplication::exit(0);
}

void TfrmTemplate::ExitBtnClick() {
  if (services_.Confirm(ExitQuestion)) QApplication::exit(0);
}

bool TfrmTemplate::eventFilter(QObject* watched, QEvent* event) {
  if (watched == form_->txtInput1) {
    if (event->type() == QEvent::KeyPress) return txtInput1KeyPress(static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
      txtInput1KeyUp();
  } else if (watched == form_->memoComments) {
    // Entering and leaving the box are moves of the focus inside this window; the window losing
    // or regaining the activation (another program, a message box) is neither.
    const auto moves_within = [event] {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
    };
    if (event->type() == QEvent::FocusIn && moves_within()) memoCommentsEnter();
    if (event->type() == QEvent::FocusOut && moves_within()) memoCommentsExit();
    if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
      memoCommentsKeyUp(static_cast<QKeyEvent*>(event)->key());
  }
  return QWidget::eventFilter(watched, event);
}

bool TfrmTemplate::txtInput1KeyPress(QKeyEvent* event) {
  // Only keys that carry a character reach the filter; Delete carries none on the desktop the
  // program was made for.
  const QString text = event->text();
  if (text.isEmpty() || event->key() == Qt::Key_Delete) return false;
  const char16_t code = text.at(0).unicode();
  const char typed = code < 128 ? static_cast<char>(code) : static_cast<char>(0xFF);
  const char passed = FilterNumericKey(typed, services_);
  if (passed == '\0') return true;  // dropped before the field acts on it
  if (passed != typed) {
    form_->txtInput1->insert(QString(QLatin1Char(passed)));
    return true;
  }
  return false;
}

void TfrmTemplate::txtInput1KeyUp() {
  QLineEdit* field = form_->txtInput1;
  const QString text = field->text();
  // Characters, not UTF-16 units: an emoji is one, and is never cut in half.
  const QList<uint> characters = text.toUcs4();
  if (characters.size() <= static_cast<qsizetype>(kMaxInputLength)) return;
  LimitInputLength(text.toStdString(), services_);
  field->setText(QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()),
                                   static_cast<qsizetype>(kMaxInputLength)));
  field->selectAll();
}

QStringList TfrmTemplate::NotesLines() const {
  // The core's wrapping at the box's width in characters, the page's too: not the box's layout,
  // which follows the fonts at hand.
  QStringList lines;
  for (const std::string& line : WrapNoteLines(form_->memoComments->toPlainText().toStdString()))
    lines << QString::fromStdString(line);
  return lines;
}

QLineEdit* TfrmTemplate::RawScoreField() const { return form_->txtInput1; }

void TfrmTemplate::memoCommentsEnter() {
  if (NotesLines().size() > 1) form_->memoComments->setFixedHeight(kNotesLargeHeight);
}

void TfrmTemplate::memoCommentsExit() { form_->memoComments->setFixedHeight(kNotesSmallHeight); }

void TfrmTemplate::memoCommentsKeyUp(int key) {
  if (NotesLines().size() > 1 || key == Qt::Key_Return || key == Qt::Key_Enter)
    form_->memoComments->setFixedHeight(kNotesLargeHeight);
}

void TfrmTemplate::memoCommentsLimitLength() {
  QPlainTextEdit* box = form_->memoComments;
  // The limit counts characters, not UTF-16 units: an emoji is one character, and is never cut in
  // half. A line break counts as one.
  const QString text = box->toPlainText();
  int characters = 0;
  for (int i = 0; i < text.size(); ++i)
    if (!text.at(i).isLowSurrogate() || i == 0 || !text.at(i - 1).isHighSurrogate()) ++characters;
  int excess = characters - kNotesMaxLength;
  if (excess <= 0) return;
  // Refuse what was just typed or pasted: drop whole characters before the cursor.
  QTextCursor cursor = box->textCursor();
  const int end = cursor.position();
  int start = end;
  while (excess > 0 && start > 0) {
    const bool pair = start >= 2 && text.at(start - 1).isLowSurrogate() &&
                      text.at(start - 2).isHighSurrogate();
    start -= pair ? 2 : 1;
    --excess;
  }
  cursor.setPosition(start);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  box->setTextCursor(cursor);
}

void TfrmTemplate::SaveCurrentData() {
  std::vector<std::string> fields;
  for (const QLineEdit* field : inputs_) fields.push_back(field->text().toStdString());
  WriteInputsFile(inputs_path_, fields);
}

void TfrmTemplate::btnclearDataClick() {
  for (QLineEdit* field : inputs_) field->clear();
  form_->memoComments->clear();
  DeleteInputsFile(inputs_path_);
  form_->txtInput1->setFocus();
}

void TfrmTemplate::cmdComputeClick() {
  WorksheetEntries entries;
  entries.age_band = AgeBandFromIndex(age_group_->checkedId());
  entries.gender = GenderFromIndex(gender_group_->checkedId());
  entries.interval = IntervalLevelFromIndex(interval_reqd_->checkedId()).value_or(IntervalLevel::k95);
  entries.summary = want_summary_->checkedId() == 1;
  entries.raw_score_text = form_->txtInput1->text().toStdString();
  entries.raw_score_label = form_->Label1->text().toStdString();
  for (const QString& line : NotesLines()) entries.notes.push_back(line.toStdString());
  entries.notes_label = form_->lblComments->text().toStdString();

  ScoredCase scored;
  const auto report =
      RunCompute(entries, results_empty_, services_, [this] { SaveCurrentData(); }, &scored);
  if (!report) {
    form_->txtInput1->setFocus();
    return;
  }
  // The sheet holds the report as it stands alone, without the separator from the one before.
  const ComputedCase computed{scored, entries.notes, ReportStandingAlone(*report), services_.Now()};
  emit caseScored(scored);
  emit caseComputed(computed);
  emit reportReady(*report);
}

}  // namespace quillon
