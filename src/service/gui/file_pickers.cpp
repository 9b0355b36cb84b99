/*
 * Gets a path from the hook when one is set, and otherwise from Tk's own file dialog, whose
 * command line is assembled from the request. Both routes report a cancelled picker as none, an
 * empty path included.
 */
#include "service/gui/file_pickers.h"

#include <sstream>

namespace service {

namespace {

// The file types as a Tcl list of {label {pattern ...}}: every label and pattern stays one element.
tk::Obj filetype_list(const std::vector<FileType>& filetypes) {
  Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
  for (const FileType& type : filetypes) {
    std::vector<std::string> patterns;
    std::istringstream words(type.patterns);
    // Splits at whitespace: "*.jpg *.jpeg" gives two patterns, and an empty text gives an empty
    // list.
    for (std::string word; words >> word;) patterns.push_back(word);
    tk::Obj entry = tk::Obj::list({tk::Obj(type.label), tk::Obj::list(patterns)});
    // The list takes its own reference to the element, so `entry` may release its one at the end
    // of the round.
    Tcl_ListObjAppendElement(nullptr, list, entry.get());
  }
  return tk::Obj::adopt(list);
}

} // namespace

std::optional<std::string> pick_file(tk::Interp& interp, const FilePickerRequest& request, const FilePickerHook& hook) {
  if (hook) {
    std::optional<std::string> answer = hook(request);
    if (answer && answer->empty()) return std::nullopt;
    return answer;
  }
  std::vector<tk::Obj> words{request.kind == FilePickerRequest::Kind::Open ? "tk_getOpenFile" : "tk_getSaveFile",
                             "-title", request.title, "-filetypes", filetype_list(request.filetypes)};
  if (!request.parent.empty()) {
    words.emplace_back("-parent");
    words.emplace_back(request.parent);
  }
  if (!request.initial_dir.empty()) {
    words.emplace_back("-initialdir");
    words.emplace_back(request.initial_dir);
  }
  if (request.kind == FilePickerRequest::Kind::Save && !request.default_extension.empty()) {
    words.emplace_back("-defaultextension");
    words.emplace_back(request.default_extension);
  }
  std::string chosen = interp.call(words);
  // Tk's file dialogs return an empty string when cancelled.
  if (chosen.empty()) return std::nullopt;
  return chosen;
}

} // namespace service
