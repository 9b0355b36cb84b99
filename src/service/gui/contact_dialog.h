// ContactInfoDialog: the help card of the main window's contact button. A header with a telephone icon, a
// title and a subtitle; one row per support contact (a coloured badge with a glyph, the caption and the
// value as plain text), or a placeholder when none is set; a close button. It takes the input grab, is
// not waited for, and keeps its texts as they were when it opened.
#pragma once

#include "service/contact_entries.h"
#include "tk/interp.h"
#include "i18n/text_lookup.h"
#include "widgets/style.h"

#include <string>
#include <vector>

namespace service {

/// One open contact dialog: centred over the parent while that is shown, else on the screen, with the
/// halves floored (widgets::Placement::ParentOrScreenCentreFloored), and kept on the screen. GUI thread
/// only.
///
/// Widget names under the window ".contact_dialog<n>": "outer" with "card"; in it "header" ("icon",
/// "title", "subtitle"), "body" with "row0", "row1", ... (each "badge" with "glyph", and "text" with
/// "caption" and "value") or "placeholder" with "label", and "buttons" with "close".
class ContactInfoDialog {
public:
  /// Builds the dialog over `parent`, shows it and returns at once.
  ContactInfoDialog(tk::Interp& interp, const widgets::Style& style, const std::string& parent,
                    i18n::TextLookup language_getter, std::vector<ContactEntry> contact_entries);

  const std::string& path() const { return path_; }

private:
  std::string path_;
};

} // namespace service
