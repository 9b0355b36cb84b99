/*
 * Pins down where the booth's program, configuration, storage and counters are looked for. A
 * configured path ending in .py or .pyw puts the folders next to the script, while another path,
 * or none, puts them under the per-user data root. The kiosk browser profile takes no settings and
 * follows a data folder that VELISTO_DATA_DIR can move. Environment variables, home folder and
 * platform come from a fake system, so Windows rules can be checked elsewhere, and temporary
 * folders hold the files that must really exist.
 */
#include "photobooth/locations.h"

#include "fakes/fake_system.h"
#include "fakes/temp_folder.h"

#include <gtest/gtest.h>

namespace photobooth {
namespace {

namespace fs = std::filesystem;
using fakes::TempFolder;

base::SettingsSection::Entries path_entry(std::string value) { return {{"photobooth_path", std::move(value)}}; }

base::SettingsSection with_path(std::string value) { return base::SettingsSection(path_entry(std::move(value))); }

// --- Default detection -------------------------------------------------------------------------------

TEST(DefaultPhotoboothPath, EveryNameUnderProgramFilesIsTriedBeforeProgramFilesX86) {
  TempFolder temp;
  fakes::FakeSystem system;
  system.claim_windows();
  system.set_env("ProgramFiles", (temp.path() / "pf").string());
  system.set_env("ProgramFiles(x86)", (temp.path() / "pf86").string());
  temp.write("pf86/Velisto/Velisto.exe", "");
  temp.write("pf86/Velisto/PhotoboothApp-release.exe", "");
  // This single match under pf beats the two under pf86, so the folder is the outer order of the
  // search and the file name the inner one.
  temp.write("pf/Velisto/VelistoApp.exe", "");

  EXPECT_EQ(_detect_default_photobooth_path(system), (temp.path() / "pf" / "Velisto" / "VelistoApp.exe").string());

  // Within one folder the names keep their order.
  temp.write("pf/Velisto/PhotoboothApp.exe", "");
  // Both names now exist under pf; PhotoboothApp.exe wins although it was written later, so its
  // place in the list of names decides.
  EXPECT_EQ(_detect_default_photobooth_path(system), (temp.path() / "pf" / "Velisto" / "PhotoboothApp.exe").string());
}

TEST(DefaultPhotoboothPath, EmptyVariableAddsNothingAndNoProgramGivesEmptyText) {
  TempFolder temp;
  fakes::FakeSystem system;
  system.set_env("ProgramFiles", "");
  system.set_env("ProgramFiles(x86)", (temp.path() / "pf86").string());
  // An empty ProgramFiles must not turn into "Velisto\..." relative to the working folder.
  temp.write("Velisto/PhotoboothApp.exe", "");
  // The working folder belongs to the whole process. It is put back before the check, so a failure
  // cannot leave later tests in a folder that is about to be removed.
  fs::path previous_dir = fs::current_path();
  fs::current_path(temp.path());
  std::string detected = _detect_default_photobooth_path(system);
  fs::current_path(previous_dir);
  EXPECT_EQ(detected, "");

  // The empty first variable is skipped without ending the search, so the second folder is still
  // tried.
  temp.write("pf86/Velisto/Velisto.exe", "");
  EXPECT_EQ(_detect_default_photobooth_path(system), (temp.path() / "pf86" / "Velisto" / "Velisto.exe").string());
}

// --- Photobooth path and script test ---------------------------------------------------------------------

TEST(PhotoboothPath, BlanksOnlyCountsAsNotConfigured) {
  fakes::FakeSystem system;
  system.set_env("LOCALAPPDATA", "/data/local");
  // A path of white space and an absent entry must act alike: no script installation is seen, and
  // the folders come from LOCALAPPDATA, which counts even on a system that has not claimed to be
  // Windows.
  for (const auto& entries : {path_entry(" \t \n"), base::SettingsSection::Entries{{"server_url", "x"}}}) {
    base::SettingsSection settings(entries);
    EXPECT_FALSE(_get_photobooth_path(settings));
    EXPECT_FALSE(is_python_photobooth(settings));
    EXPECT_FALSE(_resolve_python_photobooth_paths(settings));
    EXPECT_EQ(get_photobooth_config_dir(settings, system), fs::path("/data/local/Velisto/config"));
    EXPECT_EQ(get_photobooth_storage_dir(settings, system), fs::path("/data/local/Velisto/storage"));
    EXPECT_EQ(get_photobooth_counters_path(settings, system), fs::path("/data/local/Velisto/config/counters.json"));
  }
}

TEST(PhotoboothPath, IsTrimmedAndTildeIsNotExpanded) {
  // A leading tilde stays as typed here, unlike in VELISTO_DATA_DIR, where it becomes the home
  // folder.
  EXPECT_EQ(_get_photobooth_path(with_path("  ~/booth/App.exe \r\n")), fs::path("~/booth/App.exe"));
}

TEST(PhotoboothPath, ScriptSuffixIgnoresCase) {
  struct Case {
    const char* path;
    bool script;
  };
  // The whole last extension has to match: main.pyc merely begins like a script suffix,
  // main.py.bak ends in .bak, and a file called py has no extension at all.
  for (const Case& c : {Case{"/b/main.py", true}, Case{"/b/main.PYW", true}, Case{"/b/main.Py", true},
                        Case{"/b/main.pyw", true}, Case{"/b/main.exe", false}, Case{"/b/main.pyc", false},
                        Case{"/b/main.py.bak", false}, Case{"/b/python", false}, Case{"/b/py", false}}) {
    EXPECT_EQ(is_python_photobooth(with_path(c.path)), c.script) << c.path;
  }
}

// --- Script installation ---------------------------------------------------------------------------------

TEST(ScriptInstallation, KeepsDataBesideTheScriptWhileTheKioskProfileFollowsTheDataFolder) {
  TempFolder temp;
  fs::path script = temp.write("booth/backend/main.PYW", "print('booth')\n");
  fakes::FakeSystem system;
  system.set_env("LOCALAPPDATA", "/data/local");
  auto settings = with_path(" " + script.string() + " ");

  auto paths = _resolve_python_photobooth_paths(settings);
  ASSERT_TRUE(paths);
  EXPECT_EQ(paths->script, script);
  // The two folders sit on different levels. For booth/backend/main.PYW the configuration lies in
  // booth/backend, beside the script, but storage lies in booth, one level up.
  EXPECT_EQ(get_photobooth_config_dir(settings, system), temp.path() / "booth" / "backend" / "config");
  EXPECT_EQ(get_photobooth_storage_dir(settings, system), temp.path() / "booth" / "storage");
  EXPECT_EQ(get_photobooth_counters_path(settings, system),
            temp.path() / "booth" / "backend" / "config" / "counters.json");
  // This call receives only the system, so the script's location has no say in the result.
  EXPECT_EQ(_get_chrome_kiosk_profile_dir(system), fs::path("/data/local/Velisto/storage/chrome-kiosk-profile"));
}

TEST(ScriptInstallation, FollowsALinkToTheRealScriptFolder) {
  TempFolder temp;
  fs::path script = temp.write("booth/backend/main.py", "");
  fs::create_directories(temp.path() / "shortcuts");
  fs::create_symlink(script, temp.path() / "shortcuts" / "start.py");
  fakes::FakeSystem system;
  // The settings name the link, yet the folders are expected around its target; taking the path
  // literally would give shortcuts/config instead.
  auto settings = with_path((temp.path() / "shortcuts" / "start.py").string());

  EXPECT_EQ(get_photobooth_config_dir(settings, system), temp.path() / "booth" / "backend" / "config");
  EXPECT_EQ(get_photobooth_storage_dir(settings, system), temp.path() / "booth" / "storage");
}

TEST(ScriptInstallation, FoldersOfAMissingScriptAreStillGiven) {
  TempFolder temp;
  fakes::FakeSystem system;
  // No part of this path below the temporary folder exists, so the resolving must cope with
  // missing folders. The last check shows that asking for the locations creates nothing.
  auto settings = with_path((temp.path() / "gone" / "backend" / "main.py").string());
  EXPECT_EQ(get_photobooth_config_dir(settings, system), temp.path() / "gone" / "backend" / "config");
  EXPECT_EQ(get_photobooth_storage_dir(settings, system), temp.path() / "gone" / "storage");
  EXPECT_FALSE(fs::exists(temp.path() / "gone"));
}

// --- Per-user data folders -------------------------------------------------------------------------------

TEST(DataFolders, VelistoDataDirWithTildeMovesOnlyTheKioskProfile) {
  fakes::FakeSystem system;
  system.claim_windows();
  system.home = "/home/booth";
  system.set_env("LOCALAPPDATA", "/home/booth/AppData/Local");
  system.set_env("VELISTO_DATA_DIR", "~\\booth-data");
  auto settings = with_path("/opt/Velisto/Velisto.exe");

  // The variable replaces the complete data folder, so no "Velisto" is appended as it is below
  // LOCALAPPDATA. Configuration and storage keep to LOCALAPPDATA, as the last two checks show.
  EXPECT_EQ(_get_photobooth_appdata_dir(system), fs::path("/home/booth/booth-data"));
  EXPECT_EQ(_get_chrome_kiosk_profile_dir(system), fs::path("/home/booth/booth-data/storage/chrome-kiosk-profile"));
  EXPECT_EQ(get_photobooth_config_dir(settings, system), fs::path("/home/booth/AppData/Local/Velisto/config"));
  EXPECT_EQ(get_photobooth_storage_dir(settings, system), fs::path("/home/booth/AppData/Local/Velisto/storage"));
}

TEST(DataFolders, EmptyVariablesCountAsUnset) {
  fakes::FakeSystem system;
  system.home = "/home/booth";
  // An empty value must not be used as a root, since joining it with "Velisto" would give a path
  // relative to the working folder.
  system.set_env("LOCALAPPDATA", "");
  system.set_env("VELISTO_DATA_DIR", "");
  auto settings = with_path("/opt/Velisto/Velisto.exe");

  // Another system has no per-user data root without LOCALAPPDATA.
  EXPECT_FALSE(_get_local_appdata_root(system));
  EXPECT_FALSE(get_photobooth_config_dir(settings, system));
  EXPECT_FALSE(get_photobooth_storage_dir(settings, system));
  EXPECT_FALSE(get_photobooth_counters_path(settings, system));
  EXPECT_FALSE(_get_chrome_kiosk_profile_dir(system));

  // With the same empty variables, Windows has a fallback: AppData/Local below the home folder, so
  // each location that was missing above now has a value.
  system.claim_windows();
  EXPECT_EQ(_get_local_appdata_root(system), fs::path("/home/booth/AppData/Local/Velisto"));
  EXPECT_EQ(get_photobooth_counters_path(settings, system),
            fs::path("/home/booth/AppData/Local/Velisto/config/counters.json"));
  EXPECT_EQ(_get_chrome_kiosk_profile_dir(system),
            fs::path("/home/booth/AppData/Local/Velisto/storage/chrome-kiosk-profile"));
}

TEST(DataFolders, TildeExpansion) {
  fakes::FakeSystem system;
  system.home = "/home/booth";
  // The tilde is replaced only at the start and only when it stands alone or a separator follows.
  // In "/srv/~/data" it is an ordinary name, and "~other" is left unchanged.
  EXPECT_EQ(expand_user("~", system), fs::path("/home/booth"));
  EXPECT_EQ(expand_user("~/data", system), fs::path("/home/booth/data"));
  EXPECT_EQ(expand_user("/srv/~/data", system), fs::path("/srv/~/data"));
  EXPECT_EQ(expand_user("~other/data", system), fs::path("~other/data"));
  // A backslash separates only on Windows; elsewhere it is part of the name.
  EXPECT_EQ(expand_user("~\\data", system), fs::path("~\\data"));
  system.claim_windows();
  EXPECT_EQ(expand_user("~\\data", system), fs::path("/home/booth/data"));
}

} // namespace
} // namespace photobooth
