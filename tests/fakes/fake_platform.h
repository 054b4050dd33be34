// A stand-in for the desktop: records every box and beep, answers questions and save dialogs as
// the test scripts them.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform_services.h"

namespace quillon {

class FakePlatform : public PlatformServices {
 public:
  struct Box {
    std::string kind;
    std::string text;
  };

  void Beep() override { ++beeps; }
  void ShowWarning(const std::string& text) override { shown.push_back({"warning", text}); }
  void ShowInformation(const std::string& text) override { shown.push_back({"information", text}); }
  void ShowError(const std::string& text) override { shown.push_back({"error", text}); }
  bool Confirm(const std::string& text) override {
    shown.push_back({"confirm", text});
    return confirm_answer;
  }
  std::optional<std::string> AskSaveFileName(const std::string& proposal,
                                             const std::string& filter) override {
    save_proposals.push_back(proposal);
    save_filters.push_back(filter);
    if (save_answers.empty()) return std::nullopt;
    auto answer = save_answers.front();
    save_answers.pop_front();
    return answer;
  }

  // A fixed clock: the time of the checked-in case sheets.
  sheet::SheetTime Now() override { return now; }

  // "kind: text" for each box shown, in order.
  std::vector<std::string> Shown() const {
    std::vector<std::string> out;
    for (const Box& b : shown) out.push_back(b.kind + ": " + b.text);
    return out;
  }

  sheet::SheetTime now{2026, 12, 30, 23, 50};
  int beeps = 0;
  std::vector<Box> shown;
  bool confirm_answer = false;
  std::deque<std::optional<std::string>> save_answers;
  std::vector<std::string> save_proposals;
  std::vector<std::string> save_filters;
};

}  // namespace quillon
