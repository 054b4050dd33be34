// An SPSS file's cases read here (sav_cases.h) are the cases ReadStat reads: every cell the
// reader hands on, the error it ends with and its notes are the same read either way. The files
// are every SPSS file the tests have (real ones, our fixtures, the fuzz corpus's damaged ones) and
// many made here: dictionaries written by ReadStat's own writer (numbers and texts of many widths,
// missing values and ranges, value labels; texts in UTF-8 or Windows's code page), their data
// replaced by random cases, compressed or not, with the commands and bytes at the format's edges,
// cut short, run over or damaged.
#if QUILLON_STAT_FILES
#include <gtest/gtest.h>
#include <iconv.h>
#include <readstat.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "io/sav_cases.h"
#include "io/stat_file_reader.h"

namespace quillon::batch {
namespace {

namespace fs = std::filesystem;

// Everything a reading hands on, written out.
class Record : public StatRowSink {
 public:
  explicit Record(bool number_texts) : number_texts_(number_texts) {}
  void OnVariables(const std::vector<StatVariable>& variables) override {
    out.append("variables ").append(std::to_string(variables.size())).append("\n");
  }
  bool MakesNumberTexts() const override { return number_texts_; }
  bool OnRow(const StatCell* cells, std::size_t count) override {
    for (std::size_t i = 0; i < count; ++i) {
      const StatCell& c = cells[i];
      out += '[';
      out.append(c.display).append("|");
      out += c.display_is_number ? 'n' : '-';
      out += c.display_to_make ? 'm' : '-';
      out += std::to_string(static_cast<int>(c.display_clock));
      out.append("|").append(std::to_string(static_cast<int>(c.value.kind)));
      out.append(c.value.text).append("|");
      out += Bits(c.value.number);
      out += c.value.labelled ? "L" : "-";
      out.append(c.value.label).append("|");
      out += Bits(c.stored_number);
      out += c.stored_tag ? c.stored_tag : '0';
      out.append(c.stored_text).append("]");
    }
    out += '\n';
    return ++rows < stop_after;
  }
  static std::string Bits(double d) {
    if (std::isnan(d)) return "nan";
    std::uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return std::to_string(b);
  }
  std::string out;
  long rows = 0;
  long stop_after = 1L << 40;

