// The Wi-Fi assistant's logic: the scan parser on real-looking netsh outputs, the profile document read back
// by an XML parser, and the connection's netsh calls against the fake system.
#include "network/netsh.h"
#include "network/wifi_connect.h"
#include "network/wifi_profile.h"
#include "network/wifi_scan.h"

#include "fakes/fake_system.h"
#include "fakes/fixture_files.h"
#include "fakes/temp_folder.h"

#include <expat.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace network {
namespace {

using namespace std::chrono_literals;
using fakes::ScriptedRun;
using platform::ProcessError;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The fake system matches a run by its exact argument list, so this path must equal what the
// tested code builds, down to the forward slash before the program name.
const std::string kNetsh = "C:\\Windows\\System32/netsh.exe";

std::string fixture(const std::string& name) { return fakes::fixture_bytes("network/" + name); }

// Takes the fields in the order of WifiNetwork's aggregate initialisation. The signal is a plain
// int here, while the field itself can also be empty, as manual_network shows.
WifiNetwork scanned(std::string ssid, std::string auth, std::string encryption, int signal, bool password) {
  return {std::move(ssid), std::move(auth), std::move(encryption), signal, password};
}

// Takes the list by value, so shared constants such as WIFI_SCAN_ARGUMENTS stay unchanged when the
// program path is put in front.
std::vector<std::string> with_netsh(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), kNetsh);
  return arguments;
}

// GoogleTest builds a new fixture object for each test, so scripted answers and recorded runs do
// not carry over from one test to the next.
class WifiScanTest : public ::testing::Test {
protected:
  void SetUp() override { system.claim_windows(); }
  fakes::FakeSystem system;
};

TEST_F(WifiScanTest, EnglishOutputGivesOneEntryPerNameWithItsBestSignalStrongestFirst) {
  system.script(with_netsh(WIFI_SCAN_ARGUMENTS), ScriptedRun::output(fixture("networks_en.txt")));
  const std::vector<WifiNetwork> networks = scan_wifi_networks(system);
  // Booth Wifi: three access points (40, 85, 60) and a later block with another authentication (30);
  // the hidden network is skipped with its 99 %; Guest and the café tie at 60 and keep the listed order.
  EXPECT_THAT(networks,
              ElementsAre(scanned("Booth Wifi", "WPA2-Enterprise", "CCMP", 85, true),
                          scanned("Guest", "Open", "None", 60, false),
                          scanned("Caf\xC3\xA9 & \"Bar\" <5G> \xF0\x9F\x93\xB8", "WPA3-Personal", "CCMP", 60, true)));

  const std::vector<fakes::RecordedRun> runs = system.runs();
  // ASSERT stops the test here on a wrong count; the lines below index runs[0] and would otherwise
  // read past the end of an empty vector.
  ASSERT_EQ(runs.size(), 1u);
  // The arguments are spelled out instead of taken from WIFI_SCAN_ARGUMENTS, because the script
  // above uses that constant and would follow a change to it unnoticed.
  EXPECT_THAT(runs[0].argv, ElementsAre(kNetsh, "wlan", "show", "networks", "mode=Bssid"));
  EXPECT_FALSE(runs[0].shell);
  EXPECT_EQ(runs[0].options.timeout, NETSH_TIME_LIMIT);
  EXPECT_EQ(runs[0].options.decoding, platform::Decoding::Utf8);
  EXPECT_TRUE(runs[0].options.hide_window);
}

TEST_F(WifiScanTest, GermanOutputFindsNetworksAndSignalsButNoSecurityTexts) {
  // Code page 850 bytes read as UTF-8: the umlaut of "Gäste" is no valid byte sequence and drops out.
  system.script(with_netsh(WIFI_SCAN_ARGUMENTS), ScriptedRun::output(fixture("networks_de.txt")));
  // The German labels for authentication and encryption match no marker, so both stay "Unknown",
  // and a network not known to be open counts as needing a password. The word "Signal" is the same
  // in both languages, which is why 88 and 72 are still found and sorted.
  EXPECT_THAT(scan_wifi_networks(system), ElementsAre(scanned("Gste", "Unknown", "Unknown", 88, true),
                                                      scanned("Fotobox", "Unknown", "Unknown", 72, true)));
}

