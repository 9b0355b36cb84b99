#include "photobooth/process_watch.h"

#include "base/log.h"
#include "base/text.h"
#include "photobooth/locations.h"
#include "base/path_text.h"

namespace photobooth {

using base::path_from_utf8;
using base::path_to_utf8;

std::vector<std::string> tasklist_filter(std::string_view image_name) {
  return {"tasklist", "/FI", "IMAGENAME eq " + std::string(image_name)};
}

bool _is_photobooth_running(const std::shared_ptr<platform::Process>& tracked, const base::SettingsSection& settings,
                            platform::System& system) {
  if (tracked && !tracked->poll()) return true;
  auto path = _get_photobooth_path(settings);
  if (!path || !system.is_windows()) return false;
  // The configured path is a Windows path: its file name follows the last separator of either kind.
  std::string path_text = path_to_utf8(*path);
  std::string image_name = path_text.substr(path_text.find_last_of("\\/") + 1);
  if (image_name.empty()) return false;
  try {
    platform::RunOptions options;
    options.decoding = platform::Decoding::Oem;
    options.capture_stderr = false;
    auto result = system.run(tasklist_filter(image_name), options);
    return base::contains(base::to_lower_ascii(result.out), base::to_lower_ascii(image_name));
  } catch (const std::exception&) {
    return false;
  }
}

bool _is_process_running(platform::System& system, std::string_view image_name) {
  if (!system.is_windows() || image_name.empty()) return false;
  platform::RunResult result;
  try {
    platform::RunOptions options;
    options.timeout = std::chrono::seconds(3);
    options.decoding = platform::Decoding::Oem;
    options.capture_stderr = false;
    result = system.run(tasklist_filter(image_name), options);
  } catch (const std::exception& e) {
    base::print_line("Unable to query task list for " + std::string(image_name) + ": " + e.what());
    return false;
  }
  if (result.exit_code != 0) return false;
  std::string wanted = base::to_lower_ascii(image_name);
  for (const auto& line : base::split_lines(result.out)) {
    if (base::contains(base::to_lower_ascii(line), wanted)) return true;
  }
  return false;
}

} // namespace photobooth
