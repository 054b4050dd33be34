// The reader reads each value's fields where ReadStat offers accessors (readstat_value_facts.h):
// they must answer as the accessors do, for every value of every statistics file the tests have
// (real files of SPSS, Stata and SAS, our fixtures, and the fuzz corpus's damaged ones), parsed
// as each format ReadStat reads.
#if QUILLON_STAT_FILES
#include <gtest/gtest.h>
#include <readstat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "io/readstat_value_facts.h"

namespace quillon::batch {
namespace {

namespace fs = std::filesystem;

struct Tally {
  long values = 0;
  long numbers = 0, texts = 0, system = 0, tagged = 0;
  std::string file;
};

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

int OnVariable(int, readstat_variable_t*, const char*, void*) { return READSTAT_HANDLER_OK; }

int OnValue(int obs, readstat_variable_t* variable, readstat_value_t value, void* ctx) {
  auto& t = *static_cast<Tally*>(ctx);
  const ValueFacts f = FactsOf(value);
  const bool text = readstat_value_type_class(value) == READSTAT_TYPE_CLASS_STRING;
  const bool system = readstat_value_is_system_missing(value) != 0;
  const bool tagged = readstat_value_is_tagged_missing(value) != 0;
  SCOPED_TRACE(std::string(t.file).append(", case ").append(std::to_string(obs)).append(", variable ").append(
      std::to_string(readstat_variable_get_index(variable))));
  EXPECT_EQ(f.text, text);
  EXPECT_EQ(f.system, system);
  EXPECT_EQ(f.tagged, tagged);
  // With no variable, ReadStat's missingness is the value's own.
  EXPECT_EQ(system || tagged, readstat_value_is_missing(value, nullptr) != 0);
  if (tagged) {
    EXPECT_EQ(f.tag, readstat_value_tag(value));
  }
  if (text) {
    EXPECT_EQ(f.string, readstat_string_value(value));
    ++t.texts;
  } else if (!system && !tagged) {
    ++t.numbers;
    if (readstat_value_type(value) == READSTAT_TYPE_FLOAT) {
      EXPECT_TRUE(f.is_float);
      EXPECT_TRUE(SameBits(f.float_number, readstat_float_value(value)));
    } else {
      EXPECT_TRUE(SameBits(f.number, readstat_double_value(value))) << f.number << " " << readstat_double_value(value);
    }
  }
  t.system += system;
  t.tagged += tagged;
  ++t.values;
  return READSTAT_HANDLER_OK;
}

TEST(ReadStatValueFacts, TheFieldsAnswerAsTheAccessorsDo) {
  const fs::path tests = QUILLON_BATCH_TESTS;
  std::vector<fs::path> files;
  for (const fs::path& folder : {tests / "realfiles", tests / "fixtures" / "stat", tests / ".." / "fuzz" / "stat_corpus"})
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file()) files.push_back(entry.path());
  ASSERT_GT(files.size(), 500u);
  using Parse = readstat_error_t (*)(readstat_parser_t*, const char*, void*);
  const Parse parsers[] = {readstat_parse_sav, readstat_parse_dta, readstat_parse_sas7bdat, readstat_parse_por,
                           readstat_parse_xport};
  Tally tally;
  for (const fs::path& file : files) {
    tally.file = file.filename().string();
    for (const Parse parse : parsers) {
      readstat_parser_t* parser = readstat_parser_init();
      readstat_set_variable_handler(parser, OnVariable);
      readstat_set_value_handler(parser, OnValue);
      parse(parser, file.c_str(), &tally);  // a file of another format, or a damaged one, fails
      readstat_parser_free(parser);
    }
  }
  // Every kind of value was met.
  EXPECT_GT(tally.values, 10000);
  EXPECT_GT(tally.numbers, 1000);
  EXPECT_GT(tally.texts, 1000);
  EXPECT_GT(tally.system, 10);
  EXPECT_GT(tally.tagged, 10);
}

}  // namespace
}  // namespace quillon::batch
#endif