TEST_F(WifiScanTest, FailuresOfTheCommandReachTheCaller) {
  // The values are exit status, standard output and error output. Exit status 1 must turn into a
  // CommandFailure that carries the status, the full command and the error text.
  system.script(with_netsh(WIFI_SCAN_ARGUMENTS),
                {1, "", "The Wireless AutoConfig Service (wlansvc) is not running.\r\n", {}});
  try {
    scan_wifi_networks(system);
    // FAIL records the failure and returns from the test, so a scan that ends normally cannot pass
    // by skipping the catch block.
    FAIL() << "no failure";
  } catch (const CommandFailure& failure) {
    EXPECT_EQ(failure.exit_status(), 1);
    EXPECT_EQ(failure.command(), with_netsh(WIFI_SCAN_ARGUMENTS));
    EXPECT_THAT(failure.error_output(), HasSubstr("wlansvc"));
    EXPECT_THAT(std::string(failure.what()), HasSubstr("mode=Bssid"));
    EXPECT_THAT(std::string(failure.what()), HasSubstr("1"));
  }

  // A run that timed out has no exit status to report, so the caller must get the ProcessError
  // itself.
  system.script(with_netsh(WIFI_SCAN_ARGUMENTS), ScriptedRun::fails(ProcessError::Kind::TimedOut));
  EXPECT_THROW(scan_wifi_networks(system), ProcessError);
}

// Feeds text straight to the parser, so no command has to be scripted and each case can be as
// small as its edge.
TEST(WifiScanParse, EdgesOfTheOutput) {
  struct Case {
    std::string what;
    std::string output;
    std::vector<WifiNetwork> expected;
  };
  // The expected values show an entry's starting state: "Unknown" twice, signal 0, password
  // needed. Only the first colon separates label from value, so "Lobby : 2nd floor" survives
  // whole, with its outer blanks trimmed. In the signal case 42 wins: "n/a" and the empty text
  // give no number, and 7 and -5 lie below it. For network B the later "none" replaces
  // "WPA2-Personal" and with it clears the password flag.
  const std::vector<Case> cases = {
      {"empty output", "", {}},
      {"no SSID line", "Interface name : Wi-Fi\nThere are 0 networks currently visible.\n", {}},
      {"lines before any SSID are ignored",
       "Authentication : Open\nSignal : 90%\nSSID 1 : A\n",
       {scanned("A", "Unknown", "Unknown", 0, true)}},
      {"a separator inside the name, blanks around it",
       "SSID 1 :   Lobby : 2nd floor  \n Authentication : WPA2-Personal\n",
       {scanned("Lobby : 2nd floor", "WPA2-Personal", "Unknown", 0, true)}},
      {"lines after an empty name are ignored",
       "SSID 1 : A\nSignal : 10%\nSSID 2 :  \nSignal : 99%\n",
       {scanned("A", "Unknown", "Unknown", 10, true)}},
      {"signal texts of every form",
       "SSID 1 : A\nSignal : n/a\nSignal :  +42 %%\nSignal : 7\nSignal : -5%\nSignal :\n",
       {scanned("A", "Unknown", "Unknown", 42, true)}},
      {"open or none in any case, later lines override",
       "SSID 1 : A\nAuthentication : OPEN\nSSID 2 : B\nAuthentication : WPA2-Personal\nAuthentication : none\n"
       "SSID 3 : C\nEncryption : CCMP\n",
       {scanned("A", "OPEN", "Unknown", 0, false), scanned("B", "none", "Unknown", 0, false),
        scanned("C", "Unknown", "CCMP", 0, true)}},
      {"BSSID lines are no SSID lines, lone CR ends a line",
       "SSID 1 : A\rBSSID 1 : 11:22\rSignal : 50%\r",
       {scanned("A", "Unknown", "Unknown", 50, true)}},
  };
  for (const Case& c : cases) EXPECT_EQ(_parse_netsh_output(c.output), c.expected) << c.what;
}

// A is already complete when the bad line comes, yet no partial list is returned. Other lines
// without a colon are harmless, as the "There are 0 networks" case above shows; only lines that
// begin with a marker word must have one.
TEST(WifiScanParse, AMarkerLineWithoutColonFailsTheWholeScan) {
  for (const char* line : {"Authentication WPA2", "Encryption CCMP", "Signal 40%"}) {
    EXPECT_THROW(_parse_netsh_output(std::string("SSID 1 : A\nSignal : 10%\n") + line + "\n"), WifiScanParseError)
        << line;
  }
}

