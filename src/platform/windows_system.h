// platform::System on Windows: the real Win32 calls behind the seam, plus the text and command-line
// helpers they are built from (exposed so the Windows tests can check them directly).
// UTF-8 std::string at the interface; std::wstring only inside. Built only for _WIN32 targets, from
// src/platform/windows/: text.cpp (UTF-16, error texts, code pages), command_line.cpp (quoting rules),
// process.cpp (running and starting programs), socket.cpp (TCP) and system.cpp (everything else).
#pragma once

#include "platform/system.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// UTF-8 to UTF-16. Invalid sequences become U+FFFD.
std::wstring widen(std::string_view utf8);
/// UTF-16 to UTF-8. Lone surrogates become U+FFFD.
std::string narrow(std::wstring_view wide);

/// Appends one argument to a command line so that the Microsoft C runtime's argument parser gives it
/// back unchanged: quoted when empty or holding a blank, tab, line break or quote; backslashes doubled
/// only where they precede a quote (or the closing quote).
void append_quoted_argument(std::wstring& command_line, std::wstring_view argument);

/// The command line for an argument list: argv[0] as the runtime reads a program name (quoted when it
/// holds a blank or tab, backslashes taken literally), each further argument by append_quoted_argument.
std::wstring build_command_line(const std::vector<std::string>& argv);

/// The real system of a Windows machine. Any thread: it keeps no state but facts cached for the process.
class WindowsSystem : public System {
public:
  bool is_windows() const override { return true; }
  std::optional<std::string> getenv(std::string_view name) const override;

  RunResult run(const std::vector<std::string>& argv, const RunOptions& options) override;
  RunResult run_shell(const std::string& command_line, const RunOptions& options) override;
  std::unique_ptr<Process> start(const std::vector<std::string>& argv, const StartOptions& options) override;

  bool tcp_connect(const std::string& host, int port, std::chrono::milliseconds timeout) override;

  std::optional<RegistryValue> read_registry(RegistryHive hive, const std::string& key,
                                             const std::string& value_name) override;

  std::string host_name() const override;
  std::string machine_architecture() const override;
  std::string processor_text() const override;
  std::string platform_text() const override;
  std::uint64_t mac_address() const override;

  bool lower_window_to_bottom(std::uintptr_t native_window) override;
  std::optional<bool> is_key_down(int virtual_key) const override;
  std::optional<std::string> file_version(const std::filesystem::path& file) const override;
  bool set_app_user_model_id(const std::string& id) override;
  std::optional<std::uintptr_t> disable_fs_redirection() override;
  void revert_fs_redirection(std::uintptr_t saved_state) override;

  std::optional<UiLanguageResult> ui_language() const override;
  std::optional<std::string> process_locale() const override;

  bool open_url(const std::string& url) override;

  std::filesystem::path executable_path() const override;
  std::filesystem::path home_dir() const override;
  std::filesystem::path temp_dir() const override;
  std::filesystem::path system_folder() const override;
};

} // namespace platform
