#include "app/config_file.h"

#include "base/ini.h"
#include "fakes/fake_system.h"
#include "fakes/fixture_files.h"
#include "fakes/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

using fakes::file_bytes;

// The members are initialised in the order they are declared: the folder first, then the reference
// to its path, then the file name built from it. Moving `file` above `dir` would build it from a
// reference not yet bound.
class ConfigFileTest : public ::testing::Test {
protected:
  fakes::TempFolder temp{"quorvel-config"};
  const fs::path& dir = temp.path();
  fs::path file = dir / "agent_config.ini";
  // The detection callback reads this when it runs, so a test can change it between two loads.
  std::string detected;
  // One entry for each generated code, holding the flag passed in. It is not cleared between
  // loads, so its size tells whether a later load generated again.
  std::vector<bool> generated_with;

  // Builds a new ConfigFile at each call, so a second load() behaves like a restart: what it knows
  // of the first one comes from the file.
  app::ConfigLoadResult load(const std::string& line_end = "\n") {
    app::ConfigFile config(file, line_end);
    app::ConfigLoadServices services;
    services.detect_default_photobooth_path = [this] { return detected; };
    services.generate_hardware_code = [this](bool legacy) {
      generated_with.push_back(legacy);
      return std::string("VLX-AAAA-BBBB-CCCC-DDDD");
    };
    return config.load(services);
  }

  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next load. Binary mode keeps the line ends as given.
  void write(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

  // Compares the key exactly, so a key that came back in mixed case would not be found. nullopt
  // means the key is absent, which differs from a key with an empty value.
  static std::optional<std::string> value(const app::ConfigLoadResult& r, const std::string& key) {
    for (const auto& [k, v] : r.settings) {
      if (k == key) return v;
    }
    return std::nullopt;
  }
};

TEST_F(ConfigFileTest, FirstStartWritesEveryKeyInOrderInTheFixedForm) {
  auto result = load();
  const std::string pin = QUORVEL_DEFAULT_SERVICE_PIN;
  // Compares whole bytes, so key order, spacing and the blank line at the end are fixed too. A new
  // default key has to be added to this text, to the count of 28 below and to the key list of the
  // next test.
  EXPECT_EQ(file_bytes(file),
            "[settings]\n"
            "server_url = \n"
            "api_key = \n"
            "admin_backend_url = \n"
            "photobooth_admin_pin = \n"
            "photobooth_path = \n"
            "photobooth_backend_url = http://127.0.0.1:8000\n"
            "service_pin = " +
                pin +
                "\n"
                "last_reset_eventlog_print_count = 0\n"
                "remote_support_path = C:\\Program Files\\TeamViewer\\TeamViewer.exe\n"
                "contact_phone = \n"
                "contact_whatsapp = \n"
                "contact_email = \n"
                "start_fullscreen = False\n"
                "mode_toggle_email = True\n"
                "mode_toggle_cloud = True\n"
                "mode_toggle_gallery_qr = True\n"
                "mode_toggle_single_image_qr = True\n"
                "auto_lower_quorvel = True\n"
                "auto_captive_portal_check = True\n"
                "auto_update_check = True\n"
                "update_manifest_url = https://www.velisto.example/update-manifest.json\n"
                "upload_test_url = \n"
                "report_interval_seconds = 30\n"
                "material_warning_threshold = 0\n"
                "last_material_warning_check_print_count = 0\n"
                "language = auto\n"
                "hardware_code = VLX-AAAA-BBBB-CCCC-DDDD\n"
                "server_mode = velisto\n"
                "\n");
  // With no file before the load the flag is false; the tests that start from an existing file get
  // true.
  EXPECT_EQ(generated_with, std::vector<bool>{false});
  EXPECT_EQ(result.generated_code, "VLX-AAAA-BBBB-CCCC-DDDD");
  // server_url and api_key are empty here, yet the velisto mode does not count as incomplete.
  EXPECT_FALSE(result.incomplete);
  EXPECT_FALSE(result.write_error);
  EXPECT_EQ(result.settings.size(), 28u);
}

// The Windows run under wine checks the file its agent completes against this list of keys.
TEST_F(ConfigFileTest, FirstStartWritesTheKeysTheWindowsRunChecks) {
  load();
  const base::IniDocument doc = base::read_ini_file(file);
  std::vector<std::string> written;
  for (const auto& [key, value] : doc.find("settings")->entries()) written.push_back(key);
  std::vector<std::string> listed;
  std::istringstream keys(fakes::fixture_bytes("app/agent_config_keys.txt"));
  // Extraction splits on whitespace, so the list may have either kind of line end. The comparison
  // below is of two vectors and thus checks the order as well.
  for (std::string key; keys >> key;) listed.push_back(key);
  EXPECT_EQ(written, listed);
}

TEST_F(ConfigFileTest, WindowsLineEnds) {
  load("\r\n");
  std::string text = file_bytes(file);
  // 24 characters are the 10 of the section line, its 2 for the line end and the 12 of
  // \"server_url =\".
  EXPECT_EQ(text.substr(0, 24), "[settings]\r\nserver_url =");
  // The first pair ends the last setting, the second is the blank line that closes the section.
  EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
}

// The stored text has keys in mixed case, no server_mode, no hardware_code and one key that is not
// among the defaults. A stored server_url without a mode leads to custom, and the unknown key is
// dropped from the result.
TEST_F(ConfigFileTest, EarlierVersionWithServerGetsCustomModeAndTheLegacyCode) {
  write("[settings]\nServer_URL = https://status.example/x\nAPI_KEY = k1\nphotobooth_image_folder = C:\\img\n");
  auto result = load();
  EXPECT_EQ(value(result, "server_mode"), "custom");
  EXPECT_EQ(result.settings.back().first, "server_mode");
  // Only the key is lowered and put in its fixed place; the value comes through unchanged.
  EXPECT_EQ(result.settings.front(), (std::pair<std::string, std::string>{"server_url", "https://status.example/x"}));
  EXPECT_EQ(value(result, "photobooth_image_folder"), std::nullopt);
  EXPECT_EQ(generated_with, std::vector<bool>{true});
  EXPECT_FALSE(result.incomplete);
  EXPECT_NE(file_bytes(file).find("api_key = k1\n"), std::string::npos) << "keys are written in lower case";
}

TEST_F(ConfigFileTest, IncompleteCustomConfigurationWarnsAtEveryLoad) {
  write("[settings]\nserver_url = https://status.example/x\napi_key = \n");
  EXPECT_TRUE(load().incomplete);
  // This load starts from the file the first one completed, so the warning must not depend on the
  // mode being missing.
  EXPECT_TRUE(load().incomplete);
  // The same blank api_key, now with a blank server_url too, is no fault once the mode is velisto.
  write("[settings]\nserver_mode = velisto\nserver_url = \napi_key = \n");
  EXPECT_FALSE(load().incomplete);
}

TEST_F(ConfigFileTest, CompleteFileIsLeftUntouchedWithItsComments) {
  load();
  std::string complete = "# my booth\n" + file_bytes(file) + "[other]\nkeep = yes\n";
  write(complete);
  auto before = fs::last_write_time(file);
  auto result = load();
  EXPECT_EQ(file_bytes(file), complete);
  // The bytes alone would not reveal a rewrite with the same content; the time stamp does.
  EXPECT_EQ(fs::last_write_time(file), before);
  // The one entry comes from the first load, which created the file.
  EXPECT_TRUE(generated_with.size() == 1) << "the stored code is used";
  EXPECT_EQ(value(result, "hardware_code"), "VLX-AAAA-BBBB-CCCC-DDDD");
}

// Starts from a complete file and damages it in two places, so what the load changes is due to the
// migrations and not to missing keys.
TEST_F(ConfigFileTest, MigrationsRewriteAndKeepOtherSections) {
  load();
  std::string text = file_bytes(file);
  // A blank PIN, an obsolete install path that exists, and a foreign section before ours.
  fs::create_directories(dir / "Photobooth-App");
  std::ofstream(dir / "Photobooth-App" / "app.exe") << "x";
  fs::create_directories(dir / "Velisto");
  std::ofstream(dir / "Velisto" / "Velisto.exe") << "x";
  detected = (dir / "Velisto" / "Velisto.exe").string();
  // Replaces the first match. If the text is not found, replace() gets npos and throws, so a
  // changed default fails the test loudly instead of leaving the file unmodified.
  auto replace = [&](const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
  };
  // Mixed case and blanks together: the key must still be recognised and its value count as empty.
  replace("service_pin = " + std::string(QUORVEL_DEFAULT_SERVICE_PIN), "Service_PIN =   ");
  // The stored path names a file that exists, so it is replaced for being obsolete and not for
  // being missing.
  replace("photobooth_path = ", "photobooth_path = " + (dir / "Photobooth-App" / "app.exe").string());
  write("[other]\nkeep = yes\n\n" + text);

  auto result = load();
  EXPECT_EQ(value(result, "service_pin"), QUORVEL_DEFAULT_SERVICE_PIN);
  EXPECT_EQ(value(result, "photobooth_path"), detected);
  auto doc = base::read_ini_file(file);
  // Stops here if a section was lost, since the lines below index both.
  ASSERT_EQ(doc.sections().size(), 2u);
  EXPECT_EQ(doc.sections()[0].name(), "other");
  EXPECT_EQ(doc.sections()[1].get("service_pin"), QUORVEL_DEFAULT_SERVICE_PIN);
}

// A stored path gives way when an installation is found and the path is blank, missing or
// obsolete. Without a find even a missing path stays, and a user's own existing file stays despite
// a find.
TEST_F(ConfigFileTest, PhotoboothPathRules) {
  struct Case {
    std::string stored;
    bool installation_found;
    bool expect_replaced;
  };
  fs::create_directories(dir / "Photobooth-App");
  std::ofstream(dir / "Photobooth-App" / "app.exe") << "x";
  std::ofstream(dir / "found.exe") << "x";
  std::ofstream(dir / "mine.exe") << "x";
  const std::vector<Case> cases = {
      {(dir / "Photobooth-App" / "app.exe").string(), false, false},
      {(dir / "missing.exe").string(), false, false},
      {(dir / "missing.exe").string(), true, true},
      {(dir / "mine.exe").string(), true, false},
      {"   ", true, true},
  };
  for (const auto& c : cases) {
    load();
    std::string text = file_bytes(file);
    size_t at = text.find("photobooth_path = ");
    size_t end = text.find('\n', at);
    // `detected` still holds the previous round's value during the load above, so the whole line
    // up to its end is replaced, whatever path it carries.
    text.replace(at, end - at, "photobooth_path = " + c.stored);
    write(text);
    detected = c.installation_found ? (dir / "found.exe").string() : "";
    auto before = fs::last_write_time(file);
    auto result = load();
    // The expected value is read through the parser, so its treatment of blanks applies to both
    // sides.
    EXPECT_EQ(value(result, "photobooth_path"),
              c.expect_replaced ? detected : base::IniDocument::parse(text).find("settings")->get("photobooth_path"))
        << c.stored;
    if (!c.expect_replaced) {
      EXPECT_EQ(fs::last_write_time(file), before) << "no reason to write: " << c.stored;
    }
    // Makes the next round begin as a first start with a complete default file.
    fs::remove(file);
  }
}

TEST_F(ConfigFileTest, UnreadableFileIsNeverOverwritten) {
  // The repeated key makes the file unreadable as a whole, though parts of it can be used.
  const std::string broken = "[settings]\nlanguage = de\nlanguage = fr\nserver_url = http://x\n";
  write(broken);
  testing::internal::CaptureStdout();
  auto result = load();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(file_bytes(file), broken);
  EXPECT_NE(out.find("Warnung: Konfigurationsdatei"), std::string::npos);
  // One line end means one warning on a single line and no other output.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
  EXPECT_EQ(value(result, "language"), "de") << "what could be read is used";
  EXPECT_EQ(value(result, "report_interval_seconds"), "30") << "the rest are defaults";
}

TEST_F(ConfigFileTest, FailedSaveIsReportedAndTheSettingsStillReturned) {
  // The folder is missing and the load does not create it, so the save fails.
  file = dir / "no-such-folder" / "agent_config.ini";
  auto result = load();
  ASSERT_TRUE(result.write_error);
  EXPECT_FALSE(result.incomplete) << "the incomplete check is skipped after a failed save";
  EXPECT_EQ(value(result, "service_pin"), QUORVEL_DEFAULT_SERVICE_PIN);
}

TEST_F(ConfigFileTest, AtTheReadLimitTheLoadStoresOnlyWhatTheNextStartReadsBack) {
  constexpr std::size_t limit = base::MAX_INI_FILE_BYTES;
  const std::string too_large = "agent_config.ini would take ";
  // An outside editor's compact lines, exactly as large as the limit: the load's " = " makes every line
  // two bytes longer, so the rewrite is refused and the file stays readable, start after start.
  std::string compact = "[settings]\nserver_url=https://status.example/r\napi_key=k\nservice_pin=5555\n";
  for (int i = 0; compact.size() < limit - 100; ++i) compact += "k" + std::to_string(i) + "=v\n";
  compact += std::string(limit - compact.size() - 1, ';') + "\n";
  ASSERT_EQ(compact.size(), limit);
  write(compact);
  for (int start = 1; start <= 2; ++start) {
    const app::ConfigLoadResult result = load();
    ASSERT_TRUE(result.write_error) << start;
    EXPECT_NE(result.write_error->find(too_large), std::string::npos) << *result.write_error;
    EXPECT_NE(result.write_error->find(std::to_string(limit)), std::string::npos) << *result.write_error;
    EXPECT_EQ(value(result, "server_url"), "https://status.example/r") << start;
    EXPECT_EQ(value(result, "service_pin"), "5555") << start;
    EXPECT_EQ(value(result, "k7"), "v") << start;
    EXPECT_EQ(file_bytes(file), compact) << start;
  }

  // A file whose completion comes out exactly at the limit is stored and read back as it is; one byte
  // more and it is left as it was.
  const auto file_with_note = [](std::size_t note) {
    return "[settings]\nserver_url = https://status.example/r\napi_key = k\nnote = " + std::string(note, 'n') + "\n";
  };
  write(file_with_note(1));
  ASSERT_FALSE(load().write_error);
  const std::size_t note = 1 + limit - file_bytes(file).size();
  write(file_with_note(note));
  const app::ConfigLoadResult stored = load();
  ASSERT_FALSE(stored.write_error);
  const std::string completed = file_bytes(file);
  EXPECT_EQ(completed.size(), limit);
  const app::ConfigLoadResult next_start = load();
  EXPECT_FALSE(next_start.write_error);
  EXPECT_EQ(next_start.settings, stored.settings);
  EXPECT_EQ(file_bytes(file), completed) << "complete: not written again";

  write(file_with_note(note + 1));
  const app::ConfigLoadResult refused = load();
  ASSERT_TRUE(refused.write_error);
  EXPECT_NE(refused.write_error->find(too_large + std::to_string(limit + 1)), std::string::npos);
  EXPECT_EQ(file_bytes(file), file_with_note(note + 1));

  // A writer refuses as the load does.
  write(compact);
  base::SettingsSection live;
  app::ConfigFile config(file, "\n");
  EXPECT_THROW(config.write_settings({{"last_reset_eventlog_print_count", "0"}}, live), app::ConfigTooLarge);
  EXPECT_EQ(file_bytes(file), compact);
  EXPECT_FALSE(live.get("last_reset_eventlog_print_count"));
}

TEST_F(ConfigFileTest, AnImportThatWouldOutgrowTheFileChangesNothing) {
  constexpr std::size_t limit = base::MAX_INI_FILE_BYTES;
  load();
  const std::string before = file_bytes(file);
  app::ConfigFile config(file, "\r\n");
  base::SettingsSection live(base::SettingsSection::Entries{{"service_pin", "1234"}});
  app::ConfigLoadServices services;
  services.generate_hardware_code = [](bool) { return std::string("VLX-EEEE-FFFF-GGGG-HHHH"); };
  // Line ends of LF alone, stored with CR LF: the completion grows by the defaults and a byte a line.
  const auto archived = [](std::size_t note) {
    return "[settings]\nserver_url = https://status.example/r\napi_key = k\nnote = " + std::string(note, 'n') + "\n";
  };
  const std::size_t note = 1 + limit - config.prepare_import(archived(1), std::nullopt, services).stored.size();

  try {
    config.import_contents(archived(note + 1), std::nullopt, services, live);
    ADD_FAILURE() << "imported";
  } catch (const app::ConfigTooLarge& e) {
    EXPECT_EQ(e.bytes(), limit + 1);
  }
  EXPECT_THROW(config.import_contents(std::string(limit + 1, ';'), std::nullopt, services, live), app::ConfigTooLarge);
  EXPECT_EQ(file_bytes(file), before);
  EXPECT_EQ(live.entries(), (base::SettingsSection::Entries{{"service_pin", "1234"}}));

  const app::ConfigLoadResult imported = config.import_contents(archived(note), std::nullopt, services, live);
  EXPECT_EQ(file_bytes(file).size(), limit);
  EXPECT_EQ(live.entries(), imported.settings);
  const app::ConfigLoadResult next_start = config.load(services);
  EXPECT_FALSE(next_start.write_error);
  EXPECT_EQ(next_start.settings, imported.settings) << "the imported file reads back at the next start";
}

// Both threads rewrite the same file, each changing its own key. If reading, changing and writing
// were not one step under a lock, one thread could put back an old value of the other's key.
TEST_F(ConfigFileTest, ConcurrentWritersNeverLoseEachOthersKeys) {
  load();
  app::ConfigFile config(file, "\n");
  base::SettingsSection live;
  auto writer = [&](const std::string& key) {
    for (int i = 0; i < 50; ++i) config.write_settings({{key, std::to_string(i)}}, live);
  };
  std::thread a(writer, "language");
  std::thread b(writer, "last_reset_eventlog_print_count");
  // Both threads must end before the file and `live` are read, because the test itself takes no
  // lock.
  a.join();
  b.join();
  // Copies the section, since the document it belongs to is a temporary that ends with this
  // statement.
  auto settings = *base::read_ini_file(file).find("settings");
  EXPECT_EQ(settings.get("language"), "49");
  EXPECT_EQ(settings.get("last_reset_eventlog_print_count"), "49");
  EXPECT_EQ(settings.get("report_interval_seconds"), "30");
  EXPECT_EQ(live.get("language"), "49");
}

TEST_F(ConfigFileTest, RewriteReplacesTheLiveSectionWholeOnlyAfterTheWrite) {
  load();
  // The file was written with LF and this object uses CRLF, so the check further down shows that a
  // rewrite applies its own line ends.
  app::ConfigFile config(file, "\r\n");
  base::SettingsSection live(base::SettingsSection::Entries{{"stale", "only in memory"}});
  config.rewrite_settings([](base::IniSection& settings) { settings.set("report_interval_seconds", "45"); }, live);
  EXPECT_EQ(live.get("report_interval_seconds"), "45");
  EXPECT_EQ(live.get("language"), base::read_ini_file(file).find("settings")->get("language"));
  EXPECT_FALSE(live.contains("stale")) << "the live section is what the file now holds";
  EXPECT_NE(file_bytes(file).find("report_interval_seconds = 45\r\n"), std::string::npos);

  // A change that fails, and a file that cannot be parsed, leave the file and the live section alone.
  const auto before = live.entries();
  const std::string written = file_bytes(file);
  // The exception of the change reaches the caller before anything is written.
  EXPECT_THROW(config.rewrite_settings([](base::IniSection&) { throw std::runtime_error("no"); }, live),
               std::runtime_error);
  EXPECT_EQ(file_bytes(file), written);
  // A line without an equals sign cannot be parsed, so the rewrite must stop instead of replacing
  // the text.
  std::ofstream(file, std::ios::binary) << "[settings]\nno setting here\n";
  EXPECT_THROW(config.rewrite_settings([](base::IniSection& settings) { settings.set("x", "1"); }, live),
               base::IniError);
  EXPECT_EQ(file_bytes(file), "[settings]\nno setting here\n");
  EXPECT_EQ(live.entries(), before);
}

TEST_F(ConfigFileTest, TheSetupCodeIsGeneratedWithoutTheLockAndAWriterMeanwhileIsKept) {
  write("[settings]\nserver_mode = velisto\nlanguage = de\n");
  app::ConfigFile config(file, "\n");
  base::SettingsSection live;
  app::ConfigLoadServices services;
  int generated = 0;
  services.generate_hardware_code = [&](bool legacy) {
    ++generated;
    EXPECT_TRUE(legacy);
    // A counter reset on another thread while the code's queries run: it must get the lock now.
    std::thread writer([&] { config.write_settings({{"last_reset_eventlog_print_count", "77"}}, live); });
    // Joining inside the callback is the test: if load() held the lock while generating, the
    // writer would wait for it and this line would not return.
    writer.join();
    return std::string("VLX-AAAA-BBBB-CCCC-DDDD");
  };
  const app::ConfigLoadResult result = config.load(services);
  EXPECT_EQ(generated, 1);
  // The load must take in the file as it stands after the callback; settings read earlier would
  // put the counter back to its default.
  EXPECT_EQ(value(result, "last_reset_eventlog_print_count"), "77");
  EXPECT_EQ(value(result, "hardware_code"), "VLX-AAAA-BBBB-CCCC-DDDD");
  const auto settings = *base::read_ini_file(file).find("settings");
  EXPECT_EQ(settings.get("last_reset_eventlog_print_count"), "77");
  EXPECT_EQ(settings.get("language"), "de");
  EXPECT_EQ(settings.get("hardware_code"), "VLX-AAAA-BBBB-CCCC-DDDD");
}

TEST_F(ConfigFileTest, AnImportCopiesLoadsAndSwapsTheLiveSettingsInOneStep) {
  load();
  app::ConfigFile config(file, "\r\n");
  base::SettingsSection live(base::SettingsSection::Entries{{"service_pin", "1234"}});
  app::ConfigLoadServices services;
  services.generate_hardware_code = [&](bool legacy) {
    EXPECT_TRUE(legacy) << "the imported file exists when its load runs";
    // As in the test before, this hangs if the lock is held during generation. The value written
    // here reaches the file ahead of the archive's copy.
    std::thread writer([&] { config.write_settings({{"contact_phone", "before the copy"}}, live); });
    writer.join();
    return std::string("VLX-EEEE-FFFF-GGGG-HHHH");
  };
  // Line ends of CR alone; no setup code, so one is generated before the lock.
  const std::string archived = "[settings]\rserver_url = https://status.example/r\rapi_key = k\rservice_pin = 5555\r";
  const app::ConfigLoadResult result = config.import_contents(archived, std::time_t{1700000000}, services, live);
  EXPECT_EQ(result.generated_code, "VLX-EEEE-FFFF-GGGG-HHHH");
  EXPECT_FALSE(result.incomplete);
  EXPECT_EQ(live.get("service_pin"), "5555");
  EXPECT_EQ(live.get("server_url"), "https://status.example/r");
  EXPECT_EQ(live.get("server_mode"), "custom");
  EXPECT_EQ(live.get("contact_phone"), "") << "the archive's file replaced what was written before the copy";
  // Both come from the same load, so keys, values and order agree.
  EXPECT_EQ(live.entries(), result.settings);
  const std::string text = file_bytes(file);
  const std::string head = "[settings]\r\nserver_url = https://status.example/r\r\n";
  EXPECT_EQ(text.substr(0, head.size()), head) << "the load rewrote the file in the system's form";
  EXPECT_EQ(base::IniDocument::parse(text).find("settings")->entries(), result.settings);

  // A copy that fails leaves the file and the live settings as they were.
  const auto before = live.entries();
  // The missing folder makes the copy fail, and the import must not create it.
  app::ConfigFile unwritable(dir / "no-such-folder" / "agent_config.ini", "\n");
  EXPECT_THROW(unwritable.import_contents(archived, std::nullopt, {}, live), std::exception);
  EXPECT_EQ(live.entries(), before);
  EXPECT_FALSE(fs::exists(dir / "no-such-folder"));
}

// LOCALAPPDATA comes first, even on a system that does not claim to be Windows. With it empty the
// home folder is used, with .config or, on Windows, AppData/Local below it.
TEST(ConfigPath, FollowsLocalAppDataThenTheHomeFolder) {
  fakes::FakeSystem system;
  fakes::TempFolder temp("quorvel-path");
  const fs::path& base = temp.path();
  system.home = base / "home";
  system.set_env("LOCALAPPDATA", (base / "local").string());
  EXPECT_EQ(app::_determine_config_file(system), base / "local" / "Velisto_Quorvel" / "agent_config.ini");
  // Asking for the path also creates the folder, so a later save finds it.
  EXPECT_TRUE(fs::is_directory(base / "local" / "Velisto_Quorvel"));
  system.set_env("LOCALAPPDATA", "");
  EXPECT_EQ(app::_determine_config_file(system), base / "home" / ".config" / "Velisto_Quorvel" / "agent_config.ini");
  system.claim_windows();
  EXPECT_EQ(app::_determine_config_file(system),
            base / "home" / "AppData" / "Local" / "Velisto_Quorvel" / "agent_config.ini");
}

} // namespace
