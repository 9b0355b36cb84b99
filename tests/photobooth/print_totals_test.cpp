/*
 * Checks how the totals of prints and sessions are read from a counters file, and how the print
 * total falls back to counting events in the Windows print log. A fake system answers the query
 * from a script and records what was run, so no real command starts. The fixture's helpers capture
 * the output of one call into lines, replacing the previous call's, while row marks add up in
 * marks until a test clears them. Sessions have no second source: where their total cannot be
 * used, the result is 0.
 */
#include "photobooth/print_totals.h"

#include "fakes/fake_system.h"
#include "fakes/temp_folder.h"
#include "photobooth/json_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <limits>

namespace photobooth {
namespace {

namespace fs = std::filesystem;
using fakes::TempFolder;
using nlohmann::json;
using platform::ProcessError;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

// The command line as the kiosk's PowerShell must receive it, written out here on its own.
const std::string kEventLogCommand =
    "powershell -Command \"& {(Get-WinEvent -LogName 'Microsoft-Windows-PrintService/Operational' "
    "-FilterXPath '*[System[EventID=307]]' -ErrorAction SilentlyContinue).Count}\"";

// A final newline adds no empty entry, so "a\nb\n" gives two lines, but an empty line in the
// middle is kept and would show up in a comparison. A last line without a newline is kept too: nl
// is then set to the end, and start moves past it to finish the loop.
std::vector<std::string> printed_lines(const std::string& captured) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < captured.size()) {
    size_t nl = captured.find('\n', start);
    if (nl == std::string::npos) nl = captured.size();
    lines.push_back(captured.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

class PrintTotals : public testing::Test {
protected:
  PrintTotals() {
    // The default for these tests, because on another system the fall-back marks the row and runs
    // nothing.
    system.claim_windows();
    // Has to name the same file that write_counters creates below the temporary folder.
    counters = temp.path() / "config" / "counters.json";
  }

  void write_counters(std::string_view bytes) { temp.write("config/counters.json", bytes); }
  // The answer is tied to the full command text.
  void event_log_answers(fakes::ScriptedRun answer) { system.script_shell(kEventLogCommand, std::move(answer)); }

  std::int64_t prints() {
    testing::internal::CaptureStdout();
    // The whole route: the file first, then the event log if the file gives no usable print total.
    std::int64_t count = get_print_job_count(counters, system, marker());
    lines = printed_lines(testing::internal::GetCapturedStdout());
    return count;
  }
  std::int64_t sessions() {
    testing::internal::CaptureStdout();
    std::int64_t count = get_session_count(counters);
    lines = printed_lines(testing::internal::GetCapturedStdout());
    return count;
  }
  std::int64_t event_log() {
    testing::internal::CaptureStdout();
    // Goes straight to the query without looking at the counters file.
    std::int64_t count = _get_print_count_from_event_log(system, marker());
    lines = printed_lines(testing::internal::GetCapturedStdout());
    return count;
  }
  PrintRowMarker marker() {
    // The callback holds a pointer to this fixture, so it must not be called after the test has
    // ended.
    return [this](const PrintRowMark& mark) { marks.push_back(mark); };
  }
  size_t shell_runs() const {
    size_t n = 0;
    for (const auto& run : system.runs()) n += run.shell ? 1 : 0;
    return n;
  }

  TempFolder temp;
  fakes::FakeSystem system;
  // Optional so that a test can reset it and cover the case of having no path at all.
  std::optional<fs::path> counters;
  std::vector<std::string> lines;
  std::vector<PrintRowMark> marks;
};

// --- Value conversion ------------------------------------------------------------------------------------

TEST(CounterValue, UsableTotals) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    json value;
    std::optional<std::int64_t> total;
  };
  // Three outcomes are kept apart: a usable total, a total forced into range (negative to 0, too
  // large to the maximum) and no total. A 0 is thus a real answer, while nullopt sends the print
  // total to the event log. The unsigned 64-bit maximum is parsed from text and is clamped, not
  // wrapped to -1.
  const std::vector<Case> cases = {
      {12, 12},
      {-4, 0},
      {" +17 ", 17},
      {"\t-3\n", 0},
      {-2.5, 0},
      {true, 1},
      {json::parse("18446744073709551615"), kMax},
      {1e300, kMax},
      {-1e300, 0},
      {nullptr, std::nullopt},
      {"1.5", std::nullopt},
      {json::array({1}), std::nullopt},
      {std::nan(""), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(counter_total_from_json(c.value), c.total) << c.value.dump();
  }
}

// --- Counters file ---------------------------------------------------------------------------------------

TEST_F(PrintTotals, UsableTotalsComeFromTheFileWithoutAnyCommand) {
  write_counters("{\"prints\": 12, \"sessions\": 3, \"device_id\": \"b-01\"}");
  EXPECT_EQ(prints(), 12);
  EXPECT_EQ(sessions(), 3);
  // Neither total left a line here; lines holds the output of the session call, the later of the
  // two.
  EXPECT_THAT(lines, IsEmpty());
  EXPECT_THAT(system.runs(), IsEmpty());
}

TEST_F(PrintTotals, NegativeAndTextTotals) {
  write_counters("{\"prints\": -4, \"sessions\": \" +17 \"}");
  // -4 becomes 0, and that 0 counts as usable: the check below confirms that no command was run to
  // replace it.
  EXPECT_EQ(prints(), 0);
  EXPECT_EQ(sessions(), 17);
  EXPECT_THAT(system.runs(), IsEmpty());
}

TEST_F(PrintTotals, UnusablePrintsIsReportedAndFallsBackToTheEventLog) {
  write_counters("{\"prints\": null, \"sessions\": \"abc\"}");
  // The carriage return and newline of the console output must not spoil the number.
  event_log_answers(fakes::ScriptedRun::output("42\r\n"));

  EXPECT_EQ(prints(), 42);
  ASSERT_EQ(lines.size(), 1u);
  // Only the start is compared, since the reason that follows is left open.
  EXPECT_THAT(lines[0], StartsWith("Fehler beim Lesen von " + counters->string() + ": "));

  // The session total has its own wording for the same kind of fault and ends at 0 without a
  // query.
  EXPECT_EQ(sessions(), 0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], StartsWith("Fehler beim Lesen von Sessions in " + counters->string() + ": "));
}

TEST_F(PrintTotals, MissingMembersFallBackSilently) {
  // A member that is absent is treated as normal and stays silent, unlike the null in the test
  // before, which is reported.
  write_counters("{\"device_id\": \"b-01\"}");
  event_log_answers(fakes::ScriptedRun::output("42\r\n"));
  EXPECT_EQ(prints(), 42);
  EXPECT_EQ(sessions(), 0);
  EXPECT_THAT(lines, IsEmpty());
  // The one run belongs to the print total; asking for sessions added none.
  EXPECT_EQ(shell_runs(), 1u);
}

TEST_F(PrintTotals, ArrayFileMissingFileAndNoPathFallBackSilently) {
  event_log_answers(fakes::ScriptedRun::output("7\r\n"));
  // The array holds a usable number, but it is not searched: the result is 7 from the log, not 12.
  // The second round removes the file that the first one wrote.
  for (const char* content : {"[{\"prints\": 12}]", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(content ? content : "no file");
    if (content)
      write_counters(content);
    else
      fs::remove(*counters);
    // Captured by hand around both calls, so one comparison shows that neither printed anything.
    testing::internal::CaptureStdout();
    EXPECT_EQ(get_print_job_count(counters, system, marker()), 7);
    EXPECT_EQ(get_session_count(counters), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
  counters.reset();
  EXPECT_EQ(prints(), 7);
  EXPECT_EQ(sessions(), 0);
  EXPECT_THAT(lines, IsEmpty());
  EXPECT_THAT(marks, IsEmpty());
}

TEST_F(PrintTotals, MalformedContentIsReportedForBothTotals) {
  event_log_answers(fakes::ScriptedRun::output("5\r\n"));
  struct Case {
    const char* name;
    std::string bytes;
  };
  // An empty file is reported although a missing one is silent. The byte-order mark is not
  // skipped, and one invalid byte in an unrelated member makes the whole file unusable, even
  // though both totals are readable in the text.
  const std::vector<Case> cases = {
      {"empty file", ""},
      {"cut short", "{"},
      {"byte-order mark", "\xEF\xBB\xBF{\"prints\": 12, \"sessions\": 3}"},
      {"invalid UTF-8", "{\"prints\": 12, \"sessions\": 3, \"owner\": \"J\xFCrgen\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_counters(c.bytes);
    EXPECT_EQ(prints(), 5);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], StartsWith("Fehler beim Lesen von " + counters->string() + ": "));
    EXPECT_EQ(sessions(), 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], StartsWith("Fehler beim Lesen von Sessions in " + counters->string() + ": "));
  }
}

TEST_F(PrintTotals, WhatIsNoReadableFileIsAnAccessFailureAndNothingWaitsOnIt) {
  event_log_answers(fakes::ScriptedRun::output("5\r\n"));
  struct Case {
    const char* name;
    std::function<void()> put;
    std::string error;
  };
  // These cases print an access failure in place of a read error, and the line must match in full.
  // The oversized file is valid JSON followed by blanks, so its size alone is what rejects it.
  const std::vector<Case> cases = {
      {"folder", [&] { fs::create_directories(*counters); }, std::make_error_code(std::errc::is_a_directory).message()},
      // A FIFO without a writer would keep the open waiting for ever, /dev/zero the read.
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(counters->c_str(), 0600), 0); }, "not a regular file"},
      {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", *counters); }, "not a regular file"},
      {"over the limit",
       [&] { write_counters("{\"prints\": 12, \"sessions\": 3}" + std::string(MAX_JSON_FILE_BYTES, ' ')); },
       std::make_error_code(std::errc::file_too_large).message()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears whatever the previous case put there. Without it the FIFO could not be created over
    // the folder, and the last case would write through the link into /dev/zero.
    fs::remove_all(counters->parent_path());
    fs::create_directories(counters->parent_path());
    // An assertion inside the callback leaves only the callback, so the loop would carry on with
    // the checks below.
    c.put();
    EXPECT_EQ(prints(), 5);
    EXPECT_THAT(lines, ElementsAre("Dateizugriff auf " + counters->string() + " fehlgeschlagen: " + c.error));
    EXPECT_EQ(sessions(), 0);
    EXPECT_THAT(lines,
                ElementsAre("Dateizugriff auf " + counters->string() + " fehlgeschlagen (Sessions): " + c.error));
  }
}

// --- Event-log fall-back ---------------------------------------------------------------------------------

TEST_F(PrintTotals, EventLogQueryRunsTheFixedCommandLineWithATenSecondLimit) {
  event_log_answers(fakes::ScriptedRun::output("42\r\n"));
  EXPECT_EQ(event_log(), 42);
  EXPECT_THAT(lines, IsEmpty());
  EXPECT_THAT(marks, IsEmpty());

  auto runs = system.runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs[0].shell);
  // The command is passed as a single string in argv[1], quotes included, and not split into
  // arguments.
  EXPECT_EQ(runs[0].argv[1], kEventLogCommand);
  EXPECT_EQ(runs[0].options.timeout, std::chrono::milliseconds(10000));
  EXPECT_TRUE(runs[0].options.hide_window);
  EXPECT_TRUE(runs[0].options.capture_stderr);
}

