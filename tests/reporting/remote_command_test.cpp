// The remote-command dispatcher against recording services: the parameter rules, the order of each
// command's steps, its confirmation sentence, and the two kinds of failure.
#include "reporting/remote_command.h"

#include "base/json_text.h"
#include "reporting/status_report.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <pthread.h>

namespace {

using reporting::CommandJson;
using Json = CommandJson;

// Feeds commands as JSON text to the remote-command code, in two groups. The first calls the
// parameter rules directly, with tables of input and expected value. The second runs whole
// commands through the dispatcher, whose services come from a Recorder: it writes the calls down
// in order and returns what the test has scripted, so the sequence of steps, the confirmation and
// the printed text can be compared without touching a real program or the system. Standard output
// is usually captured around a run, because the dispatcher prints there as it works.
Json parse(const std::string& text) { return Json::parse(text); }

// --- The parameter rules, one row per case ----------------------------------------------------------------

struct FlagCase {
  const char* value; ///< JSON text; nullptr: the member is absent
  // Except for the 0.0 row, a present value is paired with the default opposite to its result, so
  // falling back to the default by mistake would fail the row.
  bool absent_default;
  bool expected;
};

TEST(RemoteCommandRules, FlagRule) {
  // False are the JSON false, the integer 0 and, once trimmed and put in lower case, the texts
  // off, no, false, 0 and the empty one. The other present values are true, among them null, 0.0,
  // the text nein and empty arrays and objects.
  const FlagCase cases[] = {
      {nullptr, true, true},    {nullptr, false, false},   {"false", true, false},   {"true", false, true},
      {"0", true, false},       {"1", false, true},        {"0.0", true, true},      {"-2", false, true},
      {"null", false, true},    {"\"Off \"", true, false}, {"\" NO\"", true, false}, {"\"false\"", true, false},
      {"\"0\"", true, false},   {"\"\"", true, false},     {"\"   \"", true, false}, {"\"nein\"", false, true},
      {"\"yes\"", false, true}, {"[]", false, true},       {"{}", false, true},
  };
  for (const FlagCase& c : cases) {
    // An empty optional becomes a null pointer, which means absent. That is not the same as the
    // JSON null, which is a present value and counts as true.
    std::optional<Json> value;
    if (c.value) value = parse(c.value);
    EXPECT_EQ(reporting::command_flag(value ? &*value : nullptr, c.absent_default), c.expected)
        << (c.value ? c.value : "(absent)") << " with default " << c.absent_default;
  }
}

TEST(RemoteCommandRules, WholeNumberRule) {
  // Numbers lose their fraction towards zero, so -7.9 gives -7 and not -8, and booleans give 1 or
  // 0. Text has to be a whole number by itself, with blanks around it and a sign allowed: the
  // number 7.9 gives 7, the text 7.9 gives nothing. 1e300 and 18446744073709551615 do not fit a
  // long long and give nothing either, rather than wrapping or saturating.
  const std::pair<const char*, std::optional<long long>> cases[] = {
      {"12", 12},
      {"-3", -3},
      {"7.9", 7},
      {"-0.5", 0},
      {"-7.9", -7},
      {"true", 1},
      {"false", 0},
      {"\"12\"", 12},
      {"\" -3 \"", -3},
      {"\"+4\"", 4},
      {"\"7.9\"", {}},
      {"\"abc\"", {}},
      {"\"\"", {}},
      {"\"1 2\"", {}},
      {"null", {}},
      {"[1]", {}},
      {"{}", {}},
      {"1e300", {}},
      {"18446744073709551615", {}},
      {"\"1e400\"", {}}, // a number beyond the double range, as the poll answer hands it on
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(reporting::command_whole_number(parse(text)), expected) << text;
  }
}

TEST(RemoteCommandRules, EventLinkParametersTakeTheFlagRuleAndTheirDefaults) {
  auto p = reporting::event_link_parameters(
      parse(R"({"event_code": "EV-1", "quick_settings_pin": 1234, "apply_event_code": "Off ",
                "apply_quick_settings_pin": null})"));
  EXPECT_EQ(p.event_code, "EV-1");
  EXPECT_EQ(p.quick_settings_pin, 1234) << "passed on as it came";
  EXPECT_FALSE(p.apply_event_code);
  EXPECT_TRUE(p.apply_quick_settings_pin) << "an explicit null is true, even where the default is false";

  // A param that is no object leaves every default.
  for (const char* param : {"\"text\"", "[1]", "null", "{}"}) {
    auto d = reporting::event_link_parameters(parse(param));
    EXPECT_TRUE(d.event_code.is_null()) << param;
    EXPECT_TRUE(d.quick_settings_pin.is_null()) << param;
    EXPECT_TRUE(d.apply_event_code) << param;
    EXPECT_FALSE(d.apply_quick_settings_pin) << param;
  }
}

TEST(RemoteCommandRules, CounterResetThreshold) {
  // The whole-number rule runs first and the result is then raised to at least 0: the text -5
  // becomes -5, then 0. No usable number means no threshold, which is a different answer from 0.
  // In the last row param is a bare text that merely equals the member's name.
  const std::pair<const char*, std::optional<long long>> cases[] = {
      {R"({"material_threshold": -5})", 0},     {R"({"material_threshold": "-5"})", 0},
      {R"({"material_threshold": 7.9})", 7},    {R"({"material_threshold": " 12 "})", 12},
      {R"({"material_threshold": "abc"})", {}}, {R"({"material_threshold": null})", {}},
      {R"({"material_threshold": "7.9"})", {}}, {R"({})", {}},
      {R"("material_threshold")", {}},
  };
  for (const auto& [param, expected] : cases)
    EXPECT_EQ(reporting::counter_reset_threshold(parse(param)), expected) << param;
}

TEST(RemoteCommandRules, DisplayMessageParameters) {
  auto fresh = [] { return std::string("fresh-id"); };
  // The label is the first line with something on it, trimmed: the line of two blanks is skipped
  // and the blank before Hello is dropped, while the text itself keeps its blanks and breaks.
  auto m = reporting::display_message_parameters(
      parse(R"({"text": "  \n Hello\nWorld", "duration": "12", "include_contact_info": "false", "id": 17})"),
      "Message from Server", fresh);
  EXPECT_EQ(m.text, "  \n Hello\nWorld") << "forwarded unchanged";
  EXPECT_EQ(m.ack_label, "Hello");
  EXPECT_EQ(m.duration_seconds, 12);
  // Unlike the apply flags, this member does not follow the flag rule, under which the text false
  // would be false.
  EXPECT_TRUE(m.include_contact_info) << "the text false counts as given";
  EXPECT_EQ(m.id, "17");

  struct Case {
    const char* param;
    std::string text;
    long long duration;
    std::string id;
  };
  // A text of blanks falls back to the default, with the no-break space counted as blank, and so
  // does a value that is not text, such as 42. The ids 0 and empty text are replaced by a fresh
  // one. Durations follow the whole-number rule and do not go below 0: abc and -3 give 0, 2.5
  // gives 2, true gives 1.
  const Case cases[] = {
      {R"({"text": "  \u00a0 ", "duration": "abc", "id": 0})", "Message from Server", 0, "fresh-id"},
      {R"({"text": 42, "duration": -3, "id": ""})", "Message from Server", 0, "fresh-id"},
      {R"({"duration": 2.5, "id": "m-1"})", "Message from Server", 2, "m-1"},
      {R"({"text": "Hi\u2028there", "duration": true})", "Hi\u2028there", 1, "fresh-id"},
      {R"("not an object")", "Message from Server", 0, "fresh-id"},
  };
  for (const Case& c : cases) {
    auto got = reporting::display_message_parameters(parse(c.param), "Message from Server", fresh);
    EXPECT_EQ(got.text, c.text) << c.param;
    EXPECT_EQ(got.duration_seconds, c.duration) << c.param;
    EXPECT_EQ(got.id, c.id) << c.param;
    EXPECT_FALSE(got.include_contact_info) << c.param;
  }
  EXPECT_EQ(reporting::display_message_parameters(parse(R"({"text": "Hi\u2028there"})"), "x", fresh).ack_label, "Hi");
}

TEST(RemoteCommandRules, MessageIdsAreRandomVersion4Uuids) {
  std::string a = reporting::new_message_id();
  EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << a;
  EXPECT_NE(a, reporting::new_message_id());
}

TEST(RemoteCommandRules, PinMembersArePrintedAsStars) {
  // The name decides, not the value: PIN in capitals and the nested admin_pin are masked, a number
  // as well as a text, while pinned and the switch apply_quick_settings_pin keep their values.
  // Members keep the order they came in, which the comparison of the dumped text relies on.
  Json redacted = reporting::redact_pin_members(parse(
      R"({"event_code": "E", "quick_settings_pin": "1234", "nested": {"admin_pin": 9, "pinned": true}, "PIN": 1, "apply_quick_settings_pin": true})"));
  EXPECT_EQ(redacted.dump(),
            R"({"event_code":"E","quick_settings_pin":"***","nested":{"admin_pin":"***","pinned":true},"PIN":"***",)"
            R"("apply_quick_settings_pin":true})");
}

// --- The dispatcher ---------------------------------------------------------------------------------------

/// Services that record each call as one line, in order, and answer as a test scripts them.
struct Recorder {
  // One list shared by the services, so the order across them can be compared, pauses and
  // confirmations included. The services that just supply a text or an id leave no entry.
  std::vector<std::string> calls;
  // Holds the sentences as well, which calls leaves out: there a confirmation shows with its
  // status alone.
  std::vector<std::pair<std::string, std::string>> confirmations;
  bool mode_accepted = true;
  // Empty means the program was started; a text is the reason why it was not.
  std::optional<std::string> start_failure;
  std::optional<std::string> remote_support_failure;
  std::pair<bool, std::string> event_link{true, "Event code applied."};
  bool forwarded = true;
  int power_exit_code = 0;
  std::function<void()> event_link_throws;
  reporting::DisplayMessage last_message;

