// Stata's rows made here are ReadStat's, byte for byte and refusal for refusal: the same values
// written by ReadStat's own writer give the bytes between <data> and </data>. The values are the
// edges of each type: its range, its missing values and those just beyond, numbers that are no
// numbers, texts around their width and a NUL.
#if QUILLON_STAT_FILES
#include <gtest/gtest.h>
#include <readstat.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "io/dta_rows.h"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace quillon::batch {
namespace {

// Runs the same cells through two row makers and compares what comes back. A Cell holds one value
// together with the kind of insert call it asks for; Put turns it into that call on either
// ReadStatInsert, which forwards to ReadStat's writer, or DtaRows. ReadStatRows and OurRows each
// return the rows' bytes and append one answer per cell to the caller's vector. The first test
// takes values singly, edges and refusals included; the second checks that columns of mixed types
// land at the right offsets.
struct Missing {};
struct Tag { char tag; };
struct Whole8 { std::int8_t v; };
struct Whole16 { std::int16_t v; };
struct Whole32 { std::int32_t v; };
struct Float { float v; };
using Cell = std::variant<Missing, Tag, double, Whole8, Whole16, Whole32, Float, std::string>;

// ReadStat hands its output here piece by piece; ctx is the string given to
// readstat_begin_writing_dta. The full length must be returned, since a smaller count tells
// ReadStat that the write failed.
ssize_t Append(const void* data, size_t len, void* ctx) {
  static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), len);
  return static_cast<ssize_t>(len);
}

// Being a template, this needs DtaRows and ReadStatInsert to offer the same method names. A new
// alternative in Cell needs a branch here, or it falls through to the last line, where std::get
// throws.
template <typename Insert>
readstat_error_t Put(const Cell& cell, std::size_t c, Insert& in) {
  if (std::holds_alternative<Missing>(cell)) return in.Missing(c);
  if (auto* t = std::get_if<Tag>(&cell)) return in.Tagged(c, t->tag);
  if (auto* d = std::get_if<double>(&cell)) return in.Double(c, *d);
  if (auto* w8 = std::get_if<Whole8>(&cell)) return in.Int8(c, w8->v);
  if (auto* w16 = std::get_if<Whole16>(&cell)) return in.Int16(c, w16->v);
  if (auto* w32 = std::get_if<Whole32>(&cell)) return in.Int32(c, w32->v);
  if (auto* f = std::get_if<Float>(&cell)) return in.Float(c, f->v);
  return in.Text(c, std::get<std::string>(cell));
}

struct ReadStatInsert {
  readstat_writer_t* writer;
  std::vector<readstat_variable_t*> vs;
  readstat_error_t Missing(std::size_t c) { return readstat_insert_missing_value(writer, vs[c]); }
  readstat_error_t Tagged(std::size_t c, char tag) { return readstat_insert_tagged_missing_value(writer, vs[c], tag); }
  readstat_error_t Double(std::size_t c, double v) { return readstat_insert_double_value(writer, vs[c], v); }
  readstat_error_t Int8(std::size_t c, std::int8_t v) { return readstat_insert_int8_value(writer, vs[c], v); }
  readstat_error_t Int16(std::size_t c, std::int16_t v) { return readstat_insert_int16_value(writer, vs[c], v); }
  readstat_error_t Int32(std::size_t c, std::int32_t v) { return readstat_insert_int32_value(writer, vs[c], v); }
  readstat_error_t Float(std::size_t c, float v) { return readstat_insert_float_value(writer, vs[c], v); }
  // c_str() ends at the first NUL, so the nine characters "ab\0cdefgh" reach ReadStat as "ab", and
  // DtaRows must cut the text in the same place to agree.
  readstat_error_t Text(std::size_t c, const std::string& v) { return readstat_insert_string_value(writer, vs[c], v.c_str()); }
};

