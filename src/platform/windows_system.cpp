// platform::System on Windows. Child processes are created with CreateProcessW and an explicit
// application name, so a command line can never pick another program than the one resolved here; their
// handles are inherited only through an explicit handle list, and a run with a time-out keeps its child
// in a job object so that the time-out ends the whole tree the child started.
#include "platform/windows_system.h"

#include "base/text.h"

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <random>
#include <system_error>
#include <utility>

namespace platform {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// ----------------------------------------------------------------------------------------------------
// Text

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

std::string narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                   nullptr, nullptr);
  if (length <= 0) return {};
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr,
                      nullptr);
  return utf8;
}

namespace {

// Text up to the first NUL of a buffer the system filled.
std::wstring until_nul(const wchar_t* text, size_t capacity) {
  size_t length = 0;
  while (length < capacity && text[length] != L'\0') ++length;
  return std::wstring(text, length);
}

std::string error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string message;
  if (length > 0 && buffer) message = base::trim(narrow(std::wstring_view(buffer, length)));
  if (buffer) LocalFree(buffer);
  // The number comes first, as Windows tools print it, so the text names both.
  std::string text = "[WinError " + std::to_string(code) + "]";
  return message.empty() ? text : text + " " + message;
}

// Throws StartFailed for the failed call just made, its error code read before anything else runs.
[[noreturn]] void start_failed(std::string_view what) {
  DWORD code = GetLastError();
  throw ProcessError(ProcessError::Kind::StartFailed, std::string(what) + ": " + error_text(code));
}

// Bytes in a Windows code page to UTF-8. A code page the system lacks falls back to UTF-8.
std::string decode_code_page(std::string_view bytes, UINT code_page) {
  if (bytes.empty()) return {};
  int length = MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (length <= 0) return decode_utf8_lossy(bytes);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), length);
  return narrow(wide);
}

std::string decode(std::string_view bytes, Decoding decoding) {
  switch (decoding) {
  case Decoding::Utf8:
    return decode_utf8_lossy(bytes);
  case Decoding::CodePage850:
    return decode_cp850(bytes);
  case Decoding::Oem:
    // A system set to UTF-8 gets the same treatment as Decoding::Utf8: invalid bytes dropped.
    return GetOEMCP() == CP_UTF8 ? decode_utf8_lossy(bytes) : decode_code_page(bytes, CP_OEMCP);
  case Decoding::Ansi:
    return GetACP() == CP_UTF8 ? decode_utf8_lossy(bytes) : decode_code_page(bytes, CP_ACP);
  }
  return decode_utf8_lossy(bytes);
}

// Looks a function up at run time; the cast goes through void(*)() so the compiler accepts it.
template <typename Function>
Function lookup_function(HMODULE module, const char* name) {
  if (!module) return nullptr;
  FARPROC address = GetProcAddress(module, name);
  return address ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address)) : nullptr;
}

// ----------------------------------------------------------------------------------------------------
// Handles

class Handle {
public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void reset() {
    if (handle_) CloseHandle(handle_);
    handle_ = nullptr;
  }

private:
  HANDLE handle_ = nullptr;
};

class RegistryKey {
public:
  RegistryKey() = default;
  ~RegistryKey() {
    if (key_) RegCloseKey(key_);
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

private:
  HKEY key_ = nullptr;
};

SECURITY_ATTRIBUTES inheritable_attributes() {
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof attributes;
  attributes.bInheritHandle = TRUE;
  return attributes;
}

// The null device, as a handle a child may inherit.
Handle open_null_device(DWORD access) {
  SECURITY_ATTRIBUTES attributes = inheritable_attributes();
  Handle handle(CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes, OPEN_EXISTING,
                            0, nullptr));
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
// Program resolution and process creation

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

// Windows hands a batch file to cmd.exe, which reads the command line once more by rules of its own:
// %variables% expand even inside quotes and a quote ends quoting. So the line names the batch file by
// its full path (cmd would otherwise search for the name itself, the working folder first), arguments
// that cmd would read as anything but plain text are refused, and the others are quoted as cmd reads them.
std::wstring build_batch_command_line(const fs::path& program, const std::vector<std::string>& argv) {
  constexpr std::string_view kUnsafe("\"%!\r\n\0", 6);
  auto refuse = [&](const std::string& what) {
    throw ProcessError(ProcessError::Kind::StartFailed,
                       argv.front() + ": " + what + " holds a character a batch file cannot be given safely");
  };
  std::string path = narrow(program.wstring());
  if (path.find_first_of(kUnsafe) != std::string::npos) refuse("the path");
  std::wstring line = L"\"" + program.wstring() + L"\"";
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& argument = argv[i];
    if (argument.find_first_of(kUnsafe) != std::string::npos) refuse("an argument");
    line += L' ';
    bool quote = argument.empty() || argument.find_first_of(" \t&|<>^(),;=@") != std::string::npos;
    if (quote) line += L'"';
    line += widen(argument);
    if (quote) line += L'"';
  }
  return line;
}

