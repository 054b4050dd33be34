// Where the inputs file goes: beside the program when its user may write there, else in the
// user's state folder, which the first write creates.
#include "worksheet/inputs_location.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fakes/scratch.h"
#include "worksheet/inputs_file.h"

namespace quillon {
namespace {

TEST(InputsLocation, ProgramFolderWhenWritableElseTheStateFolder) {
  testing::ScratchDir dir;
  const std::string writable = dir.path().string();
  struct Case {
    const char* what;
    std::string program_folder;
    // Passed in rather than worked out from the path, so a writable scratch folder can play an
    // installed one.
    bool installed;
    // A pointer, so that nullptr (variable unset) and "" (set but empty) are separate cases.
    const char* xdg_state_home;
    const char* home;
    std::string folder;
  };
  // The installed flag outranks writability. Past the program folder, an absolute state home is
  // used, else .local/state under the home folder, and quillon is appended: the relative "state"
  // is dropped and gives /home/u/.local/state/quillon.
  const Case cases[] = {
      {"writable program folder", writable, false, "/state", "/home/u", writable},
      {"installed: never beside the program, even when writable", writable, true, "/state",
       "/home/u", "/state/quillon"},
      {"no such folder: state home", "/no/such/folder", false, "/state", "/home/u", "/state/quillon"},
      {"state home unset: its default", "/no/such/folder", false, nullptr, "/home/u", "/home/u/.local/state/quillon"},
      {"state home empty: its default", "/no/such/folder", false, "", "/home/u", "/home/u/.local/state/quillon"},
      {"state home relative: ignored", "/no/such/folder", false, "state", "/home/u", "/home/u/.local/state/quillon"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseInputsFolder(c.program_folder, c.installed, c.xdg_state_home, c.home), c.folder) << c.what;
  EXPECT_TRUE(IsInstalledProgramFolder("/usr/bin"));
  EXPECT_FALSE(IsInstalledProgramFolder(writable));

  testing::ScratchDir ro;
  // A read-only mount refuses writes even to root, whom permission bits would not stop. Declared
  // after its folder, the mount is destroyed before it.
  testing::TmpfsMount mount(ro.path().string(), "size=16k");
  // Mounting needs privileges, so the skip stands after the table, whose checks then run for every
  // user.
  if (!mount.mounted() || !mount.MakeReadOnly()) GTEST_SKIP() << "needs root for a read-only folder";
  EXPECT_EQ(ChooseInputsFolder(ro.path().string(), false, "/state", "/home/u"), "/state/quillon");
}

TEST(InputsLocation, AStateFolderThatCannotBeMadeIsNamedWithItsReason) {
  testing::ScratchDir dir;
  testing::TmpfsMount mount(dir.path().string(), "size=16k");
  if (!mount.mounted() || !mount.MakeReadOnly()) GTEST_SKIP() << "needs root for a read-only folder";
  try {
    WriteInputsFile(dir / "state/quillon/voks_score.txt", {"17", "", "", "", "", "", "", ""});
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    // The folder named is the topmost one missing, "state" and not "state/quillon", because
    // creation goes from the top down and stops at the first level that fails.
    EXPECT_EQ(std::string(e.what()), "Cannot create the folder " + dir / "state" + ": Read-only file system");
  }
}

TEST(InputsLocation, TheFirstWriteCreatesAPrivateStateFolder) {
  testing::ScratchDir dir;
  const std::string file = dir / "state/quillon/voks_score.txt";
  WriteInputsFile(file, {"17", "", "", "", "", "", "", ""});
  EXPECT_EQ(testing::ReadFile(file), "17        ");
  struct stat st {};
  // Fatal on failure, since the mode below would otherwise be read from a zeroed structure.
  ASSERT_EQ(::stat((dir / "state/quillon").c_str(), &st), 0);
  // The mask drops the file type bits. 0700 leaves access to the owner alone, which a folder made
  // with default permissions under the common umask of 022 (0755) would not.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace quillon
