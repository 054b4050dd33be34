// SPSS's compressed rows made here are ReadStat's, byte for byte: the same cells written by
// ReadStat's own writer, a value at a time, give the bytes after its dictionary. The cells are
// the edges of each command: the whole numbers a command holds and those just beyond, numbers
// that are no numbers, texts of every length around a slot, a segment and a NUL.
#if QUILLON_STAT_FILES
#include <gtest/gtest.h>
#include <readstat.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "io/sav_rows.h"

// GCC 12 takes a variant's string to be read uninitialized where the variant holds a double.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace quillon::batch {
namespace {

struct Missing {};
// The numbers as they reach a file of SPSS's: ReadStat's whole-number and float types are
// written as doubles, as the writer here takes them.
struct Whole8 { std::int8_t v; };
struct Whole16 { std::int16_t v; };
struct Whole32 { std::int32_t v; };
struct Float { float v; };
using Cell = std::variant<Missing, double, Whole8, Whole16, Whole32, Float, std::string>;

struct Variable {
  readstat_type_t type;
  std::size_t width;  // a text's, as declared
};

ssize_t Append(const void* data, size_t len, void* ctx) {
  static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), len);
  return static_cast<ssize_t>(len);
}

// The rows as ReadStat writes them, after its dictionary; the variables' storage widths into
// `widths` (0 for a number).
std::string ReadStatRows(const std::vector<Variable>& variables, const std::vector<std::vector<Cell>>& rows,
                         std::vector<std::size_t>& widths) {
  readstat_writer_t* writer = readstat_writer_init();
  readstat_set_data_writer(writer, Append);
  readstat_writer_set_compression(writer, READSTAT_COMPRESS_ROWS);
  std::vector<readstat_variable_t*> vs;
  for (std::size_t i = 0; i < variables.size(); ++i)
    vs.push_back(readstat_add_variable(writer, std::string("v").append(std::to_string(i)).c_str(), variables[i].type,
                                       variables[i].width));
  std::string bytes;
  std::size_t dictionary = 0;
  EXPECT_EQ(readstat_begin_writing_sav(writer, &bytes, static_cast<long>(rows.size())), READSTAT_OK);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    EXPECT_EQ(readstat_begin_row(writer), READSTAT_OK);
    if (r == 0) dictionary = bytes.size();  // written as the first row begins
    for (std::size_t c = 0; c < variables.size(); ++c) {
      readstat_variable_t* v = vs[c];
      const Cell& cell = rows[r][c];
      readstat_error_t e = READSTAT_OK;
      if (std::holds_alternative<Missing>(cell)) e = readstat_insert_missing_value(writer, v);
      else if (auto* d = std::get_if<double>(&cell)) e = readstat_insert_double_value(writer, v, *d);
      else if (auto* w8 = std::get_if<Whole8>(&cell)) e = readstat_insert_int8_value(writer, v, w8->v);
      else if (auto* w16 = std::get_if<Whole16>(&cell)) e = readstat_insert_int16_value(writer, v, w16->v);
      else if (auto* w32 = std::get_if<Whole32>(&cell)) e = readstat_insert_int32_value(writer, v, w32->v);
      else if (auto* f = std::get_if<Float>(&cell)) e = readstat_insert_float_value(writer, v, f->v);
      else e = readstat_insert_string_value(writer, v, std::get<std::string>(cell).c_str());
      EXPECT_EQ(e, READSTAT_OK) << "row " << r << ", variable " << c;
    }
    EXPECT_EQ(readstat_end_row(writer), READSTAT_OK);
  }
  EXPECT_EQ(readstat_end_writing(writer), READSTAT_OK);
  widths.clear();
  for (std::size_t c = 0; c < variables.size(); ++c)
    widths.push_back(variables[c].type == READSTAT_TYPE_STRING ? readstat_variable_get_storage_width(vs[c]) : 0);
  readstat_writer_free(writer);
  return bytes.substr(dictionary);
}

std::string OurRows(const std::vector<std::size_t>& widths, const std::vector<std::vector<Cell>>& rows) {
  SavRows made(widths);
  std::string bytes;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    made.BeginRow();
    for (const Cell& cell : rows[r]) {
      if (std::holds_alternative<Missing>(cell)) made.Missing();
      else if (auto* d = std::get_if<double>(&cell)) made.Number(*d);
      else if (auto* w8 = std::get_if<Whole8>(&cell)) made.Number(w8->v);
      else if (auto* w16 = std::get_if<Whole16>(&cell)) made.Number(w16->v);
      else if (auto* w32 = std::get_if<Whole32>(&cell)) made.Number(w32->v);
      else if (auto* f = std::get_if<Float>(&cell)) made.Number(f->v);
      else EXPECT_TRUE(made.Text(std::get<std::string>(cell)));
    }
    made.EndRow(r + 1 == rows.size(), bytes);
  }
  return bytes;
}

