// The save dialog's folder: the first writable one of the chosen name's, the last used, the
// documents and the home folder; never a folder that refuses new files.
#include "platform/save_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "fakes/scratch.h"

namespace quillon::testing {
namespace {

TEST(SaveFolder, TheFirstWritableFolderInOrder) {
  ScratchDir d;
  const std::string last = d / "last", docs = d / "Documents", home = d.path().string();
  std::filesystem::create_directory(last);
  std::filesystem::create_directory(docs);
  struct Case {
    const char* what;
    std::string proposal, last, documents, home, folder;
  };
  const Case cases[] = {
      {"the chosen name's folder", last + "/results.txt", "", docs, home, last},
      {"a bare name: the last folder", "results.txt", last, docs, home, last},
      {"first time: documents", "results.txt", "", docs, home, docs},
      {"no documents folder: home", "results.txt", "", d / "missing", home, home},
      {"a folder that is gone: documents", d / "gone/results.txt", d / "gone", docs, home, docs},
      {"nothing at all", "results.txt", "", "", "", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseSaveFolder(c.proposal, c.last, c.documents, c.home), c.folder) << c.what;
}

TEST(SaveFolder, AFolderThatRefusesNewFilesIsPassedOver) {
  ScratchDir d, ro;
  TmpfsMount mount(ro.path().string(), "size=16k");
  if (!mount.mounted() || !mount.MakeReadOnly()) GTEST_SKIP() << "needs root for a read-only folder";
  EXPECT_EQ(ChooseSaveFolder(ro / "results.txt", ro.path().string(), ro.path().string(), d.path().string()),
            d.path().string());
  // The root folder, where a program started from a menu may be: never, unless root may write there.
  if (::access("/", W_OK) != 0) {
    EXPECT_EQ(ChooseSaveFolder("/results.txt", "", "", d.path().string()), d.path().string());
  }
}

}  // namespace
}  // namespace quillon::testing
