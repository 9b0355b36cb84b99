/*
 * Follows an event code and quick PIN from the request down to the HTTP calls that store them. The
 * request tests replace both routes with recorders and show that the backend comes first and the
 * files take over when it declines. The update tests cover the JSON built from the current
 * settings and the masking of secrets in text. The fixture tests run the real backend route
 * against a loopback server, where sign-in, read and update must happen in that order and a
 * failure at one step prevents the later ones.
 */
#include "photobooth/event_link.h"

#include "fakes/loopback_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <variant>

namespace {

using fakes::ScriptedAnswer;
using photobooth::JsonValue;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

/// English stand-ins for the translated texts: the key, and the field in brackets.
std::string text_of(std::string_view key, std::span<const i18n::TextArg> fields) {
  // With no fields the key stands alone; otherwise the first field's value follows in brackets, so
  // a test can see which parts were listed. std::get throws if that field holds something other
  // than a string.
  return std::string(key) + (fields.empty() ? "" : "[" + std::get<std::string>(fields.front().value()) + "]");
}

// Holds one string for each call of a route. The routes keep a reference to this object, so it has
// to outlive them.
struct RouteCalls {
  std::vector<std::string> backend, files;
};

// Builds both routes on top of one RouteCalls. backend_takes_it is the backend's answer, and false
// is what sends the request on to the files route. files_fail, when given, runs after the call is
// recorded, so a throwing route still leaves its trace.
photobooth::EventLinkRoutes routes(RouteCalls& calls, bool backend_takes_it,
                                   std::function<void()> files_fail = nullptr) {
  // Joins the arguments as code, PIN and two flag digits: code EVT-1, PIN 2468 and both flags set
  // give "EVT-1|2468|11".
  auto record = [](std::vector<std::string>& into, const std::string& code, const std::string& pin, bool c, bool p) {
    into.push_back(code + "|" + pin + "|" + (c ? "1" : "0") + (p ? "1" : "0"));
  };
  photobooth::EventLinkRoutes r;
  r.backend = [&calls, record, backend_takes_it](const std::string& code, const std::string& pin, bool c, bool p) {
    record(calls.backend, code, pin, c, p);
    return backend_takes_it;
  };
  r.files = [&calls, record, files_fail](const std::string& code, const std::string& pin, bool c, bool p) {
    record(calls.files, code, pin, c, p);
    if (files_fail) files_fail();
  };
  return r;
}

TEST(EventLinkRequest, NothingToApplyAndEmptyValuesStopBeforeAnyRoute) {
  // Each of these values is false when taken as a truth value, including the empty text and the
  // empty array. With both flags off the call returns a result marked false and does not throw,
  // although code and PIN are both present.
  for (const JsonValue& off : {JsonValue(false), JsonValue(nullptr), JsonValue(0), JsonValue(""), JsonValue::array()}) {
    RouteCalls calls;
    EXPECT_EQ(photobooth::apply_event_link_settings("EVT", "2468", off, off, text_of, routes(calls, true)),
              (photobooth::EventLinkResult{false, "event_link_nothing_to_apply"}));
    EXPECT_TRUE(calls.backend.empty() && calls.files.empty());
  }
  struct Case {
    JsonValue code, pin, apply_code, apply_pin;
    std::string error;
  };
  // A value is demanded when its own flag is on: the last row has the code flag off and fails on
  // the PIN alone. Blank text, null and false all count as a missing code, and the flags may be
  // numbers or text such as "yes".
  for (const Case& c : std::vector<Case>{
           {"  ", "2468", true, false, "event_link_event_code_missing"},
           {nullptr, "2468", 1, 1, "event_link_event_code_missing"},
           {false, "2468", true, false, "event_link_event_code_missing"},
           {"EVT", nullptr, true, true, "event_link_quick_pin_missing"},
           {"EVT", "\t", false, "yes", "event_link_quick_pin_missing"},
       }) {
    RouteCalls calls;
    try {
      photobooth::apply_event_link_settings(c.code, c.pin, c.apply_code, c.apply_pin, text_of, routes(calls, true));
      ADD_FAILURE() << c.code.dump();
    } catch (const photobooth::EventLinkError& e) {
      EXPECT_EQ(e.what(), c.error) << c.code.dump() << " " << c.pin.dump();
    }
    EXPECT_TRUE(calls.backend.empty() && calls.files.empty());
  }
}

TEST(EventLinkRequest, TheInterfaceFirstThenTheFiles) {
  RouteCalls calls;
  // The blanks around code and PIN are gone by the time the route sees them. The text "false" is
  // not empty and so counts as on, which gives the flags 11.
  EXPECT_EQ(photobooth::apply_event_link_settings(" EVT-1 ", " 2468 ", true, "false", text_of, routes(calls, true)),
            (photobooth::EventLinkResult{
                true, "event_link_details_backend_synced[event_link_part_event_code, event_link_part_quick_pin]"}));
  EXPECT_THAT(calls.backend, testing::ElementsAre("EVT-1|2468|11")) << "a text flag counts by its truth value";
  EXPECT_TRUE(calls.files.empty());

  RouteCalls refused;
  // A number is accepted as a code and becomes the text "12345"; the null PIN becomes empty text,
  // which is allowed because its flag is off. After the backend declines, the files route gets the
  // same arguments and the result names the written configuration.
  EXPECT_EQ(photobooth::apply_event_link_settings(12345, nullptr, 1, false, text_of, routes(refused, false)),
            (photobooth::EventLinkResult{true, "event_link_details_config_written[event_link_part_event_code]"}));
  EXPECT_THAT(refused.backend, testing::ElementsAre("12345||10"));
  EXPECT_THAT(refused.files, testing::ElementsAre("12345||10"));

  RouteCalls failing;
  // The empty code passes because it is not being applied. The PIN "12a4" reaches the files route,
  // and the exception thrown there comes through to the caller unchanged.
  EXPECT_THROW(photobooth::apply_event_link_settings(
                   "", "12a4", false, true, text_of,
                   routes(failing, false, [] { throw std::invalid_argument("PIN darf nur Ziffern enthalten."); })),
               std::invalid_argument);
  EXPECT_THAT(failing.files, testing::ElementsAre("|12a4|01"));
}

TEST(EventLinkUpdate, CurrentSettingsFillWhatIsNotApplied) {
  struct Case {
    std::string current;
    bool apply_code;
    std::optional<std::string> code_and_key; ///< "qr_parameter|cloud_event_key" sent, none: nothing sent
  };
  // An applied code fills both members. Otherwise qr_parameter falls back to code, and
  // cloud_event_key falls back first to code and then to qr_parameter: " Q " with code " C " gives
  // Q|C, while Q with an empty key and no code gives Q|Q. A cloud key cannot stand in for a
  // missing qr_parameter, so that row sends nothing. An array is treated like settings without
  // members.
  for (const Case& c : std::vector<Case>{
           {R"({"qr_parameter": "Q", "cloud_event_key": "K", "code": "C"})", true, "NEW|NEW"},
           {R"({"qr_parameter": "Q", "cloud_event_key": "K"})", false, "Q|K"},
           {R"({"code": "C"})", false, "C|C"},
           {R"({"qr_parameter": "Q", "cloud_event_key": ""})", false, "Q|Q"},
           {R"({"qr_parameter": " Q ", "code": " C "})", false, "Q|C"},
           {R"({"qr_parameter": 17})", false, "17|17"},
           {R"({"qr_parameter": "", "cloud_event_key": "K"})", false, std::nullopt},
           {R"({})", false, std::nullopt},
           {R"([1, 2])", false, std::nullopt},
           {R"([1, 2])", true, "NEW|NEW"},
       }) {
    auto update = photobooth::event_assistant_update(JsonValue::parse(c.current), "NEW", c.apply_code, "2468");
    if (!c.code_and_key) {
      EXPECT_FALSE(update) << c.current;
      continue;
    }
    ASSERT_TRUE(update) << c.current;
    EXPECT_EQ((*update)["qr_parameter"].get<std::string>() + "|" + (*update)["cloud_event_key"].get<std::string>(),
              *c.code_and_key)
        << c.current;
  }
}

TEST(EventLinkUpdate, ElevenMembersInOrderWithTheSwitchesByTheirTruth) {
  // The switches follow truth value, not spelling: the text "false" and a filled object become
  // true, 0 and an empty array become false. The stored reset_state is ignored and sent as false,
  // the unknown member x is dropped, and an absent PIN is sent as null.
  auto update = photobooth::event_assistant_update(
      JsonValue::parse(R"({"qr_parameter": "Q", "email_enabled": "false", "cloud_enabled": 0, "print_enabled": true,)"
                       R"( "greenscreen_enabled": [], "filters_enabled": {"a": 1}, "reset_state": true, "x": 1})"),
      "", false, std::nullopt);
  ASSERT_TRUE(update);
  // Comparing the dumped text pins the member order as well as the values.
  EXPECT_EQ(update->dump(),
            R"({"qr_parameter":"Q","cloud_event_key":"Q","email_enabled":true,"cloud_enabled":false,)"
            R"("print_enabled":true,"greenscreen_enabled":false,"filters_enabled":true,"reset_state":false,)"
            R"("reset_usage_limits":false,"quick_settings_pin":null,"quick_settings_pin_clear":false})");
}

TEST(EventLinkUpdate, MaskedText) {
  // In this raw literal the first code is spelled with the six characters of a JSON escape and the
  // second with the letter itself; both must be masked. The empty entry in the list must match
  // nothing, or stars would appear between the characters.
  EXPECT_EQ(photobooth::masked_text(R"({"detail": "pin 2468 rejected for EVT-\u00e9", "raw": "EVT-é"})",
                                    {"2468", "", "EVT-é"}),
            R"({"detail": "pin *** rejected for ***", "raw": "***"})");
  EXPECT_EQ(photobooth::masked_text("a\"b", {"a\"b"}), "***");
  // Inside JSON the quote carries a backslash, so the escaped spelling of the secret has to be
  // found too.
  EXPECT_EQ(photobooth::masked_text(R"({"v": "a\"b"})", {"a\"b"}), R"({"v": "***"})");
}

