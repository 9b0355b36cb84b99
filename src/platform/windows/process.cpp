// Child processes on Windows. They are created with CreateProcessW and an explicit application name, so
// a command line can never pick another program than the one resolved here; their handles are inherited
// only through an explicit handle list, and a run with a time-out keeps its child in a job object so
// that the time-out ends the whole tree the child started.
#include "platform/windows/internal.h"

#include "base/text.h"

#include <algorithm>
#include <future>
#include <optional>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

namespace windows {
namespace {

// ----------------------------------------------------------------------------------------------------
// Handles a child inherits

SECURITY_ATTRIBUTES inheritable_attributes() {
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof attributes;
  attributes.bInheritHandle = TRUE;
  return attributes;
}

// The null device, as a handle a child may inherit.
Handle open_null_device(DWORD access) {
  SECURITY_ATTRIBUTES attributes = inheritable_attributes();
  Handle handle(
      CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes, OPEN_EXISTING, 0, nullptr));
  if (!handle) {
    start_failed("cannot open NUL");
  }
  return handle;
}

// A pipe whose write end a child inherits and whose read end stays ours.
struct OutputPipe {
  Handle read;
  Handle write;
  OutputPipe() {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, nullptr, 0)) {
      start_failed("cannot create a pipe");
    }
    read = Handle(read_end);
    write = Handle(write_end);
    if (!SetHandleInformation(write.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
      start_failed("cannot share a pipe");
    }
  }
};

// ----------------------------------------------------------------------------------------------------
// Program resolution

bool has_path_part(std::string_view program) { return program.find_first_of("\\/:") != std::string_view::npos; }

bool is_program_file(const fs::path& file) {
  std::error_code ec;
  return fs::is_regular_file(file, ec);
}

// The full path of the program argv[0] names: a path as given (made absolute, an extension from PATHEXT
// added when it has none and the bare name does not exist), a bare name searched on PATH.
fs::path resolve_program(const System& system, const std::string& program) {
  if (program.empty()) throw ProcessError(ProcessError::Kind::NotFound, "no program given");
  if (!has_path_part(program)) {
    if (auto found = find_in_path(system, program)) return *found;
    throw ProcessError(ProcessError::Kind::NotFound, program + ": not found on PATH");
  }
  std::error_code ec;
  fs::path file = fs::absolute(fs::path(widen(program)), ec);
  if (ec) file = fs::path(widen(program));
  if (is_program_file(file)) return file;
  if (file.extension().empty()) {
    std::string pathext = system.getenv("PATHEXT").value_or(".COM;.EXE;.BAT;.CMD");
    size_t start = 0;
    while (start <= pathext.size()) {
      size_t end = pathext.find(';', start);
      if (end == std::string::npos) end = pathext.size();
      std::string ext = base::trim(std::string_view(pathext).substr(start, end - start));
      start = end + 1;
      if (ext.empty()) continue;
      fs::path candidate = file;
      candidate += widen(base::to_lower_ascii(ext));
      if (is_program_file(candidate)) return candidate;
    }
  }
  throw ProcessError(ProcessError::Kind::NotFound, program + ": " + error_text(ERROR_FILE_NOT_FOUND));
}

// ----------------------------------------------------------------------------------------------------
// Process creation

struct Spawned {
  Handle process;
  Handle thread;
  DWORD pid = 0;
};

// Everything a process creation is made of: run_and_capture and start each fill one in.
struct Launch {
  fs::path application;      ///< the program's full path, also the application name of the creation
  std::wstring command_line; ///< what the child reads as its arguments, argv[0] included
  DWORD flags = 0;           ///< creation flags (console, process group, suspended)
  std::optional<fs::path> working_dir;
  HANDLE input = nullptr; ///< the child's standard handles, the only handles it inherits
  HANDLE output = nullptr;
  HANDLE error = nullptr;
  std::string program_name; ///< the program as the caller named it, for error texts
  /// The child's whole environment block; empty: the child gets ours.
  std::wstring environment;
};

