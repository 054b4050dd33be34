// The CSV reader's rules, one input a row of the table, fed whole and fed a byte at a time.
#include "io/csv_reader.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillon::batch {
namespace {

struct Collect {
  std::vector<std::vector<std::string>> rows{{}};
  void OnField(std::string_view f) { rows.back().emplace_back(f); }
  void OnRowEnd() { rows.emplace_back(); }
};

using Rows = std::vector<std::vector<std::string>>;

TEST(CsvReader, FieldsRowsQuotesAndBlanks) {
  struct Case {
    const char* input;
    char delimiter;
    Rows rows;
  };
  const Case cases[] = {
      {"a,b\n1,2\n", ',', {{"a", "b"}, {"1", "2"}}},
      {"a,b\r\n1,2\r\n", ',', {{"a", "b"}, {"1", "2"}}},
      {"a,b\r1,2", ',', {{"a", "b"}, {"1", "2"}}},                     // CR alone; no final break
      {"a,b\n\n\r\n1,2\n\n", ',', {{"a", "b"}, {"1", "2"}}},             // blank lines skipped
      {"  a  , b\t,\n", ',', {{"a", "b", ""}}},                          // blanks around fields
      {"\"x,y\",\"say \"\"hi\"\"\"\n", ',', {{"x,y", "say \"hi\""}}},  // quoted delimiter, ""
      {"\"two\nlines\",z\n", ',', {{"two\nlines", "z"}}},
      {"1\"2,3\n", ',', {{"1\"2", "3"}}},                                // a quote inside: literal
      {"\"ab\"c,d\n", ',', {{"abc", "d"}}},                               // text after the quote
      {"\"ab\"  ,d\n", ',', {{"ab", "d"}}},
      {"a\t b \tc\n", '\t', {{"a", "b", "c"}}},                          // tab delimiter: blanks still trimmed
      {",,\n", ',', {{"", "", ""}}},
      {"a;b,c\n", ';', {{"a", "b,c"}}},
  };
  for (const Case& c : cases) {
    for (bool bytewise : {false, true}) {
      CsvReader reader(c.delimiter);
      Collect sink;
      const std::string_view input(c.input);
      if (bytewise)
        for (std::size_t i = 0; i < input.size(); ++i) reader.Feed(input.substr(i, 1), sink);
      else
        reader.Feed(input, sink);
      ASSERT_TRUE(reader.Finish(sink)) << c.input;
      sink.rows.pop_back();  // the row begun after the last row's end
      EXPECT_EQ(sink.rows, c.rows) << c.input << (bytewise ? " (byte by byte)" : "");
    }
  }
}

TEST(CsvReader, AQuoteLeftOpenAtTheEndIsAnError) {
  CsvReader reader(',');
  Collect sink;
  reader.Feed("a,\"open\nb,c\n", sink);
  EXPECT_FALSE(reader.Finish(sink));
}

}  // namespace
}  // namespace quillon::batch
