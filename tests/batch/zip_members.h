// The members of a zip archive, inflated: a workbook's parts, to compare two workbooks part by
// part. Reads the local headers one after the other (sizes in the header or in its Zip64 record).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

namespace quillon::testing {

inline std::map<std::string, std::string> ZipMembers(const std::string& zip) {
  const auto le = [&zip](std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(zip[at + static_cast<std::size_t>(i)]);
    return v;
  };
  std::map<std::string, std::string> members;
  for (std::size_t at = 0; at + 30 <= zip.size() && le(at, 4) == 0x04034b50;) {
    const int method = static_cast<int>(le(at + 8, 2));
    std::uint64_t compressed = le(at + 18, 4), size = le(at + 22, 4);
    const std::size_t name_size = le(at + 26, 2), extra_size = le(at + 28, 2);
    const std::string name = zip.substr(at + 30, name_size);
    const std::size_t extra = at + 30 + name_size;
    if (compressed == 0xFFFFFFFF || size == 0xFFFFFFFF)
      for (std::size_t e = extra; e + 4 <= extra + extra_size; e += 4 + le(e + 2, 2))
        if (le(e, 2) == 0x0001) {
          size = le(e + 4, 8);
          compressed = le(e + 12, 8);
        }
    const std::size_t data = extra + extra_size;
    std::string& out = members[name];
    if (method == 0) {
      out = zip.substr(data, compressed);
    } else {
      out.resize(size);
      z_stream z{};
      inflateInit2(&z, -MAX_WBITS);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.data() + data));
      z.avail_in = static_cast<uInt>(compressed);
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(size);
      if (inflate(&z, Z_FINISH) != Z_STREAM_END) out = "(does not inflate)";
      inflateEnd(&z);
    }
    at = data + compressed;
  }
  return members;
}

}  // namespace quillon::testing
