/*
 * Checks how the start language is picked, first from a locale name alone and then from a config
 * file combined with what a fake system reports. The fixture keeps the file inside a temporary
 * folder, each test saves a text and sets the fake's answers, and choose() runs the selection and
 * returns the code together with everything printed to standard output. Comparing both values at
 * once makes a silent choice fail as soon as a warning appears. File and answers have to be in
 * place before choose() is called.
 */
#include "i18n/language_choice.h"

#include "fakes/fake_system.h"
#include "fakes/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

TEST(ResolveLanguage, TakesTheFirstPieceOfALocaleName) {
  struct Case {
    std::optional<std::string_view> candidate;
    std::optional<std::string> code;
  };
  // "nl_BE" and "EN_gb" show that both separators work and that case is ignored. "es-ES" is a
  // well-formed name, but its language has no table, so it gives no code, just like an empty or
  // absent name.
  for (const Case& c : std::vector<Case>{{"de-DE", "de"},
                                         {"fr-CA", "fr"},
                                         {"nl_BE", "nl"},
                                         {"EN_gb", "en"},
                                         {"pl", "pl"},
                                         {"es-ES", std::nullopt},
                                         {"zh-Hans-CN", std::nullopt},
                                         {"", std::nullopt},
                                         {std::nullopt, std::nullopt}}) {
    EXPECT_EQ(i18n::resolve_language(c.candidate), c.code) << c.candidate.value_or("<none>");
  }
}

class StartLanguageTest : public ::testing::Test {
protected:
  fakes::TempFolder temp{"quorvel-lang"};
  fs::path file = temp / "J\xC3\xBCrgen" / "agent_config.ini";
  fakes::FakeSystem system;
  // The temporary folder writes by relative path, so its own prefix is taken off first.
  void save(const std::string& text) { temp.write(file.lexically_relative(temp.path()), text); }

  std::pair<std::string, std::string> choose() {
    // GoogleTest allows one stdout capture at a time, so the capture is ended again before
    // choose() returns.
    testing::internal::CaptureStdout();
    std::string code = i18n::choose_start_language(file, system);
    return {code, testing::internal::GetCapturedStdout()};
  }
};

TEST_F(StartLanguageTest, SavedChoiceWins) {
  // Blanks and capitals around the value are part of the case: "  DE " has to come out as "de".
  // The French locale would show up if the saved value were passed over.
  save("[settings]\nlanguage =  DE \n");
  system.process_locale_answer = "fr_FR";
  EXPECT_EQ(choose(), (std::pair<std::string, std::string>{"de", ""}));
}

TEST_F(StartLanguageTest, AutoEmptyAndMissingDetectSilently) {
  system.process_locale_answer = "it_IT";
  for (const std::string text : {"[settings]\nlanguage = auto\n", "[settings]\nlanguage = \n", "[other]\nx = 1\n"}) {
    save(text);
    EXPECT_EQ(choose(), (std::pair<std::string, std::string>{"it", ""})) << text;
  }
  fs::remove(file);
  EXPECT_EQ(choose(), (std::pair<std::string, std::string>{"it", ""}));
}

TEST_F(StartLanguageTest, UnknownSavedCodeWarnsAndDetects) {
  save("[settings]\nlanguage = es\n");
  system.process_locale_answer = "pl_PL";
  EXPECT_EQ(choose(), (std::pair<std::string, std::string>{
                          "pl",
                          "Warnung: Unbekannter Sprachcode 'es' in Konfiguration. Automatische Erkennung wird "
                          "verwendet.\n"}));
}

TEST_F(StartLanguageTest, MalformedFileWarnsAndDetects) {
  // The key stands before any section header, which makes the file unreadable as a config. With no
  // locale either, the choice ends at "en".
  save("language = de\n");
  system.process_locale_answer = std::nullopt;
  auto [code, out] = choose();
  EXPECT_EQ(code, "en");
  // Searching backwards from position 0 is a prefix test; the parser's own wording after it is
  // left open.
  EXPECT_EQ(out.rfind("Warnung: Konnte Sprache aus Konfiguration nicht lesen: ", 0), 0u) << out;
}

TEST_F(StartLanguageTest, AFolderInPlaceOfTheFileWarnsWithItsPathAndDetects) {
  fs::create_directories(file);
  system.process_locale_answer = "nl_NL";
  EXPECT_EQ(choose(), (std::pair<std::string, std::string>{
                          "nl",
                          "Warnung: Konnte Sprache aus Konfiguration nicht lesen: Datei kann nicht geöffnet "
                          "werden: " +
                              temp.path().string() + "/J\xC3\xBCrgen/agent_config.ini\n"}));
}

TEST_F(StartLanguageTest, WindowsUiLanguageThenTheProcessLocale) {
  system.claim_windows();
  system.process_locale_answer = "de_DE";
  struct Case {
    platform::UiLanguageResult ui;
    std::string code;
    std::string out;
  };
  // A supported UI language is taken directly. "es-ES" was read without error but has no table, so
  // de_DE decides silently. An absent name with error 87 leads to the same "de", this time with a
  // warning that carries the number.
  for (const Case& c : std::vector<Case>{
           {{"fr-CA", 0}, "fr", ""},
           {{"es-ES", 0}, "de", ""},
           {{std::nullopt, 87},
            "de",
            "Warnung: LCIDToLocaleName fehlgeschlagen, Fallback auf GetUserDefaultLocaleName. Fehler: 87\n"},
       }) {
    system.ui_language_answer = c.ui;
    EXPECT_EQ(choose(), (std::pair<std::string, std::string>{c.code, c.out})) << c.ui.locale_name.value_or("-");
  }
  // Neither source gives a usable language now, which leaves the default.
  system.ui_language_answer = platform::UiLanguageResult{"es-ES", 0};
  system.process_locale_answer = std::nullopt;
  EXPECT_EQ(choose().first, "en");
}

} // namespace
