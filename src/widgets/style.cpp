#include "widgets/style.h"

namespace widgets {

std::string child_path(tk::Interp& interp, const std::string& parent, std::string_view name, std::string_view stem) {
  const std::string prefix = parent == "." ? "." : parent + ".";
  if (!name.empty()) return prefix + std::string(name);
  // Names only need to be unique among the parent's children; the counter keeps the search short.
  static unsigned long long counter = 0;
  for (;;) {
    std::string path = prefix + std::string(stem) + std::to_string(++counter);
    if (!interp.window_exists(path)) return path;
  }
}

std::string surrounding_background(tk::Interp& interp, const Style& style, const std::string& parent) {
  if (interp.call({"winfo", "toplevel", parent}) == parent) return style.colors.bg;
  try {
    return interp.call({parent, "cget", "-background"});
  } catch (const tk::TclError&) {
    // A themed widget has no background option of its own.
    return style.colors.bg;
  }
}

void append_options(std::vector<tk::Obj>& words, const OptionList& options) {
  for (const auto& [name, value] : options) {
    words.emplace_back("-" + name);
    words.push_back(value);
  }
}

int label_insets(tk::Interp& interp, const std::string& label, bool across) {
  int insets = 0;
  for (const char* inset : {"-borderwidth", "-highlightthickness", across ? "-padx" : "-pady"}) {
    insets += 2 * interp.call_int({"winfo", "pixels", label, interp.call({label, "cget", inset})});
  }
  return insets;
}

} // namespace widgets
