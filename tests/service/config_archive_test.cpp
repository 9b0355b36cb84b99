#include "service/config_archive.h"

#include "fakes/temp_folder.h"
#include "service/zip_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

// Carries the [settings] section that validation asks for, so it also serves as the good text in
// the import tests.
const std::string kConfig = "[settings]\nservice_pin = 4321\n";
// The bytes include CR LF and 0x1A, which text-mode file access on Windows would alter, so
// comparing them proves binary handling.
const std::string kLogo = "\x89PNG\r\n\x1a\nlogo bytes";

// Directory iteration has no fixed order, so the names are sorted before tests compare them. A
// temporary file left in the folder would appear here as an extra name.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ConfigArchiveExport, WritesTheConfigurationThenTheLogoDeflatedWithTheirTimes) {
  fakes::TempFolder temp{"quorvel-archive"};
  const fs::path config = temp.write("agent_config.ini", kConfig);
  const fs::path logo = temp.write("Logo.png", kLogo);
  // Thirty hours back is far enough that an entry stamped with the time of the export would miss
  // the tolerance checked below.
  const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(30);
  fs::last_write_time(config, stamp);

  service::export_configuration_archive(temp / "out.zip", config, logo, "Logo.png");
  const std::vector<fakes::ZipEntry> entries = fakes::read_zip(temp / "out.zip");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "agent_config.ini");
  EXPECT_EQ(entries[0].bytes, kConfig);
  EXPECT_EQ(entries[0].compression, ZIP_CM_DEFLATE);
  EXPECT_EQ(entries[1].name, "Logo.png");
  EXPECT_EQ(entries[1].bytes, kLogo);
  EXPECT_EQ(entries[1].compression, ZIP_CM_DEFLATE);
  // DOS times have a resolution of two seconds.
  const auto expected = std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(stamp));
  EXPECT_NEAR(static_cast<double>(entries[0].mtime), static_cast<double>(expected), 2.0);
  // Sorting goes by character code, which puts the capital L first. The exact list also rules out
  // a leftover working file beside the archive.
  EXPECT_EQ(names_in(temp.path()), (std::vector<std::string>{"Logo.png", "agent_config.ini", "out.zip"}));
}

TEST(ConfigArchiveExport, WithoutAUserLogoHoldsTheConfigurationAlone) {
  fakes::TempFolder temp{"quorvel-archive"};
  const fs::path config = temp.write("agent_config.ini", kConfig);
  // The logo path is passed although no such file exists: that counts as having no logo, not as a
  // failure. A missing configuration file, by contrast, makes the export throw.
  service::export_configuration_archive(temp / "out.zip", config, temp / "Logo.png", "Logo.png");
  const std::vector<fakes::ZipEntry> entries = fakes::read_zip(temp / "out.zip");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "agent_config.ini");
}

TEST(ConfigArchiveExport, AFailureLeavesTheDestinationAsItWasAndNothingBehind) {
  fakes::TempFolder temp{"quorvel-archive"};
  // An older archive is already in place, so a version that truncated the destination before
  // reading its sources would be caught.
  const fs::path destination = temp.write("out.zip", "the archive of yesterday");
  // The configuration file has gone.
  EXPECT_THROW(service::export_configuration_archive(destination, temp / "agent_config.ini", std::nullopt, "Logo.png"),
               service::ArchiveError);
  EXPECT_EQ(names_in(temp.path()), (std::vector<std::string>{"out.zip"}));
  std::ifstream in(destination);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the archive of yesterday");
  // A folder that does not exist.
  const fs::path config = temp.write("agent_config.ini", kConfig);
  EXPECT_THROW(service::export_configuration_archive(temp / "missing" / "out.zip", config, std::nullopt, "Logo.png"),
               service::ArchiveError);
  // The export must not create the missing parent folder on its way to the error.
  EXPECT_FALSE(fs::exists(temp / "missing"));
}

