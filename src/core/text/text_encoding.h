// Turning the input's bytes into UTF-8 as they are read, and checking what comes out.
//
// Whatever cannot be decoded (a byte that cp1252 leaves undefined, a lone UTF-16 surrogate, an odd
// last byte) becomes the byte 0xFF, which never occurs in UTF-8: the row that holds it is then
// refused by the UTF-8 check, and its echo shows U+FFFD instead.
#pragma once

#include <string>
#include <string_view>

namespace quillon {

enum class Encoding { kUtf8, kUtf16, kCp1252, kLatin1 };

// "UTF-8", "UTF-16", "cp1252", "latin1".
const char* EncodingName(Encoding encoding);

class Utf8Transcoder {
 public:
  // `declared`: the encoding the user named, or nothing to go by the byte order mark (UTF-16 when
  // it is one, UTF-8 otherwise). A byte order mark is never part of the text.
  explicit Utf8Transcoder(const Encoding* declared);

  // Appends the UTF-8 of `bytes` to `out`; a character split between two calls is completed by
  // the second.
  void Feed(std::string_view bytes, std::string& out);
  // The input ended: anything left incomplete is undecodable.
  void Finish(std::string& out);

  Encoding encoding() const { return encoding_; }

 private:
  void FeedUtf16(std::string_view bytes, std::string& out);

  bool declared_ = false;
  bool started_ = false;
  bool big_endian_ = false;
  Encoding encoding_ = Encoding::kUtf8;
  std::string pending_;     // bytes of a character not yet complete (UTF-16) or of a byte order mark
  char16_t high_surrogate_ = 0;
};

bool IsValidUtf8(std::string_view text);

// No byte of `text` is 0x80 or above.
bool IsAscii(std::string_view text);

// `text` with every byte that is not part of a valid UTF-8 sequence replaced by U+FFFD.
std::string SanitizedUtf8(std::string_view text);

}  // namespace quillon
