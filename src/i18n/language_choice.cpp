/*
 * Settles the language code for the start in two stages: choose_start_language asks saved_language
 * first and turns to detect_language when that gives nothing usable. Both helpers catch standard
 * exceptions and print them, so a bad configuration file or a failed system query does not stop
 * the start. Detected locale names are cut down by resolve_language, whereas a saved value must
 * already be a plain code.
 */
#include "i18n/language_choice.h"

#include "base/file.h"
#include "base/ini.h"
#include "base/log.h"
#include "base/path_text.h"
#include "base/text.h"
#include "i18n/translations.h"

namespace i18n {

namespace fs = std::filesystem;

namespace {

// The saved value, trimmed and lower-cased; none when there is none or the file cannot be read.
std::optional<std::string> saved_language(const fs::path& config_file) {
  try {
    const base::FileRead file = base::read_file(config_file, base::MAX_INI_FILE_BYTES);
    // A missing file is an ordinary case and stays silent; other read failures are thrown to reach
    // the warning below.
    if (file.status == base::FileRead::Status::Missing) return std::nullopt;
    if (!file.ok()) throw base::IniError("Datei kann nicht geöffnet werden: " + base::path_to_utf8(config_file));
    base::IniDocument document = base::IniDocument::parse(file.bytes);
    const base::IniSection* settings = document.find("settings");
    if (!settings) return std::nullopt;
    auto value = settings->get("language");
    if (!value) return std::nullopt;
    // An entry without a value comes back as an empty text, not as none, so the caller tests for
    // both.
    return base::to_lower_ascii(base::trim(*value));
  } catch (const std::exception& e) {
    base::print_line(std::string("Warnung: Konnte Sprache aus Konfiguration nicht lesen: ") + e.what());
    return std::nullopt;
  }
}

// The name of the query step b uses, as the warning of step a names it.
constexpr std::string_view kProcessLocaleQuery = "GetUserDefaultLocaleName";

std::string detect_language(const platform::System& system) {
  try {
    if (system.is_windows()) {
      auto ui = system.ui_language();
      // Ends detection at once with the default language; the process locale is not asked.
      if (!ui) throw std::runtime_error("GetUserDefaultUILanguage ist nicht verfügbar");
      if (ui->locale_name) {
        if (auto code = resolve_language(*ui->locale_name)) return *code;
      } else {
        // Only warns, then goes on to the process locale. A locale name that was found but has no
        // table goes the same way without a message.
        base::print_line("Warnung: LCIDToLocaleName fehlgeschlagen, Fallback auf " + std::string(kProcessLocaleQuery) +
                         ". Fehler: " + std::to_string(ui->error_code));
      }
    }
    auto locale = system.process_locale();
    if (locale) {
      if (auto code = resolve_language(*locale)) return *code;
    }
    return std::string(DEFAULT_LANGUAGE);
  } catch (const std::exception& e) {
    base::print_line(std::string("Fehler beim Ermitteln der Systemsprache, Fallback auf Englisch: ") + e.what());
    return std::string(DEFAULT_LANGUAGE);
  }
}

} // namespace

// Compares exactly, so "DE" or "de-de" is refused; callers must normalise first.
bool is_language_code(std::string_view code) {
  for (const auto& [known, name] : LANGUAGE_DISPLAY_NAMES) {
    if (known == code) return true;
  }
  return false;
}

std::optional<std::string> resolve_language(std::optional<std::string_view> candidate) {
  if (!candidate || candidate->empty()) return std::nullopt;
  std::string text(*candidate);
  for (char& c : text) {
    if (c == '_') c = '-';
  }
  text = base::to_lower_ascii(text);
  // "EN_gb" has become "en-gb" by now and gives "en". Without a hyphen, find returns npos and the
  // whole text is kept, so "de" stays "de".
  std::string primary = text.substr(0, text.find('-'));
  if (is_language_code(primary)) return primary;
  return std::nullopt;
}

std::string choose_start_language(const fs::path& config_file, const platform::System& system) {
  // No value, an empty one and the automatic setting all lead to detection without a message; only
  // an unknown code is reported first.
  if (auto saved = saved_language(config_file); saved && !saved->empty() && *saved != AUTO_LANGUAGE_VALUE) {
    if (is_language_code(*saved)) return *saved;
    base::print_line("Warnung: Unbekannter Sprachcode '" + *saved +
                     "' in Konfiguration. Automatische Erkennung wird verwendet.");
  }
  return detect_language(system);
}

} // namespace i18n
