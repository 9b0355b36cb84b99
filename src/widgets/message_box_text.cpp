#include "widgets/message_box_text.h"

#include <vector>

#include "base/text.h"
#include "base/unicode.h"
#include "widgets/modal_dialog.h"

namespace widgets {

namespace {

// Beside its text Tk's message box has its icon row's padding and its button row.
constexpr int kBoxBesideText = 80;
constexpr const char* kEllipsis = "\xE2\x80\xA6";

std::string joined(const std::vector<std::string>& lines, std::size_t first) {
  std::string text;
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (i > first) text += "\n";
    text += lines[i];
  }
  return text;
}

} // namespace

std::string message_box_text_with_excerpt(tk::Interp& interp, const std::string& parent, const std::string& head,
                                          const std::string& excerpt) {
  if (excerpt.empty()) return head;
  const std::string whole = head + "\n\n" + excerpt;
  if (interp.call({"tk", "windowingsystem"}) != "x11") return whole;

  // The box's text label as msgbox.tcl makes it, measured unseen.
  const std::string probe = (parent == "." ? std::string() : parent) + ".message_box_probe";
  if (interp.window_exists(probe)) interp.call({"destroy", probe});
  interp.call({"ttk::label", probe, "-font", "TkCaptionFont", "-wraplength", "3i", "-justify", "left"});
  // Gone again however the measuring ends.
  struct ProbeEnd {
    tk::Interp& interp;
    const std::string& probe;
    ~ProbeEnd() {
      try {
        if (interp.window_exists(probe)) interp.call({"destroy", probe});
      } catch (...) {
        // An interpreter being torn down takes the probe with it.
      }
    }
  } probe_end{interp, probe};
  const int room = interp.call_int({"winfo", "screenheight", parent}) - kBoxBesideText - WINDOW_FRAME_HEIGHT;
  const auto fits = [&](const std::string& text) {
    interp.call({probe, "configure", "-text", text});
    return interp.call_int({"winfo", "reqheight", probe}) <= room;
  };

  std::string text = whole;
  const std::vector<std::string> lines = base::split_lines(excerpt);
  std::size_t first = 0;
  while (!fits(text) && first + 1 < lines.size()) {
    ++first;
    text = head + "\n\n" + joined(lines, first);
  }
  if (!fits(text)) {
    // One line too long for the screen: its end, where a log names what went wrong, stays.
    const std::string& last = lines.back();
    const std::size_t characters = base::code_point_count(last);
    std::size_t keep_low = 0;
    std::size_t keep_high = characters;
    while (keep_low < keep_high) {
      const std::size_t keep = (keep_low + keep_high + 1) / 2;
      if (fits(head + "\n\n" + kEllipsis + last.substr(base::first_code_points(last, characters - keep).size()))) {
        keep_low = keep;
      } else {
        keep_high = keep - 1;
      }
    }
    text = head + "\n\n" + kEllipsis + last.substr(base::first_code_points(last, characters - keep_low).size());
  }
  return text;
}

} // namespace widgets
