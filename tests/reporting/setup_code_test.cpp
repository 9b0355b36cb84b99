/*
 * Checks how facts about a machine become a setup code and which code is finally used. Facts from
 * the registry, the environment and wmic listings are gathered into a stable or a legacy list,
 * joined with bars, hashed with SHA-256 and cut to sixteen digits. The tests script these sources
 * on a fake system, so no real process or registry is involved. The last group covers the order of
 * preference: cached code, then stored code, then one generated from the legacy list.
 */
#include "reporting/setup_code.h"

#include "fakes/fake_system.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace reporting {
namespace {

using platform::ProcessError;
using testing::ElementsAre;
using testing::IsEmpty;

// Digests computed independently (openssl dgst -sha256) over the exact texts named.
constexpr const char* kCodeOfAmd64Abc123 = "VLX-600B-AEF1-4FA1-74E3"; // "AMD64|ABC123"
// A single fact is hashed without any bar.
constexpr const char* kCodeOfAmd64 = "VLX-558B-624E-3A60-D3E4";       // "AMD64"
// The decimal text drops the leading zeros of the address, while the legacy list carries the same
// address as twelve hex digits, so the two forms hash differently.
constexpr const char* kCodeOfDecimalMac = "VLX-0B21-B763-FB76-746B";  // "112394521950" = 0x001A2B3C4D5E

// wmic is started by its full path in the system folder.
const std::string kWmic = "C:\\Windows\\System32\\wbem\\wmic.exe";
// These are whole command lines, program first, as the fake system matches and records them;
// _wmic_query is given only the part after the program.
const std::vector<std::string> kBios{kWmic, "bios", "get", "serialnumber"};
const std::vector<std::string> kBaseboard{kWmic, "baseboard", "get", "serialnumber"};
const std::vector<std::string> kDisks{kWmic, "diskdrive", "get", "serialnumber"};

// regex_match has to cover the whole string, so extra characters at either end or lower-case
// digits fail.
bool has_code_form(const std::string& code) {
  return std::regex_match(code, std::regex("VLX-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}"));
}

// --- Code format -----------------------------------------------------------------------------------------

TEST(SetupCode, JoinsWithBarsAndTakesTheFirstSixteenUpperCaseDigits) {
  std::string code = hardware_code_from_values({"AMD64", "ABC123"});
  EXPECT_EQ(code, kCodeOfAmd64Abc123);
  // Three letters plus four groups of a dash and four digits: 3 + 4 * 5 = 23.
  EXPECT_EQ(code.size(), 23u);
  EXPECT_TRUE(has_code_form(code));
}

TEST(SetupCode, EmptyFactsLeaveNoEmptyEntries) {
  // Windows without a machine GUID, an empty PROCESSOR_IDENTIFIER, one BIOS serial, a baseboard listing with
  // the header only and no wmic for disks: the digest is over "AMD64|ABC123" exactly.
  fakes::FakeSystem system;
  system.claim_windows();
  system.set_env("PROCESSOR_IDENTIFIER", "");
  // wmic ends its lines with \r\r\n and pads the column with blanks; both must be gone before
  // hashing, or the digest would differ from the one over the bare serial.
  system.script(kBios, fakes::ScriptedRun::output("SerialNumber  \r\r\nABC123  \r\r\n\r\r\n"));
  system.script(kBaseboard, fakes::ScriptedRun::output("SerialNumber  \r\r\n\r\r\n"));

  EXPECT_THAT(_collect_hardware_fingerprint_values_stable(system), ElementsAre("AMD64", "ABC123"));
  EXPECT_EQ(_generate_hardware_code(system, /*use_legacy_source=*/false), kCodeOfAmd64Abc123);
}

TEST(SetupCode, StableListOrder) {
  fakes::FakeSystem system;
  system.claim_windows();
  // The blank in front and the line end behind are there to be trimmed; the expected list holds
  // the bare GUID.
  system.set_registry(platform::RegistryHive::LocalMachine, "SOFTWARE\\Microsoft\\Cryptography", "MachineGuid",
                      {platform::RegistryValue::Type::String, " 4c4c4544-0042-3510-8052-b4c04f4e4d32\r\n", 0});
  system.set_env("PROCESSOR_IDENTIFIER", "Intel64 Family 6 Model 158 Stepping 10, GenuineIntel");
  system.script(kBios, fakes::ScriptedRun::output("SerialNumber\r\r\nBIOS-1\r\r\n"));
  system.script(kBaseboard, fakes::ScriptedRun::output("SerialNumber\r\r\nBOARD-1\r\r\n"));
  system.script(kDisks, fakes::ScriptedRun::output("SerialNumber\r\r\nDISK-A\r\r\nDISK-B\r\r\n"));

  // Order matters because the digest is taken over the joined text: the same facts in another
  // order would give the same machine a different code. A listing with several disks adds one
  // entry per disk, in listing order.
  EXPECT_THAT(
      _collect_hardware_fingerprint_values_stable(system),
      ElementsAre("4c4c4544-0042-3510-8052-b4c04f4e4d32", "AMD64",
                  "Intel64 Family 6 Model 158 Stepping 10, GenuineIntel", "BIOS-1", "BOARD-1", "DISK-A", "DISK-B"));
}

TEST(SetupCode, LegacyListOrder) {
  fakes::FakeSystem system;
  system.claim_windows();
  system.set_env("COMPUTERNAME", "BOOTH-01");
  // Shorter than the processor text that the fake system itself reports, so the expected list can
  // tell the two sources apart.
  system.set_env("PROCESSOR_IDENTIFIER", "Intel64 Family 6");
  system.script(kDisks, fakes::ScriptedRun::output("SerialNumber\r\r\nDISK-A\r\r\n"));

  // BOOTH-01 is expected twice: the legacy list keeps duplicates, and dropping one would change
  // the digest.
  EXPECT_THAT(_collect_hardware_fingerprint_values_legacy(system),
              ElementsAre("BOOTH-01", "AMD64", "Intel64 Family 6 Model 158 Stepping 10, GenuineIntel",
                          "Windows-10-10.0.19045-SP0", "BOOTH-01", "Intel64 Family 6", "001A2B3C4D5E", "DISK-A"));
  EXPECT_TRUE(has_code_form(_generate_hardware_code(system, /*use_legacy_source=*/true)));
}

TEST(SetupCode, OtherSystemsUseTheArchitectureOrElseTheDecimalMacAddress) {
  fakes::FakeSystem system;
  system.set_env("PROCESSOR_IDENTIFIER", "");
  EXPECT_EQ(_read_machine_guid(system), "");
  EXPECT_THAT(_collect_hardware_fingerprint_values_stable(system), ElementsAre("AMD64"));
  EXPECT_EQ(_generate_hardware_code(system, /*use_legacy_source=*/false), kCodeOfAmd64);

  // With the architecture gone as well the list is empty, and the code falls back to the digest
  // over the decimal MAC address.
  system.architecture = "";
  EXPECT_THAT(_collect_hardware_fingerprint_values_stable(system), IsEmpty());
  EXPECT_EQ(_generate_hardware_code(system, /*use_legacy_source=*/false), kCodeOfDecimalMac);
  // Covers all the calls above: off Windows, neither collecting the facts nor generating the code
  // starts a process.
  EXPECT_THAT(system.runs(), IsEmpty());
}

// --- Machine GUID ----------------------------------------------------------------------------------------

TEST(MachineGuid, TextValuesOnly) {
  fakes::FakeSystem system;
  system.claim_windows();
  EXPECT_EQ(_read_machine_guid(system), "");

  // A numeric value counts as absent; 42 is not turned into the text "42".
  system.set_registry(platform::RegistryHive::LocalMachine, "SOFTWARE\\Microsoft\\Cryptography", "MachineGuid",
                      {platform::RegistryValue::Type::Number, "", 42});
  EXPECT_EQ(_read_machine_guid(system), "");

  system.set_registry(platform::RegistryHive::LocalMachine, "SOFTWARE\\Microsoft\\Cryptography", "MachineGuid",
                      {platform::RegistryValue::Type::String, "  abc-def \n", 0});
  EXPECT_EQ(_read_machine_guid(system), "abc-def");
}

// --- wmic ------------------------------------------------------------------------------------------------

TEST(Wmic, ListingParse) {
  struct Case {
    const char* name;
    std::string output;
    std::vector<std::string> values;
  };
  // The header is dropped wherever it occurs and in any letter case, blank lines are skipped and
  // the rest is trimmed. Vendor filler text is kept like a real serial, with its inner blanks.
  const std::vector<Case> cases = {
      {"header, blank, two serials, header again",
       "SerialNumber  \r\r\n\r\r\nPF2ABC12  \r\r\nTo be filled by O.E.M.\r\r\nSERIALNUMBER\r\r\n\r\r\n",
       {"PF2ABC12", "To be filled by O.E.M."}},
      {"header only", "SerialNumber  \r\r\n\r\r\n", {}},
      {"nothing", "", {}},
      {"plain line ends", "SerialNumber\nS1\n  S2\t\n", {"S1", "S2"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_wmic_listing(c.output), c.values) << c.name;
  }
}

TEST(Wmic, RunsWithATwoSecondLimitAndAVisibleWindow) {
  fakes::FakeSystem system;
  system.claim_windows();
  system.script(kBios, fakes::ScriptedRun::output("SerialNumber  \r\r\nPF2ABC12  \r\r\n\r\r\n"));

  EXPECT_THAT(_wmic_query(system, {"bios", "get", "serialnumber"}), ElementsAre("PF2ABC12"));
  auto runs = system.runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_FALSE(runs[0].shell);
  // The query was given three arguments; the full program path has been put in front of them.
  EXPECT_EQ(runs[0].argv, kBios);
  EXPECT_EQ(runs[0].options.timeout, std::chrono::milliseconds(2000));
  EXPECT_FALSE(runs[0].options.hide_window);
  EXPECT_EQ(runs[0].options.decoding, platform::Decoding::Ansi);
}

TEST(Wmic, FailuresGiveAnEmptyList) {
  fakes::FakeSystem system;
  system.claim_windows();
  const std::vector<std::string> args{"bios", "get", "serialnumber"};

  // The listing holds a usable serial, but the exit code of 1 discards it.
  system.script(kBios, fakes::ScriptedRun::output("SerialNumber\r\r\nPF2ABC12\r\r\n", 1));
  EXPECT_THAT(_wmic_query(system, args), IsEmpty());
  // Start errors and timeouts end as an empty list too, not as an exception, so a caller can carry
  // on with its other facts.
  for (auto kind : {ProcessError::Kind::NotFound, ProcessError::Kind::StartFailed, ProcessError::Kind::TimedOut}) {
    system.script(kBios, fakes::ScriptedRun::fails(kind));
    EXPECT_THAT(_wmic_query(system, args), IsEmpty());
  }

  system.claim_windows(false);
  // The queries above have already been recorded, so the count is compared with its earlier value
  // instead of with zero.
  size_t runs_before = system.runs().size();
  EXPECT_THAT(_wmic_query(system, args), IsEmpty());
  EXPECT_EQ(system.runs().size(), runs_before);
}

// --- Fingerprint in use ----------------------------------------------------------------------------------

TEST(HardwareFingerprint, CachedCodeWinsOverTheStoredOne) {
  fakes::FakeSystem system;
  HardwareFingerprintCache cache;
  cache.set("VLX-AAAA-BBBB-CCCC-DDDD");
  base::SettingsSection settings(base::SettingsSection::Entries{{"hardware_code", "VLX-1111-2222-3333-4444"}});
  EXPECT_EQ(get_hardware_fingerprint(cache, settings, system), "VLX-AAAA-BBBB-CCCC-DDDD");
}

TEST(HardwareFingerprint, StoredCodeIsTrimmedAndCached) {
  fakes::FakeSystem system;
  HardwareFingerprintCache cache;
  cache.set(""); // an empty cached code counts as none
  base::SettingsSection settings(base::SettingsSection::Entries{{"hardware_code", "  VLX-1111-2222-3333-4444 \r\n"}});
  EXPECT_EQ(get_hardware_fingerprint(cache, settings, system), "VLX-1111-2222-3333-4444");
  // The trimmed form is what gets cached, so later calls return the same text.
  EXPECT_EQ(cache.get(), "VLX-1111-2222-3333-4444");
}

TEST(HardwareFingerprint, BlankOrMissingCodeIsGeneratedFromTheLegacyListAndNotStored) {
  fakes::FakeSystem system;
  const std::string legacy = _generate_hardware_code(system, /*use_legacy_source=*/true);
  // If both lists gave the same code, the checks below could not tell which one had been used.
  ASSERT_NE(legacy, _generate_hardware_code(system, /*use_legacy_source=*/false));

  for (const auto& entries :
       {base::SettingsSection::Entries{{"hardware_code", "   "}}, base::SettingsSection::Entries{}}) {
    // A new cache for each pass; otherwise the second would return the code cached by the first
    // and never reach the generation.
    HardwareFingerprintCache cache;
    base::SettingsSection settings(entries);
    EXPECT_EQ(get_hardware_fingerprint(cache, settings, system), legacy);
    EXPECT_EQ(cache.get(), legacy);
    // The generated code goes into the cache only; the section keeps its blank or missing entry.
    EXPECT_EQ(settings.entries(), entries);
  }
}

TEST(HardwareFingerprint, ConcurrentCallersAgree) {
  fakes::FakeSystem system;
  HardwareFingerprintCache cache;
  base::SettingsSection settings;
  // Sized before the threads start, so each one writes its own element without a lock and nothing
  // is reallocated.
  std::vector<std::string> codes(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < codes.size(); ++i) {
    // The index is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, i] { codes[i] = get_hardware_fingerprint(cache, settings, system); });
  }
  // All threads must have ended before the codes are read, and before the objects they refer to go
  // out of scope.
  for (auto& t : threads) t.join();
  for (const auto& code : codes) EXPECT_EQ(code, codes.front());
}

} // namespace
} // namespace reporting
