/*
 * Checks how the installed program's version is found, from the parsing of its sources up to the
 * cached lookup. A script yields its version from assignments in its text, an executable from the
 * file version that the system reports, and the latter works on Windows alone. The lookup takes
 * the path from the settings and keeps its last result in a cache entry tied to path and
 * modification time. FakeSystem supplies the platform and the version resources, and a counting
 * variant shows whether a lookup really read the program.
 */
#include "photobooth/installed_version.h"

#include "base/settings_section.h"
#include "fakes/fake_system.h"
#include "fakes/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

namespace photobooth {
namespace {

namespace fs = std::filesystem;
using fakes::TempFolder;
using testing::ElementsAre;
using testing::IsEmpty;

TEST(ScriptVersion, NamesRankByTheirOrderAndOnlyTheFirstLineOfEachCounts) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> version;
  };
  // The first matching line of a name decides for that name. With APP_VERSION = "   " followed
  // later by "9.9", the blank value is the match, trims to nothing and hands over to VERSION,
  // giving 1.0. An empty pair of quotes does not match at all, so there the search goes on to the
  // next APP_VERSION line and finds 2.0.
  const std::vector<Case> cases = {
      {"later APP_VERSION beats __version__", "__version__ = \"3.1\"\nimport os\n\nAPP_VERSION = \"3.2\"\n", "3.2"},
      {"a blank APP_VERSION falls through, its second line unseen",
       "APP_VERSION = \"   \"\nVERSION = '1.0'\nAPP_VERSION = \"9.9\"\n", "1.0"},
      {"an empty value is no match, so a later line is", "APP_VERSION = \"\"\nAPP_VERSION = \"2.0\"\n", "2.0"},
      {"mixed quotes", "VERSION = \"1.0'\n", "1.0"},
      {"indented, blanks inside trimmed", "if True:\n\tAPP_VERSION\t=  ' 2.4.1 '  # release\n", "2.4.1"},
      {"APP_VERSION is not VERSION", "APP_VERSION: str = \"9\"\nMY_VERSION = \"8\"\nVERSION_X = \"7\"\n", std::nullopt},
      {"annotation, letter before the quote, lower case, text before the name",
       "APP_VERSION: str = \"9\"\n__version__ = f\"9\"\nversion = \"9\"\nx; VERSION = \"9\"\n", std::nullopt},
      {"the value stays on its line", "APP_VERSION = \"2.0\nVERSION = \"1.5\"\n", "1.5"},
      {"CR LF and lone CR end lines", "# a\r\n__version__ = '5.0'\rAPP_VERSION = '5.1'\r\n", "5.1"},
      {"nothing", "print('hello')\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(version_from_script_text(c.text), c.version) << c.name;
}

TEST(ScriptVersion, ReadsTheFileEvenWithInvalidBytes) {
  TempFolder dir("quorvel-version");
  // The bytes F6 and C3 in the first line are not valid UTF-8; they must not keep the next line
  // from being read.
  const fs::path script = dir.write("backend/main.py", "# Fotob\xF6x \xC3\n__version__ = '2.4.1'\n");
  EXPECT_EQ(_read_version_from_script(script), "2.4.1");
  EXPECT_EQ(_read_version_from_script(dir / "backend" / "missing.py"), std::nullopt);
  EXPECT_EQ(_read_version_from_script(dir / "backend"), std::nullopt) << "a folder";
  EXPECT_EQ(_read_version_from_script(std::nullopt), std::nullopt);
}

TEST(ExecutableVersion, TrailingZeroPartsAreDroppedDownToTwo) {
  const std::vector<std::pair<std::string, std::string>> cases = {{"1.0.0.0", "1.0"},
                                                                  {"1.2.0.5", "1.2.0.5"},
                                                                  {"4.2.0.0", "4.2"},
                                                                  {"4.0.0.7", "4.0.0.7"},
                                                                  {"4.2.1.0", "4.2.1"},
                                                                  {"0.0.0.0", "0.0"},
                                                                  {"65535.0.10.0", "65535.0.10"}};
  for (const auto& [resource, version] : cases) EXPECT_EQ(short_file_version(resource), version) << resource;
  // A valid text has exactly four numbers, each from 0 to 65535; a wrong count, an empty part, a
  // letter, a sign or 65536 throws.
  for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "1.2.x.4", "1..3.4", "65536.0.0.0", "-1.0.0.0"}) {
    EXPECT_THROW(short_file_version(bad), std::invalid_argument) << bad;
  }
}

