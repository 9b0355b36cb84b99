// Whether the photobooth software runs: the agent's own tracked child first, else the Windows task list.
#pragma once

#include "base/settings_section.h"
#include "platform/system.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace photobooth {

/// The task-list query for one image name, one CSV row per process and no header: the filter is a
/// single argument whatever blanks the name holds, and the CSV form never cuts a long image name.
std::vector<std::string> tasklist_filter(std::string_view image_name);

/// True when a row of tasklist's CSV output names `image_name` (letter case ignored).
bool tasklist_lists(std::string_view output, std::string_view image_name);

/// True for an image name that tasklist and taskkill may be given: not empty and without "*" or "?",
/// which Windows file names cannot hold and taskkill would read as wildcards.
bool is_plain_image_name(std::string_view image_name);

/// The file name of a configured (Windows) path: what follows its last separator of either kind, after
/// trailing separators are dropped.
std::string image_name_of(const std::filesystem::path& path);

/// True when `tracked` (the process this agent started) is alive, else when Windows lists a process
/// whose image is the file name of the configured photobooth path. Bounded by 10 seconds, so a hung
/// tasklist cannot freeze the window. Silent; false on any failure.
bool _is_photobooth_running(const std::shared_ptr<platform::Process>& tracked, const base::SettingsSection& settings,
                            platform::System& system);

/// True when tasklist, ending with status 0, lists `image_name`. Bounded by 3 seconds; a failed query
/// prints one line and answers false.
bool _is_process_running(platform::System& system, std::string_view image_name);

/// As _is_process_running, but none when the query itself failed (after its line), so that a caller
/// waiting for the end can tell "no longer listed" from "could not ask".
std::optional<bool> query_process_running(platform::System& system, std::string_view image_name);

} // namespace photobooth