// Where two byte strings first differ, for the failure's message.
std::size_t FirstDifference(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

TEST(SavRows, NumbersAreCompressedAsReadStatCompressesThem) {
  const double numbers[] = {0, -0.0, 1, 2.5, -99, -99.5, -100, -101, 151, 151.5, 152, 1e6, -1e-300,
                            NAN, INFINITY, -INFINITY, DBL_MAX, -DBL_MAX, 2147483648.0, 0.1};
  // One variable a row, then eight, nine and sixteen: a row that fills its block of commands
  // starts another.
  for (const std::size_t count : {1u, 7u, 8u, 9u, 16u}) {
    SCOPED_TRACE(std::to_string(count).append(" numbers a row"));
    std::vector<Variable> variables(count, {READSTAT_TYPE_DOUBLE, 0});
    std::vector<std::vector<Cell>> rows;
    for (std::size_t n = 0; n < std::size(numbers); ++n) {
      std::vector<Cell> row;
      for (std::size_t c = 0; c < count; ++c) row.push_back(numbers[(n + c) % std::size(numbers)]);
      rows.push_back(row);
    }
    rows.push_back(std::vector<Cell>(count, Missing{}));
    std::vector<std::size_t> widths;
    const std::string expected = ReadStatRows(variables, rows, widths);
    const std::string made = OurRows(widths, rows);
    EXPECT_TRUE(made == expected) << "first difference at byte " << FirstDifference(made, expected) << " of "
                                  << expected.size();
  }
  // ReadStat's other number types, as the writer is given them.
  const std::vector<Variable> typed = {{READSTAT_TYPE_INT8, 0}, {READSTAT_TYPE_INT16, 0},
                                       {READSTAT_TYPE_INT32, 0}, {READSTAT_TYPE_FLOAT, 0}};
  const std::vector<std::vector<Cell>> rows = {
      {Whole8{-128}, Whole16{-32768}, Whole32{INT32_MIN}, Float{0.1f}},
      {Whole8{127}, Whole16{151}, Whole32{-99}, Float{151.0f}},
      {Missing{}, Missing{}, Missing{}, Float{-1e30f}},
  };
  std::vector<std::size_t> widths;
  const std::string expected = ReadStatRows(typed, rows, widths);
  EXPECT_TRUE(OurRows(widths, rows) == expected) << "whole numbers and floats";
}

TEST(SavRows, TextsAreLaidOutAndCompressedAsReadStatDoesThem) {
  const auto repeat = [](std::size_t n, char c) { return std::string(n, c); };
  const std::string texts[] = {
      "", "a", "ab", "abc", "abcd", "abcde", "abcdef", "abcdefg", "abcdefgh", "abcdefghi", "abcdefghijkl",
      "abcdefghijklm", "abcdefghijklmn", "        ", "a       b", "        b", "trailing   ", "  ab  ",
      std::string("hello\0x", 7),
      std::string("cut\0here", 8), std::string("\0", 1), std::string("abcdefgh\0ij", 11),
      repeat(255, 'x'), repeat(256, 'y'), repeat(252, 'z').append("   "), repeat(300, 'w'),
      repeat(255, ' ').append("q"), repeat(511, 'v'), repeat(600, 'u'),
  };
  // Widths within a slot, at its edge, at a segment's and beyond.
  for (const std::size_t width : {1u, 8u, 9u, 16u, 255u, 256u, 300u, 600u}) {
    SCOPED_TRACE(std::string("width ").append(std::to_string(width)));
    const std::vector<Variable> variables = {{READSTAT_TYPE_DOUBLE, 0}, {READSTAT_TYPE_STRING, width},
                                             {READSTAT_TYPE_DOUBLE, 0}};
    std::vector<std::vector<Cell>> rows;
    for (const std::string& text : texts) {
      // Those that fit, up to its first NUL.
      if (std::string(text.c_str()).size() <= width) rows.push_back({1.0, text, 2.5});
    }
    rows.push_back({Missing{}, Missing{}, Missing{}});
    std::vector<std::size_t> widths;
    const std::string expected = ReadStatRows(variables, rows, widths);
    const std::string made = OurRows(widths, rows);
    EXPECT_TRUE(made == expected) << "first difference at byte " << FirstDifference(made, expected) << " of "
                                  << expected.size();
  }
}

TEST(SavRows, ATextLongerThanItsStorageIsRefused) {
  // Storage of 8 bytes (width 3) and of 304 (width 300: 256 and 48).
  SavRows rows({8, 304});
  rows.BeginRow();
  EXPECT_TRUE(rows.Text("abcdefgh"));
  EXPECT_FALSE(rows.Text(std::string(305, 'x')));
  EXPECT_TRUE(rows.Text(std::string(303, 'x')));
  SavRows short_one({8});
  short_one.BeginRow();
  EXPECT_FALSE(short_one.Text("abcdefghi"));
  EXPECT_TRUE(short_one.Text(std::string("abcdefgh\0i", 10)));  // a C string's eight bytes
}

}  // namespace
}  // namespace quillon::batch
#endif
