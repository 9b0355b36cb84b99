// How a script installation of the photobooth software is started (its interpreter and argument list),
// and the start mode the next start turns into a start switch. Pure lookups over the disk, the
// environment and the settings; any thread.
#pragma once

#include "base/settings_section.h"
#include "platform/system.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace photobooth {

/// No interpreter was found for a script; what() is the text the start-error box shows.
class InterpreterNotFound : public std::runtime_error {
public:
  InterpreterNotFound() : std::runtime_error("Kein Python-Interpreter fuer die Fotobox gefunden.") {}
};

/// The interpreter candidates in the order they are tried, each location once: the agent's own folder
/// ("pythonw.exe" first when `prefer_windowless`, then "python.exe"), the search path ("pythonw", then
/// "python"), then the "Scripts" folders of ".venv" and "venv" beside the configured script's folder.
std::vector<std::filesystem::path> python_runtime_candidates(bool prefer_windowless,
                                                             const base::SettingsSection& settings,
                                                             const platform::System& system);

/// The first candidate that exists, or none.
std::optional<std::filesystem::path> _get_python_runtime(bool prefer_windowless, const base::SettingsSection& settings,
                                                         const platform::System& system);

/// [interpreter, script, extra arguments...]; a ".pyw" script prefers a windowless interpreter. The
/// script path is used as given. Throws InterpreterNotFound.
std::vector<std::string> _build_python_launch_command(const std::filesystem::path& script_path,
                                                      const std::vector<std::string>& extra_args,
                                                      const base::SettingsSection& settings,
                                                      const platform::System& system);

/// "online" or "offline" for a mode name that is one of them after trimming and lower-casing; else none.
std::optional<std::string> normalize_photobooth_mode(std::string_view mode_name);

/// The start switch of a mode: "--online-mode", "--offline-mode", or none for anything else.
std::vector<std::string> start_switches(std::string_view mode);

} // namespace photobooth
