// The cases of an SPSS .sav file read straight from its data section, without ReadStat's value
// calls and its conversion of every text: the reading thread of a statistics file bounds every
// job that reads one. Only files whose every byte this reader reads as ReadStat reads it are
// taken here (FindSavCases); within them, a case that holds anything it is not sure of (a damaged
// command, a text that would need converting, the data ending in a place it does not expect) is
// left to ReadStat, which reads on from that case.
// tests/batch/sav_cases_test.cpp holds it to ReadStat's reading of the same files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::batch {

struct SavCasesLayout {
  std::uint64_t data_at = 0;       // where the first case begins
  bool compressed = false;         // bytecode compression (the header's 1), else none (0)
  std::vector<std::uint32_t> slots;  // each variable's 8-byte slots: 1 for a number
  std::vector<unsigned char> text;  // each variable's kind (1 for a text), read for every value
  std::size_t case_slots = 0;      // the slots of one case
};

// The layout of the file open as `fd`, where it is one read here: a little-endian "$FL2" file,
// uncompressed or bytecode-compressed with the bias 100, whose dictionary ends as the format
// says, with no very long texts (over 255 bytes, in segments) and SPSS's own system-missing value.
std::optional<SavCasesLayout> FindSavCases(int fd);

struct SavValue {
  bool is_text = false;
  bool system = false;  // a number's system-missing value
  double number = 0;
  std::string_view text;  // a text, as ReadStat hands it on
};

class SavCases {
 public:
  // `code_page`: empty where the file declares its texts UTF-8 (a text that is valid UTF-8 reads
  // as it is), else the code page ReadStat names, one byte a character, whose texts are converted
  // here as ReadStat converts them. `file_size`: the file's.
  SavCases(int fd, const SavCasesLayout& layout, const std::string& code_page, std::uint64_t file_size);
  ~SavCases();
  SavCases(const SavCases&) = delete;
  SavCases& operator=(const SavCases&) = delete;
  bool ready() const;  // false where the code page has no converter

  enum class Next { kCase, kEnd, kUnsure };
  // The next case into `values`, one a variable. kEnd: the data ends cleanly before it (the end
  // code, or the file's end between cases where `end_between_cases` says it may). kUnsure: the
  // case is ReadStat's to read; nothing of it is taken.
  Next Read(std::vector<SavValue>& values, bool end_between_cases);
  // The bytes of the file read up to the last case taken.
  std::uint64_t position() const { return case_end_; }

 private:
  bool Fill(std::size_t need);
  const unsigned char* Take8();  // the next 8 raw bytes, or null at the file's end
  int NextCode();                // the next command of a compressed case, -1 at the file's end

  int fd_;
  const SavCasesLayout& layout_;
  bool utf8_;
  std::vector<unsigned char> buffer_;
  std::size_t at_ = 0, end_ = 0;   // the unread bytes in buffer_
  std::uint64_t buffer_pos_ = 0;    // the file offset of buffer_[0]
  bool eof_ = false;
  unsigned char codes_[8] = {};
  int code_at_ = 8;
  std::uint64_t case_end_ = 0;  // where the last case taken ends
  std::uint64_t data_end_;       // where the data ends, as ReadStat reads it
  std::string texts_;      // the case's texts, each in its slots' room
  std::string converted_;  // a code page's texts in UTF-8, three bytes a byte at most
  void* converter_ = nullptr;  // iconv's, for a code page
};

// Whether `bytes` is UTF-8 as strict as any converter takes it: no overlong forms, surrogates
// or code points beyond U+10FFFF, and no sequence cut short.
bool IsStrictUtf8(std::string_view bytes);

}  // namespace quillon::batch
