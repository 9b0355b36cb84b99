// quorvel-logo-convert INPUT OUTPUT MODE: the logo's image work in a process of its own (see
// app/logo_rules.h for the arguments and exit statuses). The agent starts it only when an image must be
// converted or scaled, so the agent neither loads the image library nor shares its fate with a damaged
// or hostile image file.
#include "app/logo_image.h"
#include "app/logo_rules.h"
#include "base/atomic_file.h"
#include "base/file.h"
#include "base/path_text.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>
#endif

namespace {

/// The arguments in UTF-8: on Windows from the wide command line (argv holds the ANSI code page there).
std::vector<std::string> utf8_arguments(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return args;
  for (int i = 0; i < count; ++i) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), size, nullptr, nullptr);
    args.push_back(std::move(arg));
  }
  LocalFree(wide);
  return args;
#else
  return std::vector<std::string>(argv, argv + argc);
#endif
}

int fail(int status, const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  return status;
}

} // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = utf8_arguments(argc, argv);
  if (args.size() != 4 || (args[3] != app::LOGO_MODE_DISPLAY && args[3] != app::LOGO_MODE_STORE)) {
    return fail(app::LOGO_EXIT_ERROR, "usage: quorvel-logo-convert INPUT OUTPUT display|store");
  }
  try {
    std::string png;
    {
      const std::string bytes = app::read_logo_file(base::path_from_utf8(args[1]));
      png = args[3] == app::LOGO_MODE_STORE ? app::logo_image::scaled_rgba_png(bytes)
                                            : app::logo_image::scaled_png(bytes);
    }
    base::write_file_atomically(base::path_from_utf8(args[2]), png);
    return app::LOGO_EXIT_SUCCESS;
  } catch (const app::logo_image::NotAnImage& e) {
    return fail(app::LOGO_EXIT_INVALID, app::logo_error_text(e));
  } catch (const std::exception& e) {
    return fail(app::LOGO_EXIT_ERROR, app::logo_error_text(e));
  } catch (...) {
    return fail(app::LOGO_EXIT_ERROR, "unknown failure");
  }
}
