#include "app/logo.h"

#include "app/constants.h"
#include "base/atomic_file.h"
#include "base/crypto.h"
#include "base/file.h"
#include "base/log.h"
#include "base/path_text.h"
#include "base/temp_file.h"
#include "base/text.h"

#include <array>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

namespace app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view PNG_SIGNATURE = "\x89PNG\r\n\x1A\n";
// Signature (8), the IHDR chunk's length and type (8), width and height (8), the rest of IHDR (5) and
// its CRC (4).
constexpr std::size_t PNG_HEADER_BYTES = 33;

// Reads four bytes from `at`, highest first: 00 00 01 2C gives 300. The 64-bit result keeps values
// with the top bit set positive, and the cast stops bytes above 7F from being sign-extended. The
// caller must make sure that at + 4 bytes exist.
std::int64_t big_endian_32(std::string_view bytes, std::size_t at) {
  std::int64_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

/// The header of the PNG file at `path`, or a std::filesystem::filesystem_error that names it.
PngHeader file_png_header(const fs::path& path) {
  return read_png_header(base::bytes_or_throw(base::read_file_start(path, PNG_HEADER_BYTES), path));
}

/// The header's verdict as a refusal: none for a PNG within the pixel limit.
std::optional<std::string> png_refusal(const PngHeader& header) {
  switch (header.status) {
  case PngHeader::Status::NotPng:
    return "not a PNG file";
  case PngHeader::Status::Damaged:
    return "damaged PNG header";
  case PngHeader::Status::Ok:
    break;
  }
  // Only an Ok header gets here; the other states hold no usable width and height.
  if (over_logo_pixel_limit(header.width, header.height)) return logo_too_large_text(header.width, header.height);
  return std::nullopt;
}

/// What the converter made of a file: the PNG on success, else the line it gave.
struct Conversion {
  // Starts as Error, so the failure branches of run_converter need to fill in only the text.
  LogoUpdateStatus status = LogoUpdateStatus::Error;
  std::string png_or_error;
};

/// A name in the temporary folder that no other conversion (of this or another process) uses.
fs::path conversion_output_path(const LogoConverter& converter) {
  return converter.system->temp_dir() / ("quorvel-logo-" + base::random_name_part() + ".png");
}

// Passes the input, a fresh output path and the mode to the converter and judges the outcome by
// its exit code. Failures of the run come back as a Conversion, but building the output path lies
// outside the try, so its exceptions reach the callers, which catch them.
Conversion run_converter(const LogoConverter& converter, const fs::path& input, std::string_view mode) {
  // Must come first: conversion_output_path dereferences the system pointer.
  if (!converter.system) return {LogoUpdateStatus::Error, "no logo converter"};
  const fs::path output = conversion_output_path(converter);
  platform::RunOptions options;
  options.timeout = converter.timeout;
  options.capture_stdout = false;
  Conversion conversion;
  try {
    const platform::RunResult result =
        converter.system->run({base::path_to_utf8(converter.program), base::path_to_utf8(input),
                               base::path_to_utf8(output), std::string(mode)},
                              options);
    if (result.exit_code == LOGO_EXIT_SUCCESS) {
      // If reading the output throws, the assignment never happens and the status stays Error.
      conversion = {LogoUpdateStatus::Success, read_logo_file(output)};
    } else {
      const std::string line = base::one_line(base::trim(result.err), "; ");
      // Only this one exit code blames the picture; every other failure code counts as a failure
      // of the conversion.
      conversion.status = result.exit_code == LOGO_EXIT_INVALID ? LogoUpdateStatus::Invalid : LogoUpdateStatus::Error;
      conversion.png_or_error =
          line.empty() ? "logo converter failed (exit status " + std::to_string(result.exit_code) + ")" : line;
    }
  } catch (const platform::ProcessError& e) {
    switch (e.kind()) {
    case platform::ProcessError::Kind::NotFound:
      conversion.png_or_error = "logo converter not found: " + base::path_to_utf8(converter.program);
      break;
    case platform::ProcessError::Kind::TimedOut:
      // Integer division drops the fraction: a count of 1500 is reported as 1 s.
      conversion.png_or_error =
          "image conversion took longer than " + std::to_string(converter.timeout.count() / 1000) + " s";
      break;
    case platform::ProcessError::Kind::StartFailed:
      conversion.png_or_error = base::one_line(e.what(), "; ");
      break;
    }
  } catch (const std::exception& e) {
    conversion.png_or_error = logo_error_text(e);
  }
  // Runs after success and after the failures caught above. The PNG is already in memory, and the
  // error code keeps a missing output file from throwing.
  std::error_code ec;
  fs::remove(output, ec);
  return conversion;
}

// --- Tk -----------------------------------------------------------------------------------------------

std::string logo_label_path(const std::string& container) {
  // The root window "." already is the separator, so it gives ".logo_label", while ".top" gives
  // ".top.logo_label".
  return (container == "." ? std::string() : container) + ".logo_label";
}

/// Removes the label and its photo image; a photo image is never freed otherwise, so every refresh
/// would leave one more behind. Never throws.
void remove_logo(tk::Interp& interp, const std::string& container, LogoWidgets& state) {
  // The path built from the container also finds a label that was never recorded in `state`; the
  // recorded one is added when it belongs to another container.
  std::vector<std::string> labels = {logo_label_path(container)};
  if (!state.logo_label.empty() && state.logo_label != labels.front()) labels.push_back(state.logo_label);
  for (const auto& label : labels) {
    try {
      if (interp.window_exists(label)) interp.call({"destroy", label});
    } catch (const std::exception&) {
    }
  }
  // Comes after the labels, because Tk keeps a deleted image's data for as long as a widget still
  // shows it.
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

// An existing storage file is left alone; otherwise the packaged logo is copied there. Failures
// are only printed, and the packaged path is then the fallback, returned without a check that it
// exists.
fs::path _initialize_logo_path(const fs::path& logo_storage_path, const fs::path& packaged_logo_path) {
  std::error_code ec;
  if (!fs::exists(logo_storage_path, ec)) {
    try {
      if (!logo_storage_path.parent_path().empty()) fs::create_directories(logo_storage_path.parent_path());
    } catch (const std::exception& e) {
      base::print_line("Warnung: Konnte Logo-Verzeichnis nicht erstellen: " + logo_error_text(e));
    }
    if (fs::exists(packaged_logo_path, ec)) {
      try {
        base::copy_keeping_time_stamps(packaged_logo_path, logo_storage_path, MAX_LOGO_FILE_BYTES);
      } catch (const std::exception& e) {
        base::print_line("Warnung: Konnte Standardlogo nicht kopieren: " + logo_error_text(e));
      }
    }
  }
  return fs::exists(logo_storage_path, ec) ? logo_storage_path : packaged_logo_path;
}

// The converter keeps a pointer to `system`, which must therefore outlive it.
LogoConverter logo_converter_in(platform::System& system, const fs::path& program_dir) {
  LogoConverter converter;
  converter.system = &system;
  converter.program = program_dir / logo_converter_file_name(system.is_windows());
  return converter;
}

PngHeader read_png_header(std::string_view first_bytes) {
  PngHeader header;
  if (first_bytes.substr(0, PNG_SIGNATURE.size()) != PNG_SIGNATURE) return header;
  header.status = PngHeader::Status::Damaged;
  // The length test has to stay first, since the reads behind it do not check bounds. Width and
  // height end at byte 24, so 20 bytes with a correct signature count as Damaged.
  if (first_bytes.size() < 24 || big_endian_32(first_bytes, 8) != 13 || first_bytes.substr(12, 4) != "IHDR") {
    return header;
  }
  const std::int64_t width = big_endian_32(first_bytes, 16);
  const std::int64_t height = big_endian_32(first_bytes, 20);
  if (width == 0 || height == 0) return header;
  header = {PngHeader::Status::Ok, width, height};
  return header;
}

// Looks at the header only and runs no converter. A file that cannot be read is a refusal too, not
// an exception.
std::optional<std::string> stored_logo_refusal(const fs::path& file_path) {
  try {
    return png_refusal(file_png_header(file_path));
  } catch (const std::exception& e) {
    return "cannot read the image header: " + logo_error_text(e);
  }
}

LogoUpdateResult store_logo_from_file(const LogoConverter& converter, const fs::path& file_path,
                                      const fs::path& logo_storage_path) {
  try {
    // The converter reads the file completely and writes elsewhere: the storage file may be the input.
    Conversion conversion = run_converter(converter, file_path, LOGO_MODE_STORE);
    // The converter's line is dropped here; the status alone tells the caller that the picture was
    // at fault.
    if (conversion.status == LogoUpdateStatus::Invalid) return {LogoUpdateStatus::Invalid, std::nullopt};
    if (conversion.status == LogoUpdateStatus::Error) return {LogoUpdateStatus::Error, conversion.png_or_error};
    if (!logo_storage_path.parent_path().empty()) fs::create_directories(logo_storage_path.parent_path());
    // Reached only with a finished PNG in hand, so a failed conversion leaves the stored logo as
    // it was.
    base::write_file_atomically(logo_storage_path, conversion.png_or_error);
    return {LogoUpdateStatus::Success, std::nullopt};
  } catch (const std::exception& e) {
    return {LogoUpdateStatus::Error, logo_error_text(e)};
  } catch (...) {
    return {LogoUpdateStatus::Error, "unknown failure"};
  }
}

namespace {

/// The PNG bytes the header's photo image is made from: the file itself when it is a PNG of the logo's
/// height, else what the converter makes of it. Throws std::runtime_error (or a file-system error) with
/// the reason it cannot be had.
std::string display_png(const LogoConverter& converter, const fs::path& logo_path) {
  const PngHeader header = file_png_header(logo_path);
  if (header.status == PngHeader::Status::Damaged) throw std::runtime_error("damaged PNG header");
  if (header.status == PngHeader::Status::Ok) {
    if (over_logo_pixel_limit(header.width, header.height)) {
      throw std::runtime_error(logo_too_large_text(header.width, header.height));
    }
    // Already the logo's height: Tk reads the PNG itself, no conversion needed.
    if (header.height == LOGO_TARGET_HEIGHT) return read_logo_file(logo_path);
  }
  Conversion conversion = run_converter(converter, logo_path, LOGO_MODE_DISPLAY);
  if (conversion.status != LogoUpdateStatus::Success) throw std::runtime_error(conversion.png_or_error);
  return std::move(conversion.png_or_error);
}

/// A new Tk photo image of the PNG `png`, decoded whole; its name. Throws tk::TclError when Tk's reader
/// refuses the data.
std::string create_photo_image(tk::Interp& interp, const std::string& png) {
  return interp.call({"image", "create", "photo", "-format", "png", "-data", base::base64_encode(png)});
}

} // namespace

std::optional<std::string> imported_logo_refusal(tk::Interp& interp, const LogoConverter& converter,
                                                 const fs::path& file_path) {
  if (std::optional<std::string> refusal = stored_logo_refusal(file_path)) return refusal;
  try {
    interp.call({"image", "delete", create_photo_image(interp, display_png(converter, file_path))});
    return std::nullopt;
  } catch (const std::exception& e) {
    return "the image cannot be shown: " + logo_error_text(e);
  }
}

std::optional<std::string> load_logo_png_for_display(const LogoConverter& converter, const fs::path& logo_path) {
  std::error_code ec;
  if (logo_path.empty() || !fs::exists(logo_path, ec)) {
    base::print_line("Logo-Datei nicht gefunden: " + base::path_to_utf8(logo_path));
    return std::nullopt;
  }
  try {
    return display_png(converter, logo_path);
  } catch (const std::exception& e) {
    base::print_line("Fehler beim Laden des Logos: " + logo_error_text(e));
  } catch (...) {
    base::print_line("Fehler beim Laden des Logos: unknown failure");
  }
  return std::nullopt;
}

void refresh_logo_image(tk::Interp& interp, const LogoConverter& converter, const std::string& logo_container,
                        const std::string& title_label, const fs::path& logo_path, const std::string& background,
                        LogoWidgets& state) {
  if (logo_container.empty()) return;
  remove_logo(interp, logo_container, state);
  const std::optional<std::string> png = load_logo_png_for_display(converter, logo_path);
  if (!png) return;
  try {
    state.logo_image = create_photo_image(interp, *png);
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
    base::print_line("Fehler beim Laden des Logos: " + logo_error_text(e));
    remove_logo(interp, logo_container, state);
  }
}

} // namespace app