// Our environment with `overrides` set on top, as a block for CreateProcessW: "NAME=value" entries, each
// ended by a NUL, and one more NUL at the end. Names compare without regard to case, as Windows does.
std::wstring environment_block(const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::pair<std::wstring, std::wstring>> wide;
  for (const auto& [name, value] : overrides) wide.emplace_back(widen(name), widen(value));
  std::wstring block;
  if (wchar_t* current = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = current; *entry; entry += wcslen(entry) + 1) {
      std::wstring_view text(entry);
      // Entries such as "=C:=C:\\" hold the current folder per drive; their name starts after the "=".
      std::wstring_view name = text.substr(0, text.find(L'=', 1));
      bool replaced = false;
      for (const auto& [override_name, value] : wide) {
        replaced = replaced || CompareStringOrdinal(name.data(), static_cast<int>(name.size()), override_name.data(),
                                                    static_cast<int>(override_name.size()), TRUE) == CSTR_EQUAL;
      }
      if (!replaced) {
        block.append(text);
        block.push_back(L'\0');
      }
    }
    FreeEnvironmentStringsW(current);
  }
  for (const auto& [name, value] : wide) {
    block += name + L"=" + value;
    block.push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

// Creates a process that inherits exactly the given standard handles and nothing else.
Spawned create_process(Launch launch) {
  std::vector<HANDLE> inherited;
  for (HANDLE handle : {launch.input, launch.output, launch.error}) {
    if (std::find(inherited.begin(), inherited.end(), handle) == inherited.end()) inherited.push_back(handle);
  }

  SIZE_T list_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::vector<unsigned char> list_storage(list_size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_storage.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &list_size)) {
    start_failed(launch.program_name);
  }
  struct ListGuard {
    LPPROC_THREAD_ATTRIBUTE_LIST list;
    ~ListGuard() { DeleteProcThreadAttributeList(list); }
  } guard{attributes};
  if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                 inherited.size() * sizeof(HANDLE), nullptr, nullptr)) {
    start_failed(launch.program_name);
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = launch.input;
  startup.StartupInfo.hStdOutput = launch.output;
  startup.StartupInfo.hStdError = launch.error;
  startup.lpAttributeList = attributes;

  std::wstring application_name = launch.application.wstring();
  std::wstring directory = launch.working_dir ? launch.working_dir->wstring() : std::wstring();
  PROCESS_INFORMATION info{};
  BOOL created = CreateProcessW(application_name.c_str(), launch.command_line.data(), nullptr, nullptr, TRUE,
                                launch.flags | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT,
                                launch.environment.empty() ? nullptr : launch.environment.data(),
                                directory.empty() ? nullptr : directory.c_str(), &startup.StartupInfo, &info);
  if (!created) {
    DWORD code = GetLastError();
    auto kind = (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) ? ProcessError::Kind::NotFound
                                                                               : ProcessError::Kind::StartFailed;
    throw ProcessError(kind, launch.program_name + ": " + error_text(code));
  }
  Spawned spawned;
  spawned.process = Handle(info.hProcess);
  spawned.thread = Handle(info.hThread);
  spawned.pid = info.dwProcessId;
  return spawned;
}

std::string read_to_end(HANDLE pipe) {
  std::string bytes;
  char buffer[8192];
  DWORD count = 0;
  // A zero-byte write of the child makes ReadFile succeed with nothing; only a failure (the broken
  // pipe once every writer has closed it) is the end.
  while (ReadFile(pipe, buffer, sizeof buffer, &count, nullptr)) bytes.append(buffer, count);
  return bytes;
}

DWORD milliseconds_until(const std::optional<Clock::time_point>& deadline) {
  if (!deadline) return INFINITE;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return static_cast<DWORD>(std::min<long long>(left, INFINITE - 1));
}