TEST(ExecutableVersion, ComesThroughThePlatformOnWindowsOnly) {
  TempFolder dir("quorvel-version");
  // The file content does not matter here, because the version comes from the fake's table under
  // the file's path. bare has no entry, and odd has one with two numbers in place of four.
  const fs::path exe = dir.write("Velisto/PhotoboothApp.exe", "MZ");
  const fs::path bare = dir.write("Velisto/NoResource.exe", "MZ");
  const fs::path odd = dir.write("Velisto/Odd.exe", "MZ");
  fakes::FakeSystem system;
  system.file_versions[exe.string()] = "4.2.0.0";
  system.file_versions[odd.string()] = "4.2";

  // Has to run before claim_windows(), while the fake still reports another platform.
  EXPECT_EQ(_read_windows_executable_version(system, exe), std::nullopt) << "not Windows";
  system.claim_windows();
  testing::internal::CaptureStdout();
  EXPECT_EQ(_read_windows_executable_version(system, exe), "4.2");
  EXPECT_EQ(_read_windows_executable_version(system, bare), std::nullopt);
  EXPECT_EQ(_read_windows_executable_version(system, dir / "Velisto" / "missing.exe"), std::nullopt);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  // A version that is present but malformed also gives no result, yet unlike a missing one it
  // prints a line naming the file.
  testing::internal::CaptureStdout();
  EXPECT_EQ(_read_windows_executable_version(system, odd), std::nullopt);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Versionsauslese fuer " + odd.string() + " fehlgeschlagen: no file version of four numbers: \"4.2\"\n");
}

/// A system whose version resources count their reads.
class CountingSystem : public fakes::FakeSystem {
public:
  // Counts before forwarding, so a read that finds no version is counted too.
  std::optional<std::string> file_version(const fs::path& file) const override {
    ++reads;
    return FakeSystem::file_version(file);
  }
  // Mutable because file_version() is const.
  mutable int reads = 0;
};

// Keeps settings, system and cache together for one test, so repeated lookups share the same cache
// entry. The system claims to be Windows from the start, since executables give no version
// otherwise.
class InstalledVersion : public testing::Test {
protected:
  InstalledVersion() { system.claim_windows(); }

  std::optional<std::string> lookup() { return _get_photobooth_installed_version(settings, system, cache); }
  void configure(const std::string& path) { settings.set("photobooth_path", path); }

  TempFolder dir{"quorvel-version"};
  base::SettingsSection settings;
  CountingSystem system;
  std::optional<PhotoboothVersionCache> cache;
};

TEST_F(InstalledVersion, NoPathOrNoFileLeavesTheCacheAlone) {
  const fs::path exe = dir.write("Velisto/PhotoboothApp.exe", "MZ");
  system.file_versions[exe.string()] = "2.1.0.0";
  configure(exe.string());
  ASSERT_EQ(lookup(), "2.1");
  // A copy taken after a successful lookup; the failing lookups below must neither clear nor
  // replace the entry.
  const std::optional<PhotoboothVersionCache> remembered = cache;

  for (const std::string& path : {std::string("   "), (dir / "Velisto" / "missing.exe").string()}) {
    configure(path);
    EXPECT_EQ(lookup(), std::nullopt) << path;
    EXPECT_EQ(cache, remembered) << path;
  }
  settings.replace({});
  EXPECT_EQ(lookup(), std::nullopt) << "no setting at all";
  configure(exe.string());
  EXPECT_EQ(lookup(), "2.1");
  EXPECT_EQ(system.reads, 1) << "the unchanged program was not read again";
}