TEST(ConfigArchiveImport, MatchesTheTwoTopLevelNamesWithoutCaseAndTheLaterOneWins) {
  fakes::TempFolder temp{"quorvel-archive"};
  // Upper and lower case do not matter, but a path in front of the name does: the members with
  // "../", a leading slash, a drive or a folder are passed over. Of the two that match the
  // configuration, the sixth member replaces the first.
  ASSERT_TRUE(fakes::write_zip(temp / "a.zip", {{"AGENT_CONFIG.INI", "[settings]\nfirst = 1\n"},
                                                {"../agent_config.ini", "outside"},
                                                {"/abs/Logo.png", "absolute"},
                                                {"C:/Logo.png", "drive"},
                                                {"cfg/agent_config.ini", "in a folder"},
                                                {"Agent_Config.ini", "[settings]\nsecond = 2\n"},
                                                {"LOGO.PNG", kLogo},
                                                {"notes.txt", "ignored"}}));
  const service::ConfigurationArchiveContents contents =
      service::read_configuration_archive(temp / "a.zip", "Logo.png");
  EXPECT_EQ(contents.config.bytes, "[settings]\nsecond = 2\n");
  ASSERT_TRUE(contents.logo);
  EXPECT_EQ(contents.logo->bytes, kLogo);
  // Reading writes nothing anywhere.
  EXPECT_EQ(names_in(temp.path()), (std::vector<std::string>{"a.zip"}));
}

TEST(ConfigArchiveImport, OfTwoMembersOfExactlyOneNameTheLaterOneWins) {
  fakes::TempFolder temp{"quorvel-archive"};
  // The second configuration is added under the placeholder ending .in_, which the helper then
  // renames to .ini. This yields two members of one identical name, which libzip does not let a
  // caller add directly.
  ASSERT_TRUE(fakes::write_zip_renaming(
      temp / "a.zip",
      {{"agent_config.ini", "[settings]\nfirst = 1\n"}, {"notes.txt", ""}, {"agent_config.in_", kConfig}}, ".in_",
      ".ini"));
  ASSERT_TRUE(fakes::write_zip_renaming(
      temp / "b.zip", {{"Logo.png", "first logo"}, {"agent_config.ini", kConfig}, {"Logo.pn_", kLogo}}, ".pn_",
      ".png"));
  // Makes sure that the archive really holds the duplicate before the reader is judged by it.
  ASSERT_EQ(fakes::read_zip(temp / "a.zip")[2].name, "agent_config.ini");
  EXPECT_EQ(service::read_configuration_archive(temp / "a.zip", "Logo.png").config.bytes, kConfig);
  // The logo follows the same rule as the configuration: the first one is read over in favour of
  // the last.
  const auto contents = service::read_configuration_archive(temp / "b.zip", "Logo.png");
  ASSERT_TRUE(contents.logo);
  EXPECT_EQ(contents.logo->bytes, kLogo);
}

TEST(ConfigArchiveImport, WithoutATopLevelConfigurationTheArchiveIsIncomplete) {
  fakes::TempFolder temp{"quorvel-archive"};
  // A configuration inside a folder does not count, and the logo at the top level cannot make up
  // for it.
  ASSERT_TRUE(fakes::write_zip(temp / "a.zip", {{"cfg/agent_config.ini", kConfig}, {"Logo.png", kLogo}}));
  EXPECT_THROW(service::read_configuration_archive(temp / "a.zip", "Logo.png"), service::ArchiveIncomplete);
  // The reverse is complete: the logo is optional, and its absence shows as an empty optional.
  ASSERT_TRUE(fakes::write_zip(temp / "b.zip", {{"agent_config.ini", kConfig}}));
  EXPECT_FALSE(service::read_configuration_archive(temp / "b.zip", "Logo.png").logo);
}

