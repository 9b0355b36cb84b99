// StatusAgentApp members of localisation: the text lookup and the current language.
#include "app/status_agent_app.h"
#include "base/log.h"
#include "i18n/language_choice.h"
#include "i18n/translations.h"
#include "theme/colors.h"

namespace app {

namespace {

// The language codes in table order; the current language is kept as an index so that every lookup,
// on whatever thread, reads it in one atomic step.
const std::vector<std::string>& language_codes() {
  // Never destroyed, like the tables: a lookup may still run on a worker while the process ends.
  static const std::vector<std::string>& codes = *new std::vector<std::string>([] {
    std::vector<std::string> out;
    for (const auto& [code, name] : i18n::LANGUAGE_DISPLAY_NAMES) out.emplace_back(code);
    return out;
  }());
  return codes;
}

} // namespace

std::string StatusAgentApp::current_language() const {
  const auto& codes = language_codes();
  int index = current_lang_.load();
  return index >= 0 && static_cast<size_t>(index) < codes.size() ? codes[static_cast<size_t>(index)]
                                                                 : std::string(i18n::DEFAULT_LANGUAGE);
}

void StatusAgentApp::set_current_language(std::string_view code) {
  gui_thread_.check();
  const auto& codes = language_codes();
  for (size_t i = 0; i < codes.size(); ++i) {
    if (codes[i] == code) {
      current_lang_ = static_cast<int>(i);
      return;
    }
  }
}

std::string StatusAgentApp::get_string(std::string_view key, std::initializer_list<i18n::TextArg> args) const {
  return get_string(key, std::span<const i18n::TextArg>(args.begin(), args.size()));
}

std::string StatusAgentApp::get_string(std::string_view key, std::span<const i18n::TextArg> args) const {
  return i18n::joined_text(i18n::lookup_text(current_language(), key, args));
}

i18n::TextLookup StatusAgentApp::language_getter() const {
  return [this](std::string_view key, std::span<const i18n::TextArg> args) { return get_string(key, args); };
}

std::string StatusAgentApp::_darken_color(std::string_view color) { return theme::_darken_color(color); }

} // namespace app

namespace app {

void StatusAgentApp::_setup_language() {
  set_current_language(i18n::choose_start_language(constants.CONFIG_FILE, system));
}

void StatusAgentApp::switch_language(std::string_view lang_code) {
  if (!i18n::is_language_code(lang_code)) {
    base::print_line("Warnung: Sprachcode '" + std::string(lang_code) + "' wird nicht unterstützt.");
    return;
  }
  set_current_language(lang_code);
  _persist_language_choice(lang_code);
  update_ui_language();
}

void StatusAgentApp::_persist_language_choice(std::string_view lang_code) {
  try {
    config_file.write_settings({{"language", std::string(lang_code)}}, config);
  } catch (const std::exception& e) {
    base::print_line(std::string("Warnung: Konnte Sprache nicht in Konfiguration speichern: ") + e.what());
  }
}

} // namespace app
