// Tk's standard message boxes, or the answer hook that tests set in their place.
#include "tk/interp.h"

namespace tk {

std::string Interp::message_box(const MessageBoxRequest& request) {
  // A hook replaces the box entirely: no Tk command runs, and its return value counts as the
  // pressed button.
  if (message_box_hook_) return message_box_hook_(request);
  std::vector<Obj> words{"tk_messageBox", "-icon",       request.icon, "-type",        request.type,
                         "-title",        request.title, "-message",   request.message};
  // The option is left out for an empty parent, since an empty string is no window path; Tk then
  // uses the main window.
  if (!request.parent.empty()) {
    words.emplace_back("-parent");
    words.emplace_back(request.parent);
  }
  return call(words);
}

void Interp::show_info(const std::string& parent, const std::string& title, const std::string& message) {
  message_box({"info", "ok", title, message, parent});
}

void Interp::show_warning(const std::string& parent, const std::string& title, const std::string& message) {
  message_box({"warning", "ok", title, message, parent});
}

void Interp::show_error(const std::string& parent, const std::string& title, const std::string& message) {
  message_box({"error", "ok", title, message, parent});
}

bool Interp::ask_yes_no(const std::string& parent, const std::string& title, const std::string& message) {
  // Tk answers with the name of the pressed button, so whatever differs from "yes" counts as a no.
  return message_box({"question", "yesno", title, message, parent}) == "yes";
}

} // namespace tk
