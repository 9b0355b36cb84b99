// The booth's logo: choosing the file to show at start, scaling to the header height, storing a newly
// chosen image as the per-user logo (an RGBA PNG) and showing it in the main window's header.
// StatusAgentApp's logo members are thin wrappers over these functions.
//
// The agent links no image library. A stored PNG that is already the logo's height is handed to Tk's own
// PNG reader once its header has been checked; every other image is converted by the logo converter
// program (logo_convert_main.cpp) run as a child process, which opens only the common raster formats
// (PNG, JPEG, GIF, BMP, WebP, TIFF) and refuses vector, document and other kinds. No image over
// LOGO_PIXEL_LIMIT (logo_rules.h) is ever decoded: it is refused as an "error".
//
// Thread rule: the file and image functions may run on any thread; refresh_logo_image (Tk) runs on the
// GUI thread only.
#pragma once

#include "app/logo_rules.h"
#include "platform/system.h"
#include "tk/interp.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace app {

/// The Tk names of the logo on display; both empty while no logo is shown.
struct LogoWidgets {
  /// The photo image the label shows.
  std::string logo_image;
  /// The label in the header that shows it.
  std::string logo_label;
};

/// How storing a new logo ended.
enum class LogoUpdateStatus {
  Success,
  Invalid, ///< the file is no image of an accepted kind
  Error,   ///< anything else failed; the result's `error` says what
};

/// The status word: "success", "invalid" or "error".
std::string_view to_string(LogoUpdateStatus status);

/// The result of storing a new logo: (Success, none), (Invalid, none) or (Error, the text of the failure).
struct LogoUpdateResult {
  LogoUpdateStatus status = LogoUpdateStatus::Error;
  std::optional<std::string> error;
};

/// How the agent runs the logo converter program.
struct LogoConverter {
  platform::System* system = nullptr;
  std::filesystem::path program;
  /// A conversion that takes longer is ended and counts as an error. Images within the pixel limit
  /// take well under a second.
  std::chrono::milliseconds timeout{15000};
};

/// The converter installed beside the agent's executable in `program_dir`.
LogoConverter logo_converter_in(platform::System& system, const std::filesystem::path& program_dir);

/// The header's logo: where the per-user and the packaged logo live, which file is shown, the widgets
/// that show it and the converter every logo goes through. GUI thread: set at construction, then changed
/// only by a new logo and by the configuration archive's import, both there.
struct LogoState {
  /// The per-user logo in the configuration folder.
  std::filesystem::path logo_storage_path;
  /// The logo installed with the program, shown until a per-user logo exists.
  std::filesystem::path packaged_logo_path;
  /// The file shown: one of the two above.
  std::filesystem::path logo_path;
  /// The photo image on display and its label.
  LogoWidgets widgets;
  /// The converter program beside the executable, for every logo that must be converted or scaled.
  LogoConverter converter;
};

/// What the first bytes of a file say about it as a PNG.
struct PngHeader {
  enum class Status {
    Ok,      ///< a PNG signature and a well-formed IHDR chunk: width and height are set
    NotPng,  ///< no PNG signature
    Damaged, ///< the signature, but no readable IHDR chunk after it (too short, wrong chunk, zero size)
  };
  Status status = Status::NotPng;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

/// Reads the header from the start of a PNG's bytes (33 are enough; more are ignored).
PngHeader read_png_header(std::string_view first_bytes);

/// Why the file at `file_path` may not be stored as the user's logo as it is: it cannot be read, is no
/// PNG, has a damaged PNG header, or is over the pixel limit. None when it may. Reads only the header.
std::optional<std::string> stored_logo_refusal(const std::filesystem::path& file_path);

/// Why the file at `file_path` may not be imported as the user's logo: what stored_logo_refusal says, or
/// why the main window could not show it, found by reading it as the window does (its header, the pixel
/// limit, the converter's copy when it is not the logo's height, and Tk's PNG reader over the whole
/// data), so damaged image data behind a good header is refused too. None when it shows. GUI thread only.
std::optional<std::string> imported_logo_refusal(tk::Interp& interp, const LogoConverter& converter,
                                                 const std::filesystem::path& file_path);

/// The logo file to show at start. On a first start (no file at `logo_storage_path`) it creates that
/// file's folder and copies the packaged logo there, keeping its time stamps; failures are printed as
/// warnings. Returns `logo_storage_path` when a file exists there now, else `packaged_logo_path`.
/// Never throws; an existing per-user file is neither replaced nor examined.
std::filesystem::path _initialize_logo_path(const std::filesystem::path& logo_storage_path,
                                            const std::filesystem::path& packaged_logo_path);

/// Has `converter` open `file_path`, scale it to the logo height and convert it to 8-bit RGBA, then
/// writes the PNG to `logo_storage_path` (creating its folder when missing), replacing the file there in
/// one step. `file_path` may be `logo_storage_path` itself: the file is read completely before it is
/// written. On any failure the stored file stays as it was. Prints nothing and never throws.
LogoUpdateResult store_logo_from_file(const LogoConverter& converter, const std::filesystem::path& file_path,
                                      const std::filesystem::path& logo_storage_path);

/// The logo at `logo_path` scaled to the logo height, as PNG bytes for a Tk photo image: the file itself
/// when it is a PNG of the logo's height, else what `converter` makes of it. None when the path is empty
/// or no file exists there ("Logo-Datei nicht gefunden: " and the path is printed) or the file cannot be
/// opened as an accepted image or is over the pixel limit ("Fehler beim Laden des Logos: " and the
/// error). Never throws.
std::optional<std::string> load_logo_png_for_display(const LogoConverter& converter,
                                                     const std::filesystem::path& logo_path);

/// Rebuilds the logo label in `logo_container` from `logo_path`: removes the old label and its photo
/// image, then (when the logo loads) makes a new photo image and a label on `background`, packed side
/// left, 10 pixels before `title_label` (simply side left when `title_label` is empty). With an empty
/// `logo_container` (main window not built yet) it does nothing. Failures are printed, never thrown;
/// after one `state` is empty and the title stands alone. GUI thread only.
void refresh_logo_image(tk::Interp& interp, const LogoConverter& converter, const std::string& logo_container,
                        const std::string& title_label, const std::filesystem::path& logo_path,
                        const std::string& background, LogoWidgets& state);

} // namespace app
