// The image work of the logo converter program (logo_convert_main.cpp): opening a file's bytes with only
// the accepted loaders, scaling to the logo height and writing PNG. The agent itself never links it: it
// runs the converter as a child process (app/logo.h), so a broken or huge image cannot take the kiosk
// window down and the start does not load the image library. Any thread; the library is started on first use.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace app {

/// Starts the image library for this process on the first call (later calls return at once). Throws
/// std::runtime_error when it cannot start.
void ensure_image_library_started();

} // namespace app

namespace app::logo_image {

/// The bytes hold no image, or one of a kind we do not open: the "invalid" outcome, not a failure.
class NotAnImage : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// The image in `bytes` scaled to LOGO_TARGET_HEIGHT (see logo_target_size), as PNG in its own colour
/// layout: what the header shows. Throws NotAnImage when no accepted loader takes the bytes or their
/// header does not parse, std::runtime_error (one line of text) when the header shows more pixels than
/// LOGO_PIXEL_LIMIT (app/logo_rules.h; nothing is decoded then), when the pixel data is damaged or a step
/// of the image library fails.
std::string scaled_png(std::string_view bytes);

/// As scaled_png, converted to 8-bit RGBA first (transparency kept): what is stored as the user's logo.
std::string scaled_rgba_png(std::string_view bytes);

} // namespace app::logo_image
