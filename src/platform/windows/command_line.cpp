// Command lines on Windows. A child reads its command line by the rules of whatever parses it: the C
// runtime for a program, cmd.exe for a batch file and for the command interpreter itself. Each rule set
// has its builder here, so that every argument reaches the child as the caller gave it or is refused.
#include "platform/windows/internal.h"

#include "base/text.h"

namespace platform {

namespace fs = std::filesystem;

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

namespace windows {

namespace {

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

} // namespace

std::wstring command_line_for(const fs::path& program, const std::vector<std::string>& argv) {
  std::string ext = base::to_lower_ascii(narrow(program.extension().wstring()));
  if (ext == ".bat" || ext == ".cmd") return build_batch_command_line(program, argv);
  return build_command_line(argv);
}

// A path holding a quote could end the quotes around it early; the words after it are for a reader of
// its own (the command interpreter), which the caller has quoted them for.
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

} // namespace windows
} // namespace platform
