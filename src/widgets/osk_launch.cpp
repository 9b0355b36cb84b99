#include "widgets/osk_launch.h"

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/path_text.h"

namespace widgets {

namespace {

// The program name in the error text: the German word in every language.
constexpr std::string_view KEYBOARD_PROGRAM_NAME = "Bildschirmtastatur";

// Where Windows lives when the environment does not say.
constexpr std::string_view DEFAULT_SYSTEM_ROOT = "C:\\Windows";

// Characters of a path that the command interpreter would not take as part of a file name even between
// double quotes: the quote ends the quoting, %...% and !...! expand, and the others are refused as well
// rather than trusting the quotes around them. A line break or NUL ends the command.
constexpr std::string_view CMD_UNSAFE_CHARACTERS{"\"%!^&|<>\r\n\0", 11};

// A program to try, and whether the file-system redirection is switched off while it is started.
struct Candidate {
  std::string path;
  bool disable_redirection = false;
};

// "C:\..." or "C:/...", or a network path "\\server\share".
bool is_absolute_windows_path(std::string_view path) {
  const bool drive = path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                     path[1] == ':' && (path[2] == '\\' || path[2] == '/');
  return drive || path.rfind("\\\\", 0) == 0;
}

// The folder WINDIR names. An unset, empty or relative value gives the default: a relative one would make
// the paths below resolve against the working folder, so a program placed there would be started.
std::string system_root_of(const platform::System& system) {
  const std::optional<std::string> windir = system.getenv("WINDIR");
  if (!windir || !is_absolute_windows_path(*windir)) return std::string(DEFAULT_SYSTEM_ROOT);
  return *windir;
}

// A Windows path built as text (this code is also exercised where the native separator is "/").
std::string windows_path(const std::string& root, std::string_view folder, std::string_view file) {
  std::string path = root;
  if (path.back() != '\\' && path.back() != '/') path += '\\';
  path += folder;
  path += '\\';
  path += file;
  return path;
}

// Runs `action`, with the file-system redirection switched off around it when `disable` asks for it and
// the system could switch it off. It is switched back on afterwards, also when `action` throws.
void _run_with_optional_redirection(platform::System& system, const std::function<void()>& action, bool disable) {
  std::optional<std::uintptr_t> saved;
  if (disable) saved = system.disable_fs_redirection();
  if (!saved) {
    action();
    return;
  }
  struct Revert {
    platform::System& system;
    std::uintptr_t state;
    ~Revert() { system.revert_fs_redirection(state); }
  } revert{system, *saved};
  action();
}

// The options of every start: DETACHED_PROCESS and nothing else, outputs discarded.
platform::StartOptions detached_start() {
  platform::StartOptions options;
  options.detached = true;
  options.new_process_group = false;
  options.hide_window = false;
  return options;
}

// Every way of starting one keyboard program, and the failures met on the way.
class Attempt {
public:
  Attempt(platform::System& system, const Candidate& target) : system_(system), target_(target) {}

  // Runs one start; a failure of any kind is recorded as label + ": " + its text.
  bool _call_launcher(const std::function<void()>& start, const std::string& label, bool disable = false) {
    try {
      _run_with_optional_redirection(system_, start, disable || target_.disable_redirection);
      return true;
    } catch (const std::exception& error) {
      errors_.push_back(label + ": " + error.what());
    } catch (...) {
      errors_.push_back(label + ": unknown error");
    }
    return false;
  }

  bool direct() {
    return _call_launcher([this] { create({target_.path}, detached_start()); }, "Popen");
  }

  bool through(const Candidate& interpreter) {
    const std::string label = "cmd start (" + interpreter.path + ")";
    // The path is quoted for the interpreter's own reading and handed over as written. Quoted by the C
    // runtime's rules instead, a folder name holding "&" would end the command and begin another one; a
    // path the quotes cannot protect is not handed over at all.
    if (target_.path.find_first_of(CMD_UNSAFE_CHARACTERS) != std::string::npos) {
      errors_.push_back(label +
                        ": refused, the path holds a character the command interpreter cannot be given "
                        "safely");
      return false;
    }
    return _call_launcher(
        [this, &interpreter] {
          platform::StartOptions options = detached_start();
          options.verbatim_arguments = true;
          // `start` takes the first quoted word as the window title, hence the empty pair before the path.
          create({interpreter.path, "/c", "start", "\"\"", "\"" + target_.path + "\""}, options);
        },
        label, interpreter.disable_redirection);
  }

