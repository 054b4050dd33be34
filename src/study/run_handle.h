// What a QuillonRun of the C interface (quillon_study.h) is behind its handle: the options a
// front end gave it by name, the table run made from them, and the last row in C's form. The io
// library's C interface reads a CSV file with a run's options.
#pragma once

#include <optional>
#include <string>

#include "study/quillon_study.h"
#include "study/table_run.h"

struct QuillonRun : quillon::study::RowSink {
  explicit QuillonRun(int words);

  // The row in C's form, kept until the next.
  void Row(const quillon::study::RunRow& r) override;

  // The table run, made at the first row, once the options stand.
  quillon::study::TableRun& Run() {
    if (!run) run.emplace(options, *this);
    return *run;
  }

  quillon::study::Options options;
  std::optional<quillon::study::TableRun> run;
  QuillonRow row{};
  quillon::study::RunFields fields;  // the row's fields as the run takes them, filled in place
  std::string problem;
  std::string report;
};