TEST(WifiProfile, AuthenticationMapping) {
  struct Case {
    std::string auth, encryption, authentication, cipher;
  };
  // "Open" or "None" as the whole authentication text gives open/none, whatever the encryption
  // says; "WPA2-Personal open" merely contains the word and stays WPA2PSK. Unrecognised or empty
  // texts fall back to WPA2PSK. TKIP is chosen only when the encryption names it without AES:
  // "tkip aes" gives AES, and so do CCMP, GCMP and "none".
  for (const Case& c : std::vector<Case>{{"WPA3-Personal", "CCMP", "WPA3SAE", "AES"},
                                         {"WPA2-Personal", "CCMP", "WPA2PSK", "AES"},
                                         {"WPA-Personal", "TKIP", "WPAPSK", "TKIP"},
                                         {"WPA2-Enterprise", "GCMP", "WPA2PSK", "AES"},
                                         {"WPA2-Personal open", "none", "WPA2PSK", "AES"},
                                         {"Open", "WEP", "open", "none"},
                                         {"None", "CCMP", "open", "none"},
                                         {"Unknown", "Unknown", "WPA2PSK", "AES"},
                                         {"", "tkip aes", "WPA2PSK", "AES"},
                                         {"Shared", "TKIP", "WPA2PSK", "TKIP"}}) {
    EXPECT_EQ(_map_authentication(c.auth, c.encryption), std::make_pair(c.authentication, c.cipher))
        << c.auth << " / " << c.encryption;
  }
}

TEST(WifiProfile, EscapesEachSpecialCharacterOnce) {
  // The ampersands made by escaping must not be escaped again: "<" has to end as "&lt;", not
  // "&amp;lt;". Input that already looks escaped gets no special treatment, so "f&amp;" becomes
  // "f&amp;amp;" and reads back as typed.
  EXPECT_EQ(_escape_xml("a&b<c>d\"e'f&amp;"), "a&amp;b&lt;c&gt;d&quot;e&apos;f&amp;amp;");
}

TEST(WifiProfile, ProtectedDocumentInItsExactForm) {
  const WifiNetwork network = scanned("A&B <\"x\">'", "WPA2-Personal", "CCMP", 80, true);
  // The SSID appears twice, as the profile's name and as the network to look for, and both places
  // need escaping. With protected set to false the key material is the pass-phrase in readable
  // form, so the file exposes it for as long as it exists. The last argument selects "auto" over
  // "manual" as the connection mode.
  EXPECT_EQ(wlan_profile_document(network, "p&ss<word>", true),
            "<?xml version=\"1.0\"?>\n"
            "<WLANProfile xmlns=\"http://www.microsoft.com/networking/WLAN/profile/v1\">\n"
            "    <name>A&amp;B &lt;&quot;x&quot;&gt;&apos;</name>\n"
            "    <SSIDConfig>\n"
            "        <SSID>\n"
            "            <name>A&amp;B &lt;&quot;x&quot;&gt;&apos;</name>\n"
            "        </SSID>\n"
            "    </SSIDConfig>\n"
            "    <connectionType>ESS</connectionType>\n"
            "    <connectionMode>auto</connectionMode>\n"
            "    <MSM>\n"
            "        <security>\n"
            "            <authEncryption>\n"
            "                <authentication>WPA2PSK</authentication>\n"
            "                <encryption>AES</encryption>\n"
            "                <useOneX>false</useOneX>\n"
            "            </authEncryption>\n"
            "            <sharedKey>\n"
            "                <keyType>passPhrase</keyType>\n"
            "                <protected>false</protected>\n"
            "                <keyMaterial>p&amp;ss&lt;word&gt;</keyMaterial>\n"
            "            </sharedKey>\n"
            "        </security>\n"
            "    </MSM>\n"
            "</WLANProfile>\n");
}

/// A profile document as an XML parser sees it: the text of every element by its path, and the element
/// paths in order.
struct ParsedProfile {
  // Keys are full paths such as "/WLANProfile/name". Elements that share a path would have their
  // texts joined under one key.
  std::map<std::string, std::string> text;
  // One entry per start tag, repeats included, so its size counts the elements of the document.
  std::vector<std::string> elements;
  std::string root_namespace;
};

