/*
 * Builds the command that runs a Python script: candidate interpreters are listed in order of
 * preference, the first that exists is taken, and script path and arguments follow it. The
 * script's extension decides whether windowless interpreters are tried. Separately, a start mode
 * is normalised and translated into a command-line switch.
 */
#include "photobooth/launch_command.h"

#include "base/path_text.h"
#include "base/text.h"
#include "photobooth/locations.h"

#include <system_error>

namespace photobooth {

namespace fs = std::filesystem;

// The order is the preference: beside this executable, then the search path, then the virtual
// environments. Within each place "pythonw" comes before "python", so a windowless request can
// still end with the plain interpreter. The paths built here are not checked for existence.
std::vector<fs::path> python_runtime_candidates(bool prefer_windowless, const base::SettingsSection& settings,
                                                const platform::System& system) {
  std::vector<fs::path> candidates;
  const fs::path own_dir = system.executable_path().parent_path();
  if (prefer_windowless) candidates.push_back(own_dir / "pythonw.exe");
  candidates.push_back(own_dir / "python.exe");
  if (prefer_windowless) {
    if (auto found = platform::find_in_path(system, "pythonw")) candidates.push_back(*found);
  }
  if (auto found = platform::find_in_path(system, "python")) candidates.push_back(*found);
  // The virtual environments always belong to the configured photobooth script, whichever script starts.
  if (auto script = _resolve_python_photobooth_paths(settings)) {
    const fs::path script_dir = script->script.parent_path();
    for (const char* venv : {".venv", "venv"}) {
      // The environment lies beside the script's folder, not in it: booth/app/main.py leads to
      // booth/.venv/Scripts.
      fs::path scripts = script_dir.parent_path() / venv / "Scripts";
      if (prefer_windowless) candidates.push_back(scripts / "pythonw.exe");
      candidates.push_back(scripts / "python.exe");
    }
  }

  // Each location once: the same text apart from letter case is one location on Windows.
  std::vector<fs::path> unique;
  // Holds the lower-cased keys for comparison, while `unique` keeps the paths as spelled. The
  // first occurrence stays, so the order of preference survives.
  std::vector<std::string> seen;
  for (auto& candidate : candidates) {
    std::string key = base::to_lower_ascii(base::path_to_utf8(candidate));
    bool known = false;
    for (const auto& s : seen) known = known || s == key;
    if (known) continue;
    seen.push_back(std::move(key));
    unique.push_back(std::move(candidate));
  }
  return unique;
}

std::optional<fs::path> _get_python_runtime(bool prefer_windowless, const base::SettingsSection& settings,
                                            const platform::System& system) {
  for (const auto& candidate : python_runtime_candidates(prefer_windowless, settings, system)) {
    std::error_code ec;
    // A location that cannot be examined counts as absent and the next one is tried.
    if (fs::exists(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

std::vector<std::string> _build_python_launch_command(const fs::path& script_path,
                                                      const std::vector<std::string>& extra_args,
                                                      const base::SettingsSection& settings,
                                                      const platform::System& system) {
  // Lower-cased first, so ".PYW" counts as well.
  const bool windowless = base::to_lower_ascii(base::path_to_utf8(script_path.extension())) == ".pyw";
  auto interpreter = _get_python_runtime(windowless, settings, system);
  if (!interpreter) throw InterpreterNotFound();
  // One element per argument, without quoting. The extra arguments stand after the script path, so
  // they reach the script and not the interpreter.
  std::vector<std::string> command{base::path_to_utf8(*interpreter), base::path_to_utf8(script_path)};
  command.insert(command.end(), extra_args.begin(), extra_args.end());
  return command;
}

// Blanks around the name and ASCII letter case do not matter: " Online " gives "online".
std::optional<std::string> normalize_photobooth_mode(std::string_view mode_name) {
  std::string mode = base::to_lower_ascii(base::trim(mode_name));
  if (mode == "online" || mode == "offline") return mode;
  return std::nullopt;
}

// Compares exactly, so it expects a name as normalize_photobooth_mode returns it; "Online" would
// give no switch and no error.
std::vector<std::string> start_switches(std::string_view mode) {
  if (mode == "online") return {"--online-mode"};
  if (mode == "offline") return {"--offline-mode"};
  return {};
}

} // namespace photobooth
