#include "base/atomic_file.h"
#include "base/file.h"
#include "base/temp_file.h"

#include "fakes/full_disk.h"
#include "fakes/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using base::FileRead;
using fakes::TempFolder;

// 1 MiB, far above the files written here, for the reads and copies in which the limit is not the
// point.
constexpr std::size_t kCap = 1 << 20;

TEST(ReadFile, GivesTheBytesOrSaysWhyNot) {
  TempFolder dir("quorvel-base");
  // The length is given because the text holds a zero byte, at which a plain literal would end: 10
  // + 2 for the first line, 6 + 2 for the key and its two-byte letter, 1 + 3 for the rest make 24.
  const std::string bytes("[settings]\r\nkey = \xC3\xA4\0end", 24);
  dir.write("agent_config.ini", bytes);
  dir.write("empty", "");
  fs::create_directory(dir / "folder");

  const FileRead ok = base::read_file(dir / "agent_config.ini", kCap);
  EXPECT_EQ(ok.status, FileRead::Status::Ok);
  EXPECT_EQ(ok.bytes, bytes) << "no line-end translation, zero bytes kept";
  EXPECT_EQ(ok.error_text(), "");
  EXPECT_TRUE(base::read_file(dir / "empty", kCap).ok());

  // A missing parent folder counts as Missing just like a missing file, not as Failed.
  for (const fs::path& missing : {dir / "missing", dir / "missing-folder" / "file"}) {
    EXPECT_EQ(base::read_file(missing, kCap).status, FileRead::Status::Missing) << missing;
  }

  const FileRead folder = base::read_file(dir / "folder", kCap);
  EXPECT_EQ(folder.status, FileRead::Status::Failed);
  EXPECT_EQ(folder.error, std::make_error_code(std::errc::is_a_directory));
  EXPECT_EQ(folder.error_text(), std::make_error_code(std::errc::is_a_directory).message());
}

TEST(ReadFile, OnlyRegularFilesUpToTheLimitAreReadAndNothingWaits) {
  TempFolder dir("quorvel-base");
  // A FIFO without a writer would keep a plain open waiting; /dev/zero never ends.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // The link is judged by what it points to, so it is refused as a device.
  fs::create_symlink("/dev/zero", dir / "zeros");
  // The limit is inclusive: 100 bytes pass a limit of 100, and 101 are too large.
  dir.write("at-limit", std::string(100, 'x'));
  dir.write("over-limit", std::string(101, 'x'));
  struct Case {
    fs::path path;
    std::error_code error;
  };
  const std::error_code not_regular = base::not_a_regular_file_error();
  const std::error_code too_large = std::make_error_code(std::errc::file_too_large);
  // /proc lists its files with size 0 and gives more: a file that grows as it is read.
  const std::vector<Case> cases = {{dir / "fifo", not_regular},
                                   {dir / "zeros", not_regular},
                                   {"/dev/null", not_regular},
                                   {dir / "over-limit", too_large},
                                   {"/proc/self/status", too_large}};
  for (const Case& c : cases) {
    const FileRead read = base::read_file(c.path, 100);
    EXPECT_EQ(read.status, FileRead::Status::Failed) << c.path;
    EXPECT_EQ(read.error, c.error) << c.path;
    // A refused read hands out no partial content, even where the excess shows only while reading,
    // as in /proc.
    EXPECT_TRUE(read.bytes.empty()) << c.path;
  }
  EXPECT_EQ(not_regular.message(), "not a regular file");
  EXPECT_EQ(base::read_file(dir / "at-limit", 100).bytes, std::string(100, 'x'));
  EXPECT_THAT(base::read_file("/proc/self/status", kCap).bytes, testing::HasSubstr("Threads:"));

  // read_file_start cuts instead of refusing: 8 of the 101 bytes come back, and a limit of 1000
  // gives the whole 100. The rule about regular files holds here too.
  EXPECT_EQ(base::read_file_start(dir / "over-limit", 8).bytes, "xxxxxxxx");
  EXPECT_EQ(base::read_file_start(dir / "at-limit", 1000).bytes, std::string(100, 'x'));
  EXPECT_EQ(base::read_file_start(dir / "fifo", 8).error, not_regular);
  EXPECT_EQ(base::read_file_start(dir / "missing", 8).status, FileRead::Status::Missing);
}

