// The POSIX port's class, whose members the files of src/platform/posix/ define: process.cpp (running and
// starting programs), socket.cpp (TCP) and system.cpp (everything else, and make_system). Included only
// by those files.
#pragma once

#include "platform/system.h"

namespace platform {

/// The real system of Linux and other POSIX systems. Any thread: it keeps no state but facts cached for
/// the process.
class PosixSystem final : public System {
public:
  bool is_windows() const override { return false; }
  std::optional<std::string> getenv(std::string_view name) const override;

  RunResult run(const std::vector<std::string>& argv, const RunOptions& options) override;
  RunResult run_shell(const std::string& command_line, const RunOptions& options) override;
  std::unique_ptr<Process> start(const std::vector<std::string>& argv, const StartOptions& options) override;

  bool tcp_connect(const std::string& host, int port, std::chrono::milliseconds timeout) override;

  /// There is no registry here: always none.
  std::optional<RegistryValue> read_registry(RegistryHive hive, const std::string& key,
                                             const std::string& value_name) override;

  std::string host_name() const override;
  std::string machine_architecture() const override;
  std::string processor_text() const override;
  std::string platform_text() const override;
  std::uint64_t mac_address() const override;

  // The Windows user interface calls have nothing to act on here: each answers false or none.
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
  std::filesystem::path system_folder() const override { return {}; }
};

} // namespace platform
