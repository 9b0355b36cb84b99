// What the Windows tests share: the fixture with a real WindowsSystem and a fresh folder per test, the
// helper programs beside the test (qv_helper.exe does what its arguments say, qv_versioned.exe carries a
// version resource), and small Win32 helpers. The suite is one program of several sources, started once
// under wine by scripts/test-windows.
#pragma once

#include "platform/windows_system.h"

#include "base/crypto.h"
#include "base/text.h"
#include "fakes/temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace windows_test {

namespace fs = std::filesystem;
using platform::Decoding;
using platform::ProcessError;
using platform::RunOptions;
using platform::StartOptions;
using namespace std::chrono_literals;

inline bool running_under_wine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

inline std::string to_hex(std::string_view bytes) {
  return base::to_hex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

inline std::string from_hex(std::string_view hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return bytes;
}

// The arguments the helper's "args" command printed.
inline std::vector<std::string> parse_args_output(const std::string& out) {
  std::vector<std::string> args;
  for (const auto& line : base::split_lines(out)) {
    if (!line.empty() && line[0] == '#') args.push_back(from_hex(std::string_view(line).substr(1)));
  }
  return args;
}

inline bool process_alive(DWORD pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!process) return false;
  bool alive = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return alive;
}

// Sets an environment variable for the test's life and restores the old value afterwards.
class ScopedEnv {
public:
  ScopedEnv(std::wstring name, const std::optional<std::wstring>& value) : name_(std::move(name)) {
    wchar_t buffer[32768];
    SetLastError(0);
    DWORD length = GetEnvironmentVariableW(name_.c_str(), buffer, 32768);
    if (length > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND) old_ = std::wstring(buffer, length);
    SetEnvironmentVariableW(name_.c_str(), value ? value->c_str() : nullptr);
  }
  ~ScopedEnv() { SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr); }

private:
  std::wstring name_;
  std::optional<std::wstring> old_;
};

class WindowsSystemTest : public ::testing::Test {
protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    folder_ = system_.temp_dir() /
              ("quorvel-wintest-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  fs::path test_dir() const { return system_.executable_path().parent_path(); }
  std::string helper() const { return platform::narrow((test_dir() / L"qv_helper.exe").wstring()); }
  std::string in_folder(const std::wstring& name) const { return platform::narrow((folder_ / name).wstring()); }

  platform::RunResult run_helper(std::vector<std::string> commands, RunOptions options = {}) {
    commands.insert(commands.begin(), helper());
    return system_.run(commands, options);
  }

  platform::WindowsSystem system_;
  fs::path folder_;
};

} // namespace windows_test
