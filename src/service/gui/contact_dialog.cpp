/*
 * Builds the contact card as a tree of Tk widgets inside a modal dialog: header, body and button
 * strip are packed in that order, and the body gets either a row for each entry or a placeholder.
 * The constructor does the whole job and keeps only the window's path; the close button works
 * through a closer taken from the dialog. The dialog is shown last, because it is placed by the
 * size its contents request.
 */
#include "service/gui/contact_dialog.h"

#include "theme/colors.h"
#include "widgets/dialog_frame.h"
#include "widgets/modal_dialog.h"
#include "widgets/modern_button.h"
#include "widgets/shapes.h"

namespace service {

namespace {

// Builds one row from nested frames: the badge at the left, the caption above the value beside it.
// `name` must be unused under `parent`, since Tk refuses to create a second widget at an existing
// path.
void create_contact_row(tk::Interp& interp, const widgets::Style& style, const std::string& parent,
                        const std::string& name, const ContactEntry& entry) {
  const theme::Palette& colors = style.colors;
  const std::string row_bg = theme::_shade_color(colors.card_bg, 0.02);
  const ContactBadgeStyle badge_style = contact_badge_style(entry.entry_type, colors);
  // The glyph's colour is derived from the badge background, so a changed badge shade needs no
  // second edit here.
  const std::string badge_fg = widgets::_contrasting_text(badge_style.bg);

  const std::string row = parent + "." + name;
  // The outline is the frame's highlight ring. Tk draws it in one colour with the focus and in
  // another without, so both options get the same blend and the outline does not change.
  interp.call({"frame", row, "-background", row_bg, "-highlightthickness", 1, "-highlightbackground",
               theme::_blend_colors(colors.border, row_bg, 0.6), "-highlightcolor",
               theme::_blend_colors(colors.border, row_bg, 0.6)});
  interp.call({"pack", row, "-fill", "x", "-pady", 6});

  const std::string badge = row + ".badge";
  interp.call({"frame", badge, "-background", badge_style.bg, "-width", 48, "-height", 48});
  // A two-element list is one padding value with two sides: 16 pixels to the left of the badge and
  // 14 to its right.
  interp.call({"pack", badge, "-side", "left", "-padx", tk::Obj::list({16, 14}), "-pady", 12});
  // Without this the packer would resize the badge to fit the glyph label, and the 48 by 48 size
  // set above would be lost.
  interp.call({"pack", "propagate", badge, 0});
  const std::string glyph = badge + ".glyph";
  interp.call({"label", glyph, "-text", badge_style.glyph, "-font", style.font(18, "bold"), "-foreground", badge_fg,
               "-background", badge_style.bg});
  interp.call({"pack", glyph, "-fill", "both", "-expand", 1, "-padx",
               tk::Obj::list({badge_style.pad_left, badge_style.pad_right})});

  const std::string text_frame = row + ".text";
  interp.call({"frame", text_frame, "-background", row_bg});
  // Packed after the badge, which has already taken its strip at the left; the text frame then
  // fills the width that remains. Packed first, it would claim the full width of the row.
  interp.call({"pack", text_frame, "-fill", "x", "-expand", 1, "-pady", 14});
  interp.call({"label", text_frame + ".caption", "-text", entry.label, "-font", style.font(11, "bold"), "-foreground",
               colors.text_light, "-background", row_bg, "-anchor", "w"});
  interp.call({"pack", text_frame + ".caption", "-anchor", "w"});
  // The wrap length is in pixels: a value wider than 360 continues on a further line instead of
  // widening the dialog.
  interp.call({"label", text_frame + ".value", "-text", entry.value, "-font", style.font(14, "bold"), "-foreground",
               colors.text, "-background", row_bg, "-anchor", "w", "-justify", "left", "-wraplength", 360});
  interp.call({"pack", text_frame + ".value", "-anchor", "w", "-pady", tk::Obj::list({2, 0})});
}

} // namespace

ContactInfoDialog::ContactInfoDialog(tk::Interp& interp, const widgets::Style& style, const std::string& parent,
                                     i18n::TextLookup language_getter, std::vector<ContactEntry> contact_entries) {
  const theme::Palette& colors = style.colors;
  // Refers to the by-value parameter, which is enough because the lookups are made during
  // construction and no callback captures it.
  const i18n::TextLookup& text = language_getter;
  // Over the parent only while that is shown, by the size its contents request.
  widgets::ModalDialog dialog(interp, style, parent,
                              {.stem = "contact_dialog",
                               .title = text("help_title"),
                               .window_icon = widgets::WindowIcon::Silent,
                               .placement = widgets::Placement::ParentOrScreenCentreFloored,
                               .by_requested_size = true});
  // Copied into the member because `dialog` is a local that ends with the constructor.
  path_ = dialog.path();
  const std::string& window = path_;
  const widgets::ModalDialog::Closer close = dialog.closer();

  const std::string card = widgets::BorderedCard(interp, style, window, {.margin = widgets::Size{34, 32}}).path();

  const std::string header = card + ".header";
  interp.call({"frame", header, "-background", colors.card_bg});
  interp.call({"pack", header, "-fill", "x", "-padx", 28, "-pady", tk::Obj::list({26, 8})});
  interp.call({"label", header + ".icon", "-text", "\U0001F4DE", "-font", style.font(30), "-foreground", colors.primary,
               "-background", colors.card_bg});
  interp.call({"pack", header + ".icon", "-anchor", "w"});
  interp.call({"label", header + ".title", "-text", text("help_title"), "-font", style.font(18, "bold"), "-foreground",
               colors.text, "-background", colors.card_bg, "-anchor", "w"});
  interp.call({"pack", header + ".title", "-anchor", "w", "-pady", tk::Obj::list({8, 0})});
  interp.call({"label", header + ".subtitle", "-text", text("contact_dialog_subtitle"), "-font", style.font(12),
               "-foreground", colors.text_light, "-background", colors.card_bg, "-anchor", "w"});
  interp.call({"pack", header + ".subtitle", "-anchor", "w"});

  const std::string body = card + ".body";
  interp.call({"frame", body, "-background", colors.card_bg});
  interp.call({"pack", body, "-fill", "both", "-expand", 1, "-padx", 28, "-pady", tk::Obj::list({4, 12})});
  // The placeholder and the rows exclude each other, so the body is not left blank without
  // entries.
  if (contact_entries.empty()) {
    const std::string placeholder_bg = theme::_shade_color(colors.card_bg, 0.03);
    const std::string placeholder = body + ".placeholder";
    interp.call({"frame", placeholder, "-background", placeholder_bg});
    interp.call({"pack", placeholder, "-fill", "x", "-pady", 12});
    interp.call({"label", placeholder + ".label", "-text", text("no_contact_info"), "-font", style.font(13, "bold"),
                 "-foreground", colors.text, "-background", placeholder_bg, "-wraplength", 380, "-justify", "left"});
    interp.call({"pack", placeholder + ".label", "-padx", 18, "-pady", 16});
  } else {
    for (std::size_t i = 0; i < contact_entries.size(); ++i) {
      // Rows are numbered by position, not by kind: with only a phone and an email entry, phone is
      // "row0" and email "row1".
      create_contact_row(interp, style, body, "row" + std::to_string(i), contact_entries[i]);
    }
  }

  const std::string buttons = card + ".buttons";
  interp.call({"frame", buttons, "-background", colors.card_bg});
  interp.call({"pack", buttons, "-fill", "x", "-padx", 28, "-pady", tk::Obj::list({0, 26})});
  // The command copies the closer instead of referring to `dialog`, since the button can be
  // pressed after this constructor has returned. It closes with no result, as there is nothing to
  // choose here.
  widgets::ModernButton close_button(interp, style, buttons,
                                     {.command = [close] { close(std::nullopt); },
                                      .text = text("keyboard_close"),
                                      .bg = theme::_shade_color(colors.card_bg, -0.35),
                                      .hover_bg = theme::_shade_color(colors.card_bg, -0.45),
                                      .name = "close"});
  interp.call({"pack", close_button.path(), "-anchor", "e"});

  // Comes after the last pack call; widgets added later would be missing from the requested size
  // by which the window is placed.
  dialog.show();
}

} // namespace service
