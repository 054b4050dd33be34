// The chart of the last computed case, in a fixed-size window owned by the results window, with
// Save as PNG, Save as PDF and Close.
#pragma once

#include <QWidget>
#include <string>

#include "platform/platform_services.h"
#include "results/case_chart.h"

namespace quillon {

class ChartView : public QWidget {
 public:
  explicit ChartView(QWidget* parent = nullptr);
  void SetData(ChartData data);
  const ChartData& data() const { return data_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ChartData data_;
};

class TfrmChart : public QWidget {
  Q_OBJECT

 public:
  static constexpr QSize kChartSize{kChartWidth, kChartHeight};

  TfrmChart(PlatformServices& services, QWidget* owner);
  void ShowCase(const ScoredCase& scored);
  ChartView* View() const { return view_; }

  // Handlers.
  void cmdSavePngClick();
  void cmdSavePdfClick();

  // The chart's bytes as the two files hold them.
  std::string PngBytes() const;
  std::string PdfBytes() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  PlatformServices& services_;
  ChartView* view_;
  std::string png_name_ = "chart.png";
  std::string pdf_name_ = "chart.pdf";
};

}  // namespace quillon
