// The test fixtures kept in the source tree (tests/fixtures/), read as the raw bytes the code under test
// would read from a file or a child's output.
#pragma once

#include "fakes/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fakes {

/// The bytes of tests/fixtures/`relative`; a missing file is a test failure and reads as "".
inline std::string fixture_bytes(const std::filesystem::path& relative) {
  const std::filesystem::path file = std::filesystem::path(QUORVEL_FIXTURES_DIR) / relative;
  EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
  return file_bytes(file);
}

} // namespace fakes
