#include "app/logo.h"

#include "app/constants.h"
#include "app/logo_image.h"
#include "base/atomic_file.h"
#include "base/crypto.h"
#include "base/file.h"
#include "base/log.h"
#include "base/path_text.h"
#include "base/text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

namespace app {

namespace fs = std::filesystem;

namespace {

using logo_image::NotAnImage;

// --- errors -------------------------------------------------------------------------------------------

std::string error_text(const std::exception& e) {
  // Our own wording for file-system errors, with the path in UTF-8 (what() may use the ANSI code page).
  if (const auto* fe = dynamic_cast<const fs::filesystem_error*>(&e)) {
    std::string text = fe->code().message();
    if (!fe->path1().empty()) text += ": " + base::path_to_utf8(fe->path1());
    return base::one_line(text, "; ");
  }
  return base::one_line(e.what(), "; ");
}

// --- files --------------------------------------------------------------------------------------------

/// The whole file, or a std::filesystem::filesystem_error that names it.
std::string read_whole_file(const fs::path& path) {
  base::FileRead file = base::read_file(path);
  switch (file.status) {
  case base::FileRead::Status::Ok:
    break;
  case base::FileRead::Status::Missing:
    throw fs::filesystem_error("cannot open file", path, std::make_error_code(std::errc::no_such_file_or_directory));
  case base::FileRead::Status::Failed:
    throw fs::filesystem_error("cannot read file", path, file.error);
  }
  return std::move(file.bytes);
}

// --- Tk -----------------------------------------------------------------------------------------------

std::string logo_label_path(const std::string& container) {
  return (container == "." ? std::string() : container) + ".logo_label";
}

/// Removes the label and its photo image; a photo image is never freed otherwise, so every refresh
/// would leave one more behind. Never throws.
void remove_logo(tk::Interp& interp, const std::string& container, LogoWidgets& state) {
  std::vector<std::string> labels = {logo_label_path(container)};
  if (!state.logo_label.empty() && state.logo_label != labels.front()) labels.push_back(state.logo_label);
  for (const auto& label : labels) {
    try {
      if (interp.window_exists(label)) interp.call({"destroy", label});
    } catch (const std::exception&) {
    }
  }
  if (!state.logo_image.empty()) {
    try {
      interp.call({"image", "delete", state.logo_image});
    } catch (const std::exception&) {
    }
  }
  state = LogoWidgets{};
}

} // namespace

// --- public -------------------------------------------------------------------------------------------

std::string_view to_string(LogoUpdateStatus status) {
  switch (status) {
  case LogoUpdateStatus::Success:
    return "success";
  case LogoUpdateStatus::Invalid:
    return "invalid";
  case LogoUpdateStatus::Error:
    return "error";
  }
  return "error";
}

fs::path _initialize_logo_path(const fs::path& logo_storage_path, const fs::path& packaged_logo_path) {
  std::error_code ec;
  if (!fs::exists(logo_storage_path, ec)) {
    try {
      if (!logo_storage_path.parent_path().empty()) fs::create_directories(logo_storage_path.parent_path());
    } catch (const std::exception& e) {
      base::print_line("Warnung: Konnte Logo-Verzeichnis nicht erstellen: " + error_text(e));
    }
    if (fs::exists(packaged_logo_path, ec)) {
      try {
        base::copy_keeping_time_stamps(packaged_logo_path, logo_storage_path);
      } catch (const std::exception& e) {
        base::print_line("Warnung: Konnte Standardlogo nicht kopieren: " + error_text(e));
      }
    }
  }
  return fs::exists(logo_storage_path, ec) ? logo_storage_path : packaged_logo_path;
}

std::pair<int, int> logo_target_size(int width, int height) {
  const int h = height == 0 ? LOGO_TARGET_HEIGHT : height;
  if (width <= 0) return {LOGO_TARGET_HEIGHT, LOGO_TARGET_HEIGHT};
  const double scale = static_cast<double>(LOGO_TARGET_HEIGHT) / h;
  const double exact = width * scale;
  // Round half to even, independent of the floating-point rounding mode in force.
  double rounded = std::floor(exact);
  const double fraction = exact - rounded;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(rounded, 2.0) != 0.0)) rounded += 1.0;
  const double clamped = std::clamp(rounded, 1.0, static_cast<double>(INT_MAX));
  return {static_cast<int>(clamped), LOGO_TARGET_HEIGHT};
}

LogoUpdateResult store_logo_from_file(const fs::path& file_path, const fs::path& logo_storage_path) {
  try {
    std::string png;
    {
      // Read, decoded and let go before the storage file is touched: it may be the same file.
      const std::string bytes = read_whole_file(file_path);
      png = logo_image::scaled_rgba_png(bytes);
    }
    if (!logo_storage_path.parent_path().empty()) fs::create_directories(logo_storage_path.parent_path());
    base::write_file_atomically(logo_storage_path, png);
    return {LogoUpdateStatus::Success, std::nullopt};
  } catch (const NotAnImage&) {
    return {LogoUpdateStatus::Invalid, std::nullopt};
  } catch (const std::exception& e) {
    return {LogoUpdateStatus::Error, error_text(e)};
  } catch (...) {
    return {LogoUpdateStatus::Error, "unknown failure"};
  }
}

std::optional<std::string> load_logo_png_for_display(const fs::path& logo_path) {
  std::error_code ec;
  if (logo_path.empty() || !fs::exists(logo_path, ec)) {
    base::print_line("Logo-Datei nicht gefunden: " + base::path_to_utf8(logo_path));
    return std::nullopt;
  }
  try {
    return logo_image::scaled_png(read_whole_file(logo_path));
  } catch (const std::exception& e) {
    base::print_line("Fehler beim Laden des Logos: " + error_text(e));
  } catch (...) {
    base::print_line("Fehler beim Laden des Logos: unknown failure");
  }
  return std::nullopt;
}

void refresh_logo_image(tk::Interp& interp, const std::string& logo_container, const std::string& title_label,
                        const fs::path& logo_path, const std::string& background, LogoWidgets& state) {
  if (logo_container.empty()) return;
  remove_logo(interp, logo_container, state);
  const std::optional<std::string> png = load_logo_png_for_display(logo_path);
  if (!png) return;
  try {
    state.logo_image = interp.call({"image", "create", "photo", "-format", "png", "-data", base::base64_encode(*png)});
    const std::string label = logo_label_path(logo_container);
    interp.call({"label", label, "-image", state.logo_image, "-background", background});
    state.logo_label = label;
    std::vector<tk::Obj> pack = {"pack", label,   "-side",
                                 "left", "-padx", tk::Obj::list(std::vector<std::string>{"0", "10"})};
    if (!title_label.empty()) {
      pack.emplace_back("-before");
      pack.emplace_back(title_label);
    }
    interp.call(pack);
  } catch (const std::exception& e) {
    base::print_line("Fehler beim Laden des Logos: " + error_text(e));
    remove_logo(interp, logo_container, state);
  }
}

} // namespace app