  // The functions hold a pointer to this Recorder, so it has to stay in place for as long as the
  // returned services are used.
  reporting::RemoteCommandServices services() {
    reporting::RemoteCommandServices s;
    s.stop_photobooth = [this] { calls.push_back("stop"); };
    s.start_photobooth = [this] {
      calls.push_back("start");
      return start_failure;
    };
    s.configure_photobooth_mode = [this](std::string_view mode) {
      calls.push_back("mode " + std::string(mode));
      return mode_accepted;
    };
    s.apply_event_link_settings = [this](const reporting::EventLinkParameters& p) {
      // The values are written as JSON, so a text shows its quotes and a missing one shows as
      // null; the two flags follow as digits. An event code EV without a PIN and with both flags
      // off reads: event_link "EV" null 00.
      calls.push_back("event_link " + p.event_code.dump() + " " + p.quick_settings_pin.dump() + " " +
                      std::to_string(p.apply_event_code) + std::to_string(p.apply_quick_settings_pin));
      if (event_link_throws) event_link_throws();
      return event_link;
    };
    s.event_link_sentence = [](bool success, const std::string& host, const std::string& details) {
      return std::string(success ? "applied on " : "nothing applied on ") + host + ". " + details;
    };
    s.reset_print_counter = [this](std::optional<long long> threshold) {
      calls.push_back("reset_prints " + (threshold ? std::to_string(*threshold) : std::string("none")));
      return threshold ? "Materialzähler erfolgreich auf " + std::to_string(*threshold) + " gesetzt."
                       : std::string("Materialzähler wurde nicht geändert.");
    };
    s.reset_session_counter = [this] { calls.push_back("reset_sessions"); };
    s.start_remote_support = [this] {
      calls.push_back("remote_support");
      return remote_support_failure;
    };
    s.message_fallback_text = [] { return std::string("Message from Server"); };
    s.forward_message = [this](const reporting::DisplayMessage& m) {
      last_message = m;
      calls.push_back("forward " + m.id);
      return forwarded;
    };
    s.start_message_watch = [this](const reporting::DisplayMessage& m) { calls.push_back("watch " + m.id); };
    s.show_message_locally = [this](const reporting::DisplayMessage& m) { calls.push_back("local " + m.text); };
    s.show_box = [this](const std::string& icon, const std::string& message) {
      calls.push_back("box " + icon + ": " + message);
    };
    s.confirm = [this](const std::string& status, const std::string& message) {
      calls.push_back("confirm " + status);
      confirmations.emplace_back(status, message);
    };
    s.run_power_command = [this](platform::PowerAction action) {
      std::vector<std::string> argv = {"shutdown", action == platform::PowerAction::Reboot ? "/r" : "/s", "/t", "0"};
      calls.push_back("power " + argv[1]);
      if (power_exit_code != 0) throw platform::SystemCommandError(argv, power_exit_code);
    };
    // Writes the pause down and returns at once, so the tests check its length without waiting for
    // it.
    s.sleep = [this](std::chrono::milliseconds pause) { calls.push_back("sleep " + std::to_string(pause.count())); };
    s.new_message_id = [] { return std::string("uuid-1"); };
    return s;
  }
  void run(const std::string& record) { reporting::run_remote_command("BOOTH-01", parse(record), services()); }
  std::pair<std::string, std::string> only_confirmation() const {
    // EXPECT and not ASSERT, because the latter returns without a value and cannot be used in a
    // function that returns one. The test therefore runs on, and the empty pair keeps front() from
    // being called on an empty list.
    EXPECT_EQ(confirmations.size(), 1u);
    return confirmations.empty() ? std::pair<std::string, std::string>{} : confirmations.front();
  }
};

using Calls = std::vector<std::string>;
using Confirmation = std::pair<std::string, std::string>;

struct CommandCase {
  const char* record;
  Calls calls;
  Confirmation confirmation;
};

TEST(RemoteCommandDispatch, EachCommandRunsItsStepsAndConfirmsOnce) {
  // The mode is set while the software is stopped, between the pause and the start. The
  // confirmation comes last except for display_message, where the watch starts after it. An empty,
  // null or missing command is reported as empty, whereas the number 5 is turned into text and
  // reported as an unknown name.
  const CommandCase cases[] = {
      {R"({"command": "restart_photobooth"})",
       {"stop", "sleep 2000", "start", "confirm success"},
       {"success", "Photobooth Software auf BOOTH-01 neu gestartet."}},
      {R"({"command": "restart_photobooth_online", "param": null})",
       {"stop", "sleep 2000", "mode online", "start", "confirm success"},
       {"success", "Photobooth Software auf BOOTH-01 im Online-Modus neu gestartet."}},
      {R"({"command": "restart_photobooth_offline"})",
       {"stop", "sleep 2000", "mode offline", "start", "confirm success"},
       {"success", "Photobooth Software auf BOOTH-01 im Offline-Modus neu gestartet."}},
      {R"({"command": "stop_photobooth", "param": {"x": 1}})",
       {"stop", "confirm success"},
       {"success", "Photobooth Software auf BOOTH-01 beendet."}},
      {R"({"command": "apply_event_link_settings", "param": {"event_code": "EV", "apply_event_code": 0}})",
       {"event_link \"EV\" null 00", "confirm success"},
       {"success", "applied on BOOTH-01. Event code applied."}},
      {R"({"command": "start_remote_support"})",
       {"remote_support", "confirm success"},
       {"success", "Fernwartung auf BOOTH-01 gestartet."}},
      {R"({"command": "reset_counters", "param": {"material_threshold": "-5"}})",
       {"reset_prints 0", "reset_sessions", "confirm success"},
       {"success", "Druck- und Session-Zähler auf BOOTH-01 zurückgesetzt. Materialzähler erfolgreich auf 0 gesetzt."}},
      {R"({"command": "reset_counters", "param": "material_threshold"})",
       {"reset_prints none", "reset_sessions", "confirm success"},
       {"success", "Druck- und Session-Zähler auf BOOTH-01 zurückgesetzt. Materialzähler wurde nicht geändert."}},
      {R"({"command": "display_message", "param": {"text": "  \n Hello\nWorld", "id": 17}})",
       {"forward 17", "confirm success", "watch 17"},
       {"success", "Nachricht 'Hello' zur Anzeige an die Fotobox-Software weitergeleitet."}},
      // Names are compared exactly; a command of blanks is a name, not an empty command.
      {R"({"command": " stop_photobooth"})", {"confirm error"}, {"error", "Unbekannter Befehl:  stop_photobooth"}},
      {R"({"command": "Stop_photobooth"})", {"confirm error"}, {"error", "Unbekannter Befehl: Stop_photobooth"}},
      {R"({"command": "   "})", {"confirm error"}, {"error", "Unbekannter Befehl:    "}},
      {R"({"command": 5})", {"confirm error"}, {"error", "Unbekannter Befehl: 5"}},
      {R"({"command": ""})", {"confirm error"}, {"error", "Empty command received."}},
      {R"({"param": {"text": "x"}})", {"confirm error"}, {"error", "Empty command received."}},
      {R"({"command": null})", {"confirm error"}, {"error", "Empty command received."}},
  };
  for (const CommandCase& c : cases) {
    Recorder recorder;
    testing::internal::CaptureStdout();
    recorder.run(c.record);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(recorder.calls, c.calls) << c.record;
    EXPECT_EQ(recorder.only_confirmation(), c.confirmation) << c.record;
  }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' frames are several times larger: there the walk is checked for memory faults and races only.
constexpr std::size_t kCommandThreadStack = 16 << 20;
#else
// 1 << 20 is 1,048,576 bytes, the one mebibyte a Windows thread gets by default.
constexpr std::size_t kCommandThreadStack = 1 << 20;
#endif

TEST(RemoteCommandDispatch, ARecordAtTheNestingLimitRunsOnAOneMebibyteStack) {
  // The copy of `param`, the PIN masking and the printing recurse once per level: a record as deep as the
  // poll answer's parse admits must fit the stack of a Windows thread.
  const int arrays = base::MAX_JSON_NESTING - 2;
  // The two levels taken off the limit are the command object outside and the object with the PIN
  // inside, so the arrays plus both come to exactly MAX_JSON_NESTING.
  const std::string record = R"({"command": "stop_photobooth", "param": )" + std::string(arrays, '[') +
                             R"({"pin": "8642"})" + std::string(arrays, ']') + "}";
  Recorder recorder;
  testing::internal::CaptureStdout();
  // Holds references to the locals above, which stay valid because the thread is joined before the
  // test leaves this scope. Parsing is part of the work, so it has to fit the small stack too.
  std::function<void()> work = [&] {
    std::optional<Json> command = reporting::command_from_poll_body(record);
    reporting::run_remote_command("BOOTH-01", *command, recorder.services());
  };
  // pthreads are used directly because std::thread has no way to ask for a stack size.
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kCommandThreadStack);
  pthread_t thread;
  // A lambda without captures converts to the plain function pointer that pthread_create takes;
  // the work itself travels through the void pointer.
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* argument) -> void* {
                  (*static_cast<std::function<void()>*>(argument))();
                  return nullptr;
                },
                &work),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "Executing remote command: stop_photobooth with param: " + std::string(arrays, '[') +
                         R"({"pin":"***"})" + std::string(arrays, ']') + "\n");
  EXPECT_EQ(recorder.only_confirmation(), (Confirmation{"success", "Photobooth Software auf BOOTH-01 beendet."}));
}

