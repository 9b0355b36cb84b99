#include "app/logo_image.h"

#include "app/constants.h"
#include "app/logo_rules.h"
#include "base/text.h"

#include <vips/vips.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <string>

namespace app {

namespace {

using logo_image::NotAnImage;

/// Takes libvips' pending error text and clears it, so the next failure does not repeat it. Its lines
/// become clauses of one line: the text ends up in one printed line or one message box.
std::string take_vips_error() {
  std::string text = base::one_line(vips_error_buffer(), "; ");
  vips_error_clear();
  return text.empty() ? "image library error" : text;
}

[[noreturn]] void fail_vips() { throw std::runtime_error(take_vips_error()); }

struct ImageUnref {
  void operator()(VipsImage* image) const {
    if (image) g_object_unref(image);
  }
};
using Image = std::unique_ptr<VipsImage, ImageUnref>;

Image share(VipsImage* image) {
  g_object_ref(image);
  return Image(image);
}

// libvips' own warnings (a damaged tile, a truncated file) would go to standard error; the failure
// itself reaches the caller through the error buffer, and this part prints only its own lines.
void drop_vips_warning(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// The loaders for the common raster formats, by the name of the operation libvips picks for the bytes.
constexpr std::array<std::string_view, 5> ACCEPTED_LOADERS = {"pngload_buffer", "jpegload_buffer", "gifload_buffer",
                                                              "webpload_buffer", "tiffload_buffer"};
// libvips has no BMP loader of its own: BMP goes through its ImageMagick loader, which can read many
// more (and riskier) formats. It is allowed only for bytes that start with BMP's own signature "BM", so
// ImageMagick only ever sees what it decodes as a bitmap.
constexpr std::string_view BMP_LOADER = "magickload_buffer";

bool loader_accepted(std::string_view loader, std::string_view bytes) {
  if (std::find(ACCEPTED_LOADERS.begin(), ACCEPTED_LOADERS.end(), loader) != ACCEPTED_LOADERS.end()) return true;
  return loader == BMP_LOADER && bytes.substr(0, 2) == "BM";
}

/// Opens an image from bytes held in memory and decodes all its pixels at once. Reading from memory
/// instead of the file means the file is closed before anything is written (the current logo can be
/// chosen again, also on Windows, where an open file cannot be replaced), and no lazily read pixels
/// depend on `bytes` later. Throws NotAnImage when no accepted loader takes the bytes or their header
/// does not parse, std::runtime_error when the pixel data is damaged.
Image open_logo_image(std::string_view bytes) {
  ensure_image_library_started();
  const char* type_name = vips_foreign_find_load_buffer(bytes.data(), bytes.size());
  if (!type_name) {
    vips_error_clear();
    throw NotAnImage("unknown image format");
  }
  const char* found = vips_nickname_find(g_type_from_name(type_name));
  const std::string loader = found ? found : type_name;
  if (!loader_accepted(loader, bytes)) throw NotAnImage("image format not accepted (" + loader + ")");

  // A truncated file is damaged data, not a logo with a black lower part.
  VipsImage* header = vips_image_new_from_buffer(bytes.data(), bytes.size(), "", "access", VIPS_ACCESS_RANDOM,
                                                 "fail_on", VIPS_FAIL_ON_TRUNCATED, nullptr);
  if (!header) throw NotAnImage(take_vips_error());
  Image opened(header);
  // libvips chose again when loading; it must have been the loader checked above.
  const char* used = nullptr;
  if (vips_image_get_string(opened.get(), "vips-loader", &used) != 0 || !used || loader != used) {
    vips_error_clear();
    throw NotAnImage("image format not accepted");
  }
  // Only the header is read so far: refuse a huge image before its pixels take memory and time.
  const int width = vips_image_get_width(opened.get());
  const int height = vips_image_get_height(opened.get());
  if (over_logo_pixel_limit(width, height)) throw std::runtime_error(logo_too_large_text(width, height));
  VipsImage* decoded = vips_image_copy_memory(opened.get());
  if (!decoded) fail_vips();
  return Image(decoded);
}

/// A new image LOGO_TARGET_HEIGHT pixels high, of the same format and bands; the input is not changed.
Image _prepare_logo_image(VipsImage* image) {
  const int width = vips_image_get_width(image);
  const int height = vips_image_get_height(image);
  const auto [target_width, target_height] = logo_target_size(width, height);
  if (height == LOGO_TARGET_HEIGHT) return share(image); // already the right height: no resampling

  Image work = share(image);
  VipsImage* out = nullptr;
  // Transparent pixels must not bleed their colour into their neighbours: scale premultiplied.
  const bool has_alpha = vips_image_hasalpha(image);
  if (has_alpha) {
    if (vips_premultiply(work.get(), &out, nullptr)) fail_vips();
    work.reset(out);
  }
  // Lanczos-3 when shrinking; when enlarging libvips chooses its own interpolator for that kernel.
  if (vips_resize(work.get(), &out, static_cast<double>(target_width) / width, "vscale",
                  static_cast<double>(target_height) / height, "kernel", VIPS_KERNEL_LANCZOS3, nullptr)) {
    fail_vips();
  }
  work.reset(out);
  if (has_alpha) {
    if (vips_unpremultiply(work.get(), &out, nullptr)) fail_vips();
    work.reset(out);
  }
  if (vips_image_get_format(work.get()) != vips_image_get_format(image)) {
    if (vips_band_format_isint(vips_image_get_format(image)) &&
        !vips_band_format_isint(vips_image_get_format(work.get()))) {
      if (vips_round(work.get(), &out, VIPS_OPERATION_ROUND_RINT, nullptr)) fail_vips();
      work.reset(out);
    }
    if (vips_cast(work.get(), &out, vips_image_get_format(image), nullptr)) fail_vips();
    work.reset(out);
  }
  // libvips rounds the output size its own way (101 x 80 may come out 51 wide, not 50): cut off or
  // repeat the last pixel column or row so the size is exactly the target.
  int got_width = vips_image_get_width(work.get());
  int got_height = vips_image_get_height(work.get());
  if (got_width > target_width || got_height > target_height) {
    if (vips_crop(work.get(), &out, 0, 0, std::min(got_width, target_width), std::min(got_height, target_height),
                  nullptr)) {
      fail_vips();
    }
    work.reset(out);
  }
  got_width = vips_image_get_width(work.get());
  got_height = vips_image_get_height(work.get());
  if (got_width < target_width || got_height < target_height) {
    if (vips_embed(work.get(), &out, 0, 0, target_width, target_height, "extend", VIPS_EXTEND_COPY, nullptr)) {
      fail_vips();
    }
    work.reset(out);
  }
  return work;
}

/// 8 bits each of red, green, blue and alpha, whatever the source layout (grey, palette, CMYK, 16 bit).
/// Transparency is kept, nothing is flattened onto a background.
Image to_rgba8(VipsImage* image) {
  VipsImage* out = nullptr;
  if (vips_colourspace(image, &out, VIPS_INTERPRETATION_sRGB, nullptr)) fail_vips();
  Image work(out);
  if (vips_image_get_format(work.get()) != VIPS_FORMAT_UCHAR) {
    if (vips_cast(work.get(), &out, VIPS_FORMAT_UCHAR, nullptr)) fail_vips();
    work.reset(out);
  }
  const int bands = vips_image_get_bands(work.get());
  if (bands == 3) {
    if (vips_bandjoin_const1(work.get(), &out, 255.0, nullptr)) fail_vips();
    work.reset(out);
  } else if (bands > 4) {
    if (vips_extract_band(work.get(), &out, 0, "n", 4, nullptr)) fail_vips();
    work.reset(out);
  } else if (bands != 4) {
    throw std::runtime_error("cannot convert the image to RGBA (" + std::to_string(bands) + " bands)");
  }
  return work;
}

std::string png_bytes(VipsImage* image) {
  void* buffer = nullptr;
  size_t length = 0;
  if (vips_pngsave_buffer(image, &buffer, &length, "strip", TRUE, nullptr)) fail_vips();
  std::string bytes(static_cast<const char*>(buffer), length);
  g_free(buffer);
  return bytes;
}

} // namespace

void ensure_image_library_started() {
  static std::once_flag once;
  static std::string failure;
  std::call_once(once, [] {
    if (VIPS_INIT("quorvel") != 0) {
      failure = "image library could not start: " + take_vips_error();
      return;
    }
    // Operations are cached by their arguments; a buffer address reused for other bytes must never
    // bring back an old image, and the logo is too small to gain from caching.
    vips_cache_set_max(0);
    // With several worker threads libvips 8.14 now and then loses the read error of a damaged file and
    // hands back black pixels as a success; one worker reports it every time, and a logo is small.
    vips_concurrency_set(1);
#if VIPS_MAJOR_VERSION > 8 || (VIPS_MAJOR_VERSION == 8 && VIPS_MINOR_VERSION >= 13)
    // A chosen file is outside input: no loader libvips itself calls unsafe for it (SVG, PDF, ...) may
    // run. The ImageMagick buffer loader is let through here for BMP only; loader_accepted() guards it.
    vips_block_untrusted_set(TRUE);
    // The block list goes by type name, which differs between ImageMagick 6 and 7: find it by nickname.
    if (const GType bmp_loader = vips_type_find("VipsOperation", std::string(BMP_LOADER).c_str())) {
      vips_operation_block_set(g_type_name(bmp_loader), FALSE);
    }
#endif
    g_log_set_handler("VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE), drop_vips_warning,
                      nullptr);
  });
  if (!failure.empty()) throw std::runtime_error(failure);
}

namespace logo_image {

std::string scaled_png(std::string_view bytes) {
  Image image = open_logo_image(bytes);
  Image scaled = _prepare_logo_image(image.get());
  return png_bytes(scaled.get());
}

std::string scaled_rgba_png(std::string_view bytes) {
  Image image = open_logo_image(bytes);
  Image scaled = _prepare_logo_image(image.get());
  Image rgba = to_rgba8(scaled.get());
  return png_bytes(rgba.get());
}

} // namespace logo_image

} // namespace app