TEST(ConfigArchiveImport, RefusesWhatIsNoArchiveOrGrowsTooLarge) {
  fakes::TempFolder temp{"quorvel-archive"};
  struct Case {
    std::string name;
    // Returns void because ASSERT_TRUE needs that. A failed assertion leaves just the lambda, and
    // the loop goes on to read whatever was written.
    std::function<void(const fs::path&)> make;
    std::string reason;
  };
  const std::vector<Case> cases{
      {"not a zip", [&](const fs::path& p) { temp.write(p.filename(), "[settings]\nplain = text\n"); }, ""},
      {"truncated",
       [&](const fs::path& p) {
         ASSERT_TRUE(fakes::write_zip(p, {{"agent_config.ini", kConfig}}));
         // A zip keeps its directory at the end, so cutting off the second half removes what a
         // reader looks for first.
         fs::resize_file(p, fs::file_size(p) / 2);
       },
       ""},
      {"config bomb",
       [&](const fs::path& p) {
         // One byte above the limit of 1048576. The blanks deflate to very little, so the limit
         // has to apply to the unpacked size and not to the size of the archive.
         ASSERT_TRUE(fakes::write_zip(p, {{"agent_config.ini", std::string((1u << 20) + 1, ' ')}}));
       },
       "larger than 1048576 bytes"},
      {"logo bomb",
       [&](const fs::path& p) {
         // The same check for the logo, with its own limit: 21 MiB are 22020096 bytes against the
         // 20971520 allowed.
         ASSERT_TRUE(fakes::write_zip(p, {{"agent_config.ini", kConfig}, {"logo.png", std::string(21u << 20, '\0')}}));
       },
       "larger than 20971520 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path archive = temp / (c.name + ".zip");
    c.make(archive);
    try {
      service::read_configuration_archive(archive, "Logo.png");
      ADD_FAILURE() << "no error";
    } catch (const service::ArchiveIncomplete& e) {
      // This handler stands before the one for ArchiveError so that a damaged archive reported as
      // merely incomplete fails the test.
      ADD_FAILURE() << "taken as incomplete: " << e.what();
    } catch (const service::ArchiveError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.reason));
    }
  }
}

TEST(ConfigArchiveImport, RefusesAnEncryptedMember) {
  fakes::TempFolder temp{"quorvel-archive"};
  // The helper reports false when it cannot encrypt, and the test is then skipped, since there is
  // no input to judge the reader by.
  if (!fakes::write_zip(temp / "a.zip", {{"agent_config.ini", kConfig, /*encrypted=*/true}})) {
    GTEST_SKIP() << "this libzip cannot encrypt";
  }
  try {
    service::read_configuration_archive(temp / "a.zip", "Logo.png");
    ADD_FAILURE() << "no error";
  } catch (const service::ArchiveError& e) {
    EXPECT_THAT(e.what(), HasSubstr("encrypted"));
  }
}

TEST(ConfigArchiveImport, ValidatesTheConfigurationWithTheLoadersStrictReader) {
  EXPECT_NO_THROW(service::validate_configuration_text(kConfig));
  // An empty [settings] section is enough, and it may come after another section.
  EXPECT_NO_THROW(service::validate_configuration_text("[other]\n[settings]\r"));
  // CR alone ends a line for the load as well, so this text is checked key by key.
  EXPECT_THROW(service::validate_configuration_text("[settings]\rservice_pin = 1\rservice_pin = 2\r"),
               service::ArchiveError);
  // Without [settings] the load would give every setting its default.
  for (const std::string bad :
       {"", "[Settings]\nservice_pin = 1\n", "[other]\nservice_pin = 1\n", "no section = 1\n",
        "[settings]\nthis line is no key\n", "[settings]\nk = \xff\xfe\n", "[settings]\na = 1\na = 2\n"}) {
    // The section name is case-sensitive, so [Settings] is not accepted. Lines that are no key, a
    // key given twice in a section and bytes that are not UTF-8 are refused as well.
    EXPECT_THROW(service::validate_configuration_text(bad), service::ArchiveError) << bad;
  }
}

} // namespace

