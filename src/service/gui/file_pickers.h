// The open-file and save-file pickers of the service menu: Tk's standard dialogs, or a hook that answers in
// their place (tests, which must never wait on a native picker).
#pragma once

#include "tk/interp.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace service {

/// One entry of a picker's file-type list: its label and its patterns separated by blanks ("*.jpg *.jpeg").
struct FileType {
  std::string label;
  std::string patterns;
  bool operator==(const FileType&) const = default;
};

/// What a picker asks for.
struct FilePickerRequest {
  enum class Kind { Open, Save } kind = Kind::Open;
  std::string parent;
  std::string title;
  std::vector<FileType> filetypes;
  /// The folder it starts in; empty: Tk's choice.
  std::string initial_dir;
  /// Save picker: the extension added to a name typed without one.
  std::string default_extension;
};

/// Answers a picker instead of showing it: the chosen path, none for a cancelled picker.
using FilePickerHook = std::function<std::optional<std::string>(const FilePickerRequest&)>;

/// Shows the picker (or asks `hook` when one is set) and returns the chosen path, none when it was
/// cancelled. GUI thread only.
std::optional<std::string> pick_file(tk::Interp& interp, const FilePickerRequest& request, const FilePickerHook& hook);

} // namespace service