// The command line for a resolved program.
std::wstring command_line_for(const fs::path& program, const std::vector<std::string>& argv) {
  std::string ext = base::to_lower_ascii(narrow(program.extension().wstring()));
  if (ext == ".bat" || ext == ".cmd") return build_batch_command_line(program, argv);
  return build_command_line(argv);
}

// The command line of a start with verbatim arguments: the program by its full path in quotes (a path
// holding a quote could end them early), then the caller's words as they are, for a reader of its own
// (the command interpreter).
std::wstring verbatim_command_line(const fs::path& program, const std::vector<std::string>& argv) {
  std::wstring path = program.wstring();
  if (path.find(L'"') != std::wstring::npos) {
    throw ProcessError(ProcessError::Kind::StartFailed, argv.front() + ": the program path holds a quote");
  }
  std::wstring line = L"\"" + path + L"\"";
  for (size_t i = 1; i < argv.size(); ++i) {
    line += L' ';
    line += widen(argv[i]);
  }
  return line;
}

struct Spawned {
  Handle process;
  Handle thread;
  DWORD pid = 0;
};

// Creates a process that inherits exactly the given standard handles and nothing else.
Spawned create_process(const fs::path& application, std::wstring command_line, DWORD flags,
                       const std::optional<fs::path>& working_dir, HANDLE input, HANDLE output, HANDLE error,
                       const std::string& program_name) {
  std::vector<HANDLE> inherited;
  for (HANDLE handle : {input, output, error}) {
    if (std::find(inherited.begin(), inherited.end(), handle) == inherited.end()) inherited.push_back(handle);
  }

  SIZE_T list_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::vector<unsigned char> list_storage(list_size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_storage.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &list_size)) {
    start_failed(program_name);
  }
  struct ListGuard {
    LPPROC_THREAD_ATTRIBUTE_LIST list;
    ~ListGuard() { DeleteProcThreadAttributeList(list); }
  } guard{attributes};
  if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                 inherited.size() * sizeof(HANDLE), nullptr, nullptr)) {
    start_failed(program_name);
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input;
  startup.StartupInfo.hStdOutput = output;
  startup.StartupInfo.hStdError = error;
  startup.lpAttributeList = attributes;

  std::wstring application_name = application.wstring();
  std::wstring directory = working_dir ? working_dir->wstring() : std::wstring();
  PROCESS_INFORMATION info{};
  BOOL created = CreateProcessW(application_name.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                flags | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT, nullptr,
                                directory.empty() ? nullptr : directory.c_str(), &startup.StartupInfo, &info);
  if (!created) {
    DWORD code = GetLastError();
    auto kind = (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) ? ProcessError::Kind::NotFound
                                                                                : ProcessError::Kind::StartFailed;
    throw ProcessError(kind, program_name + ": " + error_text(code));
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
  OutputPipe out;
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

  Spawned child = create_process(application, command_line, flags, options.working_dir, input.get(),
                                 out.write.get(), err ? err->write.get() : discarded_error.get(), program_name);
  std::optional<Clock::time_point> deadline;
  if (options.timeout) deadline = Clock::now() + *options.timeout;
  if (options.timeout) {
    // Without the job (a system that refuses nested jobs) only the child itself can be ended.
    if (job && !AssignProcessToJobObject(job.get(), child.process.get())) job.reset();
    ResumeThread(child.thread.get());
  }
  child.thread.reset();
  // Our copies of the child's ends go now, so the readers see the end when the child's copies close.
  out.write.reset();
  if (err) err->write.reset();
  input.reset();
  discarded_error.reset();

  std::future<std::string> out_bytes = std::async(std::launch::async, read_to_end, out.read.get());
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
    HANDLE err_pipe = err ? err->read.get() : nullptr;
    for (auto [reader, pipe] : {std::pair{&out_bytes, out.read.get()}, std::pair{&err_bytes, err_pipe}}) {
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
  result.out = decode(out_bytes.get(), options.decoding);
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

std::uint64_t random_node() {
  std::random_device rd;
  std::uint64_t value = (static_cast<std::uint64_t>(rd()) << 32) | rd();
  return (value & 0xFFFFFFFFFFFFULL) | 0x010000000000ULL; // multicast bit: not a real adapter address
}

// The first adapter with a 6-byte hardware address that is not the loopback one, in the order the
// system lists them.
std::optional<std::uint64_t> adapter_address() {
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  ULONG rc = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 4 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    rc = GetAdaptersAddresses(AF_UNSPEC,
                              GAA_FLAG_SKIP_UNICAST | GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                                  GAA_FLAG_SKIP_DNS_SERVER,
                              nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  if (rc != NO_ERROR) return std::nullopt;
  for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter; adapter = adapter->Next) {
    if (adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK || adapter->PhysicalAddressLength != 6) continue;
    std::uint64_t value = 0;
    for (ULONG i = 0; i < 6; ++i) value = (value << 8) | adapter->PhysicalAddress[i];
    if (value != 0) return value;
  }
  return std::nullopt;
}

// The release name the way Windows names its versions ("10", "11", "8.1", "2019Server").
std::string release_name(const OSVERSIONINFOEXW& version) {
  const DWORD major = version.dwMajorVersion;
  const DWORD minor = version.dwMinorVersion;
  const DWORD build = version.dwBuildNumber;
  if (version.wProductType != VER_NT_WORKSTATION) {
    if (major == 10 && minor == 0) {
      if (build >= 20348) return "2022Server";
      if (build >= 17763) return "2019Server";
      return "2016Server";
    }
    if (major == 6 && minor == 3) return "2012ServerR2";
    if (major == 6 && minor == 2) return "2012Server";
    if (major == 6 && minor == 1) return "2008ServerR2";
    if (major == 6 && minor == 0) return "2008Server";
  } else {
    if (major == 10 && minor == 0) return build >= 22000 ? "11" : "10";
    if (major == 6 && minor == 3) return "8.1";
    if (major == 6 && minor == 2) return "8";
    if (major == 6 && minor == 1) return "7";
    if (major == 6 && minor == 0) return "Vista";
  }
  return std::to_string(major) + "." + std::to_string(minor);
}

std::wstring system_folder() {
  wchar_t buffer[MAX_PATH];
  UINT length = GetSystemDirectoryW(buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return L"C:\\Windows\\System32";
  return std::wstring(buffer, length);
}

std::optional<RegistryValue> read_registry_value(RegistryHive hive, const std::string& key,
                                                const std::string& value_name) {
  HKEY root = hive == RegistryHive::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  RegistryKey opened;
  if (RegOpenKeyExW(root, widen(key).c_str(), 0, KEY_READ, opened.out()) != ERROR_SUCCESS) return std::nullopt;

  std::wstring wide_name = widen(value_name);
  std::vector<BYTE> data(256);
  DWORD type = REG_NONE;
  while (true) {
    auto size = static_cast<DWORD>(data.size());
    LSTATUS rc = RegQueryValueExW(opened.get(), wide_name.c_str(), nullptr, &type, data.data(), &size);
    if (rc == ERROR_MORE_DATA) {
      data.resize(size + sizeof(wchar_t));
      continue;
    }
    if (rc != ERROR_SUCCESS) return std::nullopt;
    data.resize(size);
    break;
  }

  RegistryValue value;
  switch (type) {
  case REG_SZ:
  case REG_EXPAND_SZ: {
    // Stored texts usually end in one or more NULs, and need not: the text ends at the first.
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
    value.type = RegistryValue::Type::String;
    value.text = narrow(until_nul(text.data(), text.size()));
    break;
  }
  case REG_DWORD:
    if (data.size() >= 4) {
      std::uint32_t number = 0;
      std::memcpy(&number, data.data(), 4);
      value.type = RegistryValue::Type::Number;
      value.number = number;
    }
    break;
  case REG_QWORD:
    if (data.size() >= 8) {
      std::uint64_t number = 0;
      std::memcpy(&number, data.data(), 8);
      value.type = RegistryValue::Type::Number;
      value.number = number;
    }
    break;
  default:
    break;
  }
  return value;
}

} // namespace

// ----------------------------------------------------------------------------------------------------
// Command lines

void append_quoted_argument(std::wstring& command_line, std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    command_line += argument;
    return;
  }
  command_line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // Each backslash before a quote is doubled, and the quote itself escaped.
      command_line.append(backslashes * 2 + 1, L'\\');
    } else {
      command_line.append(backslashes, L'\\');
    }
    command_line += c;
    backslashes = 0;
  }
  // Backslashes before the closing quote are doubled so that they do not escape it.
  command_line.append(backslashes * 2, L'\\');
  command_line += L'"';
}