 private:
  bool number_texts_;
};

struct Reading {
  std::string cells, outcome;
  SavCaseReport report;
};

Reading Read(const fs::path& file, SavCaseReader how, bool number_texts, long stop_after = 1L << 40) {
  Record record(number_texts);
  record.stop_after = stop_after;
  Reading r;
  std::vector<std::string> notes;
  const auto error = ReadStatFile(file.string(), InputFormat::kSav, record, std::nullopt, &notes, how, &r.report);
  r.cells = record.out;
  r.outcome = error ? *error : "ok";
  for (const std::string& note : notes) r.outcome.append("\n").append(note);
  return r;
}

struct Tally {
  int files = 0, own = 0, handed_over = 0, whole = 0;
};

// Read both ways; the same everything.
void ExpectSameReading(const fs::path& file, Tally& tally, bool number_texts) {
  const Reading theirs = Read(file, SavCaseReader::kReadStat, number_texts);
  const Reading ours = Read(file, SavCaseReader::kOwnWhereSure, number_texts);
  EXPECT_FALSE(theirs.report.own);
  EXPECT_EQ(ours.outcome, theirs.outcome) << file;
  EXPECT_EQ(ours.cells, theirs.cells) << file;
  ++tally.files;
  tally.own += ours.report.own;
  tally.handed_over += ours.report.handed_over_at >= 0;
  tally.whole += ours.report.own && ours.report.handed_over_at < 0;
}

TEST(SavCases, FilesOfSpssAndTheCorpusReadAsReadStatReadsThem) {
  const fs::path tests = QUILLON_BATCH_TESTS;
  Tally tally;
  for (const fs::path& folder : {tests / "realfiles", tests / "fixtures" / "stat", tests / ".." / "fuzz" / "stat_corpus"})
    for (const auto& entry : fs::directory_iterator(folder)) {
      std::ifstream in(entry.path(), std::ios::binary);
      char head[4] = {};
      in.read(head, 4);
      if (std::string_view(head, 4) != "$FL2" && std::string_view(head, 4) != "$FL3") continue;
      ExpectSameReading(entry.path(), tally, tally.files % 2 == 0);
    }
  EXPECT_GT(tally.files, 30);
  EXPECT_GT(tally.whole, 10);  // read here to their end
}

void Spill(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Declared {
  readstat_type_t type;
  std::size_t width;
  int missing;  // 0 none, 1 discrete values, 2 a range, 3 a range and a value
  bool labels;
};

// A dictionary of `variables` written by ReadStat, with one case of blanks and zeros, and where
// its data begins.
std::string Dictionary(const std::vector<Declared>& variables, bool compressed, std::uint64_t& data_at) {
  readstat_writer_t* writer = readstat_writer_init();
  readstat_set_data_writer(writer, [](const void* data, size_t len, void* ctx) -> ssize_t {
    static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), len);
    return static_cast<ssize_t>(len);
  });
  readstat_writer_set_compression(writer, compressed ? READSTAT_COMPRESS_ROWS : READSTAT_COMPRESS_NONE);
  std::vector<readstat_variable_t*> vs;
  for (std::size_t i = 0; i < variables.size(); ++i) {
    const Declared& d = variables[i];
    const std::string name = std::string("v").append(std::to_string(i));
    readstat_variable_t* v = readstat_add_variable(writer, name.c_str(), d.type, d.width);
    const bool text = d.type == READSTAT_TYPE_STRING;
    if (text && d.missing) {
      readstat_variable_add_missing_string_value(v, "b");
      readstat_variable_add_missing_string_value(v, "");
    } else if (d.missing == 1) {
      readstat_variable_add_missing_double_value(v, -1);
      readstat_variable_add_missing_double_value(v, 0.5);
    } else if (d.missing >= 2) {
      readstat_variable_add_missing_double_range(v, 7, 9);
      if (d.missing == 3) readstat_variable_add_missing_double_value(v, -DBL_MAX);
    }
    if (d.labels) {
      readstat_label_set_t* set = readstat_add_label_set(writer, text ? READSTAT_TYPE_STRING : READSTAT_TYPE_DOUBLE,
                                                         name.c_str());
      if (text) {
        readstat_label_string_value(set, "a", "the letter");
        readstat_label_string_value(set, "", "nothing");
      } else {
        readstat_label_double_value(set, 1, "one");
        readstat_label_double_value(set, 8, "eight");
      }
      readstat_variable_set_label_set(v, set);
    }
    vs.push_back(v);
  }
  std::string bytes;
  EXPECT_EQ(readstat_begin_writing_sav(writer, &bytes, 1), READSTAT_OK);
  EXPECT_EQ(readstat_begin_row(writer), READSTAT_OK);
  data_at = bytes.size();
  for (std::size_t i = 0; i < variables.size(); ++i)
    variables[i].type == READSTAT_TYPE_STRING ? readstat_insert_string_value(writer, vs[i], "")
                                               : readstat_insert_double_value(writer, vs[i], 0);
  EXPECT_EQ(readstat_end_row(writer), READSTAT_OK);
  EXPECT_EQ(readstat_end_writing(writer), READSTAT_OK);
  readstat_writer_free(writer);
  return bytes;
}

// Random cases for the variables, in the format's compressed commands or as raw slots, with the
// edges of both: the whole numbers a command holds, raw numbers that are no numbers or are the
// declared missing values, texts of blanks, NULs, UTF-8 and bytes that are none, and now and then
// a command that does not belong where it stands.
class Cases {
 public:
  // `clean_texts`: texts of blanks, ASCII and valid UTF-8 alone.
  Cases(std::mt19937& random, const std::vector<Declared>& variables, bool compressed, bool clean_texts)
      : random_(random), variables_(variables), compressed_(compressed), clean_texts_(clean_texts) {}

