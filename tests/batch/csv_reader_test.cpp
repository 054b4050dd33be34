// The CSV reader's rules, one input a row of the table, fed whole and fed a byte at a time; and
// the cuts between rows, which must give every row as the whole text does.
#include "io/csv_reader.h"
#include "io/csv_row_cuts.h"

#include <gtest/gtest.h>

#include <random>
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

// Texts made of the characters the rules turn on, cut where CsvRowCuts says: each piece read by a
// reader of its own gives the rows the whole text gives, the rows counted are the rows ended, and
// the text ends between rows exactly where the reader has no row left open.
TEST(CsvRowCuts, EveryPieceReadsAsTheWholeTextDoes) {
  const char alphabet[] = {'a', 'b', ' ', '\t', '"', ',', ';', '\r', '\n'};
  std::mt19937 random(20261231);
  for (int trial = 0; trial < 20000; ++trial) {
    const char delimiter = trial % 3 == 0 ? ',' : (trial % 3 == 1 ? ';' : '\t');
    // Half the texts long and with few quotes, as most files are, so that whole lines are taken at
    // once; the others short and full of them.
    const bool plain = trial % 2 == 0;
    std::string text(random() % (plain ? 120 : 40), ' ');
    for (char& c : text) c = plain && random() % 8 ? "ab,;\t "[random() % 6] : alphabet[random() % sizeof alphabet];
    SCOPED_TRACE(testing::Message() << "delimiter " << int{delimiter} << ", text \"" << text << "\"");

    CsvReader whole(delimiter);
    Collect expected;
    whole.Feed(text, expected);
    const std::size_t ended = expected.rows.size() - 1;
    const bool finished = whole.Finish(expected);

    CsvRowCuts cuts(delimiter);
    Collect got;
    long rows = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    const char* piece = p;
    while (true) {
      const char* want = p + random() % 6;
      const bool cut = cuts.Scan(p, end, want > end ? end : want, rows);
      if (!cut) break;
      ASSERT_TRUE(cuts.between_rows());
      CsvReader reader(delimiter);
      reader.Feed(std::string_view(piece, static_cast<std::size_t>(p - piece)), got);
      ASSERT_TRUE(reader.Finish(got));
      piece = p;
    }
    EXPECT_EQ(static_cast<std::size_t>(rows), ended);
    // The last piece, its row not ended, is read with the end of the text.
    CsvReader rest(delimiter);
    rest.Feed(std::string_view(piece, static_cast<std::size_t>(end - piece)), got);
    EXPECT_EQ(rest.Finish(got), finished);
    if (finished) {
      EXPECT_EQ(got.rows, expected.rows);
    }
    // Between rows: the end of the text leaves the reader no row to end.
    EXPECT_EQ(cuts.between_rows(), finished && expected.rows.size() == ended + 1);
  }
}

}  // namespace
}  // namespace quillon::batch