// Runs a program with standard output (and error) captured, both read on threads of their own so that a
// child filling one pipe while we wait on the other cannot stall either side.
RunResult run_and_capture(const fs::path& application, const std::wstring& command_line,
                          const std::string& program_name, const RunOptions& options) {
  Handle input = open_null_device(GENERIC_READ);
  std::optional<OutputPipe> out;
  Handle discarded_output;
  if (options.capture_stdout) {
    out.emplace();
  } else {
    discarded_output = open_null_device(GENERIC_WRITE);
  }
  std::optional<OutputPipe> err;
  Handle discarded_error;
  if (options.capture_stderr) {
    err.emplace();
  } else {
    discarded_error = open_null_device(GENERIC_WRITE);
  }

  // With a time-out the child starts suspended and is put in a job before it runs a single instruction,
  // so everything it starts is in the job too and the time-out can end the whole tree.
  Handle job;
  DWORD flags = options.hide_window ? CREATE_NO_WINDOW : 0;
  if (options.timeout) {
    job = Handle(CreateJobObjectW(nullptr, nullptr));
    flags |= CREATE_SUSPENDED;
  }

  Spawned child = create_process(
      {.application = application,
       .command_line = command_line,
       .flags = flags,
       .working_dir = options.working_dir,
       .input = input.get(),
       .output = out ? out->write.get() : discarded_output.get(),
       .error = err ? err->write.get() : discarded_error.get(),
       .program_name = program_name,
       .environment = options.environment.empty() ? std::wstring() : environment_block(options.environment)});
  std::optional<Clock::time_point> deadline;
  if (options.timeout) deadline = Clock::now() + *options.timeout;
  if (options.timeout) {
    // Without the job (a system that refuses nested jobs) only the child itself can be ended.
    if (job && !AssignProcessToJobObject(job.get(), child.process.get())) job.reset();
    ResumeThread(child.thread.get());
  }
  child.thread.reset();
  // Our copies of the child's ends go now, so the readers see the end when the child's copies close.
  if (out) out->write.reset();
  if (err) err->write.reset();
  input.reset();
  discarded_output.reset();
  discarded_error.reset();

  std::future<std::string> out_bytes;
  if (out) out_bytes = std::async(std::launch::async, read_to_end, out->read.get());
  std::future<std::string> err_bytes;
  if (err) err_bytes = std::async(std::launch::async, read_to_end, err->read.get());

  bool timed_out = WaitForSingleObject(child.process.get(), milliseconds_until(deadline)) == WAIT_TIMEOUT;
  // A grandchild that inherited an output keeps the pipe open after the child has ended; that wait
  // counts against the same deadline.
  for (auto* reader : {&out_bytes, &err_bytes}) {
    if (timed_out || !reader->valid()) continue;
    if (deadline) {
      timed_out = reader->wait_until(*deadline) == std::future_status::timeout;
    } else {
      reader->wait();
    }
  }

  if (timed_out) {
    if (job) {
      TerminateJobObject(job.get(), 1);
    } else {
      TerminateProcess(child.process.get(), 1);
    }
    WaitForSingleObject(child.process.get(), 5000);
    // A writer outside the job could still hold a pipe open: give the readers a moment, then cancel them.
    HANDLE out_pipe = out ? out->read.get() : nullptr;
    HANDLE err_pipe = err ? err->read.get() : nullptr;
    for (auto [reader, pipe] : {std::pair{&out_bytes, out_pipe}, std::pair{&err_bytes, err_pipe}}) {
      if (!reader->valid()) continue;
      if (reader->wait_for(std::chrono::seconds(2)) == std::future_status::timeout) CancelIoEx(pipe, nullptr);
      reader->wait();
    }
    throw ProcessError(ProcessError::Kind::TimedOut,
                       program_name + ": no answer within " + std::to_string(options.timeout->count()) + " ms");
  }

  DWORD exit_code = 0;
  GetExitCodeProcess(child.process.get(), &exit_code);
  RunResult result;
  result.exit_code = static_cast<int>(exit_code);
  if (out_bytes.valid()) result.out = decode(out_bytes.get(), options.decoding);
  if (err_bytes.valid()) result.err = decode(err_bytes.get(), options.decoding);
  return result;
}

