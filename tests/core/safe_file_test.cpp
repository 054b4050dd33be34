// The one writer: what each kind of target becomes, and that a failure leaves the earlier file
// byte for byte with no temporary file beside it.
#include "io/safe_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <set>

#include "fakes/scratch.h"

namespace quillon::testing {
namespace {

namespace fs = std::filesystem;

// Lists hidden names too, so a temporary file left behind under a dotted name would still make a
// comparison fail. Subfolders appear by name only; their contents need a call of their own.
std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Uses lstat so that a symbolic link is reported as itself and not as its target. The result
// carries the file type as well as the permissions, which is why callers mask it with 07777 or
// test it with S_ISLNK and the like.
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
  // Expectations that fail in the child are recorded in the child's memory only, so the body has
  // to answer with a bool, which travels back as the exit status.
  if (pid == 0) {
    // The group is changed first, because after setuid the process no longer has the right to
    // change it. _exit leaves without running the exit handlers or flushing the output buffers
    // copied from the parent.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal counts as a failure, as does a nonzero exit status.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(SafeFile, EachKindOfTargetGetsTheBytesAndKeepsWhatItIs) {
  // The umask decides the mode of a new file, so it is fixed for the test: 0666 without the bits
  // of 022 is 0644. It belongs to the process, hence the reset at the end.
  const mode_t saved_mask = ::umask(022);
  struct Case {
    const char* what;
    // With a link, the path returned here is not the file that ends up holding the bytes, so check
    // gets the folder as well.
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
         // The target is relative and counts from the link's own folder, not from the working
         // directory. A writer that resolved it the other way would miss the file.
         fs::create_symlink("real/target.txt", d.path() / "link.txt");
         return d / "link.txt";
       },
       [](const ScratchDir& d, const std::string& p) {
         // A rename onto the path itself would have put a regular file where the link was.
         EXPECT_TRUE(S_ISLNK(ModeOf(p)));
         EXPECT_EQ(ReadFile(d / "real/target.txt"), "bytes");
         // names_after covers the outer folder only; a temporary file beside the real target would
         // show up here.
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
  // The reader is there first: a FIFO is opened without waiting for one.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  // O_NONBLOCK lets the reading end open before there is a writer. A blocking open would never
  // return, since the write comes later on this same thread.
  ASSERT_GE(reader, 0);
  WriteFileSafely(fifo, "through the pipe");
  char buffer[64] = {};
  // The 16 bytes fit in the pipe's buffer, so the write can finish before anything is read. A
  // failed read gives -1, which max turns into an empty string instead of a huge length.
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(0, ::read(reader, buffer, sizeof buffer)))),
            "through the pipe");
  ::close(reader);
  EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));
  EXPECT_EQ(Names(d.path()), std::set<std::string>{"pipe"});
}