// Keeps a stack of the open elements while Expat calls the handlers, and files each text under the
// path of that stack. A parse error is recorded as a non-fatal failure and whatever was read so
// far is returned, so a later text.at() may throw for a path that was never reached.
ParsedProfile parse_profile(const std::string& document) {
  struct Reader {
    ParsedProfile parsed;
    std::vector<std::string> stack;
    std::string path() const {
      std::string out;
      for (const auto& name : stack) out += "/" + name;
      return out;
    }
  } reader;
  // This parser does no namespace processing: element names arrive without the namespace in front,
  // and xmlns is reported like an ordinary attribute, which the start handler relies on.
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &reader);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char* name, const XML_Char** attributes) {
        auto* r = static_cast<Reader*>(data);
        // Expat passes attributes as name, value, name, value, ending with a null pointer. An
        // empty stack means this is the root element. Only the first attribute is looked at, so
        // xmlns must come first.
        if (r->stack.empty() && attributes[0] && std::string(attributes[0]) == "xmlns") {
          r->parsed.root_namespace = attributes[1];
        }
        // Pushed before path() is called, so that the recorded path includes the element itself.
        r->stack.emplace_back(name);
        r->parsed.elements.push_back(r->path());
      },
      [](void* data, const XML_Char*) { static_cast<Reader*>(data)->stack.pop_back(); });
  XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* s, int len) {
    auto* r = static_cast<Reader*>(data);
    // Expat may hand over one text in several pieces, for example around an escaped character, so
    // the pieces are appended. The characters are not null-terminated, which is why the length is
    // needed.
    r->parsed.text[r->path()] += std::string(s, static_cast<std::size_t>(len));
  });
  // The final 1 marks this as the whole input; without it a document that breaks off in the middle
  // would not be reported as an error.
  const bool ok = XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1) == XML_STATUS_OK;
  // The error code belongs to the parser, so it has to be read before XML_ParserFree.
  EXPECT_TRUE(ok) << XML_ErrorString(XML_GetErrorCode(parser)) << "\n" << document;
  XML_ParserFree(parser);
  for (auto& [path, value] : reader.parsed.text) {
    // Only the indentation between container tags is blank.
    if (value.find_first_not_of(" \n") == std::string::npos) value.clear();
  }
  return reader.parsed;
}

TEST(WifiProfile, NamesFromTheAirReadBackVerbatim) {
  // The names carry script-like text, closing tags with a foreign element, quotes and multi-byte
  // characters. The last one is built as 1 + 2 + 3 + 26 = 32 bytes, the longest an SSID can be.
  const std::vector<std::string> names = {
      "[exec rm -rf ~]; $env(HOME) {x} \\",
      "</name></SSID><injected/><SSID><name>",
      "\"quoted\" & 'apostrophe' <tag>",
      "Booth \xF0\x9F\x93\xB8 Caf\xC3\xA9",
      // 32 bytes: a delete character, a two-byte letter, the right-to-left override, then letters.
      std::string("\x7f\xc3\xbf\xe2\x80\xae") + std::string(26, 'x'),
  };
  for (const std::string& ssid : names) {
    SCOPED_TRACE(ssid);
    // Includes "]]>", which XML forbids as literal text, so its ">" must be escaped for the
    // document to parse at all.
    const std::string password = "pa<ss>&\"word\" ]]>";
    const ParsedProfile parsed =
        parse_profile(wlan_profile_document(scanned(ssid, "WPA3-Personal", "CCMP", 1, true), password, false));
    EXPECT_EQ(parsed.root_namespace, WLAN_PROFILE_NAMESPACE);
    EXPECT_EQ(parsed.text.at("/WLANProfile/name"), ssid);
    EXPECT_EQ(parsed.text.at("/WLANProfile/SSIDConfig/SSID/name"), ssid);
    EXPECT_EQ(parsed.text.at("/WLANProfile/MSM/security/sharedKey/keyMaterial"), password);
    EXPECT_EQ(parsed.text.at("/WLANProfile/connectionMode"), "manual");
    EXPECT_EQ(parsed.text.at("/WLANProfile/MSM/security/authEncryption/authentication"), "WPA3SAE");
    // A protected profile has 17 elements, counted from WLANProfile down to keyMaterial. A name
    // that broke out of its tag would add its own element and raise the count, even if the texts
    // above still matched.
    EXPECT_EQ(parsed.elements.size(), 17u) << "no element added";
  }
}