class WindowsProcess : public Process {
public:
  WindowsProcess(Handle process, DWORD pid) : process_(std::move(process)), pid_(pid) {}

  std::int64_t pid() const override { return pid_; }
  std::optional<int> poll() override { return wait(std::chrono::milliseconds(0)); }

  std::optional<int> wait(std::chrono::milliseconds timeout) override {
    auto ms = static_cast<DWORD>(std::clamp<long long>(timeout.count(), 0, INFINITE - 1));
    if (WaitForSingleObject(process_.get(), ms) != WAIT_OBJECT_0) return std::nullopt;
    DWORD exit_code = 0;
    if (!GetExitCodeProcess(process_.get(), &exit_code)) return -1;
    return static_cast<int>(exit_code);
  }

  // Windows has no polite request to end a process it did not give a window; both end it at once with
  // exit code 1. A process that has already ended refuses the call, which is not an error.
  void terminate() override { TerminateProcess(process_.get(), 1); }
  void kill() override { TerminateProcess(process_.get(), 1); }

private:
  Handle process_;
  DWORD pid_;
};

} // namespace
} // namespace windows

// ----------------------------------------------------------------------------------------------------
// WindowsSystem: running and starting programs

using namespace windows;

RunResult WindowsSystem::run(const std::vector<std::string>& argv, const RunOptions& options) {
  if (argv.empty()) throw ProcessError(ProcessError::Kind::NotFound, "no program given");
  fs::path program = resolve_program(*this, argv.front());
  std::wstring command_line = command_line_for(program, argv);
  return run_and_capture(program, command_line, argv.front(), options);
}

RunResult WindowsSystem::run_shell(const std::string& command_line, const RunOptions& options) {
  std::wstring interpreter;
  if (auto comspec = getenv("COMSPEC"); comspec && !comspec->empty()) {
    interpreter = widen(*comspec);
  } else {
    interpreter = windows::system_folder() + L"\\cmd.exe";
  }
  // cmd takes everything after /c as one command, removing the outer quotes itself: the line goes in
  // verbatim, not quoted by the argument rules.
  std::wstring line = L"cmd.exe /c \"" + widen(command_line) + L"\"";
  return run_and_capture(fs::path(interpreter), line, "cmd.exe", options);
}

std::unique_ptr<Process> WindowsSystem::start(const std::vector<std::string>& argv, const StartOptions& options) {
  if (argv.empty()) throw ProcessError(ProcessError::Kind::NotFound, "no program given");
  fs::path program = resolve_program(*this, argv.front());
  std::wstring command_line =
      options.verbatim_arguments ? verbatim_command_line(program, argv) : command_line_for(program, argv);

  Handle input = open_null_device(GENERIC_READ);
  Handle output;
  if (options.log_file) {
    SECURITY_ATTRIBUTES attributes = inheritable_attributes();
    output = Handle(CreateFileW(options.log_file->wstring().c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &attributes, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!output) {
      DWORD code = GetLastError();
      throw ProcessError(ProcessError::Kind::StartFailed,
                         "cannot open log file " + narrow(options.log_file->wstring()) + ": " + error_text(code));
    }
  } else {
    output = open_null_device(GENERIC_WRITE);
  }

  DWORD flags = 0;
  if (options.detached) flags |= DETACHED_PROCESS;
  if (options.new_process_group) flags |= CREATE_NEW_PROCESS_GROUP;
  // A detached child has no console at all, so there is no window to hide: DETACHED_PROCESS wins and
  // CREATE_NO_WINDOW (which Windows ignores beside it) is only given to a child that is not detached.
  if (options.hide_window && !options.detached) flags |= CREATE_NO_WINDOW;

  Spawned child = create_process({.application = program,
                                  .command_line = command_line,
                                  .flags = flags,
                                  .working_dir = options.working_dir,
                                  .input = input.get(),
                                  .output = output.get(),
                                  .error = output.get(),
                                  .program_name = argv.front()});
  return std::make_unique<WindowsProcess>(std::move(child.process), child.pid);
}

} // namespace platform