std::wstring build_command_line(const std::vector<std::string>& argv) {
  std::wstring line;
  if (argv.empty()) return line;
  // The runtime reads the program name up to the next blank outside quotes, backslashes as they are.
  std::wstring program = widen(argv.front());
  if (program.empty() || program.find_first_of(L" \t") != std::wstring::npos) {
    line += L'"' + program + L'"';
  } else {
    line += program;
  }
  for (size_t i = 1; i < argv.size(); ++i) {
    line += L' ';
    append_quoted_argument(line, widen(argv[i]));
  }
  return line;
}

// ----------------------------------------------------------------------------------------------------
// WindowsSystem

std::optional<std::string> WindowsSystem::getenv(std::string_view name) const {
  std::wstring wide_name = widen(name);
  std::vector<wchar_t> buffer(256);
  while (true) {
    SetLastError(ERROR_SUCCESS);
    DWORD length = GetEnvironmentVariableW(wide_name.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string(); // set, and empty
    }
    if (length < buffer.size()) return narrow(std::wstring_view(buffer.data(), length));
    buffer.resize(length); // the answer was the size needed, terminating NUL included
  }
}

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
    interpreter = system_folder() + L"\\cmd.exe";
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

  Spawned child = create_process(program, command_line, flags, options.working_dir, input.get(), output.get(),
                                 output.get(), argv.front());
  return std::make_unique<WindowsProcess>(std::move(child.process), child.pid);
}

