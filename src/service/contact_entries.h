// The support contacts of the contact dialog: the three contact settings, collected into entries, and the
// badge look of each kind of entry.
//
// Thread rule: plain functions over values; any thread.
#pragma once

#include "base/settings_section.h"
#include "i18n/text_lookup.h"
#include "theme/palette.h"

#include <string>
#include <vector>

namespace service {

/// One contact line: its kind ("phone", "whatsapp", "email"; any other kind shows as "info"), its
/// translated caption and the setting's value stripped at both ends, never empty.
struct ContactEntry {
  std::string entry_type;
  std::string label;
  std::string value;
  bool operator==(const ContactEntry&) const = default;
};

/// The entries of contact_phone, contact_whatsapp and contact_email, in this order, for every value that
/// is not empty once stripped; captions through `language_getter`.
std::vector<ContactEntry> collect_contact_entries(const base::SettingsSection& settings,
                                                  const i18n::TextLookup& language_getter);

/// The badge of an entry kind: one glyph on a shade of the palette, and the glyph's inner margins.
struct ContactBadgeStyle {
  std::string glyph;
  std::string bg;
  int pad_left = 0;
  int pad_right = 0;
};

/// The badge of `entry_type`; the "info" badge for a kind it does not know.
ContactBadgeStyle contact_badge_style(const std::string& entry_type, const theme::Palette& colors);

} // namespace service
