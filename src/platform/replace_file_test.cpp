#include "platform/replace_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/interrupt.h"
#include "testing/temp_folder.h"

namespace recase {
namespace {

namespace fs = std::filesystem;

class ReplaceFileTest : public testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& bytes) const {
    return folder_.write(name, bytes);
  }
  std::string read(const std::string& path) const {
    std::ostringstream bytes;
    bytes << std::ifstream(path, std::ios::binary).rdbuf();
    return bytes.str();
  }
  std::vector<std::string> names() const { return folder_.names(); }

  const testing_support::TempFolder folder_{"recase-replacefile"};
  const std::string& dir_ = folder_.dir();
};

bool never() { return false; }

TEST_F(ReplaceFileTest, ReplacesByRenameKeepingTheMode) {
  const std::string path = write("a.pas", "END\n");
  ASSERT_EQ(::chmod(path.c_str(), 0751), 0);
  const ReadFile old = readFileWhole(path, ReadRule::RegularName);
  ASSERT_EQ(old.error, 0);
  EXPECT_EQ(std::string(old.bytes.data(), old.size), "END\n");
  EXPECT_EQ(old.bytes.size(), old.size + kReadSlack);
  EXPECT_EQ(replaceFile(path, old, "END\n", "end\n", nullptr), 0);
  EXPECT_EQ(read(path), "end\n");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0751u);
  EXPECT_NE(info.st_ino, old.inode);
  EXPECT_EQ(names(), std::vector<std::string>{"a.pas"});
}

TEST_F(ReplaceFileTest, LeavesTheFileAndNoNewOneWhenStoppedOrChanged) {
  const std::string path = write("a.pas", "END\n");
  const ReadFile old = readFileWhole(path, ReadRule::RegularName);
  EXPECT_EQ(replaceFile(path, old, "END\n", "end\n", never), ECANCELED);
  EXPECT_EQ(read(path), "END\n");
  // Another program saved the file after it was read: its text must not be lost.
  ReadFile stale = readFileWhole(path, ReadRule::RegularName);
  stale.modifiedNs -= 1000000000;
  EXPECT_EQ(replaceFile(path, stale, "END\n", "end\n", nullptr), ESTALE);
  EXPECT_EQ(read(path), "END\n");
  // Its write time set back after the change: the change time, which no user sets, tells.
  ReadFile setBack = readFileWhole(path, ReadRule::RegularName);
  setBack.changedNs -= 1;
  EXPECT_EQ(replaceFile(path, setBack, "END\n", "end\n", nullptr), ESTALE);
  ReadFile shorter = readFileWhole(path, ReadRule::RegularName);
  shorter.statSize -= 1;
  EXPECT_EQ(replaceFile(path, shorter, "END\n", "end\n", nullptr), ESTALE);
  // Where the times cannot tell (a change within the clock's step), the bytes do.
  ReadFile coarse = readFileWhole(path, ReadRule::RegularName);
  coarse.timesCanTell = false;
  EXPECT_EQ(replaceFile(path, coarse, "END!\n", "end\n", nullptr), ESTALE);
  EXPECT_EQ(read(path), "END\n");
  EXPECT_EQ(names(), std::vector<std::string>{"a.pas"});
  // The file is replaced in the directory it was read in, which is gone: nothing to create the
  // new file in.
  fs::create_directory(dir_ + "/gone");
  const std::string gone = write("gone/a.pas", "END\n");
  const ReadFile inGone = readFileWhole(gone, ReadRule::RegularName);
  fs::remove_all(dir_ + "/gone");
  EXPECT_EQ(replaceFile(gone, inGone, "END\n", "end\n", nullptr), ENOENT);
}