TEST(SafeFile, ACharacterDeviceIsWrittenNotReplaced) {
  ScratchDir d;
  const std::string device = d / "null";
  // Device 1, 3 is the null device on Linux. What is written to it cannot be read back, so the
  // test checks that the node is still a character device. The node is made in the scratch folder,
  // so a writer that replaced it would not touch the system's own.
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
  // The second case writes 65536 bytes to a file system of 8 KiB, which still has room for the few
  // bytes of the earlier file.
  const Case cases[] = {
      {"read-only file system", "size=64k", true, "bytes", "Read-only file system"},
      {"full file system", "size=8k", false, std::string(64 * 1024, 'x'), "No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir d;
    // Declared after the scratch folder and therefore destroyed before it.
    TmpfsMount mount(d.path().string(), c.mount_options);
    if (!mount.mounted()) GTEST_SKIP() << "needs root to mount a tmpfs";
    const std::string path = d / "results.txt";
    WriteFile(path, "earlier");
    // The switch to read-only has to wait until the earlier file is in place.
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

// A file of many megabytes is flushed while it is still being written: written a megabyte at a
// time, it comes whole where there is room, and where the room runs out half way the earlier file
// stays and the flushing stops with the writer.
TEST(SafeFile, AFileFlushedWhileItIsWrittenIsWholeOrNotAtAll) {
  std::string piece(1 << 20, 'a');
  for (std::size_t i = 0; i < piece.size(); i += 4096) piece[i] = static_cast<char>('a' + i / 4096 % 26);
  constexpr int kPieces = 40;  // several of the flushing steps
  struct Case {
    const char* what;
    const char* mount_options;  // a tmpfs over the folder, or none
    const char* reason;         // the error, or null where the file is written
  };
  const Case cases[] = {
      {"room enough", nullptr, nullptr},
      {"full half way", "size=20m", "No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir d;
    std::optional<TmpfsMount> mount;
    if (c.mount_options) {
      mount.emplace(d.path().string(), c.mount_options);
      if (!mount->mounted()) GTEST_SKIP() << "needs root to mount a tmpfs";
    }
    const std::string path = d / "study.csv";
    WriteFile(path, "earlier");
    try {
      SafeFile file(path);
      for (int i = 0; i < kPieces; ++i) file.Write(piece);
      file.Commit();
      EXPECT_EQ(c.reason, nullptr) << "no error";
    } catch (const FileWriteError& e) {
      ASSERT_NE(c.reason, nullptr) << e.what();
      EXPECT_EQ(std::string(e.what()), "Cannot save the file " + path + ": " + c.reason);
    }
    const std::string now = ReadFile(path);
    if (c.reason) {
      EXPECT_EQ(now, "earlier");
    } else {
      ASSERT_EQ(now.size(), piece.size() * kPieces);
      for (int i = 0; i < kPieces; ++i)
        ASSERT_EQ(now.compare(piece.size() * i, piece.size(), piece), 0) << "piece " << i;
    }
    EXPECT_EQ(Names(d.path()), std::set<std::string>{"study.csv"});
  }
}

TEST(SafeFile, AFolderIsRefused) {
  ScratchDir d;
  EXPECT_THROW(WriteFileSafely(d.path().string(), "x"), FileWriteError);
  EXPECT_TRUE(fs::is_directory(d.path()));
}

TEST(SafeFile, AFolderThatTakesNoNewFileRefusesTheWriteAndKeepsTheFile) {
  ScratchDir d;
  ::chmod(d.path().c_str(), 0777);
  const std::string writable = d / "writable.txt", locked = d / "locked.txt";
  WriteFile(writable, "earlier");
  WriteFile(locked, "earlier");
  ::chmod(writable.c_str(), 0666);
  ::chmod(locked.c_str(), 0444);
  ::chmod(d.path().c_str(), 0555);  // the folder takes no new file, so no temporary file either
  // Writing the file in place could leave it cut short; both are refused, each with its reason.
  struct Case {
    std::string path;
    std::string reason;
  };
  // The folder has mode 0555. The user may open writable.txt (0666) for writing, so there the
  // obstacle is the folder; locked.txt (0444) is refused for its own mode.
  for (const Case& c : {Case{writable, "Permission denied (no new file can be made in "},
                        Case{locked, ": Permission denied"}}) {
    EXPECT_TRUE(AsUnprivileged([&] {
      try {
        WriteFileSafely(c.path, "refused");
      } catch (const FileWriteError& e) {
        // Both refusals carry EACCES, so only the message tells them apart.
        return e.error() == EACCES && std::string(e.what()).find(c.reason) != std::string::npos;
      }
      // Reached when the write raised no error, which counts as a failure here.
      return false;
    })) << c.path;
  }
  ::chmod(d.path().c_str(), 0755);
  EXPECT_EQ(ReadFile(writable), "earlier");
  EXPECT_EQ(ReadFile(locked), "earlier");
  EXPECT_EQ(Names(d.path()), (std::set<std::string>{"locked.txt", "writable.txt"}));
}

TEST(SafeFile, NoFreeInodeRefusesTheWriteAndKeepsTheFile) {
  ScratchDir d;
  TmpfsMount mount(d.path().string(), "size=1m,nr_inodes=2");  // the root folder and one file
  if (!mount.mounted()) GTEST_SKIP() << "needs root to mount a tmpfs";
  const std::string path = d / "results.txt";
  WriteFile(path, "earlier");
  try {
    WriteFileSafely(path, "new bytes");
    ADD_FAILURE() << "no error";
  } catch (const FileWriteError& e) {
    // The code is the same as for a full disk, although nearly all of the 1 MB is free: what has
    // run out is inodes, one taken by the root folder and one by results.txt.
    EXPECT_EQ(e.error(), ENOSPC) << e.what();
  }
  EXPECT_EQ(ReadFile(path), "earlier");
  EXPECT_EQ(Names(d.path()), std::set<std::string>{"results.txt"});
}

TEST(SafeFile, TheTemporaryFileHasNoNameUntilTheCommit) {
  ScratchDir d;
  const std::string path = d / "out.csv";
  SafeFile file(path);
  file.Write("bytes");
  // The bytes have been handed over, yet the folder is still empty: the name appears only with
  // Commit, so a process that dies in between leaves nothing to clean up.
  EXPECT_EQ(Names(d.path()), std::set<std::string>{}) << "a named temporary file outlives SIGKILL";
  file.Commit();
  EXPECT_EQ(ReadFile(path), "bytes");
  EXPECT_EQ(Names(d.path()), std::set<std::string>{"out.csv"});
}

TEST(SafeFile, RootKeepsTheOwnerAndGroupOfAnotherUsersFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to own a file for another user";
  ScratchDir d;
  ::chmod(d.path().c_str(), 0755);
  const std::string path = d / "theirs.txt";
  WriteFile(path, "earlier");
  // The file belongs to user and group 65534 with mode 0600. A new file made by root would belong
  // to root and shut its owner out, so the replacement has to take over owner, group and mode.
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  ::chmod(path.c_str(), 0600);
  WriteFileSafely(path, "replaced by root");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // Reads the file as its owner, which works only if both the owner and the mode were carried
  // over.
  EXPECT_TRUE(AsUnprivileged([&] { return ReadFile(path) == "replaced by root"; }));
}

TEST(SafeFile, AnotherUsersLinkInASharedStickyFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant another user's link";
  ScratchDir d;
  // The folder gets mode 01777, open to all users with the sticky bit set, as /tmp usually is.
  // Anyone can place a link there, and a write by root through such a link would change a file
  // that the link's owner could not.
  const std::string shared = d / "shared", victim = d / "victim.txt", link = d / "shared/out.csv";
  fs::create_directory(shared);
  ::chmod(shared.c_str(), 01777);
  WriteFile(victim, "earlier");
  fs::create_symlink(victim, link);
  // lchown changes the link itself; chown would follow it and give away victim.txt instead.
  ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
  try {
    WriteFileSafely(link, "planted");
    ADD_FAILURE() << "the link was followed";
  } catch (const FileWriteError& e) {
    EXPECT_EQ(e.error(), EACCES);
    EXPECT_NE(std::string(e.what()).find("belongs to another user"), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadFile(victim), "earlier");
  // The folder's owner's own links, and links in folders that are not shared, are followed.
  ASSERT_EQ(::lchown(link.c_str(), 0, 0), 0);
  // Link and folder now both belong to root, so the same path that was refused above is written
  // through to victim.txt.
  EXPECT_NO_THROW(WriteFileSafely(link, "ours"));
  EXPECT_EQ(ReadFile(victim), "ours");
}

TEST(SafeFile, AFifoWithNoReaderIsAnErrorNotAWait) {
  ScratchDir d;
  const std::string fifo = d / "voks_score.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The write runs on a thread of its own, so that one waiting for a reader shows up as a timeout
  // in the check below.
  auto writer = std::async(std::launch::async, [&]() -> std::string {
    try {
      // The third argument replaces the start of the error message, which is otherwise "Cannot
      // save the file".
      WriteFileSafely(fifo, "12 ", "Cannot create the file");
    } catch (const FileWriteError& e) {
      return e.what();
    }
    return "written";
  });
  // A hang limit: the write must not wait for a reader at all.
  ASSERT_EQ(writer.wait_for(std::chrono::seconds(300)), std::future_status::ready) << "blocked";
  EXPECT_EQ(writer.get(),
            "Cannot create the file " + fifo + ": it is a FIFO and no program is reading from it");
}

// As an unprivileged user: the output in the user's own folder, the report in a sticky folder
// over another user's file. Nothing may be replaced, not even the output that could be.
TEST(SafeFile, FilesCommittedTogetherAreCheckedBeforeAnyIsReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to set up two users' files";
  ScratchDir d;
  ::chmod(d.path().c_str(), 0755);
  const std::string mine = d / "mine", sticky = d / "sticky";
  fs::create_directory(mine);
  fs::create_directory(sticky);
  ASSERT_EQ(::chown(mine.c_str(), 65534, 65534), 0);
  ::chmod(sticky.c_str(), 01777);
  const std::string out = mine + "/out.csv", report = sticky + "/report.txt";
  WriteFile(out, "earlier output");
  WriteFile(report, "earlier report");
  // In a sticky folder only the file's owner, the folder's owner or root may replace or remove an
  // entry, whatever the file's own mode. The user 65534 is none of these for report.txt, but owns
  // both out.csv and its folder.
  ASSERT_EQ(::chown(out.c_str(), 65534, 65534), 0);
  ::chmod(report.c_str(), 0666);  // writable, yet not ours to replace in a sticky folder
  EXPECT_TRUE(AsUnprivileged([&] {
    try {
      SafeFile a(out), b(report);
      a.Write("new output");
      b.Write("new report");
      // The file that could be replaced comes first. A commit that simply went through the list
      // would have replaced out.csv before it failed on the report.
      CommitTogether({&a, &b});
    } catch (const FileWriteError& e) {
      // EPERM is the error the sticky rule gives, as opposed to EACCES for missing permission
      // bits.
      return e.error() == EPERM;
    }
    return false;
  }));
  EXPECT_EQ(ReadFile(out), "earlier output");
  EXPECT_EQ(ReadFile(report), "earlier report");
  EXPECT_EQ(Names(mine), std::set<std::string>{"out.csv"});
  EXPECT_EQ(Names(sticky), std::set<std::string>{"report.txt"});
}

TEST(SafeFile, AnUncommittedFileLeavesNoTrace) {
  ScratchDir d;
  const std::string path = d / "out.csv";
  WriteFile(path, "earlier");
  {
    // The inner block destroys the SafeFile without a Commit before the checks run, as happens
    // when an error unwinds the caller halfway through.
    SafeFile file(path);
    file.Write("half");
  }
  EXPECT_EQ(ReadFile(path), "earlier");
  EXPECT_EQ(Names(d.path()), std::set<std::string>{"out.csv"});
}

}  // namespace
}  // namespace quillon::testing