std::optional<RegistryValue> WindowsSystem::read_registry(RegistryHive hive, const std::string& key,
                                                          const std::string& value_name) {
  return read_registry_value(hive, key, value_name);
}

std::string WindowsSystem::host_name() const {
  // The DNS host name, in the letter case it was set in (the NetBIOS name is upper-cased and cut to 15
  // characters); the NetBIOS name only where the DNS name cannot be had.
  for (COMPUTER_NAME_FORMAT format : {ComputerNameDnsHostname, ComputerNameNetBIOS}) {
    DWORD size = 0;
    GetComputerNameExW(format, nullptr, &size);
    if (size == 0) continue;
    std::vector<wchar_t> buffer(size + 1);
    size = static_cast<DWORD>(buffer.size());
    if (GetComputerNameExW(format, buffer.data(), &size) && size > 0) {
      return narrow(std::wstring_view(buffer.data(), size));
    }
  }
  return {};
}

std::string WindowsSystem::machine_architecture() const {
  SYSTEM_INFO info{};
  GetNativeSystemInfo(&info);
  switch (info.wProcessorArchitecture) {
  case PROCESSOR_ARCHITECTURE_AMD64:
    return "AMD64";
  case PROCESSOR_ARCHITECTURE_INTEL:
    return "x86";
  case PROCESSOR_ARCHITECTURE_ARM64:
    return "ARM64";
  case PROCESSOR_ARCHITECTURE_ARM:
    return "ARM";
  case PROCESSOR_ARCHITECTURE_IA64:
    return "IA64";
  default:
    break;
  }
  // An architecture newer than this program: the system's own name for it.
  if (auto value = getenv("PROCESSOR_ARCHITEW6432"); value && !value->empty()) return *value;
  return getenv("PROCESSOR_ARCHITECTURE").value_or("");
}