  std::string detail() const {
    std::string joined;
    for (const std::string& error : errors_) {
      if (!joined.empty()) joined += "; ";
      joined += error;
    }
    return joined;
  }

private:
  // A start succeeds when the process was created; it is neither waited for nor kept.
  void create(const std::vector<std::string>& argv, const platform::StartOptions& options) {
    if (!system_.start(argv, options)) throw std::runtime_error("no process was created");
  }

  platform::System& system_;
  const Candidate& target_;
  std::vector<std::string> errors_;
};

// (launched, detail): detail holds the joined failures when nothing started.
std::pair<bool, std::optional<std::string>> _attempt_launch(platform::System& system, const Candidate& target,
                                                            const std::vector<Candidate>& cmd_candidates) {
  Attempt attempt(system, target);
  if (attempt.direct()) return {true, std::nullopt};
  for (const Candidate& interpreter : cmd_candidates) {
    if (attempt.through(interpreter)) return {true, std::nullopt};
  }
  return {false, attempt.detail()};
}

} // namespace

OskMessageBoxes osk_message_boxes(tk::Interp& interp, const std::string& parent) {
  return {
      [&interp, parent](const std::string& title, const std::string& message) {
        interp.show_info(parent, title, message);
      },
      [&interp, parent](const std::string& title, const std::string& message) {
        interp.show_error(parent, title, message);
      },
  };
}

void _launch_osk(platform::System& system, const OskMessageBoxes& boxes, const i18n::TextLookup& get_string,
                 const ProgramSearch& search_path) {
  if (!system.is_windows()) {
    boxes.info(get_string("onscreen_keyboard_title"), get_string("osk_windows_only"));
    return;
  }

  const std::string system_root = system_root_of(system);
  const std::optional<std::string> wow64_variable = system.getenv("PROCESSOR_ARCHITEW6432");
  // A 32-bit process on 64-bit Windows: System32 shows it the 32-bit folder, Sysnative the real one.
  const bool is_wow64 = wow64_variable && !wow64_variable->empty();

  std::vector<Candidate> osk_candidates{{windows_path(system_root, "System32", "osk.exe"), is_wow64}};
  if (is_wow64) osk_candidates.push_back({windows_path(system_root, "Sysnative", "osk.exe"), false});

  std::vector<Candidate> cmd_candidates;
  if (is_wow64) cmd_candidates.push_back({windows_path(system_root, "Sysnative", "cmd.exe"), false});
  cmd_candidates.push_back({windows_path(system_root, "System32", "cmd.exe"), is_wow64});
  std::optional<std::string> cmd_path_from_path;
  if (search_path) {
    cmd_path_from_path = search_path(system, "cmd");
  } else if (auto found = platform::find_in_path(system, "cmd")) {
    cmd_path_from_path = base::path_to_utf8(*found);
  }
  if (cmd_path_from_path && !cmd_path_from_path->empty()) cmd_candidates.push_back({*cmd_path_from_path, false});
  cmd_candidates.push_back({"cmd", false});

  std::vector<std::string> failure_messages;
  for (const Candidate& target : osk_candidates) {
    auto [launched, detail] = _attempt_launch(system, target, cmd_candidates);
    if (launched) return;
    failure_messages.push_back(target.path + ": " + detail.value_or(""));
  }

  std::string lines;
  for (const std::string& line : failure_messages) {
    if (!lines.empty()) lines += "\n";
    lines += line;
  }
  boxes.error(get_string("error_title"), get_string("process_start_error", {KEYBOARD_PROGRAM_NAME, lines}));
}

} // namespace widgets
