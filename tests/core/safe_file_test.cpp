// The one writer: what each kind of target becomes, and that a failure leaves the earlier file
// byte for byte with no temporary file beside it.
#include "platform/safe_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <future>
#include <set>

#include "fakes/scratch.h"

namespace quillon::testing {
namespace {

namespace fs = std::filesystem;

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

// Runs `body` in a child process as the unprivileged user 65534 when we are root (permission
// bits do not stop root); as anyone else, in-process. Answers whether it succeeded.
bool AsUnprivileged(const std::function<bool()>& body) {
  if (::geteuid() != 0) return body();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(SafeFile, EachKindOfTargetGetsTheBytesAndKeepsWhatItIs) {
  const mode_t saved_mask = ::umask(022);
  struct Case {
    const char* what;
    std::function<std::string(const ScratchDir&)> prepare;  // the path to write
    std::function<void(const ScratchDir&, const std::string&)> check;
    std::set<std::string> names_after;  // the folder then holds these, and no temporary file
  };
  const Case cases[] = {
      {"new file", [](const ScratchDir& d) { return d / "new.txt"; },
       [](const ScratchDir&, const std::string& p) {
         EXPECT_EQ(ReadFile(p), "bytes");
         EXPECT_EQ(ModeOf(p) & 07777, 0644u);  // 0666 less the umask
       },
       {"new.txt"}},
      {"existing file keeps its mode",
       [](const ScratchDir& d) {
         WriteFile(d / "old.txt", "earlier");
         ::chmod((d / "old.txt").c_str(), 0640);
         return d / "old.txt";
       },
       [](const ScratchDir&, const std::string& p) {
         EXPECT_EQ(ReadFile(p), "bytes");
         EXPECT_EQ(ModeOf(p) & 07777, 0640u);
       },
       {"old.txt"}},
      {"symbolic link: target replaced, link kept",
       [](const ScratchDir& d) {
         fs::create_directory(d.path() / "real");
         WriteFile(d / "real/target.txt", "earlier");
         fs::create_symlink("real/target.txt", d.path() / "link.txt");
         return d / "link.txt";
       },
       [](const ScratchDir& d, const std::string& p) {
         EXPECT_TRUE(S_ISLNK(ModeOf(p)));
         EXPECT_EQ(ReadFile(d / "real/target.txt"), "bytes");
         EXPECT_EQ(Names(d.path() / "real"), std::set<std::string>{"target.txt"});
       },
       {"link.txt", "real"}},
      {"dangling link: its target is created",
       [](const ScratchDir& d) {
         fs::create_symlink("made.txt", d.path() / "dangling.txt");
         return d / "dangling.txt";
       },
       [](const ScratchDir& d, const std::string& p) {
         EXPECT_TRUE(S_ISLNK(ModeOf(p)));
         EXPECT_EQ(ReadFile(d / "made.txt"), "bytes");
       },
       {"dangling.txt", "made.txt"}},
      {"a 255-byte name", [](const ScratchDir& d) { return d / std::string(255, 'n'); },
       [](const ScratchDir&, const std::string& p) { EXPECT_EQ(ReadFile(p), "bytes"); },
       {std::string(255, 'n')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir d;
    const std::string path = c.prepare(d);
    ASSERT_NO_THROW(WriteFileSafely(path, "bytes"));
    c.check(d, path);
    EXPECT_EQ(Names(d.path()), c.names_after);
  }
  ::umask(saved_mask);
}

TEST(SafeFile, AFifoIsWrittenNotReplaced) {
  ScratchDir d;
  const std::string fifo = d / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto reader = std::async(std::launch::async, [&] { return ReadFile(fifo); });
  WriteFileSafely(fifo, "through the pipe");
  EXPECT_EQ(reader.get(), "through the pipe");
  EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));
  EXPECT_EQ(Names(d.path()), std::set<std::string>{"pipe"});
}

TEST(SafeFile, ACharacterDeviceIsWrittenNotReplaced) {
  ScratchDir d;
  const std::string device = d / "null";
  if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "needs root to make a device node";
  WriteFileSafely(device, "into the void");
  EXPECT_TRUE(S_ISCHR(ModeOf(device)));
  EXPECT_EQ(Names(d.path()), std::set<std::string>{"null"});
}

TEST(SafeFile, FailuresLeaveTheEarlierFileAndNoTemporaryFile) {
  struct Case {
    const char* what;
    const char* mount_options;  // a tmpfs over the folder, or none
    bool read_only;
    std::string bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"read-only file system", "size=64k", true, "bytes", "Read-only file system"},
      {"full file system", "size=8k", false, std::string(64 * 1024, 'x'), "No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir d;
    TmpfsMount mount(d.path().string(), c.mount_options);
    if (!mount.mounted()) GTEST_SKIP() << "needs root to mount a tmpfs";
    const std::string path = d / "results.txt";
    WriteFile(path, "earlier");
    if (c.read_only) {
      ASSERT_TRUE(mount.MakeReadOnly());
    }
    try {
      WriteFileSafely(path, c.bytes);
      ADD_FAILURE() << "no error";
    } catch (const FileWriteError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot save the file " + path + ": " + c.reason);
    }
    EXPECT_EQ(ReadFile(path), "earlier");
    EXPECT_EQ(Names(d.path()), std::set<std::string>{"results.txt"});
  }
}

TEST(SafeFile, AFolderIsRefused) {
  ScratchDir d;
  EXPECT_THROW(WriteFileSafely(d.path().string(), "x"), FileWriteError);
  EXPECT_TRUE(fs::is_directory(d.path()));
}

TEST(SafeFile, PermissionsDecideAsForADirectWrite) {
  ScratchDir d;
  ::chmod(d.path().c_str(), 0777);
  const std::string writable = d / "writable.txt", locked = d / "locked.txt";
  WriteFile(writable, "earlier");
  WriteFile(locked, "earlier");
  ::chmod(writable.c_str(), 0666);
  ::chmod(locked.c_str(), 0444);
  ::chmod(d.path().c_str(), 0555);  // the folder takes no new file, so no temporary file either
  // A writable file in a read-only folder is written in place; a read-only file is refused.
  EXPECT_TRUE(AsUnprivileged([&] {
    try {
      WriteFileSafely(writable, "in place");
    } catch (...) {
      return false;
    }
    return true;
  }));
  EXPECT_TRUE(AsUnprivileged([&] {
    try {
      WriteFileSafely(locked, "refused");
    } catch (const FileWriteError& e) {
      return e.error() == EACCES;
    }
    return false;
  }));
  ::chmod(d.path().c_str(), 0755);
  EXPECT_EQ(ReadFile(writable), "in place");
  EXPECT_EQ(ReadFile(locked), "earlier");
  EXPECT_EQ(Names(d.path()), (std::set<std::string>{"locked.txt", "writable.txt"}));
}

TEST(SafeFile, AnUncommittedFileLeavesNoTrace) {
  ScratchDir d;
  const std::string path = d / "out.csv";
  WriteFile(path, "earlier");
  {
    SafeFile file(path);
    file.Write("half");
  }
  EXPECT_EQ(ReadFile(path), "earlier");
  EXPECT_EQ(Names(d.path()), std::set<std::string>{"out.csv"});
}

}  // namespace
}  // namespace quillon::testing
