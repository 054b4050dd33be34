// A worksheet and a results window wired as in the program, over a fake desktop, with the inputs
// file in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>

#include "app/quillon_application.h"
#include "app/window_wiring.h"
#include "fakes/fake_platform.h"
#include "fakes/scratch.h"
#include "results/template_results.h"
#include "worksheet/template_form.h"

namespace quillon::testing {

// Base of the window tests. SetUp builds both windows over the fake platform and wires them; tests
// then act through the helpers, which find widgets by object name, and read the outcome from the
// windows, from ui and from files in dir.
class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cast is unchecked: it needs the QuillonApplication that the test program's main creates.
    static_cast<QuillonApplication*>(QCoreApplication::instance())->SetPlatform(&ui);
    worksheet = std::make_unique<TfrmTemplate>(ui, inputs_path);
    results = std::make_unique<TfrmTemplateResults>(ui);
    WireWindows(*worksheet, *results);
    worksheet->show();
    worksheet->activateWindow();
    // Focus and key tests need an active window. A failure here keeps the test body from running.
    ASSERT_TRUE(QTest::qWaitForWindowActive(worksheet.get()));
  }
  void TearDown() override {
    // The application outlives each test, so it must let go of ui before ui is destroyed.
    static_cast<QuillonApplication*>(QCoreApplication::instance())->SetPlatform(nullptr);
  }

  template <typename T>
  T* W(const char* name) const {
    // The worksheet is searched first, so it wins if both windows use a name. A missing widget is
    // recorded as a failure and null is returned.
    T* w = worksheet->findChild<T*>(QString::fromLatin1(name));
    if (w == nullptr) w = results->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QLineEdit* RawScore() const { return W<QLineEdit>("txtInput1"); }
  QPlainTextEdit* Notes() const { return W<QPlainTextEdit>("memoComments"); }
  QPlainTextEdit* Box() const { return W<QPlainTextEdit>("memoResults"); }
  void Choose(const char* radio) { W<QRadioButton>(radio)->setChecked(true); }
  void Click(const char* button) { QTest::mouseClick(W<QPushButton>(button), Qt::LeftButton); }

  // Age band, gender and raw score, then Compute; back to the worksheet afterwards if asked.
  void ComputeFor(const char* age, const char* gender, const char* score) {
    Choose(age);
    Choose(gender);
    RawScore()->setText(QString::fromLatin1(score));
    Click("cmdCompute");
  }
  void ReturnToWorksheet() {
    Click("cmdReturn");
    worksheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(worksheet.get()));
  }

  // Members are destroyed in reverse order: the windows go first, then the folder and the platform
  // they were built on.
  FakePlatform ui;
  ScratchDir dir;
  // Initialised from dir, so it must stay declared after it.
  std::string inputs_path = dir / "voks_score.txt";
  std::unique_ptr<TfrmTemplate> worksheet;
  std::unique_ptr<TfrmTemplateResults> results;
};

}  // namespace quillon::testing
