#include "network/network_status.h"

#include "fakes/fake_system.h"
#include "fakes/fixture_files.h"
#include "network/netsh.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <span>

namespace network {
namespace {

using fakes::ScriptedRun;
using platform::ProcessError;

const std::string kCommand = "netsh wlan show interfaces";
const std::string kWifi = "\xF0\x9F\x93\xB6 WiFi: "; // U+1F4F6, ordinary spaces

// What the fake text lookup gives back: the key in brackets, so a test sees which text was chosen.
const std::string kOffline = "[network_offline]";
const std::string kUnknown = "[network_unknown]";
const std::string kLan = "[network_lan]";
const std::string kLocationOff = "[network_wifi_location_disabled]";

/// A netsh output fixture: raw code-page-850 bytes with CRLF line ends, as netsh writes them.
std::string fixture(const std::string& name) { return fakes::fixture_bytes("network/" + name); }

/// A short netsh-like output: the lines joined with CRLF, bytes as code page 850.
std::string crlf(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (auto line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

class NetworkStatus : public testing::Test {
protected:
  NetworkStatus() { system.claim_windows(); }

  std::string status() {
    return get_network_status(
        system,
        [this](std::string_view key, std::span<const i18n::TextArg>) {
          looked_up.emplace_back(key);
          return "[" + std::string(key) + "]";
        },
        [this] {
          ++reachability_tests;
          return online;
        });
  }
  std::string status_for(const std::string& netsh_output) {
    system.script_shell(kCommand, ScriptedRun::output(netsh_output));
    return status();
  }

  fakes::FakeSystem system;
  bool online = true;
  int reachability_tests = 0;
  std::vector<std::string> looked_up;
};

TEST_F(NetworkStatus, RunsNetshThroughTheInterpreterDecodedAsCodePage850) {
  // "Café-Gast" arrives with é as the code-page-850 byte 0x82; the prefix is never looked up.
  EXPECT_EQ(status_for(fixture("interfaces_de_connected.txt")), kWifi + "Caf\xC3\xA9-Gast");
  EXPECT_TRUE(looked_up.empty());

  auto runs = system.runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs[0].shell);
  EXPECT_EQ(runs[0].argv.back(), kCommand);
  EXPECT_EQ(runs[0].options.decoding, platform::Decoding::CodePage850);
  EXPECT_FALSE(runs[0].options.capture_stderr);
  EXPECT_TRUE(runs[0].options.hide_window);
  EXPECT_EQ(runs[0].options.timeout, NETSH_TIME_LIMIT);
}

struct FixtureCase {
  const char* file;
  std::string expected;
};

void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.file; }

class NetshFixtures : public NetworkStatus, public testing::WithParamInterface<FixtureCase> {};

TEST_P(NetshFixtures, GiveTheExpectedText) { EXPECT_EQ(status_for(fixture(GetParam().file)), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    RealOutputs, NetshFixtures,
    testing::Values(
        // An interface that is still associating shows an SSID but is not connected; the disconnected
        // block passes the state test but has no SSID; of two connected interfaces the first wins. The
        // blocks only come apart at the empty lines once CRLF has become LF.
        FixtureCase{"interfaces_en_several.txt", kWifi + "Booth Wifi"},
        FixtureCase{"interfaces_de_location_off.txt", kLocationOff},
        // "<Nicht verfügbar>" with ü as 0x81, followed by a BSSID line that must not be read as the SSID.
        FixtureCase{"interfaces_de_placeholder_ssid.txt", kLocationOff},
        // "Location permissions are turned off", with a capital L.
        FixtureCase{"interfaces_en_location_off.txt", kLocationOff},
        // The same notice, and a connected interface that still shows its SSID: the SSID wins.
        FixtureCase{"interfaces_en_notice_and_ssid.txt", kWifi + "Booth Wifi"}));

struct OutputCase {
  const char* what;
  std::string output; ///< raw bytes as netsh prints them
  std::string expected;
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.what; }

class NetshOutputs : public NetworkStatus, public testing::WithParamInterface<OutputCase> {};

TEST_P(NetshOutputs, GiveTheExpectedText) { EXPECT_EQ(status_for(GetParam().output), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, NetshOutputs,
    testing::Values(
        OutputCase{"later colons belong to the SSID",
                   crlf({"    State                  : connected", "    SSID                   : a:b:c"}),
                   kWifi + "a:b:c"},
        OutputCase{"case kept, blanks and a no-break space (0xFF) removed",
                   crlf({"    Status : Verbunden", "    SSID   :   Booth WIFI \xFF"}), kWifi + "Booth WIFI"},
        OutputCase{"a BSSID line before the SSID line does not count",
                   crlf({"    State : connected", "    BSSID : 9c:53:22:ab:cd:ef", "    SSID  : Fotobox"}),
                   kWifi + "Fotobox"},
        OutputCase{"an empty SSID is not a sign of blocked location",
                   crlf({"    State : connected", "    SSID  : ", "    BSSID : 9c:53:22:ab:cd:ef"}), kLan},
        OutputCase{"an empty SSID is skipped, a later one counts",
                   crlf({"    State : connected", "    SSID  :", "    SSID  : Second"}), kWifi + "Second"},
        OutputCase{"placeholder in capitals",
                   crlf({"    State : connected", "    SSID  : NOT AVAILABLE", "    BSSID : 9c:53:22:ab:cd:ef"}),
                   kLocationOff},
        // Ü is 0x9A in code page 850; only a full Unicode lower-casing turns it into the ü of the set.
        OutputCase{"German placeholder with a capital umlaut",
                   crlf({"    Status : Verbunden", "    SSID   : <NICHT VERF\x9AGBAR>"}), kLocationOff},
        OutputCase{
            "a placeholder, then a real SSID in the next connected block",
            crlf({"    State : connected", "    SSID  : n/a", "", "    State : connected", "    SSID  : Fotobox"}),
            kWifi + "Fotobox"},
        OutputCase{"a state word of another language is not connected",
                   crlf({"    Status : Verbonden", "    SSID   : Buurnet"}), kLan},
        OutputCase{"not connected, with a location marker",
                   crlf({"Since your location is turned off, some details are hidden.", "", "    Status : Verbonden",
                         "    SSID   : Buurnet"}),
                   kLocationOff},
        OutputCase{"the state test is case-sensitive", crlf({"    state : connected", "    SSID  : Fotobox"}), kLan},
        OutputCase{"a disconnected interface changes nothing",
                   crlf({"    State : disconnected", "    Radio status : Hardware On"}), kLan},
        OutputCase{"an SSID line needs a colon", crlf({"    State : connected", "    SSID Fotobox"}), kLan},
        OutputCase{"no output at all", "", kLan}));

// The Wi-Fi dialog reads the same output: the reading carries the SSID and the location notice together,
// whatever the line ends.
TEST(ParseWlanInterfaces, ReportsTheSsidAndTheLocationNoticeTogether) {
  struct Case {
    std::string output; ///< decoded text
    WifiReading reading;
  };
  const std::vector<Case> cases = {
      {"Location permissions are turned off.\r\n\r\n    State : connected\r\n    SSID  : Booth \xC3\x9C\r\n",
       {"Booth \xC3\x9C", true}},
      {"    Status : Verbunden\r    SSID   : <Nicht verf\xC3\xBCgbar>\r", {std::nullopt, true}},
      {"    State : connected\n    SSID  : Fotobox\n\n    State : connected\n    SSID  : Second\n", {"Fotobox", false}},
      {"", {std::nullopt, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_wlan_interfaces(c.output), c.reading) << c.output;
}

// The connection check reads every interface: its state as shown and its SSID, real or withheld.
TEST(ReadWlanInterfaces, OneEntryPerInterfaceBlock) {
  const std::string several = platform::decode_cp850(fixture("interfaces_en_several.txt"));
  EXPECT_EQ(read_wlan_interfaces(several), (std::vector<WlanInterface>{{"associating", "Lobby Guest", false},
                                                                       {"disconnected", std::nullopt, false},
                                                                       {"connected", "Booth Wifi", false},
                                                                       {"connected", "Backup Wifi", false}}));
  const std::string placeholder = platform::decode_cp850(fixture("interfaces_de_placeholder_ssid.txt"));
  EXPECT_EQ(read_wlan_interfaces(placeholder), (std::vector<WlanInterface>{{"Verbunden", std::nullopt, true}}));
  EXPECT_EQ(read_wlan_interfaces(platform::decode_cp850(fixture("interfaces_en_location_off.txt"))),
            std::vector<WlanInterface>{});
}

TEST_F(NetworkStatus, FailuresOfTheCommandGiveLan) {
  // A non-zero status decides, whatever the output says.
  system.script_shell(kCommand, ScriptedRun::output(crlf({"    State : connected", "    SSID  : Booth Wifi"}), 1));
  EXPECT_EQ(status(), kLan);

  system.script_shell(kCommand, ScriptedRun::fails(ProcessError::Kind::NotFound));
  EXPECT_EQ(status(), kLan);

  // A netsh that hangs is ended at the time limit.
  system.script_shell(kCommand, ScriptedRun::fails(ProcessError::Kind::TimedOut));
  EXPECT_EQ(status(), kLan);
}

TEST_F(NetworkStatus, OtherStartFailuresReachTheCaller) {
  system.script_shell(kCommand, ScriptedRun::fails(ProcessError::Kind::StartFailed));
  try {
    status();
    FAIL() << "expected a ProcessError";
  } catch (const ProcessError& error) {
    EXPECT_EQ(error.kind(), ProcessError::Kind::StartFailed);
  }
}

TEST_F(NetworkStatus, TheReachabilityTestComesFirst) {
  system.script_shell(kCommand, ScriptedRun::output(fixture("interfaces_de_connected.txt")));
  online = false;
  EXPECT_EQ(status(), kOffline);
  system.claim_windows(false);
  EXPECT_EQ(status(), kOffline);
  EXPECT_EQ(reachability_tests, 2);
  EXPECT_TRUE(system.runs().empty());
}

TEST_F(NetworkStatus, UnknownWhenNotWindows) {
  system.claim_windows(false);
  system.script_shell(kCommand, ScriptedRun::output(fixture("interfaces_de_connected.txt")));
  EXPECT_EQ(status(), kUnknown);
  EXPECT_TRUE(system.runs().empty());
}

} // namespace
} // namespace network
