// The booth's logo: choosing the file to show at start, scaling to the header height, storing a newly
// chosen image as the per-user logo (an RGBA PNG) and showing it in the main window's header.
// StatusAgentApp's logo members are thin wrappers over these functions.
//
// Image work is done by libvips (logo_image.cpp), which is started lazily once per process. Only the common raster
// formats are opened (PNG, JPEG, GIF, BMP, WebP, TIFF); vector, document and other loaders are refused.
//
// Thread rule: the file and image functions may run on any thread; refresh_logo_image (Tk) runs on the
// GUI thread only.
#pragma once

#include "tk/interp.h"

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

/// Starts libvips for this process on the first call (later calls return at once), with the untrusted
/// loaders blocked and the operation cache off. Any thread. Throws std::runtime_error when it cannot start.
void ensure_image_library_started();

/// The logo file to show at start. On a first start (no file at `logo_storage_path`) it creates that
/// file's folder and copies the packaged logo there, keeping its time stamps; failures are printed as
/// warnings. Returns `logo_storage_path` when a file exists there now, else `packaged_logo_path`.
/// Never throws; an existing per-user file is neither replaced nor examined.
std::filesystem::path _initialize_logo_path(const std::filesystem::path& logo_storage_path,
                                            const std::filesystem::path& packaged_logo_path);

/// The size (width, LOGO_TARGET_HEIGHT) an image of `width` x `height` is scaled to: a height of 0
/// counts as the target height; the width is scaled in proportion, rounded half to even, at least 1; a
/// width of 0 or less gives the target height. An image already that high keeps its size unresampled.
std::pair<int, int> logo_target_size(int width, int height);

/// Opens `file_path`, scales it to the logo height, converts it to 8-bit RGBA and writes it as a PNG to
/// `logo_storage_path` (creating its folder when missing), replacing the file there in one step.
/// `file_path` may be `logo_storage_path` itself: the file is read completely before it is written.
/// Prints nothing and never throws.
LogoUpdateResult store_logo_from_file(const std::filesystem::path& file_path,
                                      const std::filesystem::path& logo_storage_path);

/// The logo at `logo_path` scaled to the logo height, as PNG bytes for a Tk photo image. None when the
/// path is empty or no file exists there ("Logo-Datei nicht gefunden: " and the path is printed) or the
/// file cannot be opened as an accepted image ("Fehler beim Laden des Logos: " and the error). Never throws.
std::optional<std::string> load_logo_png_for_display(const std::filesystem::path& logo_path);

/// Rebuilds the logo label in `logo_container` from `logo_path`: removes the old label and its photo
/// image, then (when the logo loads) makes a new photo image and a label on `background`, packed side
/// left, 10 pixels before `title_label` (simply side left when `title_label` is empty). With an empty
/// `logo_container` (main window not built yet) it does nothing. Failures are printed, never thrown;
/// after one `state` is empty and the title stands alone. GUI thread only.
void refresh_logo_image(tk::Interp& interp, const std::string& logo_container, const std::string& title_label,
                        const std::filesystem::path& logo_path, const std::string& background, LogoWidgets& state);

} // namespace app
