// A full disk for one folder, for the tests of what the agent says when a write fails. While a FullDisk
// lives, every write(2) of the test process to a file below its folder fails with ENOSPC, as on a file
// system without a free block; reads, the creation of files and folders, renames and removals work as
// before. The failing call is the system's own entry point, replaced in the test program by
// tests/fakes/full_disk.cpp, which a test program lists among its sources (Linux only): the code under
// test runs unchanged, and what it reports is what it read after the call that failed.
#pragma once

#include <filesystem>

namespace fakes {

class FullDisk {
public:
  /// Makes `folder` (made canonical, so the check sees the names the files are opened under) full.
  explicit FullDisk(const std::filesystem::path& folder);
  /// The folder takes writes again.
  ~FullDisk();
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;
};

} // namespace fakes