namespace {

/// The import transaction over a logo folder, with a configuration step that records or fails.
struct ImportCase {
  fakes::TempFolder temp{"quorvel-import"};
  std::vector<std::string> imported;
  bool config_refused = false;
  bool config_fails = false;
  std::string prepared;
  std::optional<std::string> refusal;
  service::ConfigurationImportSteps steps() {
    service::ConfigurationImportSteps s;
    s.logo_member = "Logo.png";
    s.logo_storage_path = temp / "store" / "Logo.png";
    s.logo_max_bytes = 1 << 20;
    s.temp_root = temp / "tmp";
    s.logo_refusal = [this](const fs::path& file) {
      EXPECT_EQ(fakes::file_bytes(file), kLogo) << "the archive's logo is checked before it is stored";
      return refusal;
    };
    s.prepare_config = [this](const service::ArchiveMember& member) {
      if (config_refused) throw std::runtime_error("the configuration would outgrow the file");
      prepared = member.bytes;
    };
    s.import_config = [this] {
      if (config_fails) throw std::runtime_error("the load failed");
      imported.push_back(prepared);
    };
    return s;
  }
};

TEST(ConfigArchiveImportTransaction, StoresTheLogoThenImportsAndPutsTheOldLogoBackWhenTheImportFails) {
  ImportCase c;
  ASSERT_TRUE(fakes::write_zip(c.temp / "a.zip", {{"agent_config.ini", kConfig}, {"Logo.png", kLogo}}));
  c.temp.write("store/Logo.png", "old logo");

  c.config_fails = true;
  EXPECT_THROW(service::import_configuration_archive(c.temp / "a.zip", c.steps()), std::runtime_error);
  // The configuration step runs after the logo is stored, so finding the old bytes here means that
  // the replacement was undone.
  EXPECT_EQ(fakes::file_bytes(c.temp / "store" / "Logo.png"), "old logo");
  EXPECT_TRUE(fs::is_empty(c.temp / "tmp")) << "the checked logo's folder goes in every case";

  c.config_fails = false;
  // True says that a logo was stored along with the configuration; an archive without one gives
  // false.
  EXPECT_TRUE(service::import_configuration_archive(c.temp / "a.zip", c.steps()));
  EXPECT_EQ(c.imported, (std::vector<std::string>{kConfig}));
  EXPECT_EQ(fakes::file_bytes(c.temp / "store" / "Logo.png"), kLogo);
}

TEST(ConfigArchiveImportTransaction, ARefusedLogoOrConfigurationReplacesNothing) {
  ImportCase c;
  ASSERT_TRUE(fakes::write_zip(c.temp / "logo.zip", {{"agent_config.ini", kConfig}, {"Logo.png", kLogo}}));
  ASSERT_TRUE(fakes::write_zip(c.temp / "text.zip", {{"agent_config.ini", "no section\n"}, {"Logo.png", kLogo}}));
  ASSERT_TRUE(fakes::write_zip(c.temp / "none.zip", {{"Logo.png", kLogo}}));
  c.refusal = "the logo is too large";
  EXPECT_THROW(service::import_configuration_archive(c.temp / "logo.zip", c.steps()), std::runtime_error);
  c.refusal.reset();
  EXPECT_THROW(service::import_configuration_archive(c.temp / "text.zip", c.steps()), service::ArchiveError);
  EXPECT_THROW(service::import_configuration_archive(c.temp / "none.zip", c.steps()), service::ArchiveIncomplete);
  c.config_refused = true;
  EXPECT_THROW(service::import_configuration_archive(c.temp / "logo.zip", c.steps()), std::runtime_error);
  c.config_refused = false;
  EXPECT_TRUE(c.imported.empty());
  EXPECT_FALSE(fs::exists(c.temp / "store"));

  // Without a logo member only the configuration is imported.
  ASSERT_TRUE(fakes::write_zip(c.temp / "plain.zip", {{"agent_config.ini", kConfig}}));
  EXPECT_FALSE(service::import_configuration_archive(c.temp / "plain.zip", c.steps()));
  EXPECT_EQ(c.imported, (std::vector<std::string>{kConfig}));
}

} // namespace
