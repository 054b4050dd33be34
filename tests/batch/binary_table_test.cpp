// The workbook's row limit, reached with a few rows: the limit is the table's own, injected here,
// and the real one is checked as a value (a million rows would take minutes to write).
#include <gtest/gtest.h>

#include <sstream>

#include "io/binary_table.h"
#include "io/table_writer.h"

namespace quillon::batch {
namespace {

#if QUILLON_STAT_FILES
TEST(XlsxLimit, TheRowPastTheLimitIsRefusedAndNothingIsWritten) {
  EXPECT_EQ(kXlsxMaxRows, 1048575u);  // 2^20 rows a sheet, one of them the header
  const auto table = MakeXlsxTable(3);
  table->Header({"gender", "raw_score"}, {});
  const Field row[] = {Field::Text("female"), Field::Number("12")};
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(table->Row(row, 2)) << table->error();
  EXPECT_FALSE(table->Row(row, 2));
  EXPECT_EQ(table->error(),
            "an Excel sheet holds at most 3 rows below its header; this input has more (write "
            "--format csv, sav or dta)");
  std::ostringstream out;
  EXPECT_FALSE(table->Finish(out));
  EXPECT_TRUE(out.str().empty());
}

TEST(XlsxLimit, RowsUpToTheLimitMakeAWorkbook) {
  const auto table = MakeXlsxTable(3);
  table->Header({"gender", "raw_score"}, {});
  const Field row[] = {Field::Text("female"), Field::Number("12")};
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(table->Row(row, 2)) << table->error();
  std::ostringstream out;
  ASSERT_TRUE(table->Finish(out)) << table->error();
  EXPECT_EQ(out.str().substr(0, 2), "PK");  // a zip archive
}
#endif

}  // namespace
}  // namespace quillon::batch