  std::string Make(int cases, int oddity_in) {
    for (int c = 0; c < cases; ++c)
      for (const Declared& d : variables_) {
        const std::size_t slots = d.type == READSTAT_TYPE_STRING ? (d.width + 7) / 8 : 1;
        const std::string text = d.type == READSTAT_TYPE_STRING ? Text(slots * 8) : std::string();
        for (std::size_t s = 0; s < slots; ++s) {
          if (compressed_ && Pick(oddity_in) == 0) {
            static const int kOdd[] = {0, 252, 254, 255, 1, 253};
            const int code = kOdd[Pick(6)];
            Command(code, code == 253 ? Raw8(text, s) : std::string());
            continue;
          }
          if (d.type != READSTAT_TYPE_STRING) {
            Number();
          } else {
            const std::string slot = text.substr(s * 8, 8);
            if (compressed_ && slot == std::string(8, ' ') && Pick(3) > 0) Command(254, {});
            else Command(253, slot);
          }
        }
      }
    Flush();
    return out_;
  }
  void End() {
    if (compressed_) {
      Command(252, {});
      Flush();
    }
  }
  void ZeroPad() {
    if (compressed_) {
      if (at_ > 0) Flush();
      else out_.append(8, '\0');
    }
  }
  const std::string& bytes() const { return out_; }

 private:
  int Pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
  void Number() {
    if (!compressed_) return Raw(RawNumber());
    const int k = Pick(10);
    if (k < 5) return Command(1 + Pick(251), {});
    if (k < 6) return Command(255, {});
    Command(253, RawNumber());
  }
  std::string RawNumber() {
    static const double kEdges[] = {0.0,  -0.0, 1.5, -99, 151, 152, 7, 9, 8, 0.5, -1, 1, 1e300, -1e-300,
                                    NAN,  INFINITY, -INFINITY, DBL_MAX, -DBL_MAX, std::nextafter(-DBL_MAX, 0.0),
                                    DBL_MIN, 4.9e-324};
    // NaNs of either sign, quiet and signalling, with a payload.
    static const std::uint64_t kNaNs[] = {0x7ff8000000000000ull, 0xfff8000000000000ull, 0x7ff0000000000001ull,
                                          0xfff4000000000abcull};
    const double d = Pick(3) == 0 ? std::ldexp(static_cast<double>(random_()), Pick(80) - 40)
                                  : kEdges[Pick(static_cast<int>(std::size(kEdges)))];
    std::string b(8, '\0');
    std::memcpy(b.data(), &d, 8);
    if (Pick(12) == 0) std::memcpy(b.data(), &kNaNs[Pick(4)], 8);
    return b;
  }
  std::string Text(std::size_t room) {
    static const char* const kPieces[] = {"a", "b", " ", "  ", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80",
                                          "\xff", "\xc3", "\xed\xa0\x80", "\xc0\xaf", "z", "\x7f", "\t",
                                          // In Windows's code page: three euro signs, and a byte it lacks.
                                          "\x80\x80\x80", "\x81"};
    std::string t;
    const int kind = Pick(8);
    if (kind == 0) return std::string(room, ' ');
    if (kind == 1) t = Pick(2) ? "a" : "b";
    const int pieces = clean_texts_ ? 7 : static_cast<int>(std::size(kPieces));
    while (kind > 1 && t.size() < room && Pick(4) > 0) {
      const int p = Pick(pieces + 6);
      if (p < static_cast<int>(std::size(kPieces)) && p >= pieces) continue;
      t += p < static_cast<int>(std::size(kPieces)) ? kPieces[p] : "word";
    }
    if (kind == 2 && !t.empty()) t[Pick(static_cast<int>(t.size()))] = '\0';
    t.resize(room, Pick(5) == 0 ? '\0' : ' ');
    return t;
  }
  std::string Raw8(const std::string& text, std::size_t s) {
    return text.empty() ? RawNumber() : text.substr(s * 8, 8);
  }
  void Raw(const std::string& eight) { out_ += eight; }
  void Command(int code, const std::string& raw) {
    if (!compressed_) return Raw(raw.empty() ? std::string(8, ' ') : raw);
    codes_[at_++] = static_cast<char>(code);
    if (code == 253) pending_ += raw.empty() ? std::string(8, 'x') : raw;
    if (at_ == 8) Flush();
  }
  void Flush() {
    if (!compressed_ || at_ == 0) return;
    out_.append(codes_, 8);
    out_ += pending_;
    pending_.clear();
    std::memset(codes_, 0, sizeof codes_);
    at_ = 0;
  }