TEST(RemoteCommandDispatch, PrintsTheCommandWithItsPinHidden) {
  Recorder recorder;
  testing::internal::CaptureStdout();
  recorder.run(R"({"command": "apply_event_link_settings",
                   "param": {"event_code": "EV", "quick_settings_pin": "8642", "apply_quick_settings_pin": "yes"}})");
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed,
            "Executing remote command: apply_event_link_settings with param: "
            "{\"event_code\":\"EV\",\"quick_settings_pin\":\"***\",\"apply_quick_settings_pin\":\"yes\"}\n");
  EXPECT_EQ(recorder.calls.front(), "event_link \"EV\" \"8642\" 11") << "the service still gets the PIN";

  testing::internal::CaptureStdout();
  Recorder empty;
  // An empty object counts as no command at all, while a number such as 5 is taken as an unknown
  // name.
  empty.run(R"({"command": {}})");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Received empty command.\n");

  // An answer that is no object is named in the error with its PINs hidden as well.
  Recorder listed;
  try {
    // The masking looks into objects inside a list as well. The bare text PIN stays, because it is
    // a value and not a member's name.
    listed.run(R"([{"command": "apply_event_link_settings", "param": {"quick_settings_pin": "8642"}}, "PIN"])");
    ADD_FAILURE() << "no error for a list";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), R"(Befehlsdaten sind kein Objekt: [{"command":"apply_event_link_settings",)"
                           R"("param":{"quick_settings_pin":"***"}},"PIN"])");
  }
  EXPECT_TRUE(listed.calls.empty());
}

