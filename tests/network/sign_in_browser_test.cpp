/*
 * Checks how a sign-in page gets opened: the filter for its address, the list of places where Edge
 * may be, and the launch that combines both. The launch replaces an unfit address with the default
 * page, tries the existing Edge candidates in order and falls back to the default browser. Its
 * result names the route taken or carries an error text. A fake system records process starts and
 * opened addresses, and environment variables point into a temporary folder, so no real browser is
 * started.
 */
#include "network/sign_in_browser.h"

#include "base/path_text.h"
#include "fakes/fake_system.h"
#include "fakes/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using network::SignInLaunchResult;

namespace {

const std::string kDefaultPage = "http://www.msftconnecttest.com/redirect";

TEST(SignInTargetUrl, OnlyPlainWebAddressesWithAHostPass) {
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases{
      {std::nullopt, kDefaultPage},
      {"", kDefaultPage},
      {"   ", kDefaultPage},
      {"  HTTPS://portal.example/login?next=%2F  ", "HTTPS://portal.example/login?next=%2F"},
      {"http://10.0.0.1:8080/guest", "http://10.0.0.1:8080/guest"},
      {"http://[fe80::1]/login", "http://[fe80::1]/login"},
      {"ftp://portal.example/", kDefaultPage},
      {"httpx://portal.example/", kDefaultPage},
      {"javascript:alert(1)", kDefaultPage},
      {"portal.example/login", kDefaultPage},
      {"http:/portal.example", kDefaultPage},
      {"http://", kDefaultPage},
      {"http://user@/path", kDefaultPage},
      {"http://portal.example/a b", kDefaultPage},
      {"http://portal.example/\t--incognito", kDefaultPage},
      {"http://portal.example/\n", "http://portal.example/"}, // trailing white space is trimmed first
      {"http://portal.example/\x7f", kDefaultPage},
      {"http://portal.example/\xC2\xA0x", kDefaultPage},     // no-break space
      {"http://portal.example/\xE2\x80\xA8x", kDefaultPage}, // line separator
      {"http://portal.example/\xC3\xA9t\xC3\xA9", "http://portal.example/\xC3\xA9t\xC3\xA9"},
  };
  for (const auto& [url, expected] : cases) {
    EXPECT_EQ(network::sign_in_target_url(url, kDefaultPage), expected) << url.value_or("<none>");
  }
}

class SignInBrowserTest : public ::testing::Test {
protected:
  fakes::TempFolder temp{"quorvel-edge"};
  fakes::FakeSystem system;

  // Each test starts out as Windows; the candidate test switches this off halfway.
  void SetUp() override { system.claim_windows(); }