TEST(WifiProfile, OpenNetworkHasNoKeyWhateverWasTyped) {
  const ParsedProfile parsed =
      parse_profile(wlan_profile_document(scanned("Guest", "Open", "None", 60, false), "typed anyway", true));
  EXPECT_EQ(parsed.text.at("/WLANProfile/MSM/security/authEncryption/authentication"), "open");
  EXPECT_EQ(parsed.text.at("/WLANProfile/MSM/security/authEncryption/encryption"), "none");
  EXPECT_EQ(parsed.text.at("/WLANProfile/connectionMode"), "auto");
  // Each recorded path contains its parents, so this also rules out keyType, protected and
  // keyMaterial beneath a sharedKey element.
  for (const auto& element : parsed.elements) EXPECT_THAT(element, Not(HasSubstr("sharedKey")));
}

TEST(WifiProfile, FileIsNewUtf8WithoutMarkAndAFailedCreationLeavesNothing) {
  fakes::TempFolder folder;
  const WifiNetwork network = scanned("Caf\xC3\xA9", "WPA2-Personal", "CCMP", 1, true);
  const auto first = _create_profile(folder.path(), network, "secret", true);
  // Same folder, same network: the second call must still pick a new file name instead of writing
  // over the first file.
  const auto second = _create_profile(folder.path(), network, "secret", true);
  EXPECT_NE(first, second);
  EXPECT_EQ(first.extension(), ".xml");
  EXPECT_EQ(first.parent_path(), folder.path());
  // Binary mode keeps line ends and a possible byte order mark visible, so the comparison below is
  // byte for byte.
  std::ifstream in(first, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes, wlan_profile_document(network, "secret", true));

  try {
    // The target folder does not exist, so creating the file must fail. The error may name the
    // path but not the pass-phrase, and the folder must not be created on the way.
    _create_profile(folder / "missing", network, "secret", true);
    FAIL() << "no failure";
  } catch (const std::filesystem::filesystem_error& error) {
    EXPECT_THAT(std::string(error.what()), Not(HasSubstr("secret")));
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

TEST(WifiConnect, ChoiceBetweenListRowAndTypedName) {
  const std::vector<WifiNetwork> networks = {scanned("Row", "Open", "None", 50, false)};
  struct Case {
    std::optional<std::size_t> index;
    std::string typed;
    std::optional<std::string> chosen;
  };
  // An index inside the list wins over the typed name. The list has one row, so 1 is the first
  // index past its end and the trimmed typed name is used, just as with no index. If that name is
  // blank too, there is no choice at all.
  for (const Case& c : std::vector<Case>{{0, "Typed", "Row"},
                                         {1, "  Typed ", "Typed"},
                                         {std::nullopt, "Typed", "Typed"},
                                         {std::nullopt, "   ", std::nullopt},
                                         {5, "", std::nullopt}}) {
    const auto network = choose_network(c.index, networks, c.typed);
    EXPECT_EQ(network ? std::optional(network->ssid) : std::nullopt, c.chosen) << c.typed;
  }
  // A typed network has no measured signal, so the field is empty rather than 0, and it is treated
  // as protected.
  EXPECT_EQ(manual_network(" Typed "), (WifiNetwork{"Typed", "WPA2-Personal", "AES", std::nullopt, true}));
}

TEST(WifiConnect, FailureDetails) {
  // Error output is preferred over standard output, which is used only when the error output is
  // empty; the chosen text is trimmed.
  EXPECT_EQ(connection_failure_details(CommandFailure(1, {"netsh"}, "out\n", "  err \r\n")), "err");
  EXPECT_EQ(connection_failure_details(CommandFailure(1, {"netsh"}, " out ", "")), "out");
  // Error output of blanks only still counts as given; nothing left gives the failure's own text.
  const CommandFailure blank(2, {"netsh", "wlan"}, "out", "  ");
  EXPECT_EQ(connection_failure_details(blank), blank.what());
  EXPECT_EQ(connection_failure_details(std::runtime_error("boom")), "boom");
}

const std::string kInterfacesArgs = "wlan show interfaces";

// Imitates the answer for a single adapter, with the CRLF line ends of netsh; only the state and
// the SSID vary.
std::string interfaces_output(const std::string& state, const std::string& ssid) {
  return "\r\nThere is 1 interface on the system:\r\n\r\n    Name                   : Wi-Fi\r\n"
         "    State                  : " +
         state + "\r\n    SSID                   : " + ssid + "\r\n    Signal                 : 91%\r\n\r\n";
}

class WifiConnectTest : public ::testing::Test {
protected:
  void SetUp() override {
    system.claim_windows();
    // Profile files land in this test's own folder, so whatever is left there afterwards must come
    // from the code under test.
    system.temp = folder.path();
    // The import names a fresh file: answer it from the fallback and look at the file while it is there.
    system.set_fallback([this](const std::vector<std::string>& argv) {
      // The import is recognised by its shape: program, "wlan", "add", "profile", the file name
      // and the user scope make six arguments.
      if (argv.size() == 6 && argv[2] == "add") {
        const std::string argument = argv[4];
        // Cuts the path out of filename="...": the prefix with its opening quote has 10 characters
        // and the closing quote is one more. For filename="C:\a.xml", 19 characters long, this
        // takes 19 - 11 = 8 characters from position 10, giving C:\a.xml.
        imported_path = argument.substr(10, argument.size() - 11);
        std::ifstream in(imported_path, std::ios::binary);
        // The contents have to be read during the run, since the file is deleted once the import
        // has ended.
        imported_document.assign(std::istreambuf_iterator<char>(in), {});
        // Thrown only after path and contents are stored, so the tests can still tell that a file
        // had existed.
        if (import_throws) throw ProcessError(ProcessError::Kind::TimedOut, "netsh did not end within 30 s");
        return import_answer;
      }
      // Any other command without a script fails, so a connect request for an unexpected name does
      // not pass as accepted.
      return ScriptedRun::fails(ProcessError::Kind::NotFound);
    });
  }

  // The answer is tied to this SSID's exact arguments and serves every matching run, which the
  // tests that connect repeatedly depend on.
  void script_connect(const std::string& ssid, ScriptedRun answer) {
    system.script(with_netsh(connect_arguments(ssid)), std::move(answer));
  }
  void script_interfaces(const std::string& output) {
    system.script(with_netsh(SHOW_INTERFACES_ARGUMENTS), ScriptedRun::output(output));
  }
  std::vector<std::vector<std::string>> run_argvs() const {
    std::vector<std::vector<std::string>> out;
    for (const auto& run : system.runs()) out.push_back(run.argv);
    return out;
  }
  // An empty folder proves something only if a file was once there, so the first check makes sure
  // the import was reached.
  void expect_no_file_left() const {
    EXPECT_FALSE(imported_path.empty());
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
  }

  fakes::TempFolder folder;
  fakes::FakeSystem system;
  // Tests change this or import_throws before connecting; if import_throws is set, this answer is
  // not used.
  ScriptedRun import_answer = ScriptedRun::output("Profile Booth is added on interface Wi-Fi.\r\n");
  bool import_throws = false;
  std::string imported_path;
  std::string imported_document;
  const ConnectTimings quick{200ms, 20ms, 200ms};
};

TEST_F(WifiConnectTest, ImportsConnectsAndWaitsUntilTheNetworkShowsConnected) {
  // Quotes and the ampersand go unescaped into the command arguments but must be escaped in the
  // profile document.
  const std::string ssid = "Booth \"5G\" & more";
  script_connect(ssid, ScriptedRun::output("Connection request was completed successfully.\r\n"));
  script_interfaces(interfaces_output("connected", ssid));
  connect_to_network(system, scanned(ssid, "WPA2-Personal", "CCMP", 70, true), "hunter2 ", true, quick);

  // The trailing blank belongs to the pass-phrase; trimming it as is done for typed network names
  // would give a wrong key.
  EXPECT_THAT(imported_document, HasSubstr("<keyMaterial>hunter2 </keyMaterial>"));
  EXPECT_EQ(std::filesystem::path(imported_path).parent_path(), folder.path());
  expect_no_file_left();
  const auto argvs = run_argvs();
  // Import, connect and a single look at the interfaces: the first answer already shows the
  // network connected, so there is no further polling.
  ASSERT_EQ(argvs.size(), 3u);
  EXPECT_THAT(argvs[0],
              ElementsAre(kNetsh, "wlan", "add", "profile", "filename=\"" + imported_path + "\"", "user=current"));
  EXPECT_THAT(argvs[1], ElementsAre(kNetsh, "wlan", "connect", "name=\"" + ssid + "\"", "ssid=\"" + ssid + "\""));
  EXPECT_THAT(argvs[2], ElementsAre(kNetsh, "wlan", "show", "interfaces"));
  for (const auto& run : system.runs()) {
    EXPECT_EQ(run.options.timeout, NETSH_TIME_LIMIT);
    EXPECT_FALSE(run.shell);
    // Command lines can be read by other processes on the machine, so the pass-phrase may travel
    // only through the file.
    for (const auto& argument : run.argv) EXPECT_THAT(argument, Not(HasSubstr("hunter2")));
  }
}

TEST_F(WifiConnectTest, AcceptedRequestWithoutConnectionIsAFailure) {
  // Windows took the request but stays on another network (a wrong pass-phrase looks like this).
  script_connect("Booth", ScriptedRun::output("Connection request was completed successfully.\r\n"));
  // Three ways of not being there yet: connected to another network, connected to none, and this
  // network named but still in an earlier state.
  for (const std::string& output : {interfaces_output("connected", "Other"), interfaces_output("disconnected", ""),
                                    interfaces_output("authenticating", "Booth")}) {
    // Replaces the previous answer for the same command, while the connect script set before the
    // loop stays in force.
    script_interfaces(output);
    const auto started = std::chrono::steady_clock::now();
    try {
      connect_to_network(system, scanned("Booth", "WPA2-Personal", "CCMP", 70, true), "wrong-key", true, quick);
      FAIL() << "connected";
    } catch (const NetworkNotConnected& error) {
      EXPECT_EQ(error.ssid(), "Booth");
      EXPECT_THAT(std::string(error.what()), Not(HasSubstr("wrong-key")));
    }
    // A connection may take a while to come up, so the failure must not be reported before the
    // whole checking time has passed.
    EXPECT_GE(std::chrono::steady_clock::now() - started, quick.connect_check);
  }
}

// After an accepted request the connection fails only when the interfaces clearly show this network not
// connected; where netsh's answer cannot tell, the connection stands.
TEST_F(WifiConnectTest, OnlyAClearlyMissingConnectionIsAFailure) {
  struct Case {
    std::string name;
    std::string ssid;
    std::string interfaces; ///< raw bytes; empty: netsh cannot be run
    bool established;
  };
  const std::string two_adapters = fixture("interfaces_en_two_adapters.txt");
  std::string two_adapters_first_off = two_adapters;
  // Changes the first "connected", 9 characters long, which is the first adapter's state; the
  // second adapter stays connected elsewhere. If the word were missing from the sample, replace
  // would throw rather than leave the text unchanged.
  two_adapters_first_off.replace(two_adapters_first_off.find("connected"), 9, "disconnected");
  // True covers both a confirmed connection and an answer that cannot decide. One unclear adapter
  // is enough for true, as the pair of two-adapter cases shows: only once the first is plainly
  // disconnected does the other network on the second count as a failure. In the code page case
  // the literal is split before "d", because a hex escape would otherwise take that letter as
  // another digit.
  const std::vector<Case> cases = {
      {"SSID withheld, no location notice", "Booth", fixture("interfaces_en_hidden_ssid.txt"), true},
      {"SSID placeholder", "Fotobox", fixture("interfaces_de_placeholder_ssid.txt"), true},
      {"location off, no interface listed", "Booth", fixture("interfaces_en_location_off.txt"), true},
      {"location off in German", "Fotobox", fixture("interfaces_de_location_off.txt"), true},
      {"code page 1252 read as 850", "Caf\xC3\xA9 S\xC3\xBC" "d", fixture("interfaces_en_cp1252_ssid.txt"), true},
      {"UTF-8 read as 850", "Caf\xC3\xA9 \xF0\x9F\x93\xB8",
       interfaces_output("connected", "Caf\xC3\xA9 \xF0\x9F\x93\xB8"), true},
      {"a code page without the letter", "Caf\xC3\xA9", interfaces_output("connected", "Caf?"), true},
      {"an ASCII name differs in no code page", "Cafe Sud", fixture("interfaces_en_cp1252_ssid.txt"), false},
      {"another network on the second adapter, the first unclear", "Booth", two_adapters, true},
      {"another network on the second adapter, the first disconnected", "Booth", two_adapters_first_off, false},
      {"this network on a later adapter", "Backup Wifi", fixture("interfaces_en_several.txt"), true},
      {"one adapter still associating, the others elsewhere", "Elsewhere", fixture("interfaces_en_several.txt"), false},
      {"a state word of another language", "Booth", interfaces_output("verbonden", "Booth"), true},
      {"netsh cannot be run", "Booth", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script_connect(c.ssid, ScriptedRun::output("Connection request was completed successfully.\r\n"));
    if (c.interfaces.empty()) {
      system.script(with_netsh(SHOW_INTERFACES_ARGUMENTS), ScriptedRun::fails(ProcessError::Kind::NotFound));
    } else {
      script_interfaces(c.interfaces);
    }
    // Only NetworkNotConnected counts as the negative verdict; any other exception leaves the loop
    // and fails the test.
    bool established = true;
    try {
      connect_to_network(system, scanned(c.ssid, "WPA2-Personal", "CCMP", 70, true), "secret", true, quick);
    } catch (const NetworkNotConnected&) {
      established = false;
    }
    EXPECT_EQ(established, c.established);
  }
}

TEST(WifiConnect, AnSsidMayReadDifferentlyOnlyOutsideAscii) {
  struct Case {
    std::string shown;
    std::string ssid;
    bool may_be;
  };
  // ASCII characters must match exactly, including case. Each other character of the SSID may show
  // as one to four characters that are not ASCII letters, or as "?". Four is the limit because a
  // UTF-8 character has at most four bytes, each of which may be misread as a character of its
  // own; the five shown for a single one in the eighth case are too many.
  const std::vector<Case> cases = {
      {"Booth", "Booth", true},
      {"booth", "Booth", false},
      {"Caf\xC3\x9A", "Caf\xC3\xA9", true},                 // one other character (code page 1252)
      {"Caf\xE2\x94\x9C\xE2\x8C\x90", "Caf\xC3\xA9", true}, // its two UTF-8 bytes
      {"Caf?", "Caf\xC3\xA9", true},                        // not in the code page
      {"Cafe", "Caf\xC3\xA9", false},                       // ASCII stands for itself only
      {"Caf\xC3\x9A", "Cafe", false},
      {"Caf\xC3\x9A\xC3\x9A\xC3\x9A\xC3\x9A\xC3\x9A", "Caf\xC3\xA9", false}, // more than four
      {"", "Booth", false},
  };
  for (const Case& c : cases) EXPECT_EQ(may_show_ssid(c.shown, c.ssid), c.may_be) << c.shown << " / " << c.ssid;
}

TEST_F(WifiConnectTest, EveryFailedImportRemovesTheFileAndTriesNoConnect) {
  import_answer = {1, "", "The profile is corrupted.\r\n", {}};
  try {
    connect_to_network(system, scanned("Booth", "WPA2-Personal", "CCMP", 70, true), "secret-key", true, quick);
    FAIL() << "no failure";
  } catch (const CommandFailure& failure) {
    EXPECT_EQ(connection_failure_details(failure), "The profile is corrupted.");
    EXPECT_THAT(std::string(failure.what()), Not(HasSubstr("secret-key")));
  }
  expect_no_file_left();

  // Second round: the import now ends with an exception instead of an exit status, and the file
  // must be removed on that path as well.
  import_throws = true;
  EXPECT_THROW(
      connect_to_network(system, scanned("Booth", "WPA2-Personal", "CCMP", 70, true), "secret-key", true, quick),
      ProcessError);
  expect_no_file_left();
  // Index 2 holds the netsh verb, such as "add", "connect" or "show". The recorded runs cover both
  // attempts above.
  for (const auto& argv : run_argvs()) EXPECT_NE(argv[2], "connect");
}

TEST_F(WifiConnectTest, RefusedConnectKeepsNetshText) {
  // Here the message is on standard output and the error output is empty, so the details must fall
  // back to standard output.
  script_connect("Booth", {1, "There is no profile \"Booth\" assigned to the specified interface.\r\n", "", {}});
  try {
    connect_to_network(system, scanned("Booth", "WPA2-Personal", "CCMP", 70, true), "secret", true, quick);
    FAIL() << "no failure";
  } catch (const CommandFailure& failure) {
    EXPECT_EQ(connection_failure_details(failure),
              "There is no profile \"Booth\" assigned to the specified interface.");
  }
  // The import succeeded this time, so the file must be gone even though the later connect step
  // failed.
  expect_no_file_left();
}

} // namespace
} // namespace network