TEST(RemoteCommandDispatch, StartsThatStartNothingAreConfirmedAsErrorsWithTheReason) {
  struct Case {
    const char* command;
    Calls calls;
    std::string message;
  };
  // The steps are the same as for a successful start; the reason handed back changes the status
  // and the sentence of the confirmation.
  const Case cases[] = {
      {"restart_photobooth",
       {"stop", "sleep 2000", "start", "confirm error"},
       "Photobooth Software auf BOOTH-01 konnte nicht neu gestartet werden: Program not found: /x"},
      {"restart_photobooth_online",
       {"stop", "sleep 2000", "mode online", "start", "confirm error"},
       "Photobooth Software auf BOOTH-01 konnte nicht im Online-Modus neu gestartet werden: Program not found: /x"},
      {"start_remote_support",
       {"remote_support", "confirm error"},
       "Fernwartung auf BOOTH-01 konnte nicht gestartet werden: Program not found: /x"},
  };
  for (const Case& c : cases) {
    Recorder recorder;
    recorder.start_failure = recorder.remote_support_failure = "Program not found: /x";
    testing::internal::CaptureStdout();
    recorder.run(std::string(R"({"command": ")") + c.command + "\"}");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(recorder.calls, c.calls) << c.command;
    EXPECT_EQ(recorder.only_confirmation(), (Confirmation{"error", c.message})) << c.command;
  }

  // A mode that cannot be set leaves the software stopped.
  Recorder refused;
  refused.mode_accepted = false;
  testing::internal::CaptureStdout();
  refused.run(R"({"command": "restart_photobooth_offline"})");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(refused.calls, (Calls{"stop", "sleep 2000", "mode offline", "confirm error"}));
  EXPECT_EQ(refused.only_confirmation().second,
            "Fehler beim Umschalten auf den Offline-Modus auf BOOTH-01: Startmodus konnte nicht gesetzt werden.");
}