std::string WindowsSystem::processor_text() const {
  if (auto value = getenv("PROCESSOR_IDENTIFIER"); value && !value->empty()) return *value;
  const std::string key = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
  auto identifier = read_registry_value(RegistryHive::LocalMachine, key, "Identifier");
  if (!identifier || identifier->type != RegistryValue::Type::String) return {};
  auto vendor = read_registry_value(RegistryHive::LocalMachine, key, "VendorIdentifier");
  std::string text = base::trim(identifier->text);
  if (vendor && vendor->type == RegistryValue::Type::String && !base::trim(vendor->text).empty()) {
    text += ", " + base::trim(vendor->text);
  }
  return text;
}

std::string WindowsSystem::platform_text() const {
  // GetVersionExW reports the version the program was marked for, not the running one; RtlGetVersion
  // tells the truth and exists on every Windows there is, looked up at run time all the same.
  using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
  auto rtl_get_version = lookup_function<RtlGetVersionFunction>(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion");
  OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!rtl_get_version || rtl_get_version(reinterpret_cast<OSVERSIONINFOW*>(&version)) != 0) return "Windows";
  return "Windows-" + release_name(version) + "-" + std::to_string(version.dwMajorVersion) + "." +
         std::to_string(version.dwMinorVersion) + "." + std::to_string(version.dwBuildNumber) + "-SP" +
         std::to_string(version.wServicePackMajor);
}

std::uint64_t WindowsSystem::mac_address() const {
  static const std::uint64_t address = adapter_address().value_or(random_node());
  return address;
}

bool WindowsSystem::lower_window_to_bottom(std::uintptr_t native_window) {
  constexpr UINT flags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE; // 0x0013
  static_assert(flags == 0x0013);
  // The call exists here; whether it moved the window is not looked at (true means it was made).
  SetWindowPos(reinterpret_cast<HWND>(native_window), HWND_BOTTOM, 0, 0, 0, 0, flags);
  return true;
}

std::optional<bool> WindowsSystem::is_key_down(int virtual_key) const {
  return (static_cast<unsigned short>(GetAsyncKeyState(virtual_key)) & 0x8000) != 0;
}

std::optional<std::string> WindowsSystem::file_version(const fs::path& file) const {
  std::wstring name = file.wstring();
  DWORD unused = 0;
  DWORD size = GetFileVersionInfoSizeW(name.c_str(), &unused);
  if (size == 0) return std::nullopt;
  std::vector<unsigned char> data(size);
  if (!GetFileVersionInfoW(name.c_str(), 0, size, data.data())) return std::nullopt;
  void* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(data.data(), L"\\", &fixed, &length) || !fixed) return std::nullopt;
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  return std::to_string(HIWORD(info->dwFileVersionMS)) + "." + std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
         std::to_string(HIWORD(info->dwFileVersionLS)) + "." + std::to_string(LOWORD(info->dwFileVersionLS));
}

bool WindowsSystem::set_app_user_model_id(const std::string& id) {
  // Looked up at run time: older systems lack the call, and then there is nothing to set.
  HMODULE shell = GetModuleHandleW(L"shell32.dll");
  if (!shell) shell = LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  using SetIdFunction = HRESULT(WINAPI*)(PCWSTR);
  auto set_id = lookup_function<SetIdFunction>(shell, "SetCurrentProcessExplicitAppUserModelID");
  if (!set_id) return false;
  return SUCCEEDED(set_id(widen(id).c_str()));
}