TEST(TemporaryNames, FreshNamesAndAFolderThatGoesWithItsOwner) {
  TempFolder dir("quorvel-base");
  const fs::path target = dir.write("agent_config.ini", "");
  // Only a name is made, beside the target and starting with its full file name; nothing is
  // created.
  const fs::path beside = base::unused_path_beside(target, ".part-");
  EXPECT_EQ(beside.parent_path(), dir.path());
  EXPECT_EQ(beside.filename().string().rfind("agent_config.ini.part-", 0), 0u) << beside;
  EXPECT_FALSE(fs::exists(beside));
  EXPECT_NE(base::random_name_part(), base::random_name_part());

  fs::path kept;
  {
    // Both use the same parent and prefix, so only the random part can tell them apart. The parent
    // "tmp" does not exist yet and is created on the way.
    base::TemporaryFolder first(dir / "tmp", "quorvel-import-");
    base::TemporaryFolder second(dir / "tmp", "quorvel-import-");
    EXPECT_NE(first.path(), second.path());
    EXPECT_TRUE(fs::is_directory(first.path()));
    EXPECT_EQ(first.path().filename().string().rfind("quorvel-import-", 0), 0u) << first.path();
    std::ofstream(first.path() / "agent_config.ini") << "content";
    kept = first.path();
  }
  EXPECT_FALSE(fs::exists(kept));
  // The folder went together with the file inside it, but the shared parent stays.
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

TEST(AtomicFile, ReplacesTheWholeFileAndLeavesNothingBehind) {
  TempFolder dir("quorvel-base");
  fs::path target = dir / "agent_config.ini";
  base::write_file_atomically(target, "old\r\n");
  base::write_file_atomically(target, "[settings]\r\nkey = value\r\n\r\n");
  EXPECT_EQ(fakes::file_bytes(target), "[settings]\r\nkey = value\r\n\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(AtomicFile, FailureKeepsTheOldFile) {
  TempFolder dir("quorvel-base");
  fs::path target = dir / "counters.json";
  base::write_file_atomically(target, "{\"prints\": 3}");
  // A folder in the way of the rename: the write fails and the old content stays.
  fs::path blocked = dir / "blocked";
  // A folder with something in it cannot be replaced by renaming a file onto it.
  fs::create_directories(blocked / "inner");
  EXPECT_ANY_THROW(base::write_file_atomically(blocked, "x"));
  EXPECT_ANY_THROW(base::write_file_atomically(dir / "missing" / "file", "x"));
  EXPECT_EQ(fakes::file_bytes(target), "{\"prints\": 3}");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(AtomicFile, TheReplacementKeepsThePermissionBits) {
  TempFolder dir("quorvel-base");
  const fs::path target = dir.write("app_config.json", "{}");
  // Mode 0640, which differs from the 0644 that a new file gets under the common umask 022, so
  // bits that were not carried over would show.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  base::write_file_atomically(target, "{\"a\": 1}");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(fakes::file_bytes(target), "{\"a\": 1}");
}

TEST(AtomicFile, AReadOnlyFileIsRefusedAsAPlainWriteWouldBe) {
  TempFolder dir("quorvel-base");
  const fs::path target = dir.write("counters.json", "{\"prints\": 3}");
  // The folder stays writable, and a rename needs only that. The refusal therefore has to come
  // from a look at the file itself.
  fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  try {
    base::write_file_atomically(target, "{\"prints\": 0}");
    FAIL() << "no exception";
  } catch (const fs::filesystem_error& e) {
    EXPECT_EQ(e.code(), std::make_error_code(std::errc::permission_denied));
    EXPECT_EQ(e.path1(), target);
  }
  EXPECT_EQ(fakes::file_bytes(target), "{\"prints\": 3}");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(AtomicFile, TemporaryFilesThatEarlierRewritesLeftAreRemoved) {
  TempFolder dir("quorvel-base");
  const fs::path target = dir.write("counters.json", "{}");
  // The fitting form is the target's name, ".tmp-", digits, "-", digits, and nothing more. The
  // first number may have six digits, as in 999999, and the second reaches 4294967295, the largest
  // unsigned 32-bit value.
  const std::vector<std::string> leftovers = {"counters.json.tmp-0-0", "counters.json.tmp-999999-4294967295",
                                              "counters.json.tmp-42-17"};
  // Names our rewrites of this file cannot produce, and a folder of a fitting name.
  const std::vector<std::string> kept = {
      "app_config.json.tmp-42-17", "counters.json.tmp-1234567-1", "counters.json.tmp-42-",
      "counters.json.tmp--1",      "counters.json.tmp-4a-1",      "counters.json.tmp-42-17.bak",
      "counters.json.tmp-42",      "xcounters.json.tmp-42-17",    "counters.json.tmp-7-7/"};
  for (const std::string& name : leftovers) dir.write(name, "half a file");
  for (const std::string& name : kept) {
    // A trailing slash in the list marks a name to be made as a folder; the name fits the form,
    // yet a folder must be left alone.
    if (name.back() == '/') {
      fs::create_directory(dir / name);
    } else {
      dir.write(name, "someone else's");
    }
  }
  // The cleaning is part of an ordinary write to counters.json; no separate call is needed.
  base::write_file_atomically(target, "{\"prints\": 1}");
  EXPECT_EQ(fakes::file_bytes(target), "{\"prints\": 1}");
  for (const std::string& name : leftovers) EXPECT_FALSE(fs::exists(dir / name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
}

TEST(AtomicFile, AFullDiskIsNamedAsTheCauseWhateverCameBefore) {
  TempFolder dir("quorvel-base");
  const fs::path kept = dir.write("counters.json", "{\"prints\": 57}");
  const TempFolder elsewhere("quorvel-base");
  const fs::path packaged = elsewhere.write("Logo.png", "logo bytes");
  const fakes::FullDisk full(dir.path());
  const auto full_disk = std::make_error_code(std::errc::no_space_on_device);
  // An error number that an earlier call left (a refused connection, a look for a file not there yet)
  // must not stand in for the write's own.
  for (const int earlier : {0, ECONNREFUSED, ENOENT, EIO}) {
    for (const fs::path& target : {kept, dir / "agent_config.ini"}) {
      errno = earlier;
      try {
        base::write_file_atomically(target, std::string(100000, 'x'));
        ADD_FAILURE() << "no failure for " << target;
      } catch (const fs::filesystem_error& e) {
        EXPECT_EQ(e.code(), full_disk) << e.what();
        EXPECT_EQ(e.path1(), target) << "the file meant, not the temporary one";
      }
    }
    errno = earlier;
    try {
      base::write_new_file(dir.path(), "wlan_profile_", ".xml", "<profile/>");
      ADD_FAILURE() << "no failure";
    } catch (const fs::filesystem_error& e) {
      EXPECT_EQ(e.code(), full_disk) << e.what();
    }
    errno = earlier;
    try {
      base::copy_keeping_time_stamps(packaged, dir / "Logo.png", kCap);
      ADD_FAILURE() << "no failure";
    } catch (const fs::filesystem_error& e) {
      EXPECT_EQ(e.code(), full_disk) << e.what();
    }
  }
  EXPECT_EQ(fakes::file_bytes(kept), "{\"prints\": 57}");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "nothing left behind";
}

TEST(ModificationTime, SecondsWithTheirFractionOrTheError) {
  using namespace std::chrono;
  TempFolder dir("quorvel-base");
  const fs::path file = dir.write("session.json", "{}");
  fs::create_directory(dir / "1714558000");
  const sys_time<nanoseconds> when{seconds(1714559696) + nanoseconds(789000000)};
  fs::last_write_time(file, file_clock::from_sys(when));
  // One day before 1970, which gives a negative time.
  fs::last_write_time(dir / "1714558000", file_clock::from_sys(sys_seconds{seconds(-86400)}));

  std::error_code error;
  // Compared exactly, so the expected value is built as whole seconds plus nanoseconds times 1e-9;
  // another way of adding could differ in the last bit.
  EXPECT_EQ(base::modification_time(file, error), 1714559696.0 + 789000000 * 1e-9);
  EXPECT_FALSE(error);
  EXPECT_EQ(base::modification_time(dir / "1714558000", error), -86400.0) << "a folder, before 1970";
  // Failure is nullopt plus the error code, as a negative number is a valid time.
  EXPECT_EQ(base::modification_time(dir / "missing", error), std::nullopt);
  EXPECT_EQ(error, std::make_error_code(std::errc::no_such_file_or_directory));
}

TEST(CopyKeepingTimeStamps, CopiesTheBytesAndTheModificationTime) {
  TempFolder dir("quorvel-base");
  const fs::path from = dir.write("Logo.png", std::string("\x89PNG\r\n\x1A\n", 8));
  // 400 days back, so that a copy stamped with the current time cannot pass by chance.
  const auto long_ago = fs::last_write_time(from) - std::chrono::hours(24 * 400);
  fs::last_write_time(from, long_ago);
  // The destination exists already with other bytes, so the copy has to replace it.
  const fs::path to = dir.write("user/Logo.png", "an older copy");

  base::copy_keeping_time_stamps(from, to, kCap);
  EXPECT_EQ(fakes::file_bytes(to), fakes::file_bytes(from));
  EXPECT_EQ(fs::last_write_time(to), long_ago);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "user"), fs::directory_iterator()), 1);
}

TEST(CopyKeepingTimeStamps, AMissingSourceNamesItselfAndCreatesNothing) {
  TempFolder dir("quorvel-base");
  try {
    base::copy_keeping_time_stamps(dir / "missing.png", dir / "copy.png", kCap);
    FAIL() << "no exception";
  } catch (const fs::filesystem_error& e) {
    EXPECT_EQ(e.code(), std::make_error_code(std::errc::no_such_file_or_directory));
    // The exception names the source, the path that is missing, and not the destination.
    EXPECT_EQ(e.path1(), dir / "missing.png");
  }
  EXPECT_FALSE(fs::exists(dir / "copy.png"));
}

} // namespace