TEST(RemoteCommandDispatch, EventLinkWithNothingAppliedIsAnError) {
  Recorder recorder;
  // The service reports this by returning false and not by throwing, so the sentence comes from
  // event_link_sentence and not from the general error text.
  recorder.event_link = {false, "Nothing to apply."};
  testing::internal::CaptureStdout();
  recorder.run(R"({"command": "apply_event_link_settings", "param": {"apply_event_code": false}})");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(recorder.only_confirmation(), (Confirmation{"error", "nothing applied on BOOTH-01. Nothing to apply."}));
}

TEST(RemoteCommandDispatch, AMessageTheBoothDidNotTakeIsShownLocally) {
  Recorder recorder;
  recorder.forwarded = false;
  testing::internal::CaptureStdout();
  // Blanks, a negative duration and a missing id take the replacements: the default text, 0 and
  // uuid-1. The number 1 counts as given for the contact flag.
  recorder.run(
      R"({"command": "display_message", "param": {"text": "   ", "duration": "-3", "include_contact_info": 1}})");
  testing::internal::GetCapturedStdout();
  // The confirmation is sent before the local display, and no watch starts for a message that the
  // booth did not take.
  EXPECT_EQ(recorder.calls, (Calls{"forward uuid-1", "confirm success", "local Message from Server"}));
  EXPECT_EQ(recorder.only_confirmation().second, "Nachricht 'Message from Server' lokal im Quorvel angezeigt.");
  EXPECT_EQ(recorder.last_message.duration_seconds, 0);
  EXPECT_TRUE(recorder.last_message.include_contact_info);
}

