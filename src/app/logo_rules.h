// The rules of the logo that the agent and the logo converter program (quorvel-logo-convert) share: the
// size an image is scaled to, the largest image either of them decodes, how the agent and the converter
// talk, and the wording of file errors. Tk-free and free of the image library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace app {

/// The most pixels (width times height) an image may have to be decoded as a logo. A logo is shown 40
/// pixels high, so nothing near this is needed; the limit keeps a file that is small on disk but huge
/// in pixels (a few KB of compressed zeros can claim 20,000 x 20,000) from taking gigabytes and seconds.
/// 36 megapixels still takes a 6000 x 6000 image or a 24-megapixel camera photo.
inline constexpr std::int64_t LOGO_PIXEL_LIMIT = 36'000'000;

/// Whether an image of `width` x `height` pixels is over LOGO_PIXEL_LIMIT (negative sizes count as over).
bool over_logo_pixel_limit(std::int64_t width, std::int64_t height);

/// The one-line text that refuses an image of `width` x `height` pixels for being over the limit.
std::string logo_too_large_text(std::int64_t width, std::int64_t height);

/// The size (width, LOGO_TARGET_HEIGHT) an image of `width` x `height` is scaled to: a height of 0
/// counts as the target height; the width is scaled in proportion, rounded half to even, at least 1; a
/// width of 0 or less gives the target height. An image already that high keeps its size unresampled.
std::pair<int, int> logo_target_size(int width, int height);

// --- the converter program -----------------------------------------------------------------------------
//
// quorvel-logo-convert INPUT OUTPUT MODE reads the image file INPUT and writes the PNG to OUTPUT (replaced
// in one step). MODE "display" scales to the logo height keeping the colour layout, "store" also converts
// to 8-bit RGBA: what is stored as the user's logo. Paths are UTF-8. The exit status tells the outcome;
// on a failure standard error holds one line of text.

/// The converter's file name beside the agent's executable ("quorvel-logo-convert", ".exe" on Windows).
std::string logo_converter_file_name(bool windows);

inline constexpr std::string_view LOGO_MODE_DISPLAY = "display";
inline constexpr std::string_view LOGO_MODE_STORE = "store";

inline constexpr int LOGO_EXIT_SUCCESS = 0;
/// Anything else that failed: damaged data, an image over the pixel limit, a file that cannot be read or
/// written, wrong arguments. Every exit status other than the two named here counts as this.
inline constexpr int LOGO_EXIT_ERROR = 1;
/// The file holds no image of an accepted kind: the "invalid" outcome.
inline constexpr int LOGO_EXIT_INVALID = 3;

// --- files ---------------------------------------------------------------------------------------------

/// The largest image file read as a logo: a photo of LOGO_PIXEL_LIMIT pixels in a compressed format fits.
inline constexpr std::size_t MAX_LOGO_FILE_BYTES = 64u << 20;

/// The whole file (a regular file of at most MAX_LOGO_FILE_BYTES), or a std::filesystem::filesystem_error
/// that names it.
std::string read_logo_file(const std::filesystem::path& path);

/// One line for a failure: file-system errors in our own wording with the path in UTF-8 (what() may use
/// the ANSI code page), anything else as its what().
std::string logo_error_text(const std::exception& e);

} // namespace app