// The make run's replace: the new file is synced and takes the old one's mode; where nothing was
// there, the new file gets 0666 less the umask; one discarded leaves the old file and nothing else.
TEST_F(ReplaceFileTest, NewFileTakesThePlaceWholeOrNotAtAll) {
  const std::string path = write("t.$$$", "old");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  {
    NewFile file;
    ASSERT_EQ(file.create(AT_FDCWD, path, {true, 0640, info.st_uid, info.st_gid}), 0);
    ASSERT_EQ(::write(file.fd(), "new", 3), 3);
    EXPECT_EQ(read(path), "old");  // until the commit
    EXPECT_EQ(names().size(), 2u);
    EXPECT_EQ(file.commit(true), 0);
  }
  EXPECT_EQ(read(path), "new");
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  {
    NewFile file;
    ASSERT_EQ(file.create(AT_FDCWD, path, {true, 0640, info.st_uid, info.st_gid}), 0);
    ASSERT_EQ(::write(file.fd(), "lost", 4), 4);
  }  // not committed
  EXPECT_EQ(read(path), "new");
  EXPECT_EQ(names(), std::vector<std::string>{"t.$$$"});
  const mode_t mask = ::umask(027);
  {
    NewFile file;
    ASSERT_EQ(file.create(AT_FDCWD, dir_ + "/fresh", KeptFacts{}), 0);
    EXPECT_EQ(file.commit(false), 0);
  }
  ::umask(mask);
  ASSERT_EQ(::stat((dir_ + "/fresh").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  NewFile none;
  EXPECT_EQ(none.create(AT_FDCWD, dir_ + "/no/t.$$$", KeptFacts{}), ENOENT);
}

// Ctrl-C in a run that replaces files: the new files go at the signal, though the thread it
// would come to waits for a disk with it blocked (as a sync waits), so that a kill right after it
// leaves none behind; none is made after it, and one renamed after it leaves the old file.
TEST_F(ReplaceFileTest, AStopRemovesTheNewFilesAtOnceAndMakesNoMore) {
  const std::string path = write("a.pas", "END\n");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    deferInterrupts();
    NewFile file;
    if (file.create(AT_FDCWD, path, KeptFacts{}) != 0) ::_exit(10);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    ::pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    ::kill(::getpid(), SIGINT);
    for (int waited = 0; folder_.names().size() > 1; ++waited) {
      if (waited == 5000) ::_exit(11);  // still there after 5 s
      ::usleep(1000);
    }
    if (!interruptRequested()) ::_exit(12);
    NewFile later;
    if (later.create(AT_FDCWD, path, KeptFacts{}) != ECANCELED) ::_exit(13);
    if (file.commit(false) == 0) ::_exit(14);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read(path), "END\n");
  EXPECT_EQ(names(), std::vector<std::string>{"a.pas"});
}

// What a killed run left is removed once its process is gone and it lay a minute unwritten, but
// not when its directory is reached through a link below the part of the path the user named.
TEST_F(ReplaceFileTest, RemovesAStaleNewFileOnlyInTheTree) {
  pid_t ended = 4000000;
  while (::kill(ended, 0) == 0 || errno != ESRCH) --ended;
  const std::string name = ".recase-" + std::to_string(ended) + "-1";
  fs::create_directories(dir_ + "/outside");
  fs::create_directories(dir_ + "/tree/sub");
  fs::create_directory_symlink("../outside", dir_ + "/tree/linked");
  const timespec old[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
  for (const std::string at : {"outside/", "tree/sub/"}) {
    write(at + name, "half");
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ + "/" + at + name).c_str(), old, 0), 0);
  }
  const std::size_t named = (dir_ + "/tree").size();
  EXPECT_FALSE(removeStaleNewFile(dir_ + "/tree/linked/" + name, named));
  EXPECT_TRUE(fs::exists(dir_ + "/outside/" + name));
  EXPECT_TRUE(removeStaleNewFile(dir_ + "/tree/sub/" + name, named));
  EXPECT_FALSE(fs::exists(dir_ + "/tree/sub/" + name));
  EXPECT_FALSE(removeStaleNewFile(dir_ + "/tree/sub/" + name, named));  // gone already
}

}  // namespace
}  // namespace recase
