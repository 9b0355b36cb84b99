// The image work behind app/logo.h, done with libvips: opening a chosen file's bytes with only the
// accepted loaders, scaling to the logo height and writing PNG. Private to the logo code (logo.cpp);
// libvips' types stay inside logo_image.cpp. Any thread; libvips is started on first use.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace app::logo_image {

/// The bytes hold no image, or one of a kind we do not open: the "invalid" outcome, not a failure.
class NotAnImage : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// The image in `bytes` scaled to LOGO_TARGET_HEIGHT (see logo_target_size), as PNG in its own colour
/// layout: what the header shows. Throws NotAnImage when no accepted loader takes the bytes or their
/// header does not parse, std::runtime_error (one line of text) when the pixel data is damaged or a
/// step of the image library fails.
std::string scaled_png(std::string_view bytes);

/// As scaled_png, converted to 8-bit RGBA first (transparency kept): what is stored as the user's logo.
std::string scaled_rgba_png(std::string_view bytes);

} // namespace app::logo_image
