// Whether the photobooth software runs: the agent's own tracked child first, else the Windows task list.
#pragma once

#include "base/settings_section.h"
#include "platform/system.h"

#include <memory>
#include <string>
#include <string_view>

namespace photobooth {

/// The task-list query for one image name; the filter is a single argument whatever blanks it holds.
std::vector<std::string> tasklist_filter(std::string_view image_name);

/// True when `tracked` (the process this agent started) is alive, else when Windows lists a process
/// whose image is the file name of the configured photobooth path. Silent; false on any failure.
bool _is_photobooth_running(const std::shared_ptr<platform::Process>& tracked, const base::SettingsSection& settings,
                            platform::System& system);

/// True when some line of the task list for `image_name` contains it (letter case ignored). Bounded by
/// 3 seconds; a failed query prints one line and answers false.
bool _is_process_running(platform::System& system, std::string_view image_name);

} // namespace photobooth