TEST_F(InstalledVersion, AnUnchangedProgramIsReadOnceAndAChangedOneAgain) {
  const fs::path exe = dir.write("Velisto/PhotoboothApp.exe", "MZ");
  system.file_versions[exe.string()] = "1.0.0.0";
  // The blanks around the path are trimmed, or the file would not be found.
  configure("  " + exe.string() + "  ");
  EXPECT_EQ(lookup(), "1.0");
  EXPECT_EQ(lookup(), "1.0");
  EXPECT_EQ(system.reads, 1);
  ASSERT_TRUE(cache);
  EXPECT_EQ(cache->path, (dir / "velisto" / "photoboothapp.exe").string()) << "the resolved path, lower-cased";
  ASSERT_TRUE(cache->mtime);

  // The installer replaced the program: a new modification time means a new read.
  system.file_versions[exe.string()] = "1.2.0.5";
  // Changing the table alone would go unnoticed, since the cache looks at the file's time. Five
  // seconds are enough to differ even where a disk stores times coarsely.
  fs::last_write_time(exe, fs::last_write_time(exe) + std::chrono::seconds(5));
  EXPECT_EQ(lookup(), "1.2.0.5");
  EXPECT_EQ(system.reads, 2);
}

TEST_F(InstalledVersion, NoVersionIsRememberedToo) {
  const fs::path exe = dir.write("Velisto/PhotoboothApp.exe", "MZ");
  configure(exe.string());
  EXPECT_EQ(lookup(), std::nullopt);
  EXPECT_EQ(lookup(), std::nullopt);
  // The second lookup is answered from the cache although the remembered answer is none. A filled
  // cache with an empty version means looked up and not found; an empty cache means not looked up
  // yet.
  EXPECT_EQ(system.reads, 1);
  ASSERT_TRUE(cache);
  EXPECT_EQ(cache->version, std::nullopt);
}

TEST_F(InstalledVersion, PathsThatDifferInLetterCaseShareOneEntry) {
  const fs::path script = dir.write("Booth/backend/Main.PYW", "APP_VERSION = '3.0'\n");
  configure(script.string());
  EXPECT_EQ(lookup(), "3.0") << "an upper-case suffix is a script";
  EXPECT_EQ(cache->path, (dir / "booth" / "backend" / "main.pyw").string());

  // This disk tells letter case apart, so the other spelling is another file here; with the same time
  // it meets the same entry, as the same file does on Windows.
  const fs::path other = dir.write("booth/backend/main.pyw", "APP_VERSION = '4.0'\n");
  // With equal times, path and time both match the entry, so 3.0 comes back and the 4.0 in this
  // file is not read. A different time would cause a new read.
  fs::last_write_time(other, fs::last_write_time(script));
  configure(other.string());
  EXPECT_EQ(lookup(), "3.0");
}

TEST_F(InstalledVersion, AScriptStillGivesItsVersionOffWindows) {
  system.claim_windows(false);
  const fs::path script = dir.write("booth/backend/main.py", "__version__ = \"2.4.1\"\n");
  const fs::path exe = dir.write("Velisto/PhotoboothApp.exe", "MZ");
  system.file_versions[exe.string()] = "1.0.0.0";
  configure(script.string());
  EXPECT_EQ(lookup(), "2.4.1");
  configure(exe.string());
  EXPECT_EQ(lookup(), std::nullopt);
  // Off Windows the executable's resource is not even asked for, while the script above still gave
  // its version from its text.
  EXPECT_EQ(system.reads, 0);
}

TEST_F(InstalledVersion, ARelativePathIsResolvedFromTheWorkingFolder) {
  dir.write("Velisto/PhotoboothApp.exe", "MZ");
  system.file_versions[(dir / "Velisto" / "PhotoboothApp.exe").string()] = "7.1.0.0";
  const fs::path before = fs::current_path();
  // The working folder belongs to the whole process, so it is put back right after the lookup,
  // before the checks and before the temporary folder goes away.
  fs::current_path(dir.path());
  // The version is stored under the absolute path without "..", and the cache entry must name that
  // same file.
  configure("Velisto/../Velisto/PhotoboothApp.exe");
  const auto version = lookup();
  fs::current_path(before);
  EXPECT_EQ(version, "7.1");
  EXPECT_EQ(cache->path, (dir / "velisto" / "photoboothapp.exe").string());
}

} // namespace
} // namespace photobooth