  // An Edge installation below `program_files`; returns its executable.
  fs::path install_edge(const std::string& program_files) {
    // The folders below `program_files` must mirror those edge_candidates() appends to the
    // environment value, or the file would not be found. It only has to exist, since the fake
    // system records starts.
    fs::path exe = temp.path() / program_files / "Microsoft" / "Edge" / "Application" / "msedge.exe";
    fs::create_directories(exe.parent_path());
    std::ofstream(exe) << "MZ";
    return exe;
  }
  std::string folder(const std::string& name) { return base::path_to_utf8(temp.path() / name); }
};

TEST_F(SignInBrowserTest, CandidatesComeFromTheEnvironmentTheFixedPathsAndTheSearchPath) {
  const fs::path fixed_x86 = base::path_from_utf8("C:/Program Files (x86)/Microsoft/Edge/Application/msedge.exe");
  const fs::path fixed = base::path_from_utf8("C:/Program Files/Microsoft/Edge/Application/msedge.exe");
  // With no variable set only the fixed paths remain, the x86 one first. They are listed whether
  // or not the files exist; the launch sorts that out.
  EXPECT_EQ(network::edge_candidates(system), (std::vector<fs::path>{fixed_x86, fixed}));

  system.set_env("ProgramFiles", folder("pf"));
  const fs::path below_pf = temp.path() / "pf" / "Microsoft" / "Edge" / "Application" / "msedge.exe";
  EXPECT_EQ(network::edge_candidates(system), (std::vector<fs::path>{below_pf, fixed_x86, fixed}));

  // Names match without regard to case on Windows; an empty value counts as unset.
  system.set_env("programfiles(x86)", folder("pf86"));
  const fs::path below_pf86 = temp.path() / "pf86" / "Microsoft" / "Edge" / "Application" / "msedge.exe";
  // The x86 folder comes first although it was set second: the order follows the variable, not the
  // time of setting.
  EXPECT_EQ(network::edge_candidates(system), (std::vector<fs::path>{below_pf86, below_pf, fixed_x86, fixed}));
  system.set_env("programfiles(x86)", "");
  EXPECT_EQ(network::edge_candidates(system).front(), below_pf);

  // The search path takes absolute entries only, which a folder here is not by Windows rules.
  system.claim_windows(false);
  // The name has no ".exe" because the system no longer claims to be Windows. The file is created
  // before the lookup, and back() checks that the search path comes after the other sources.
  const fs::path on_path = temp.path() / "bin" / "msedge";
  fs::create_directories(on_path.parent_path());
  std::ofstream(on_path) << "MZ";
  system.set_env("PATH", folder("bin"));
  EXPECT_EQ(network::edge_candidates(system).back(), on_path);
}

TEST_F(SignInBrowserTest, StartsTheFirstExistingEdgeOnceInAppMode) {
  // Both folders get an Edge, so the single start expected below shows that the x86 one wins and
  // that the launch stops after a success.
  const fs::path edge = install_edge("pf86");
  install_edge("pf");
  system.set_env("PROGRAMFILES(X86)", folder("pf86"));
  system.set_env("PROGRAMFILES", folder("pf"));

  EXPECT_EQ(network::launch_captive_portal_browser(system, " http://portal.example/login?a=1&b=2 ", kDefaultPage),
            (SignInLaunchResult{true, "edge"}));
  const auto starts = system.starts();
  ASSERT_EQ(starts.size(), 1u);
  // The address has lost its outer blanks and stays one argument together with "--app=", so the
  // "&" in it needs no quoting.
  EXPECT_EQ(starts[0].argv,
            (std::vector<std::string>{base::path_to_utf8(edge), "--app=http://portal.example/login?a=1&b=2",
                                      "--window-size=1200,800"}));
  EXPECT_TRUE(starts[0].options.detached);
  EXPECT_TRUE(starts[0].options.new_process_group);
  EXPECT_FALSE(starts[0].options.log_file);
  // A successful Edge start must not open the page a second time in the default browser.
  EXPECT_TRUE(system.opened_urls().empty());
}

TEST_F(SignInBrowserTest, AFailedEdgeStartTriesTheNextCandidate) {
  const fs::path broken = install_edge("pf86");
  const fs::path working = install_edge("pf");
  system.set_env("PROGRAMFILES(X86)", folder("pf86"));
  system.set_env("PROGRAMFILES", folder("pf"));
  system.fail_starts_of(base::path_to_utf8(broken), platform::ProcessError::Kind::StartFailed, "access denied");

  EXPECT_EQ(network::launch_captive_portal_browser(system, std::nullopt, kDefaultPage),
            (SignInLaunchResult{true, "edge"}));
  const auto starts = system.starts();
  ASSERT_FALSE(starts.empty());
  // Only the last recorded start is checked, so the test does not depend on whether the failed
  // attempt is recorded too.
  EXPECT_EQ(starts.back().argv.at(0), base::path_to_utf8(working));
  EXPECT_EQ(starts.back().argv.at(1), "--app=" + kDefaultPage);
}

TEST_F(SignInBrowserTest, WithoutEdgeTheDefaultBrowserGetsTheAddress) {
  // The unfit scheme is replaced before the route is chosen, so the default browser also gets the
  // default page. This relies on no file existing at the fixed Edge paths on the machine running
  // the tests.
  EXPECT_EQ(network::launch_captive_portal_browser(system, "gopher://portal.example", kDefaultPage),
            (SignInLaunchResult{true, "browser"}));
  EXPECT_EQ(system.opened_urls(), (std::vector<std::string>{kDefaultPage}));
  EXPECT_TRUE(system.starts().empty());
}

TEST_F(SignInBrowserTest, WhenEverythingFailsTheLastEdgeFailureIsReported) {
  system.set_open_url_succeeds(false);
  SignInLaunchResult no_browser = network::launch_captive_portal_browser(system, "http://portal.example", kDefaultPage);
  EXPECT_FALSE(no_browser.success);
  // No Edge start was tried, so there is no process error to pass on; the text only has to be
  // non-empty.
  EXPECT_NE(no_browser.info, "");

  const fs::path first = install_edge("pf86");
  const fs::path second = install_edge("pf");
  system.set_env("PROGRAMFILES(X86)", folder("pf86"));
  system.set_env("PROGRAMFILES", folder("pf"));
  system.fail_starts_of(base::path_to_utf8(first), platform::ProcessError::Kind::StartFailed, "first failed");
  system.fail_starts_of(base::path_to_utf8(second), platform::ProcessError::Kind::StartFailed, "second failed");
  // Opening the default browser still fails from the setting above. Each failed Edge start
  // replaces the error kept before it, so the second candidate's text is returned.
  EXPECT_EQ(network::launch_captive_portal_browser(system, "http://portal.example", kDefaultPage),
            (SignInLaunchResult{false, "second failed"}));
}

} // namespace