TEST_F(PrintTotals, EventLogBranches) {
  // The three marks separate a switched-off log, a missing PowerShell and any failure of the
  // process itself.
  const PrintRowMark log_disabled{"Log deaktiviert", false, PrintRowColor::Danger};
  const PrintRowMark no_powershell{"PowerShell Fehler", false, PrintRowColor::Danger};
  const PrintRowMark system_error{"Systemfehler", false, PrintRowColor::Danger};
  struct Case {
    const char* name;
    fakes::ScriptedRun answer;
    std::int64_t count;
    std::vector<std::string> lines;
    std::vector<PrintRowMark> marks;
  };
  // The exit code decides first: with 0, text on the error stream is ignored and unreadable output
  // counts as 0. With a failing exit the "17" on standard output is not used. The log-disabled
  // mark needs one of the known phrases in exact case; other error text is printed without a mark.
  // Exit 9009, the command interpreter's code for an unknown command, ends like a missing
  // interpreter.
  const std::vector<Case> cases = {
      {"count", fakes::ScriptedRun::output("42\r\n"), 42, {}, {}},
      {"negative count", fakes::ScriptedRun::output("-3\r\n"), 0, {}, {}},
      {"empty output", fakes::ScriptedRun::output(""), 0, {}, {}},
      {"not a number", fakes::ScriptedRun::output("Zugriff verweigert\r\n"), 0, {}, {}},
      {"no events", {0, "", "Get-WinEvent : Keine Ereignisse im Ereignisprotokoll gefunden.\r\n", {}}, 0, {}, {}},
      {"channel not found",
       {1,
        "",
        "Get-WinEvent : There is not an event log on the localhost computer that matches "
        "\"Microsoft-Windows-PrintService/Operational\". The specified channel was not found.\r\n  \r\n",
        {}},
       0,
       {"Fehler beim Auslesen des Druck-Ereignisprotokolls: Get-WinEvent : There is not an event log on the "
        "localhost computer that matches \"Microsoft-Windows-PrintService/Operational\". The specified channel was "
        "not found."},
       {log_disabled}},
      {"German log missing",
       {1, "", "Das angegebene Protokoll ist nicht vorhanden.\r\n", {}},
       0,
       {"Fehler beim Auslesen des Druck-Ereignisprotokolls: Das angegebene Protokoll ist nicht vorhanden."},
       {log_disabled}},
      {"other error",
       {1, "17\r\n", "Zugriff verweigert\r\n", {}},
       0,
       {"Fehler beim Auslesen des Druck-Ereignisprotokolls: Zugriff verweigert"},
       {}},
      {"failure without text", {1, "", "", {}}, 0, {}, {}},
      {"marker case is exact",
       {1, "", "the CHANNEL WAS NOT FOUND\r\n", {}},
       0,
       {"Fehler beim Auslesen des Druck-Ereignisprotokolls: the CHANNEL WAS NOT FOUND"},
       {}},
      {"interpreter cannot find PowerShell",
       {9009,
        "",
        "'powershell' is not recognized as an internal or external command,\r\noperable program or batch file.\r\n",
        {}},
       0,
       {"Fehler: PowerShell konnte nicht gefunden werden."},
       {no_powershell}},
      {"interpreter missing",
       fakes::ScriptedRun::fails(ProcessError::Kind::NotFound),
       0,
       {"Fehler: PowerShell konnte nicht gefunden werden."},
       {no_powershell}},
      {"start failed",
       fakes::ScriptedRun::fails(ProcessError::Kind::StartFailed),
       0,
       {"Ein unerwarteter Fehler ist beim Zählen der Druckaufträge aufgetreten: scripted failure of " +
        kEventLogCommand},
       {system_error}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed because the callback only appends, so marks of an earlier case would be counted again
    // here.
    marks.clear();
    event_log_answers(c.answer);
    EXPECT_EQ(event_log(), c.count);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(marks, c.marks);
  }
}

TEST_F(PrintTotals, TimeOutIsASystemError) {
  // Kept out of the table above because only the start of the printed line is compared here; the
  // table compares whole lines.
  event_log_answers(fakes::ScriptedRun::fails(ProcessError::Kind::TimedOut));
  EXPECT_EQ(event_log(), 0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], StartsWith("Ein unerwarteter Fehler ist beim Zählen der Druckaufträge aufgetreten: "));
  EXPECT_THAT(marks, ElementsAre(PrintRowMark{"Systemfehler", false, PrintRowColor::Danger}));
}

