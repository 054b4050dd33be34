// An output written in blocks by a thread beside its writer: every byte arrives, in order, in
// pieces of every size; a write that fails stops the rest and is told at the next block or the
// flush, and what was committed before stays.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "batch/own_scratch_file.h"
#include "io/block_writer.h"
#include "io/safe_file_stream.h"

namespace quillon {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(BlockWriter, AnOutputOfManyBlocksArrivesWholeAndInOrder) {
  // Pieces of one byte to more than a block (256 KiB), their bytes unlike their neighbours'.
  std::string expected;
  for (std::size_t n = 0; expected.size() < (3u << 20); n = n * 7 + 13) {
    const std::size_t size = n % 300001;
    for (std::size_t i = 0; i < size; ++i) expected.push_back(static_cast<char>('a' + (expected.size() * 31 + n) % 26));
  }
  const testing::OwnScratchFile scratch("blocks.out");
  const std::string& path = scratch.path;
  {
    SafeFileStream file(path);
    std::size_t at = 0;
    for (std::size_t n = 1; at < expected.size(); n = n * 3 % 400009 + 1) {
      const std::size_t size = std::min(n, expected.size() - at);
      if (size == 1) file.stream().put(expected[at]);
      else file.stream().write(expected.data() + at, static_cast<std::streamsize>(size));
      at += size;
    }
    file.Commit();
  }
  const std::string written = ReadAll(path);
  EXPECT_EQ(written.size(), expected.size());
  EXPECT_TRUE(written == expected);
}

TEST(BlockWriter, AFailedWriteStopsTheRestAndIsTold) {
  std::vector<std::string> written;
  BlockWriter writer([&written](std::string_view bytes) {
    if (written.size() == 1) return false;  // the second block fails
    written.emplace_back(bytes);
    return true;
  });
  std::string block = "first, and more";
  EXPECT_TRUE(writer.Give(block, 5));
  block = "second";
  EXPECT_TRUE(writer.Give(block, 6));  // taken; its failure is not known yet
  EXPECT_EQ(block, "first, and more");  // the block written before, to be filled again
  EXPECT_FALSE(writer.Wait());
  block = "third";
  EXPECT_FALSE(writer.Give(block, 5));
  EXPECT_FALSE(writer.Wait());
  EXPECT_EQ(written, std::vector<std::string>{"first"});
}

}  // namespace
}  // namespace quillon
