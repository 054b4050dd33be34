/*
 * Picks the maker of a workbook or data file table by its format, for a whole table or for one
 * worker's part, and opens the scratch files. Without QUILLON_STAT_FILES each maker gives a table
 * whose Header sets the error and whose Row and Finish answer false, so callers need no case of
 * their own. The scratch functions are the same in both builds.
 */
#include "io/binary_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace quillon::batch {

#if QUILLON_STAT_FILES
std::unique_ptr<BinaryTable> MakeStatTable(Format format, unsigned workers);
std::unique_ptr<BinaryTable> MakeStatTablePart(Format format);

std::unique_ptr<BinaryTable> MakeBinaryTablePart(Format format) {
  return format == Format::kXlsx ? MakeXlsxTablePart(kXlsxMaxRows) : MakeStatTablePart(format);
}

std::unique_ptr<BinaryTable> MakeBinaryTable(Format format, unsigned workers) {
  return format == Format::kXlsx ? MakeXlsxTable(kXlsxMaxRows) : MakeStatTable(format, workers);
}
#else
namespace {
// A build without ReadStat and zlib (a cross build): the output is refused before any row.
class Unavailable : public BinaryTable {
 public:
  void Header(const std::vector<std::string>&, const std::vector<StatVariable>&) override {
    error_ = "this build of quillon-batch writes CSV and JSON lines only";
  }
  bool Row(const Field*, std::size_t) override { return false; }
  bool Finish(std::ostream&) override { return false; }
};
}  // namespace

std::unique_ptr<BinaryTable> MakeBinaryTable(Format, unsigned) { return std::make_unique<Unavailable>(); }
std::unique_ptr<BinaryTable> MakeBinaryTablePart(Format) { return std::make_unique<Unavailable>(); }
std::unique_ptr<BinaryTable> MakeXlsxTablePart(std::size_t) { return std::make_unique<Unavailable>(); }
std::unique_ptr<BinaryTable> MakeXlsxTable(std::size_t) { return std::make_unique<Unavailable>(); }
#endif

std::string ScratchFolder() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  return tmp && *tmp ? tmp : "/tmp";
}

int OpenScratchFile() {
  const std::string folder = ScratchFolder();
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // These three errors mean that the kernel or the folder's file system has no O_TMPFILE, so a
  // named file is made and unlinked at once. Any other, such as a missing folder, goes back with
  // errno as open left it.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  std::string name = folder + "/.quillon-scratch-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

}  // namespace quillon::batch