TEST_F(PrintTotals, OtherSystemsAreMarkedUnsupportedWithoutRunningAnything) {
  system.claim_windows(false);
  // The file has no print total, so the call has to reach the fall-back, where the system is
  // checked before any command is run.
  write_counters("{\"sessions\": 2}");
  EXPECT_EQ(prints(), 0);
  EXPECT_THAT(lines, IsEmpty());
  // An unsupported system is only a warning, while the failures of the query above are marked as
  // danger.
  EXPECT_THAT(marks, ElementsAre(PrintRowMark{"print_count_unsupported", true, PrintRowColor::Warning}));
  EXPECT_THAT(system.runs(), IsEmpty());
}

TEST(PrintRowColor, NamesThePaletteRoles) {
  // The row marker looks these words up in the palette.
  EXPECT_EQ(to_string(PrintRowColor::Warning), "warning");
  EXPECT_EQ(to_string(PrintRowColor::Danger), "danger");
}

TEST_F(PrintTotals, FallBackWithoutAMarkerDoesNotFail) {
  // The application asks for the baselines before its status rows exist and may pass no marker then.
  system.claim_windows(false);
  // No counters file exists in this test, so the call goes to the fall-back and reaches the point
  // where the row would be marked. With a null marker it must still return 0.
  EXPECT_EQ(get_print_job_count(counters, system, nullptr), 0);
}

} // namespace
} // namespace photobooth