// The rows as ReadStat writes them, and each cell's answer.
std::string ReadStatRows(const std::vector<DtaRows::Variable>& variables, const std::vector<std::vector<Cell>>& rows,
                         std::vector<readstat_error_t>& answers) {
  readstat_writer_t* writer = readstat_writer_init();
  readstat_set_data_writer(writer, Append);
  // Format 118 frames its sections with tags such as <data>, which the search below relies on.
  readstat_writer_set_file_format_version(writer, 118);
  ReadStatInsert in{writer, {}};
  // Variables must be declared before writing begins. The pointers kept in vs belong to the writer
  // and are good until it is freed.
  for (std::size_t i = 0; i < variables.size(); ++i)
    in.vs.push_back(readstat_add_variable(writer, std::string("v").append(std::to_string(i)).c_str(),
                                          variables[i].type, variables[i].width));
  std::string bytes;
  // The row count goes into the file's header, so it is given before any row, and exactly that
  // many rows must follow.
  EXPECT_EQ(readstat_begin_writing_dta(writer, &bytes, static_cast<long>(rows.size())), READSTAT_OK);
  for (const std::vector<Cell>& row : rows) {
    EXPECT_EQ(readstat_begin_row(writer), READSTAT_OK);
    for (std::size_t c = 0; c < row.size(); ++c) answers.push_back(Put(row[c], c, in));
    EXPECT_EQ(readstat_end_row(writer), READSTAT_OK);
  }
  EXPECT_EQ(readstat_end_writing(writer), READSTAT_OK);
  readstat_writer_free(writer);
  // The 6 is the length of "<data>". Searching backwards for the closing tag keeps row bytes that
  // happen to spell it from cutting the rows short.
  const std::size_t from = bytes.find("<data>") + 6, to = bytes.rfind("</data>");
  return bytes.substr(from, to - from);
}

// The answers line up with ReadStatRows' by position, since both walk rows and cells in the same
// order. EndRow gets the same string for each row, so the rows follow one another without a frame.
std::string OurRows(const std::vector<DtaRows::Variable>& variables, const std::vector<std::vector<Cell>>& rows,
                    std::vector<readstat_error_t>& answers) {
  DtaRows made(variables);
  std::string bytes;
  for (const std::vector<Cell>& row : rows) {
    made.BeginRow();
    for (std::size_t c = 0; c < row.size(); ++c) answers.push_back(Put(row[c], c, made));
    made.EndRow(bytes);
  }
  return bytes;
}

// Every value alone, in a variable of each type: the same answer, and the same bytes where
// taken.
TEST(DtaRows, EachValueIsTakenOrRefusedAsReadStatTakesIt) {
  // Neighbours sit on both sides of a limit: a Stata byte holds -127 to 100, so -128, 101 and 127
  // fall outside; '`' and '{' are the characters just before 'a' and after 'z'; the bit_cast pairs
  // are consecutive bit patterns around the largest float and double Stata takes as numbers; 2045
  // is the widest fixed-width text.
  const std::vector<Cell> values = {
      Missing{}, Tag{'a'}, Tag{'z'}, Tag{'A'}, Tag{'{'}, Tag{'`'},
      Whole8{-128}, Whole8{-127}, Whole8{0}, Whole8{100}, Whole8{101}, Whole8{127},
      Whole16{-32768}, Whole16{32740}, Whole16{32741}, Whole16{32767},
      Whole32{INT32_MIN}, Whole32{2147483620}, Whole32{2147483621}, Whole32{INT32_MAX},
      Float{1.5f}, Float{NAN}, Float{-NAN}, Float{INFINITY}, Float{-INFINITY}, Float{-0.0f}, Float{1e-45f},
      Float{std::bit_cast<float>(0x7effffffu)}, Float{std::bit_cast<float>(0x7f000000u)}, Float{-1.8e38f}, Float{FLT_MAX},
      0.0, -0.0, 1.5, 0.1, NAN, -NAN, INFINITY, -INFINITY, 5e-324, -DBL_MAX, DBL_MAX,
      std::bit_cast<double>(0x7fdfffffffffffffull), std::bit_cast<double>(0x7fe0000000000000ull), -9e307,
      std::string(), std::string("a"), std::string("abcde"), std::string("abcdef"), std::string("ab\0cdefgh", 9),
      std::string(2045, 'x'), std::string(2046, 'y'),
  };
  // The width has a meaning for the string types; the numeric types have their size by type and
  // pass 0.
  const std::vector<DtaRows::Variable> types = {
      {READSTAT_TYPE_INT8, 0},   {READSTAT_TYPE_INT16, 0},  {READSTAT_TYPE_INT32, 0},   {READSTAT_TYPE_FLOAT, 0},
      {READSTAT_TYPE_DOUBLE, 0}, {READSTAT_TYPE_STRING, 1}, {READSTAT_TYPE_STRING, 5}, {READSTAT_TYPE_STRING, 2045},
  };
  for (const DtaRows::Variable& type : types) {
    for (std::size_t k = 0; k < values.size(); ++k) {
      SCOPED_TRACE("type " + std::to_string(type.type) + " width " + std::to_string(type.width) + ", value " +
                   std::to_string(k));
      const std::vector<std::vector<Cell>> rows = {{values[k]}};
      std::vector<readstat_error_t> expected, made;
      const std::string expected_bytes = ReadStatRows({type}, rows, expected);
      const std::string made_bytes = OurRows({type}, rows, made);
      // One row of one cell gives one answer. The bytes are worth comparing once the answers
      // agree, so a difference ends the test here.
      ASSERT_EQ(made, expected);
      if (expected[0] == READSTAT_OK) {
        // Compared inside EXPECT_TRUE so that a mismatch does not print up to 2045 raw bytes; the
        // trace names the type and value.
        EXPECT_TRUE(made_bytes == expected_bytes);
      }
    }
  }
}