// Gives the tests a settings section with an admin PIN and a loopback server whose login succeeds
// and sets a session cookie. Tests script the event assistant's answers themselves, and apply()
// leaves the printed text in printed.
class EventAssistantTest : public ::testing::Test {
protected:
  fakes::LoopbackServer booth;
  base::SettingsSection config{base::SettingsSection::Entries{{"photobooth_admin_pin", "4711"}}};
  std::string printed;

  void SetUp() override {
    // The two trailing slashes must be dropped when paths are appended, as the recorded targets
    // start with a single slash.
    config.set("photobooth_backend_url", booth.base_url() + "//");
    booth.answer("POST", "/api/admin/login", [](const fakes::RecordedRequest&) {
      ScriptedAnswer answer = ScriptedAnswer::json("{}");
      answer.headers.push_back({"Set-Cookie", "pbsid=abc; Path=/"});
      return answer;
    });
  }
  // Wraps the real backend route in a stdout capture and returns its verdict. printed is
  // overwritten by each call, so check it before calling again.
  bool apply(const std::string& code, const std::string& pin, bool apply_code, bool apply_pin) {
    testing::internal::CaptureStdout();
    bool taken = photobooth::_apply_event_link_settings_via_backend(config, {}, code, pin, apply_code, apply_pin);
    printed = testing::internal::GetCapturedStdout();
    return taken;
  }
};

