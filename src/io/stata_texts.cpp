#include "io/stata_texts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>
#include <utility>

namespace quillon::batch {
namespace {

// Reads `size` bytes at `at`; false when the file ends first.
bool ReadAt(int fd, std::uint64_t at, void* into, std::size_t size) {
  auto* bytes = static_cast<char*>(into);
  for (std::size_t done = 0; done < size;) {
    const ssize_t got = ::pread(fd, bytes + done, size - done, static_cast<off_t>(at + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// An unsigned integer of `size` bytes in the file's byte order.
std::uint64_t Unsigned(const unsigned char* bytes, std::size_t size, bool big_endian) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i)
    value |= static_cast<std::uint64_t>(bytes[big_endian ? size - 1 - i : i]) << (8 * i);
  return value;
}

// The bytes a variable of Stata type `type` takes in a case (formats 117 to 119).
long long TypeBytes(unsigned type) {
  if (type >= 1 && type <= 2045) return type;  // strN
  switch (type) {
    case 32768: return 8;  // strL: the key of its text
    case 65526: return 8;  // double
    case 65527: return 4;  // float
    case 65528: return 4;  // long
    case 65529: return 2;  // int
    case 65530: return 1;  // byte
    default: break;
  }
  return -1;
}

constexpr std::uint64_t kMaxText = std::uint64_t{1} << 31;

}  // namespace

StataTexts::StataTexts(StataTexts&& other) noexcept { *this = std::move(other); }

StataTexts& StataTexts::operator=(StataTexts&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    release_ = other.release_;
    big_endian_ = other.big_endian_;
    data_at_ = other.data_at_;
    row_bytes_ = other.row_bytes_;
    rows_ = other.rows_;
    offsets_ = std::move(other.offsets_);
    widths_ = std::move(other.widths_);
    row_read_ = other.row_read_;
    row_ = std::move(other.row_);
    texts_ = std::move(other.texts_);
  }
  return *this;
}

StataTexts::~StataTexts() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<StataTexts> StataTexts::Load(const std::string& path, std::string& problem) {
  StataTexts s;
  s.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (s.fd_ < 0) return std::nullopt;  // the main reading says why
  char head[1024] = {};
  const ssize_t got = ::pread(s.fd_, head, sizeof head, 0);
  const std::string_view h(head, got > 0 ? static_cast<std::size_t>(got) : 0);
  constexpr std::string_view kStart = "<stata_dta><header><release>";
  if (h.size() >= 4 && (h[0] == 113 || h[0] == 114 || h[0] == 115) && (h[1] == 1 || h[1] == 2) && h[2] == 1)
    return LoadOld(std::move(s), h, problem);
  if (h.substr(0, kStart.size()) != kStart || h.size() < kStart.size() + 3) return std::nullopt;
  const std::string_view release = h.substr(kStart.size(), 3);
  if (release != "117" && release != "118" && release != "119") return std::nullopt;
  s.release_ = (release[2] - '0') + 110;
  const auto order = h.find("<byteorder>");
  if (order == std::string_view::npos) return std::nullopt;
  s.big_endian_ = h.substr(order + 11, 3) == "MSF";
  const auto* u = reinterpret_cast<const unsigned char*>(head);
  const auto k_at = h.find("<K>");
  const auto n_at = h.find("<N>");
  const auto map_at = h.find("<map>");
  const std::size_t k_size = s.release_ == 119 ? 4 : 2;
  const std::size_t n_size = s.release_ == 117 ? 4 : 8;
  if (k_at == std::string_view::npos || n_at == std::string_view::npos || map_at == std::string_view::npos ||
      map_at + 5 + 14 * 8 > h.size() || k_at + 3 + k_size > h.size() || n_at + 3 + n_size > h.size()) {
    problem = "its header cannot be read for its long texts (strL)";
    return std::nullopt;
  }
  const std::uint64_t variables = Unsigned(u + k_at + 3, k_size, s.big_endian_);
  struct stat st {};
  if (::fstat(s.fd_, &st) != 0) return std::nullopt;
  const auto file_size = static_cast<std::uint64_t>(st.st_size);
  // No more variables than the file has bytes for their types (ReadStat has read the dictionary
  // already; a header that says otherwise is damaged, and left to it).
  if (variables == 0 || variables * 2 > file_size) return std::nullopt;
  s.rows_ = Unsigned(u + n_at + 3, n_size, s.big_endian_);
  std::uint64_t map[14];
  for (int i = 0; i < 14; ++i) map[i] = Unsigned(u + map_at + 5 + 8 * i, 8, s.big_endian_);

  // The variables' types, hence each one's place in a case.
  std::vector<unsigned char> types(variables * 2);
  if (!ReadAt(s.fd_, map[2] + std::strlen("<variable_types>"), types.data(), types.size())) {
    problem = "its variables' types cannot be read for its long texts (strL)";
    return std::nullopt;
  }
  s.offsets_.resize(variables);
  s.widths_.resize(variables);
  bool any = false;
  for (std::uint64_t v = 0; v < variables; ++v) {
    const auto type = static_cast<unsigned>(Unsigned(types.data() + 2 * v, 2, s.big_endian_));
    const long long bytes = TypeBytes(type);
    if (bytes < 0) {
      problem = "variable " + std::to_string(v + 1) + " has a type (" + std::to_string(type) +
                ") no Stata release writes";
      return std::nullopt;
    }
    s.offsets_[v] = static_cast<long long>(s.row_bytes_);
    // A strL of every release (one reading for all), a strN of those that write UTF-8.
    s.widths_[v] = type == 32768 ? -1 : type <= 2045 ? static_cast<int>(type) : 0;
    any = any || s.widths_[v] != 0;
    s.row_bytes_ += static_cast<std::uint64_t>(bytes);
  }
  if (!any) return std::nullopt;
  // A case is read whole; one wider than a Stata release writes (32,767 variables of 2,045
  // bytes: 67 MB) is a damaged header.
  if (s.row_bytes_ > (std::uint64_t{1} << 27)) {
    problem = "its cases are wider than any Stata release writes; the file is damaged";
    return std::nullopt;
  }
  s.data_at_ = map[9] + std::strlen("<data>");

  // The table of texts: "GSO", v, o, t, len, the bytes; 117 gives o 4 bytes, later 8.
  std::uint64_t at = map[10] + std::strlen("<strls>");
  const std::size_t o_size = s.release_ == 117 ? 4 : 8;
  for (;;) {
    unsigned char entry[3 + 4 + 8 + 1 + 4];
    const std::size_t entry_size = 3 + 4 + o_size + 1 + 4;
    if (!ReadAt(s.fd_, at, entry, 3)) break;
    if (std::memcmp(entry, "GSO", 3) != 0) break;  // "</strls>"
    if (!ReadAt(s.fd_, at, entry, entry_size)) {
      problem = "its table of long texts (strL) is cut short";
      return std::nullopt;
    }
    Key key{Unsigned(entry + 3, 4, s.big_endian_), Unsigned(entry + 7, o_size, s.big_endian_)};
    const unsigned char kind = entry[7 + o_size];
    const std::uint64_t length = Unsigned(entry + 8 + o_size, 4, s.big_endian_);
    if (length > kMaxText || at + entry_size + length > file_size) {
      problem = "its table of long texts (strL) is damaged";
      return std::nullopt;
    }
    std::string text(length, '\0');
    if (!ReadAt(s.fd_, at + entry_size, text.data(), text.size())) {
      problem = "its table of long texts (strL) is cut short";
      return std::nullopt;
    }
    // An ASCII text (130) ends in a zero byte that is not part of it; a binary one (129) is taken
    // as it stands.
    if (kind == 130 && !text.empty() && text.back() == '\0') text.pop_back();
    s.texts_[key] = std::move(text);
    at += entry_size + length;
  }
  return s;
}

std::optional<StataTexts> StataTexts::LoadOld(StataTexts s, std::string_view h, std::string& problem) {
  // Formats 113 to 115 (Stata 8 to 12): a 109-byte header (the number of variables at 4, of
  // cases at 6), then each variable's type, name (33), the sort list, format (12 in 113, 49
  // later), value label name (33) and label (81), the expansion fields, and the cases.
  s.release_ = static_cast<unsigned char>(h[0]);
  s.big_endian_ = h[1] == 1;
  const auto* u = reinterpret_cast<const unsigned char*>(h.data());
  if (h.size() < 109) return std::nullopt;
  const std::uint64_t variables = Unsigned(u + 4, 2, s.big_endian_);
  s.rows_ = Unsigned(u + 6, 4, s.big_endian_);
  struct stat st {};
  if (variables == 0 || ::fstat(s.fd_, &st) != 0) return std::nullopt;
  const auto file_size = static_cast<std::uint64_t>(st.st_size);
  std::vector<unsigned char> types(variables);
  if (!ReadAt(s.fd_, 109, types.data(), types.size())) return std::nullopt;
  s.offsets_.resize(variables);
  s.widths_.resize(variables);
  bool any = false;
  for (std::uint64_t v = 0; v < variables; ++v) {
    const unsigned type = types[v];
    long long bytes = type >= 1 && type <= 244 ? type
                      : type == 251             ? 1
                      : type == 252             ? 2
                      : type == 253 || type == 254 ? 4
                      : type == 255             ? 8
                                                : -1;
    if (bytes < 0) return std::nullopt;  // left to ReadStat, which says what is wrong
    s.offsets_[v] = static_cast<long long>(s.row_bytes_);
    s.widths_[v] = type <= 244 ? static_cast<int>(type) : 0;
    any = any || s.widths_[v] != 0;
    s.row_bytes_ += static_cast<std::uint64_t>(bytes);
  }
  if (!any || s.row_bytes_ > (std::uint64_t{1} << 27)) return std::nullopt;
  const std::uint64_t format_bytes = s.release_ == 113 ? 12 : 49;
  std::uint64_t at = 109 + variables * (1 + 33 + format_bytes + 33 + 81) + (variables + 1) * 2;
  // The expansion fields: a type byte and a 4-byte length each, until both are 0.
  for (int fields = 0;; ++fields) {
    unsigned char field[5];
    if (fields > 1000000 || !ReadAt(s.fd_, at, field, sizeof field)) return std::nullopt;
    const std::uint64_t length = Unsigned(field + 1, 4, s.big_endian_);
    at += 5;
    if (field[0] == 0 && length == 0) break;
    at += length;
  }
  s.data_at_ = at;
  if (s.data_at_ + s.rows_ * s.row_bytes_ > file_size) return std::nullopt;
  (void)problem;
  return s;
}

bool StataTexts::Text(long long row, std::size_t variable, std::string& text) {
  text.clear();
  if (!Reads(variable) || row < 0 || static_cast<std::uint64_t>(row) >= rows_) return false;
  if (row != row_read_) {
    row_.resize(row_bytes_);
    if (!ReadAt(fd_, data_at_ + static_cast<std::uint64_t>(row) * row_bytes_, row_.data(), row_.size())) return false;
    row_read_ = row;
  }
  const unsigned char* cell = row_.data() + offsets_[variable];
  if (widths_[variable] > 0) {
    // Up to the first zero byte: the blanks before it are the text's own.
    const auto* end = static_cast<const unsigned char*>(std::memchr(cell, 0, static_cast<std::size_t>(widths_[variable])));
    text.assign(reinterpret_cast<const char*>(cell), end ? static_cast<std::size_t>(end - cell) : static_cast<std::size_t>(widths_[variable]));
    return true;
  }
  Key key{};
  if (release_ == 117) {
    key = {Unsigned(cell, 4, big_endian_), Unsigned(cell + 4, 4, big_endian_)};
  } else {
    // v in the first 2 (118) or 3 (119) bytes, o in the rest, each in the file's byte order.
    const std::size_t v_size = release_ == 118 ? 2 : 3;
    if (big_endian_)
      key = {Unsigned(cell, v_size, true), Unsigned(cell + v_size, 8 - v_size, true)};
    else
      key = {Unsigned(cell, v_size, false), Unsigned(cell + v_size, 8 - v_size, false)};
  }
  if (key.v == 0 && key.o == 0) return true;  // an empty text
  const auto found = texts_.find(key);
  if (found == texts_.end()) return false;
  text = found->second;
  return true;
}

}  // namespace quillon::batch
