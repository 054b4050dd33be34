// The workbook's zip: a member's bytes, however they were handed in (a few at a time, copied, or
// as large buffers taken whole), give one archive, byte for byte, that zlib inflates back to
// them. And a number cell takes a number's text as it is only where std::to_chars would write
// the same text for the double it reads as.
#if QUILLON_STAT_FILES
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <charconv>
#include <map>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "batch/zip_members.h"
#include "io/xlsx_parts.h"
#include "io/zip_file.h"

namespace quillon::batch {
namespace {

// A sheet's rows for the most part, with a stretch of random bytes that does not compress.
std::string MemberBytes(std::size_t rows) {
  std::mt19937 random(7);
  std::string bytes;
  for (std::size_t r = 0; r < rows; ++r) {
    bytes += "<row r=\"" + std::to_string(r + 2) + "\"><c r=\"A" + std::to_string(r + 2) + "\"><v>" +
             std::to_string(random() % 100000) + "</v></c></row>";
    if (r == rows / 2)
      for (int i = 0; i < 300000; ++i) bytes += static_cast<char>(random());
  }
  return bytes;
}

enum class Way { kAtOnce, kFewAtATime, kBuffersTaken };

std::string Archive(const std::string& head, const std::string& member, const std::string& small, Way way,
                    std::size_t threads) {
  const int fd = ::memfd_create("zip_file_test", 0);
  EXPECT_GE(fd, 0);
  std::string archive;
  {
    ZipFile zip(fd, threads);
    zip.Add("first.xml", small);
    zip.Add("empty.xml", "");
    zip.Begin("sheet.xml");
    zip.WriteHead(head);
    std::mt19937 random(11);
    for (std::size_t at = 0; at < member.size();) {
      std::size_t n = member.size() - at;
      if (way == Way::kFewAtATime) n = std::min<std::size_t>(n, 1 + random() % 5000);
      if (way == Way::kBuffersTaken) n = std::min<std::size_t>(n, random() % 2 ? random() % 300000 : random() % 20000);
      if (way == Way::kBuffersTaken && random() % 2) {
        std::string buffer = member.substr(at, n);
        zip.Write(buffer);
        EXPECT_TRUE(buffer.empty());
      } else {
        zip.Write(member.data() + at, n);
      }
      at += n;
    }
    std::string rewritten = head;
    rewritten[0] = 'H';
    zip.RewriteHead(rewritten);
    zip.End();
    zip.Add("last.xml", small);
    EXPECT_TRUE(zip.Finish());
  }
  const off_t size = ::lseek(fd, 0, SEEK_END);
  archive.resize(static_cast<std::size_t>(size));
  EXPECT_EQ(::pread(fd, archive.data(), archive.size(), 0), size);
  ::close(fd);
  return archive;
}

TEST(ZipFile, AMembersBytesMakeOneArchiveHoweverTheyCame) {
  const std::string head(600, 'h'), small = "<small/>";
  // Pieces are 128 KiB: a member of several, of one piece exactly, of less, and one that ends on
  // a piece's bound.
  for (const std::size_t rows : {std::size_t{60000}, std::size_t{3}, std::size_t{0}}) {
    const std::string member = MemberBytes(rows);
    for (const std::string& bytes : {member, member.substr(0, 128 << 10), member.substr(0, 4 << 17)}) {
      // Threads gather a piece's bytes when they take it, and none at once where there are none.
      const std::string at_once = Archive(head, bytes, small, Way::kAtOnce, 3);
      for (const std::size_t threads : {0, 1, 3}) {
        EXPECT_EQ(Archive(head, bytes, small, Way::kAtOnce, threads), at_once) << bytes.size() << " bytes, " << threads;
        EXPECT_EQ(Archive(head, bytes, small, Way::kFewAtATime, threads), at_once)
            << bytes.size() << " bytes, a few at a time, " << threads;
        EXPECT_EQ(Archive(head, bytes, small, Way::kBuffersTaken, threads), at_once)
            << bytes.size() << " bytes, taken whole, " << threads;
      }
      std::map<std::string, std::string> members = testing::ZipMembers(at_once);
      std::string rewritten = head;
      rewritten[0] = 'H';
      EXPECT_TRUE(members["sheet.xml"] == rewritten + bytes) << bytes.size() << " bytes";
      EXPECT_EQ(members["first.xml"], small);
      EXPECT_EQ(members["last.xml"], small);
      EXPECT_EQ(members["empty.xml"], "");
    }
  }
}

// The text std::to_chars writes for the double a text reads as.
std::string Rewritten(const std::string& text) {
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  char digits[64];
  return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

TEST(ShortestNumberText, ATextIsTakenOnlyWhereItIsWhatTheNumberWouldBeWritten) {
  struct Case {
    const char* text;
    bool taken;
  };
  const Case cases[] = {
      {"0", true},         {"-0", true},        {"7", true},       {"-12", true},     {"99999", true},
      {"10000", true},     {"100000", false},   {"123456", false}, {"007", false},    {"0.5", true},
      {"-0.5", true},      {"97.7974", true},   {"0.05", true},    {"0.005", true},   {"0.0005", false},
      {"0.00012", true},   {"0.000012", false}, {"1.50", false},   {"1.", false},     {".5", false},
      {"1e5", false},      {"", false},         {"-", false},      {"+1", false},     {"1,5", false},
      {"12345.678901234", true},                {"12345.6789012345", true},  {"12345.67890123456", false},          {"0.123456789012345", true},
      {"0.1234567890123456", false},            {"00.5", false},   {" 1", false},     {"NaN", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xlsx::IsShortestNumberText(c.text), c.taken) << c.text;
    if (c.taken) {
      EXPECT_EQ(Rewritten(c.text), c.text);
    }
  }
  // Random texts of digits, points and signs: none taken that would be written otherwise, and
  // every text std::to_chars writes for a number of few decimals taken where it has no exponent.
  std::mt19937 random(3);
  const std::string alphabet = "0123456789.-0";
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    for (std::size_t n = 1 + random() % 12; n > 0; --n) text += alphabet[random() % alphabet.size()];
    if (xlsx::IsShortestNumberText(text)) {
      EXPECT_EQ(Rewritten(text), text);
    }
    const double value = static_cast<double>(static_cast<std::int64_t>(random() % 2000000000) - 1000000000) /
                         std::vector<double>{1, 10, 100, 1e4, 1e6, 1e9}[random() % 6];
    char digits[64];
    const std::string written(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    if (written.find('e') == std::string::npos && written.find('.') != std::string::npos &&
        written.find('.') <= (value < 0 ? 6u : 5u)) {
      EXPECT_TRUE(xlsx::IsShortestNumberText(written)) << written;
    }
  }
}

}  // namespace
}  // namespace quillon::batch
#endif