namespace {

using DisableRedirectionFunction = BOOL(WINAPI*)(PVOID*);
using RevertRedirectionFunction = BOOL(WINAPI*)(PVOID);

// Both calls, looked up anew each time: a system without them simply has no redirection to switch.
std::pair<DisableRedirectionFunction, RevertRedirectionFunction> redirection_functions() {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  return {lookup_function<DisableRedirectionFunction>(kernel, "Wow64DisableWow64FsRedirection"),
          lookup_function<RevertRedirectionFunction>(kernel, "Wow64RevertWow64FsRedirection")};
}

} // namespace

std::optional<std::uintptr_t> WindowsSystem::disable_fs_redirection() {
  auto [disable, revert] = redirection_functions();
  // Without its partner the redirection could not be switched back on: then it is not switched off.
  if (!disable || !revert) return std::nullopt;
  PVOID saved = nullptr;
  if (!disable(&saved)) return std::nullopt;
  return reinterpret_cast<std::uintptr_t>(saved);
}

void WindowsSystem::revert_fs_redirection(std::uintptr_t saved_state) {
  RevertRedirectionFunction revert = redirection_functions().second;
  if (revert) revert(reinterpret_cast<PVOID>(saved_state));
}

std::optional<UiLanguageResult> WindowsSystem::ui_language() const {
  constexpr int kLocaleNameMaxLength = 85; // LOCALE_NAME_MAX_LENGTH, terminating NUL included
  wchar_t buffer[kLocaleNameMaxLength] = {};
  LANGID language = GetUserDefaultUILanguage();
  UiLanguageResult result;
  int written = LCIDToLocaleName(static_cast<LCID>(language), buffer, kLocaleNameMaxLength, 0);
  if (written > 0) {
    result.locale_name = narrow(until_nul(buffer, kLocaleNameMaxLength));
  } else {
    result.error_code = GetLastError();
  }
  return result;
}

std::optional<std::string> WindowsSystem::process_locale() const {
  // Language and territory of the user's default locale joined by "_", as "de_DE": the ISO codes, so a
  // locale name with a script part (sr-Latn-RS) still gives language_territory.
  wchar_t language[LOCALE_NAME_MAX_LENGTH] = {};
  wchar_t territory[LOCALE_NAME_MAX_LENGTH] = {};
  if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SISO639LANGNAME, language, LOCALE_NAME_MAX_LENGTH) > 1 &&
      GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SISO3166CTRYNAME, territory, LOCALE_NAME_MAX_LENGTH) > 1) {
    return narrow(until_nul(language, LOCALE_NAME_MAX_LENGTH)) + "_" +
           narrow(until_nul(territory, LOCALE_NAME_MAX_LENGTH));
  }
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  if (GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) <= 1) return std::nullopt;
  std::string text = narrow(until_nul(name, LOCALE_NAME_MAX_LENGTH));
  std::replace(text.begin(), text.end(), '-', '_');
  return text;
}

bool WindowsSystem::open_url(const std::string& url) {
  HINSTANCE result = ShellExecuteW(nullptr, L"open", widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32; // values up to 32 are error codes
}

fs::path WindowsSystem::executable_path() const {
  std::vector<wchar_t> buffer(MAX_PATH);
  while (true) {
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return fs::path(std::wstring(buffer.data(), length));
    buffer.resize(buffer.size() * 2); // cut off: try a larger buffer
  }
}

fs::path WindowsSystem::home_dir() const {
  if (auto profile = getenv("USERPROFILE"); profile && !profile->empty()) return fs::path(widen(*profile));
  auto drive = getenv("HOMEDRIVE");
  auto path = getenv("HOMEPATH");
  if (drive && path && !path->empty()) return fs::path(widen(*drive + *path));
  return temp_dir();
}

fs::path WindowsSystem::temp_dir() const {
  wchar_t buffer[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH) return fs::path(L"C:\\Windows\\Temp");
  std::wstring folder(buffer, length);
  // "C:\Users\x\AppData\Local\Temp\" without its closing separator; a drive root keeps it.
  while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return fs::path(folder);
}

std::unique_ptr<System> make_system() { return std::make_unique<WindowsSystem>(); }

} // namespace platform
