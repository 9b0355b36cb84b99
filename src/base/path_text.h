// Conversions between UTF-8 text (settings, environment values, printed lines) and file-system paths,
// so that a folder name with non-ASCII letters survives on Windows, where narrow path texts would be
// taken in the ANSI code page. Pure functions, any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace base {

/// A path from UTF-8 text.
std::filesystem::path path_from_utf8(std::string_view text);
/// The path's text in UTF-8, with the system's own separators.
std::string path_to_utf8(const std::filesystem::path& path);

/// The program's arguments, the program's own name first, in UTF-8: on Windows from the wide command line
/// (`argv` holds the ANSI code page there), elsewhere `argv` as it is.
std::vector<std::string> utf8_arguments(int argc, char** argv);

} // namespace base
