// SPSS's compressed rows, made as ReadStat makes them, byte for byte: parts of a file's rows are
// written side by side with no ReadStat writer each and no call per value.
//
// A row is a run of 8-byte slots (a number takes one, a text its storage width's). Their commands
// come in blocks of eight, each block followed by the slots it does not say in full:
//   1 to 251  a whole number from -99 to 151, the command less 100
//   253       the 8 bytes follow as they stand
//   254       eight blanks
//   255       system missing (and -DBL_MAX, which is its value)
//   252       the end of the file, after the last row's commands
//   0         nothing (the rest of a block)
// Every row starts a block of its own, and a row that fills its last block starts another,
// left empty. A text longer than 255 bytes lies in segments of 256 bytes, 255 of each taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::batch {

class SavRows {
 public:
  // Each variable's storage width in bytes as its file declares it; 0 for a number.
  explicit SavRows(std::vector<std::size_t> widths);

  // A row's cells one by one in the variables' order, between BeginRow and EndRow.
  void BeginRow();
  void Number(double value) {
    ++next_;
    // SPSS's system-missing value is -DBL_MAX: that number is written as its command.
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    if (bits == kSystemMissingBits) {
      Command(kSystemMissingCommand);
    } else if (value > -100 && value < 152 && static_cast<int>(value) == value) {
      Command(static_cast<unsigned char>(static_cast<int>(value) + 100));
    } else {
      Raw(reinterpret_cast<const char*>(&value));
      Command(kRawCommand);
    }
  }
  void Missing();  // system missing, or blanks for a text
  // The text up to its first NUL, as a C string is. False, with nothing written, where it is
  // longer than its storage.
  bool Text(std::string_view text);
  // The row onto `out`; `last`: the file's last row, which marks the file's end.
  void EndRow(bool last, std::string& out);

 private:
  static constexpr unsigned char kRawCommand = 253, kSystemMissingCommand = 255;
  static constexpr std::uint64_t kSystemMissingBits = 0xFFEFFFFFFFFFFFFFULL;

  void Command(unsigned char command) {
    row_[block_ + commands_] = static_cast<char>(command);
    if (++commands_ == 8) OpenBlock();
  }
  void OpenBlock() {
    block_ = end_;
    std::memset(row_.data() + end_, 0, 8);
    end_ += 8;
    commands_ = 0;
  }
  void Raw(const char* bytes) {
    // The slot's bytes follow the block, before the command that may open the next.
    std::memcpy(row_.data() + end_, bytes, 8);
    end_ += 8;
  }
  void LongText(std::string_view text, std::size_t width);

  std::vector<std::size_t> widths_;
  std::vector<char> row_;     // the row being made, as long as the longest a row can be
  std::size_t end_ = 0;       // the row's bytes so far
  std::size_t block_ = 0;     // where the current block of commands begins
  std::size_t commands_ = 0;  // the commands in it
  std::size_t next_ = 0;      // the variable the next cell is for
  std::string padded_;        // a long text laid out in its storage
};

}  // namespace quillon::batch
