/*
 * Turns the three contact settings into display entries through a fixed table, whose order becomes
 * the order of the entries, and maps an entry's kind to a glyph on a shaded palette colour. The
 * kind strings in the table and those compared in contact_badge_style must agree, or an entry
 * falls through to the last, general badge.
 */
#include "service/contact_entries.h"

#include "base/unicode.h"
#include "theme/colors.h"

namespace service {

std::vector<ContactEntry> collect_contact_entries(const base::SettingsSection& settings,
                                                  const i18n::TextLookup& language_getter) {
  struct Source {
    const char* type;
    const char* setting;
    const char* label_key;
  };
  static constexpr Source SOURCES[] = {
      {"phone", "contact_phone", "label_contact_phone"},
      {"whatsapp", "contact_whatsapp", "label_contact_whatsapp"},
      {"email", "contact_email", "label_contact_email"},
  };
  std::vector<ContactEntry> entries;
  for (const Source& source : SOURCES) {
    // Stripped before the emptiness test, so a setting of blanks alone yields no entry.
    std::string value = base::strip_unicode(settings.get(source.setting, ""));
    if (!value.empty()) entries.push_back({source.type, language_getter(source.label_key), std::move(value)});
  }
  return entries;
}

ContactBadgeStyle contact_badge_style(const std::string& entry_type, const theme::Palette& colors) {
  if (entry_type == "phone") return {"\u2706", theme::_shade_color(colors.success, 0.25), 0, 0};
  if (entry_type == "whatsapp") return {"\u2709", theme::_shade_color(colors.success, 0.4), 0, 0};
  if (entry_type == "email") return {"\u2709", theme::_shade_color(colors.success, 0.2), 0, 0};
  return {"\u2139", theme::_shade_color(colors.text_light, 0.45), 0, 0};
}

} // namespace service