TEST(RemoteCommandDispatch, RebootAndShutdownWarnConfirmPauseThenRunTheSystemCommand) {
  for (auto [command, flag, box, sentence] :
       {std::tuple{"reboot_os", "/r", "Betriebssystem auf BOOTH-01 wird jetzt neu gestartet!",
                   "OS Neustart eingeleitet."},
        std::tuple{"shutdown_os", "/s", "Betriebssystem auf BOOTH-01 wird jetzt heruntergefahren!",
                   "OS Herunterfahren eingeleitet."}}) {
    Recorder recorder;
    testing::internal::CaptureStdout();
    recorder.run(std::string(R"({"command": ")") + command + "\"}");
    testing::internal::GetCapturedStdout();
    // The confirmation goes out before the power command, because the machine may be down right
    // afterwards; the pause of one second lies between them.
    EXPECT_EQ(recorder.calls, (Calls{std::string("box warning: ") + box, "confirm success", "sleep 1000",
                                     std::string("power ") + flag}));
    EXPECT_EQ(recorder.only_confirmation(), (Confirmation{"success", sentence}));
  }
}

TEST(RemoteCommandDispatch, AFailedSystemCommandIsPrintedShownAndConfirmedAfterTheSuccess) {
  Recorder recorder;
  recorder.power_exit_code = 1;
  testing::internal::CaptureStdout();
  recorder.run(R"({"command": "reboot_os"})");
  std::string printed = testing::internal::GetCapturedStdout();
  const std::string error =
      "Fehler bei der Ausführung von Systembefehl für 'reboot_os': Command '['shutdown', '/r', '/t', '0']' returned "
      "non-zero exit status 1. Stellen Sie sicher, dass das Quorvel mit Administratorrechten läuft.";
  EXPECT_EQ(recorder.calls,
            (Calls{"box warning: Betriebssystem auf BOOTH-01 wird jetzt neu gestartet!", "confirm success",
                   "sleep 1000", "power /r", "box error: " + error, "confirm error"}));
  // Success had already been confirmed when the command failed, so the error goes out as a second
  // confirmation. That is why back() is read here and not only_confirmation(), which expects
  // exactly one.
  EXPECT_EQ(recorder.confirmations.back(), (Confirmation{"error", error}));
  EXPECT_NE(printed.find(error + "\n"), std::string::npos) << printed;
}