// Rows of several variables, each at its place.
TEST(DtaRows, RowsOfSeveralVariablesAreReadStats) {
  // By the types' sizes a row is 1 + 3 + 8 + 2 + 4 + 4 + 9 = 31 bytes without padding, so the
  // double starts at byte 4 and the float at byte 14, neither aligned.
  const std::vector<DtaRows::Variable> variables = {{READSTAT_TYPE_INT8, 0},   {READSTAT_TYPE_STRING, 3},
                                                    {READSTAT_TYPE_DOUBLE, 0}, {READSTAT_TYPE_INT16, 0},
                                                    {READSTAT_TYPE_FLOAT, 0},  {READSTAT_TYPE_INT32, 0},
                                                    {READSTAT_TYPE_STRING, 9}};
  std::vector<std::vector<Cell>> rows;
  for (int r = 0; r < 40; ++r) {
    // The differing moduli mix missing and present cells from row to row. Row 0 is missing, "",
    // tag 'a', -16000, 0, missing, missing; row 39 is 19, "abc", 14.43, 15200, 13, missing, nine
    // q's. The numbers stay within their types and the texts reach exactly 3 and 9 characters, the
    // full widths.
    rows.push_back({r % 5 ? Cell(Whole8{static_cast<std::int8_t>(r - 20)}) : Cell(Missing{}),
                    std::string("abc").substr(0, static_cast<std::size_t>(r % 4)),
                    r % 7 ? Cell(r * 0.37) : Cell(Tag{static_cast<char>('a' + r % 26)}),
                    Whole16{static_cast<std::int16_t>(r * 800 - 16000)}, Float{static_cast<float>(r) / 3},
                    r % 3 ? Cell(Whole32{r * 100000}) : Cell(Missing{}),
                    r % 2 ? Cell(std::string(static_cast<std::size_t>(r % 10), 'q')) : Cell(Missing{})});
  }
  std::vector<readstat_error_t> expected, made;
  const std::string expected_bytes = ReadStatRows(variables, rows, expected);
  const std::string made_bytes = OurRows(variables, rows, made);
  EXPECT_EQ(made, expected);
  // Holds row_size() to ReadStat's own output rather than to the rows made here.
  EXPECT_EQ(expected_bytes.size(), rows.size() * DtaRows(variables).row_size());
  EXPECT_TRUE(made_bytes == expected_bytes);
}

}  // namespace
}  // namespace quillon::batch
#endif
