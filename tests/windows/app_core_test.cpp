// The Tk-free configuration file and the base file helpers on the real (wine's) Windows, in a profile
// folder whose name is not ASCII. Narrow path texts are taken in the ANSI code page there, so every
// UTF-8 text that names a file must go through base::path_from_utf8 to reach the right one.
#include "app/config_file.h"
#include "base/atomic_file.h"
#include "base/file.h"
#include "base/ini.h"
#include "base/path_text.h"
#include "base/temp_file.h"
#include "platform/windows_system.h"

#include "fakes/temp_folder.h"
#include "windows_test.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>

namespace {

namespace fs = std::filesystem;

// One MiB, far above the size of the files written here, so that the limit plays no part unless a
// test passes a smaller one.
constexpr std::size_t kCap = 1 << 20;

class ConfigFileOnWindows : public ::testing::Test {
protected:
  void SetUp() override {
    // The names are built from wide text, the way Windows hands them out.
    ASSERT_NE(GetACP(), static_cast<UINT>(CP_UTF8)) << "this test needs an ANSI code page that is not UTF-8";
    profile_ = temp_ / L"J\u00fcrgen M\u00fcller";
    fs::create_directories(profile_ / L"Fotobox \u00c4nderung");
  }

  // Builds a new ConfigFile for each load, so what one load passes to the next has to go through
  // the file on disk.
  app::ConfigLoadResult load(const fs::path& file) {
    app::ConfigFile config(file, "\r\n");
    app::ConfigLoadServices services;
    // Reads the member at the time of the call, so a test can change the answer between two loads.
    services.detect_default_photobooth_path = [this] { return detected_; };
    services.generate_hardware_code = [this](bool legacy) {
      generated_with_.push_back(legacy);
      return std::string("VLX-AAAA-BBBB-CCCC-DDDD");
    };
    return config.load(services);
  }

  // The marker for an absent key keeps it apart from a key that is present with an empty value.
  static std::string value(const app::ConfigLoadResult& result, const std::string& key) {
    for (const auto& [k, v] : result.settings) {
      if (k == key) return v;
    }
    return "<missing>";
  }

