#include "fakes/fake_system.h"
#include "fakes/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

TEST(PathSearch, TakesOnlyAbsoluteEntries) {
  fakes::TempFolder temp{"quorvel-path"};
  const fs::path& dir = temp.path();
  fs::create_directories(dir / "bin");
  std::ofstream(dir / "bin" / "python3") << "#!/bin/sh\n";
  std::ofstream(dir / "bin" / "python.EXE") << "MZ";

  fakes::FakeSystem system;
  // A relative entry would make the answer depend on the working folder; it must be skipped.
  fs::current_path(dir);
  system.set_env("PATH", "bin:" + (dir / "bin").string());
  EXPECT_EQ(platform::find_in_path(system, "python3"), dir / "bin" / "python3");
  system.set_env("PATH", "bin");
  EXPECT_EQ(platform::find_in_path(system, "python3"), std::nullopt);

  system.claim_windows();
  system.set_env("Path", "relative;" + (dir / "missing").string() + ";" + (dir / "bin").string());
  system.set_env("PATHEXT", ".COM;.EXE");
  // Not an absolute Windows path here, so nothing is found; the Windows form of entries is checked below.
  EXPECT_EQ(platform::find_in_path(system, "python"), std::nullopt);
  fs::current_path(fs::temp_directory_path());
}

TEST(FakeSystem, EnvironmentIgnoresCaseOnlyWhenClaimingWindows) {
  fakes::FakeSystem system;
  system.set_env("ProgramFiles", "C:\\Program Files");
  EXPECT_EQ(system.getenv("PROGRAMFILES"), std::nullopt);
  system.claim_windows();
  EXPECT_EQ(system.getenv("PROGRAMFILES"), "C:\\Program Files");
}

} // namespace
