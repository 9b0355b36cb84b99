// Pictures of the test display for a look by eye, taken with ImageMagick's import where it is installed.
#pragma once

#include "tk/interp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fakes {

/// True where ImageMagick's import can be run.
inline bool can_take_screenshots() { return std::system("command -v import >/dev/null 2>&1") == 0; }

/// Writes a picture of `window` (an X window id; "root" is the whole display) to `dir`/`file`, once what is
/// pending is drawn; does nothing where import is missing.
inline void save_screenshot(tk::Interp& interp, const std::filesystem::path& dir, const std::string& file,
                            const std::string& window = "root") {
  if (!can_take_screenshots()) return;
  std::filesystem::create_directories(dir);
  interp.run_until([] { return false; }, std::chrono::milliseconds(300));
  std::string command = "import -window " + window + " " + (dir / file).string();
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

} // namespace fakes
