// quorvel-logo-convert INPUT OUTPUT MODE: the logo's image work in a process of its own (see
// app/logo_rules.h for the arguments and exit statuses). The agent starts it only when an image must be
// converted or scaled, so the agent neither loads the image library nor shares its fate with a damaged
// or hostile image file.
#include "app/logo_image.h"
#include "app/logo_rules.h"
#include "base/atomic_file.h"
#include "base/path_text.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

int fail(int status, const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  return status;
}

} // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = base::utf8_arguments(argc, argv);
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