  std::mt19937& random_;
  const std::vector<Declared>& variables_;
  bool compressed_, clean_texts_;
  std::string out_, pending_;
  char codes_[8] = {};
  int at_ = 0;
};

TEST(SavCases, RandomCasesAtTheFormatsEdgesReadAsReadStatReadsThem) {
  const fs::path folder = fs::temp_directory_path() / std::string("sav_cases_").append(std::to_string(::getpid()));
  fs::create_directories(folder);
  const char* seed = std::getenv("QUILLON_SAV_CASES_SEED");  // another run's files, to look further
  std::mt19937 random(seed ? static_cast<unsigned>(std::atoi(seed)) : 20261231u);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  static const std::size_t kWidths[] = {1, 3, 8, 9, 16, 20, 255};
  Tally tally;
  const char* files = std::getenv("QUILLON_SAV_CASES_FILES");
  for (int f = 0; f < (files ? std::atoi(files) : 600); ++f) {
    std::vector<Declared> variables;
    const int count = 1 + pick(6);
    for (int v = 0; v < count; ++v) {
      const bool text = pick(2) == 0;
      variables.push_back({text ? READSTAT_TYPE_STRING : READSTAT_TYPE_DOUBLE,
                           text ? kWidths[pick(static_cast<int>(std::size(kWidths)))] : 0, pick(4), pick(3) == 0});
    }
    const bool compressed = pick(3) > 0;
    std::uint64_t data_at = 0;
    std::string file = Dictionary(variables, compressed, data_at).substr(0, data_at);
    // Some files are long, so that their data spans many of ReadStat's blocks and the reader's.
    const int cases = f % 40 == 7 ? 2000 + pick(4000) : pick(40);
    // Most files hold only cases this reader takes; others have an odd command now and then.
    Cases made(random, variables, compressed, pick(2) == 0);
    made.Make(cases, pick(3) == 0 ? 30 + pick(200) : 1 << 30);
    const int ending = pick(8);
    if (ending < 4) made.End();
    if (ending == 4) made.ZeroPad();
    std::string data = made.bytes();
    const int damage = pick(10);
    if (damage == 0) data.resize(data.size() - std::min<std::size_t>(data.size(), 1 + static_cast<std::size_t>(pick(9))));
    if (damage == 1) data += std::string(1 + static_cast<std::size_t>(pick(16)), static_cast<char>(pick(256)));
    if (damage == 2 && !data.empty()) data[static_cast<std::size_t>(pick(static_cast<int>(data.size())))] ^= 0x40;
    file += data;
    // The header's count: the cases made, or fewer, more, or not known.
    const std::int32_t declared[] = {cases, cases, cases, -1, cases > 0 ? cases - 1 : 0, cases + 1};
    const std::int32_t n = declared[pick(6)];
    std::memcpy(file.data() + 80, &n, 4);
    // A quarter of the files declare their texts in Windows's code page, which ReadStat converts:
    // the character code of the machine record (ReadStat's writer declares 65001, UTF-8).
    if (pick(4) == 0) {
      const std::string record("\x07\0\0\0\x03\0\0\0\x04\0\0\0\x08\0\0\0", 16);
      const std::size_t at = file.find(record);
      ASSERT_NE(at, std::string::npos);
      const std::int32_t code = 1252;
      std::memcpy(file.data() + at + record.size() + 28, &code, 4);
    }
    const fs::path path = folder / std::string("f").append(std::to_string(f)).append(".sav");
    Spill(path, file);
    SCOPED_TRACE(path.string());
    ExpectSameReading(path, tally, f % 2 == 0);
    if (HasFailure()) break;  // the file stays to be looked at
    fs::remove(path);
  }
  if (!HasFailure()) fs::remove_all(folder);
  std::printf("%d files: %d read here to their end, %d handed to ReadStat\n", tally.files, tally.whole, tally.handed_over);
  // Both ways of ending were met: read here to the end, and handed to ReadStat on the way.
  EXPECT_GT(tally.whole, 100);
  EXPECT_GT(tally.handed_over, 50);
}

// A sink that stops the reading stops it here too, at the same case.
TEST(SavCases, AStopAskedForStopsAtThatCase) {
  const fs::path file = fs::path(QUILLON_BATCH_TESTS) / "fixtures" / "stat" / "study.sav";
  const Reading theirs = Read(file, SavCaseReader::kReadStat, false, 3);
  const Reading ours = Read(file, SavCaseReader::kOwnWhereSure, false, 3);
  EXPECT_TRUE(ours.report.own);
  EXPECT_EQ(ours.outcome, "ok");
  EXPECT_EQ(ours.cells, theirs.cells);
  EXPECT_EQ(std::count(ours.cells.begin(), ours.cells.end(), '\n'), 4);  // the variables and 3 cases
}

// Whether glibc's converter takes the bytes from UTF-8 to UTF-8 whole and unchanged, as
// ReadStat's conversion of a UTF-8 file's text does.
bool ConverterTakesWhole(const std::string& bytes) {
  iconv_t converter = iconv_open("UTF-8", "UTF-8");
  std::string out(bytes.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(bytes.data());
  char* to = out.data();
  std::size_t in_left = bytes.size(), out_left = out.size();
  const std::size_t status = iconv(converter, &in, &in_left, &to, &out_left);
  iconv_close(converter);
  out.resize(out.size() - out_left);
  return status != static_cast<std::size_t>(-1) && in_left == 0 && out == bytes;
}

TEST(SavCases, StrictUtf8TakesNothingTheConverterRefuses) {
  std::vector<std::string> cases = {
      "", "plain ascii text", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xf4\x8f\xbf\xbf", "\xed\x9f\xbf",
      "\xee\x80\x80", "\xc3", "\xe2\x82", "\xc0\xaf", "\xe0\x9f\xbf", "\xf0\x8f\xbf\xbf", "\xed\xa0\x80",
      "\xf4\x90\x80\x80", "\xff", "\x80", "abcdefgh\x80", "abcdefg\xc3\xa9"};
  // And random bytes, most of them from the edges of UTF-8's forms.
  std::mt19937 random(7);
  static const unsigned char kBytes[] = {'a', ' ', 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xc1, 0xc2,
                                         0xdf, 0xe0, 0xe1, 0xec, 0xed, 0xee, 0xef, 0xf0, 0xf1, 0xf3, 0xf4, 0xf5, 0xff};
  for (int k = 0; k < 200000; ++k) {
    std::string s(random() % 12, ' ');
    for (char& c : s) c = static_cast<char>(kBytes[random() % std::size(kBytes)]);
    cases.push_back(s);
  }
  int valid = 0;
  for (const std::string& c : cases) {
    // glibc also takes code points beyond U+10FFFF, which are left to it.
    if (IsStrictUtf8(c)) {
      EXPECT_TRUE(ConverterTakesWhole(c)) << testing::PrintToString(c);
    } else if (ConverterTakesWhole(c)) {
      EXPECT_TRUE(c.find_first_of("\xf4\xf5\xf6\xf7") != std::string::npos) << testing::PrintToString(c);
    }
    valid += IsStrictUtf8(c);
  }
  EXPECT_GT(valid, 1000);
}

}  // namespace
}  // namespace quillon::batch
#endif