TEST_F(EventAssistantTest, SignInReadAndUpdateOnOneClient) {
  booth.answer("GET", "/api/admin/event-assistant",
               ScriptedAnswer::json(R"({"qr_parameter": "OLD", "cloud_event_key": "OLDK", "print_enabled": 1})"));
  booth.answer("POST", "/api/admin/event-assistant", ScriptedAnswer::json(R"({"ok": true})"));
  EXPECT_TRUE(apply("EVT-9", "2468", true, true));
  EXPECT_EQ(printed, "");
  const auto requests = booth.requests();
  // An ASSERT, because the lines below index three requests.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].target, "/api/admin/login");
  EXPECT_EQ(requests[1].method + " " + requests[1].target, "GET /api/admin/event-assistant");
  EXPECT_EQ(requests[2].method + " " + requests[2].target, "POST /api/admin/event-assistant");
  // The cookie comes from the login answer; finding it on both later requests shows that they
  // share one session.
  EXPECT_EQ(requests[1].cookies.at("pbsid"), "abc");
  EXPECT_EQ(requests[2].cookies.at("pbsid"), "abc");
  EXPECT_EQ(requests[2].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[2].body,
            R"({"qr_parameter":"EVT-9","cloud_event_key":"EVT-9","email_enabled":false,"cloud_enabled":false,)"
            R"("print_enabled":true,"greenscreen_enabled":false,"filters_enabled":false,"reset_state":false,)"
            R"("reset_usage_limits":false,"quick_settings_pin":"2468","quick_settings_pin_clear":false})");
}