TEST(RemoteCommandDispatch, AnyOtherFailureIsPrintedShownAndConfirmed) {
  Recorder recorder;
  recorder.event_link_throws = [] { throw std::runtime_error("PIN darf nur Ziffern enthalten."); };
  testing::internal::CaptureStdout();
  recorder.run(R"({"command": "apply_event_link_settings", "param": {"quick_settings_pin": "12a4",
                   "apply_quick_settings_pin": true}})");
  std::string printed = testing::internal::GetCapturedStdout();
  const std::string error =
      "Fehler bei der Ausführung des Befehls 'apply_event_link_settings': PIN darf nur Ziffern enthalten.";
  EXPECT_EQ(recorder.calls.back(), "confirm error");
  EXPECT_EQ(recorder.calls[recorder.calls.size() - 2], "box error: " + error);
  EXPECT_EQ(recorder.only_confirmation(), (Confirmation{"error", error}));
  EXPECT_NE(printed.find(error + "\n"), std::string::npos);
  // Covers the whole output, including the line that announces the command with its param.
  EXPECT_EQ(printed.find("12a4"), std::string::npos) << "the PIN is never printed";
}

TEST(RemoteCommandDispatch, ARecordThatIsNoObjectRunsAndConfirmsNothing) {
  for (const char* record : {R"([{"command": "stop_photobooth"}])", R"("stop_photobooth")", "true", "3"}) {
    Recorder recorder;
    // Here the error reaches the caller, in contrast to a failing service, which the dispatcher
    // turns into a box and a confirmation.
    EXPECT_THROW(recorder.run(record), std::invalid_argument) << record;
    EXPECT_TRUE(recorder.calls.empty()) << record;
  }
}

TEST(RemoteCommandRefusal, ACommandBeyondTheBusyWorkersIsConfirmedAsNotCarriedOut) {
  struct Case {
    const char* record;
    std::vector<Confirmation> confirmed;
  };
  const std::string refused =
      "Fehler bei der Ausführung des Befehls 'restart_photobooth': Es laufen schon 4 "
      "Befehle; dieser wurde nicht ausgeführt.";
  for (const Case& c : std::vector<Case>{
           {R"({"command": "restart_photobooth", "param": {"pin": "1234"}})", {{"error", refused}}},
           {R"({"command": "", "param": 1})", {{"error", "Empty command received."}}},
       }) {
    std::vector<Confirmation> confirmed;
    testing::internal::CaptureStdout();
    reporting::refuse_remote_command(Json::parse(c.record), 4, [&](const std::string& status, const std::string& text) {
      confirmed.emplace_back(status, text);
    });
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(confirmed, c.confirmed) << c.record;
    EXPECT_EQ(printed, c.confirmed[0].second == refused ? refused + "\n" : "Received empty command.\n");
  }
  // A record that is no object carries no command, here as in the dispatch.
  EXPECT_THROW(reporting::refuse_remote_command(
                   Json::parse("[1]"), 4, [](const std::string&, const std::string&) { ADD_FAILURE() << "confirmed"; }),
               std::invalid_argument);
}

} // namespace
