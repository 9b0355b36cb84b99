// Checks a window's layout the way a person sees it: every widget the packer or the grid placed is shown,
// whole, inside its master, and every canvas button shows its body and its caption inside its canvas (its
// requested width is the canvas's default, no need of the button, so its width is judged by its drawing).
// A text entry's requested width is a preference too: narrower, it still shows whole and scrolls its text;
// so is a text widget's requested size. A label is whole when its text is: its border and inner padding may
// be cut (a band of fixed height gives its title the height of the text alone).
// A frame is judged by what it holds: a frame short of room shows as a child cut off, moved out or unmapped. A toplevel
// must lie inside its screen. Widgets put into a canvas (a scrolled form) are not measured against the canvas, only
// their own children are.
#pragma once

#include <string>
#include <vector>

#include "tk/interp.h"
#include "widgets/style.h"

namespace fakes {

namespace detail {

inline int winfo_int(tk::Interp& interp, const char* what, const std::string& path) {
  return interp.call_int({"winfo", what, path});
}

inline bool is_canvas_button(tk::Interp& interp, const std::string& path) {
  return interp.call({"winfo", "class", path}) == "Canvas" &&
         !interp.call({path, "find", "withtag", "btn-text"}).empty();
}

// The faults of a canvas button's drawing: its body's outline and its caption must lie inside the canvas.
inline void check_button_drawing(tk::Interp& interp, const std::string& path, std::vector<std::string>& faults) {
  const int width = winfo_int(interp, "width", path);
  const int height = winfo_int(interp, "height", path);
  const std::vector<std::string> outline = interp.split_list(interp.call_obj({path, "coords", "btn-border"}));
  for (size_t i = 0; i + 1 < outline.size(); i += 2) {
    if (std::stod(outline[i]) > width || std::stod(outline[i + 1]) > height) {
      faults.push_back(path + ": body cut off at " + std::to_string(width) + "x" + std::to_string(height));
      break;
    }
  }
  const std::vector<std::string> box = interp.split_list(interp.call_obj({path, "bbox", "btn-text"}));
  if (box.size() == 4 &&
      (std::stoi(box[0]) < 0 || std::stoi(box[1]) < 0 || std::stoi(box[2]) > width || std::stoi(box[3]) > height)) {
    faults.push_back(path + ": caption \"" + interp.call({path, "itemcget", "btn-text", "-text"}) +
                     "\" outside its canvas");
  }
}

inline void check_widget(tk::Interp& interp, const std::string& path, std::vector<std::string>& faults) {
  const std::string manager = interp.call({"winfo", "manager", path});
  const bool button = is_canvas_button(interp, path);
  const std::string widget_class = interp.call({"winfo", "class", path});
  const bool container = widget_class == "Frame" || widget_class == "TFrame";
  const bool scrolls = widget_class == "Text";
  const bool width_is_preference =
      button || container || scrolls || widget_class == "Entry" || widget_class == "TEntry";
  const bool mapped = interp.call({"winfo", "ismapped", path}) == "1";
  if (manager == "pack" || manager == "grid") {
    if (!mapped) {
      faults.push_back(path + ": not shown (" + manager + " left it unmapped)");
      return;
    }
    const int width = winfo_int(interp, "width", path);
    const int height = winfo_int(interp, "height", path);
    const int reqwidth = winfo_int(interp, "reqwidth", path);
    int reqheight = winfo_int(interp, "reqheight", path);
    if (widget_class == "Label") reqheight -= widgets::label_insets(interp, path, false);
    if ((!width_is_preference && width < reqwidth) || (!container && !scrolls && height < reqheight)) {
      faults.push_back(path + ": given " + std::to_string(width) + "x" + std::to_string(height) + ", asks for " +
                       std::to_string(reqwidth) + "x" + std::to_string(reqheight));
    }
    const std::string master = interp.call({"winfo", "parent", path});
    const int x = winfo_int(interp, "x", path);
    const int y = winfo_int(interp, "y", path);
    if (x < 0 || y < 0 || x + width > winfo_int(interp, "width", master) ||
        y + height > winfo_int(interp, "height", master)) {
      faults.push_back(path + ": reaches outside its master " + master);
    }
  } else if (!mapped) {
    return;
  }
  if (button) check_button_drawing(interp, path, faults);
  for (const std::string& child : interp.split_list(interp.call_obj({"winfo", "children", path}))) {
    if (interp.call({"winfo", "toplevel", child}) == child) continue; // a window of its own
    check_widget(interp, child, faults);
  }
}

} // namespace detail

/// The layout faults of the shown toplevel `top` and everything in it, one line each, naming the widget;
/// empty when a person sees every widget whole. Run it once pending layout and drawing are done.
inline std::vector<std::string> check_layout(tk::Interp& interp, const std::string& top) {
  std::vector<std::string> faults;
  interp.update_idletasks();
  if (interp.call({"winfo", "ismapped", top}) != "1") return {top + ": not shown"};
  const int x = interp.call_int({"winfo", "rootx", top});
  const int y = interp.call_int({"winfo", "rooty", top});
  if (x < 0 || y < 0 || x + interp.call_int({"winfo", "width", top}) > interp.call_int({"winfo", "screenwidth", top}) ||
      y + interp.call_int({"winfo", "height", top}) > interp.call_int({"winfo", "screenheight", top})) {
    faults.push_back(top + ": reaches outside the screen at " + interp.call({"wm", "geometry", top}));
  }
  for (const std::string& child : interp.split_list(interp.call_obj({"winfo", "children", top}))) {
    if (interp.call({"winfo", "toplevel", child}) == child) continue;
    detail::check_widget(interp, child, faults);
  }
  return faults;
}

} // namespace fakes