TEST_F(EventAssistantTest, RefusalsAndGarbageArePrintedAndReturnFalse) {
  // The request count tells where the sequence stopped: 1 after a refused login, 2 after a bad
  // read, 3 after a refused update.
  struct Case {
    int login;
    ScriptedAnswer read;
    ScriptedAnswer update;
    std::string printed;
    std::size_t requests;
  };
  // The answer repeats the PIN and the code, so printing it unmasked would put both into the
  // output.
  const std::string echo = R"({"detail": [{"msg": "bad pin", "input": "2468"}, {"input": "EVT-9"}]})";
  // The rows cover nesting of 100000 arrays, which must end as an ordinary error, and a body of
  // 1048577 bytes, one over the limit. A 204 to the update counts as a failure although it is a
  // 2xx status, and leaves nothing after the colon.
  for (const Case& c : std::vector<Case>{
           {401, ScriptedAnswer::json("{}"), ScriptedAnswer::json("{}"),
            "Failed to authenticate against photobooth backend (HTTP 401).\n", 1},
           {200, ScriptedAnswer::json("{}", 403), ScriptedAnswer::json("{}"),
            "Failed to load event assistant settings (HTTP 403).\n", 2},
           {200, ScriptedAnswer::json(R"({"qr_parameter": "EVT-OLD", )"), ScriptedAnswer::json("{}"),
            "Could not reach photobooth backend for event link sync: the event assistant answered with no JSON\n", 2},
           {200, ScriptedAnswer::json(std::string(100000, '[') + std::string(100000, ']')), ScriptedAnswer::json("{}"),
            "Could not reach photobooth backend for event link sync: the event assistant answered with no JSON\n", 2},
           {200, ScriptedAnswer::json(std::string(1024 * 1024 + 1, ' ')), ScriptedAnswer::json("{}"),
            "Could not reach photobooth backend for event link sync: The answer's body is longer than 1048576 bytes; "
            "the transfer was ended\n",
            2},
           {200, ScriptedAnswer::json(R"({"qr_parameter": "Q"})"), ScriptedAnswer::json(echo, 422),
            R"(Photobooth event assistant update failed (HTTP 422): {"detail": [{"msg": "bad pin", "input": "***"}, )"
            R"({"input": "***"}]})"
            "\n",
            3},
           {200, ScriptedAnswer::json("{}"), ScriptedAnswer::text("", 204),
            "Photobooth event assistant update failed (HTTP 204): \n", 3},
       }) {
    // A new server for each row starts the request count at zero and replaces the fixture's booth
    // in the settings.
    fakes::LoopbackServer server;
    config.set("photobooth_backend_url", server.base_url());
    server.answer("POST", "/api/admin/login", ScriptedAnswer::json("{}", c.login));
    server.answer("GET", "/api/admin/event-assistant", c.read);
    server.answer("POST", "/api/admin/event-assistant", c.update);
    EXPECT_FALSE(apply("EVT-9", "2468", true, true)) << c.printed;
    EXPECT_EQ(printed, c.printed);
    EXPECT_EQ(server.requests().size(), c.requests) << c.printed;
  }
}

TEST_F(EventAssistantTest, NoUpdateWithoutAnEventCode) {
  // An empty body, an array and an empty qr_parameter are all read as settings without a code.
  // Since none is being applied either, the route ends quietly after login and read.
  for (const std::string& body : {std::string(""), std::string("[1]"), std::string(R"({"qr_parameter": ""})")}) {
    fakes::LoopbackServer server;
    config.set("photobooth_backend_url", server.base_url());
    server.answer("POST", "/api/admin/login", ScriptedAnswer::json("{}"));
    server.answer("GET", "/api/admin/event-assistant", ScriptedAnswer::json(body));
    EXPECT_FALSE(apply("", "2468", false, true)) << body;
    EXPECT_EQ(printed, "");
    EXPECT_EQ(server.requests().size(), 2u) << "no POST for " << body;
  }
}

TEST_F(EventAssistantTest, AbsentInterfaceOrNoAdminPin) {
  // Nothing listens on this port, so the login cannot connect. The reason varies by platform,
  // hence the check of the start and of a single line end.
  config.set("photobooth_backend_url", "http://127.0.0.1:" + std::to_string(fakes::refused_port()));
  EXPECT_FALSE(apply("EVT-9", "2468", true, true));
  EXPECT_THAT(printed, StartsWith("Could not reach photobooth backend for event link sync: "));
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);

  config.set("photobooth_backend_url", booth.base_url());
  // A blank admin PIN counts as none: the route returns false before sending a request and prints
  // nothing.
  config.set("photobooth_admin_pin", " ");
  EXPECT_FALSE(apply("EVT-9", "2468", true, true));
  EXPECT_EQ(printed, "");
  EXPECT_TRUE(booth.requests().empty());
}

} // namespace
