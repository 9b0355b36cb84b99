// Which language the agent speaks at start: the saved choice, else the Windows user-interface language,
// else the process locale, else English.
#pragma once

#include "platform/system.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace i18n {

/// True for a code of the translation table ("de", "en", "fr", "it", "nl", "pl").
bool is_language_code(std::string_view code);

/// Turns a locale name ("de-DE", "EN_gb", "zh-Hans-CN") into a code of the translation table by its
/// first piece; none when empty or unsupported.
std::optional<std::string> resolve_language(std::optional<std::string_view> candidate);

/// Reads the saved `language` from the configuration file by itself (the configuration load runs
/// later) and falls back to detection. Prints one line for each problem it meets; never fails.
std::string choose_start_language(const std::filesystem::path& config_file, const platform::System& system);

} // namespace i18n