  fakes::TempFolder temp_{"quorvel-wine-config"};
  fs::path profile_;
  platform::WindowsSystem system_;
  std::string detected_;
  // One entry for each call, in order, gathered over all loads of a test.
  std::vector<bool> generated_with_;
};

TEST_F(ConfigFileOnWindows, LivesInTheFolderLocalAppDataNames) {
  // SetUp does not create this folder, so the directory check at the end shows that determining
  // the path also makes the folders.
  const fs::path local = profile_ / L"AppData" / L"Local";
  windows_test::ScopedEnv env(L"LOCALAPPDATA", local.wstring());

  const fs::path file = app::_determine_config_file(system_);
  EXPECT_EQ(file.wstring(), (local / L"Velisto_Quorvel" / L"agent_config.ini").wstring());
  EXPECT_TRUE(fs::is_directory(local / L"Velisto_Quorvel"));
}

TEST_F(ConfigFileOnWindows, LoadsWritesAndKeepsAPhotoboothPathWithUmlauts) {
  const fs::path file = profile_ / L"agent_config.ini";
  const fs::path booth = profile_ / L"Fotobox \u00c4nderung" / L"Velisto.exe";
  base::write_file_atomically(booth, "x");
  base::write_file_atomically(profile_ / L"found.exe", "x");

  load(file);
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(generated_with_, std::vector<bool>{false}) << "no file before the first load";

  // A stored path that exists is kept, also when an installation is found elsewhere.
  app::ConfigFile config(file, "\r\n");
  base::SettingsSection live;
  // The hardware code is stored empty so that the next load has to generate one again, this time
  // with the file already there.
  config.write_settings({{"photobooth_path", base::path_to_utf8(booth)}, {"hardware_code", ""}}, live);
  // Differs from the stored path, so the result shows which of the two wins.
  detected_ = base::path_to_utf8(profile_ / L"found.exe");
  const app::ConfigLoadResult result = load(file);
  EXPECT_EQ(value(result, "photobooth_path"), base::path_to_utf8(booth));
  EXPECT_EQ(generated_with_, (std::vector<bool>{false, true})) << "the file existed before the second load";
  // The streamed text is evaluated only when the check fails, and then the optional holds a value
  // to dereference.
  EXPECT_FALSE(result.write_error) << *result.write_error;

  const base::IniDocument written = base::read_ini_file(file);
  ASSERT_NE(written.find("settings"), nullptr);
  EXPECT_EQ(written.find("settings")->get("photobooth_path"), base::path_to_utf8(booth));
  // `live` is the caller's section in memory; writing the settings must update it along with the
  // file.
  EXPECT_EQ(live.get("photobooth_path"), base::path_to_utf8(booth));

  // A complete file is not written again.
  const auto before = fs::last_write_time(file);
  load(file);
  EXPECT_EQ(fs::last_write_time(file), before);
}

TEST_F(ConfigFileOnWindows, AnUnreadableFileIsReportedWithItsPathAndLeftAlone) {
  const fs::path file = profile_ / L"agent_config.ini";
  base::write_file_atomically(file, "[settings]\r\nlanguage = de\r\n");
  // Windows lets no one else read a file opened without sharing.
  HANDLE locked = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  testing::internal::CaptureStdout();
  const app::ConfigLoadResult result = load(file);
  const std::string out = testing::internal::GetCapturedStdout();
  // Must be closed before the file is read back below, or that read would be refused as well.
  CloseHandle(locked);

  EXPECT_EQ(out, "Warnung: Konfigurationsdatei " + base::path_to_utf8(file) +
                     " kann nicht gelesen werden; sie bleibt unver\u00e4ndert, es gelten die Standardwerte.\n");
  // The defaults are still handed out when the file cannot be read.
  EXPECT_EQ(value(result, "report_interval_seconds"), "30");
  EXPECT_EQ(base::read_file(file, base::MAX_INI_FILE_BYTES).bytes, "[settings]\r\nlanguage = de\r\n");
}

TEST_F(ConfigFileOnWindows, FileHelpersTakeWidePathsWithUmlauts) {
  const fs::path from = profile_ / L"Logo \u00fc.png";
  const fs::path to = profile_ / L"Fotobox \u00c4nderung" / L"Logo.png";
  base::write_file_atomically(from, "logo bytes");
  // 400 days back, so a kept time stamp cannot be mistaken for the moment of the copy.
  const auto long_ago = fs::last_write_time(from) - std::chrono::hours(24 * 400);
  fs::last_write_time(from, long_ago);

  base::copy_keeping_time_stamps(from, to, kCap);
  const base::FileRead copy = base::read_file(to, kCap);
  EXPECT_TRUE(copy.ok()) << copy.error_text();
  EXPECT_EQ(copy.bytes, "logo bytes");
  EXPECT_EQ(fs::last_write_time(to), long_ago);
  EXPECT_EQ(base::read_file(profile_ / L"none.png", kCap).status, base::FileRead::Status::Missing);
  // A folder exists but cannot be read as a file, so it counts as failed and not as missing.
  EXPECT_EQ(base::read_file(profile_, kCap).status, base::FileRead::Status::Failed);
}

TEST_F(ConfigFileOnWindows, NewFilesAreMadeExclusivelyInWideFolders) {
  const fs::path first = base::write_new_file(profile_, "wlan_profile_", ".xml", "<profile/>\n");
  // The same prefix and suffix as before, so a second name has to be found instead of overwriting
  // the first file.
  const fs::path second = base::write_new_file(profile_, "wlan_profile_", ".xml", "");
  EXPECT_NE(first, second);
  EXPECT_EQ(first.parent_path(), profile_);
  EXPECT_EQ(first.extension(), ".xml");
  EXPECT_EQ(base::read_file(first, kCap).bytes, "<profile/>\n") << "no line-end translation";
  EXPECT_TRUE(base::read_file(second, kCap).ok());
  // A missing parent folder is an error; it is not created on the way.
  EXPECT_THROW(base::write_new_file(profile_ / L"missing", "wlan_profile_", ".xml", "x"), fs::filesystem_error);

  fs::path kept;
  {
    base::TemporaryFolder folder(profile_, "quorvel-import-");
    EXPECT_EQ(folder.path().parent_path(), profile_);
    base::write_file_atomically(folder.path() / L"Logo \u00fc.png", "logo bytes");
    // The path is copied out because the folder object ends with this block, and the folder must
    // then be gone together with the file in it.
    kept = folder.path();
  }
  EXPECT_FALSE(fs::exists(kept));
}

TEST(ProgramArguments, ComeFromTheWideCommandLine) {
  // argv is ignored on Windows: the wide command line names this program, whatever the code page.
  const std::vector<std::string> args = base::utf8_arguments(0, nullptr);
  ASSERT_FALSE(args.empty());
  EXPECT_EQ(base::path_from_utf8(args[0]).extension(), ".exe") << args[0];
}

TEST_F(ConfigFileOnWindows, ReplacingAFileKeepsItsAttributes) {
  // The photobooth software may mark its files hidden; a rewrite must not drop that, and an existing
  // file and a new one both end up with the content.
  const fs::path file = profile_ / L"Fotobox \u00c4nderung" / L"app_config.json";
  base::write_file_atomically(file, "{}");
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  base::write_file_atomically(file, "{\r\n  \"a\": 1\r\n}");
  EXPECT_EQ(base::read_file(file, kCap).bytes, "{\r\n  \"a\": 1\r\n}");
  const DWORD attributes = GetFileAttributesW(file.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN) << std::hex << attributes;
  // The folder held nothing but this file, so a count of one rules out a leftover from the
  // rewrite.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1)
      << "no temporary file left";
}

TEST_F(ConfigFileOnWindows, PipesAndDevicesAreRefusedWithoutWaiting) {
  // A server that never writes: a read from its pipe would wait for ever.
  const std::wstring pipe_name = L"\\\\.\\pipe\\quorvel-read-test-" + std::to_wstring(GetCurrentProcessId());
  HANDLE server =
      CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  for (const fs::path& path : {fs::path(pipe_name), fs::path(L"NUL")}) {
    const base::FileRead read = base::read_file(path, kCap);
    EXPECT_EQ(read.status, base::FileRead::Status::Failed) << path;
    // Comparing the exact error separates a deliberate refusal from an open that failed for some
    // other reason.
    EXPECT_EQ(read.error, base::not_a_regular_file_error()) << path << ": " << read.error_text();
    EXPECT_EQ(base::read_file_start(path, 8).status, base::FileRead::Status::Failed) << path;
  }
  CloseHandle(server);

  const fs::path file = profile_ / L"counters.json";
  // Tests both sides of the limit: 101 bytes are too many for a cap of 100, while a cap of 101
  // still returns the whole file.
  base::write_file_atomically(file, std::string(101, ' '));
  EXPECT_EQ(base::read_file(file, 100).error, std::make_error_code(std::errc::file_too_large));
  EXPECT_EQ(base::read_file(file, 101).bytes.size(), 101u);
}

TEST_F(ConfigFileOnWindows, AReadOnlyFileIsNotReplacedAndLeftoversAreRemoved) {
  const fs::path file = profile_ / L"Fotobox \u00c4nderung" / L"app_config.json";
  base::write_file_atomically(file, "{}");
  // Named like the target plus a .tmp- suffix, the pattern by which the next write of
  // app_config.json has to recognise it.
  const fs::path leftover = file.parent_path() / L"app_config.json.tmp-123-4";
  base::write_file_atomically(leftover, "half a file");
  base::write_file_atomically(file, "{\"a\": 1}");
  EXPECT_FALSE(fs::exists(leftover)) << "a rewrite that never took the name";

  // The read-only mark must make the replacement fail with access denied, leave the old content in
  // place and still clean up the temporary file.
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
  try {
    base::write_file_atomically(file, "{\"a\": 2}");
    ADD_FAILURE() << "no exception";
  } catch (const fs::filesystem_error& e) {
    // The exception has to carry the Windows error number itself, in the system category.
    EXPECT_EQ(e.code(), std::error_code(ERROR_ACCESS_DENIED, std::system_category()));
  }
  EXPECT_EQ(base::read_file(file, kCap).bytes, "{\"a\": 1}");
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1)
      << "no temporary file left";
  // Windows refuses to delete a read-only file, which could keep the temporary folder from being
  // removed.
  SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(ConfigFileOnWindows, ModificationTimesHaveTheirFractionAndFoldersHaveOne) {
  const fs::path file = profile_ / L"session \u00fc.json";
  base::write_file_atomically(file, "{}");
  // 2024-05-01T10:34:56.7891234Z in 100-nanosecond ticks since 1601.
  const unsigned long long ticks = 116444736000000000ULL + 17145596967891234ULL;
  // FILETIME takes the low 32 bits first, then the high ones.
  FILETIME written{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
  HANDLE handle = CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  // The null pointers leave the creation and access times as they are; only the last write time is
  // set.
  ASSERT_TRUE(SetFileTime(handle, nullptr, nullptr, &written));
  CloseHandle(handle);

  std::error_code error;
  // An exact comparison of doubles. Near 1.7e9 their steps are about 2.4e-7, so the last digits
  // are rounded, and the expected value is put together from whole seconds and nanoseconds.
  EXPECT_EQ(base::modification_time(file, error), 1714559696.0 + 789123400 * 1e-9);
  EXPECT_FALSE(error) << error.message();
  EXPECT_TRUE(base::modification_time(profile_, error).has_value()) << "a folder: " << error.message();
  // The same error variable is used again: it was clear after the successful calls and must be set
  // for a missing file.
  EXPECT_EQ(base::modification_time(profile_ / L"none.json", error), std::nullopt);
  EXPECT_TRUE(error);
}

} // namespace
