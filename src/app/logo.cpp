#include "app/logo.h"

#include "app/constants.h"
#include "base/atomic_file.h"
#include "base/log.h"
#include "base/path_text.h"

#include <vips/vips.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace app {

namespace fs = std::filesystem;

namespace {

// --- errors -------------------------------------------------------------------------------------------

/// The file holds no image, or one of a kind we do not open: the "invalid" outcome, not a failure.
class NotAnImage : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// Error texts end up in one printed line or one message box: no line breaks inside.
std::string one_line(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      if (!out.empty() && out.back() != ' ') out += "; ";
      continue;
    }
    out += c;
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == ';')) out.pop_back();
  return out;
}

/// Takes libvips' pending error text and clears it, so the next failure does not repeat it.
std::string take_vips_error() {
  std::string text = one_line(vips_error_buffer());
  vips_error_clear();
  return text.empty() ? "image library error" : text;
}

[[noreturn]] void fail_vips() { throw std::runtime_error(take_vips_error()); }

std::string error_text(const std::exception& e) {
  // Our own wording for file-system errors, with the path in UTF-8 (what() may use the ANSI code page).
  if (const auto* fe = dynamic_cast<const fs::filesystem_error*>(&e)) {
    std::string text = fe->code().message();
    if (!fe->path1().empty()) text += ": " + base::path_to_utf8(fe->path1());
    return one_line(text);
  }
  return one_line(e.what());
}

// --- libvips ------------------------------------------------------------------------------------------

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
constexpr std::array<std::string_view, 5> ACCEPTED_LOADERS = {
    "pngload_buffer", "jpegload_buffer", "gifload_buffer", "webpload_buffer", "tiffload_buffer"};
// libvips has no BMP loader of its own: BMP goes through its ImageMagick loader, which can read many
// more (and riskier) formats. It is allowed only for bytes that start with BMP's own signature "BM", so
// ImageMagick only ever sees what it decodes as a bitmap.
constexpr std::string_view BMP_LOADER = "magickload_buffer";

bool loader_accepted(std::string_view loader, std::string_view bytes) {
  if (std::find(ACCEPTED_LOADERS.begin(), ACCEPTED_LOADERS.end(), loader) != ACCEPTED_LOADERS.end()) return true;
  return loader == BMP_LOADER && bytes.substr(0, 2) == "BM";
}

std::string read_whole_file(const fs::path& path) {
  if (fs::is_directory(path)) {
    throw fs::filesystem_error("cannot read file", path, std::make_error_code(std::errc::is_a_directory));
  }
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    int err = errno != 0 ? errno : ENOENT;
    throw fs::filesystem_error("cannot open file", path, std::error_code(err, std::generic_category()));
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw fs::filesystem_error("cannot read file", path, std::make_error_code(std::errc::io_error));
  return bytes;
}

/// Opens an image from bytes held in memory and decodes all its pixels at once. Reading from memory
/// instead of the file means the file is closed before anything is written (the current logo can be
/// chosen again, also on Windows, where an open file cannot be replaced), and no lazily read pixels
/// depend on `bytes` later. Throws NotAnImage when no accepted loader takes the bytes or their header
/// does not parse, std::runtime_error when the pixel data is damaged.
Image open_logo_image(const std::string& bytes) {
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

// --- files --------------------------------------------------------------------------------------------

/// Copies `from` to `to` keeping its modification time (on POSIX systems its access time too). The copy
/// takes its name in one step, so an interrupted first start never leaves half a logo that later starts
/// would keep showing.
void copy_keeping_time_stamps(const fs::path& from, const fs::path& to) {
  base::write_file_atomically(to, read_whole_file(from));
#ifdef _WIN32
  fs::last_write_time(to, fs::last_write_time(from));
#else
  struct stat info {};
  if (::stat(from.c_str(), &info) != 0) {
    throw fs::filesystem_error("cannot read time stamps", from, std::error_code(errno, std::generic_category()));
  }
  const struct timespec times[2] = {info.st_atim, info.st_mtim};
  if (::utimensat(AT_FDCWD, to.c_str(), times, 0) != 0) {
    throw fs::filesystem_error("cannot set time stamps", to, std::error_code(errno, std::generic_category()));
  }
#endif
}

// --- Tk -----------------------------------------------------------------------------------------------

// Tk 8.6 photo images take their -data as base64 text.
std::string base64_encode(std::string_view bytes) {
  static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  auto byte = [&](size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out += ALPHABET[v >> 18 & 63];
    out += ALPHABET[v >> 12 & 63];
    out += ALPHABET[v >> 6 & 63];
    out += ALPHABET[v & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    const std::uint32_t v = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
    out += ALPHABET[v >> 18 & 63];
    out += ALPHABET[v >> 12 & 63];
    out += rest == 2 ? ALPHABET[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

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
    g_log_set_handler("VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
                      drop_vips_warning, nullptr);
  });
  if (!failure.empty()) throw std::runtime_error(failure);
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
        copy_keeping_time_stamps(packaged_logo_path, logo_storage_path);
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
      Image image = open_logo_image(bytes);
      Image scaled = _prepare_logo_image(image.get());
      Image rgba = to_rgba8(scaled.get());
      png = png_bytes(rgba.get());
    }
    if (!logo_storage_path.parent_path().empty()) fs::create_directories(logo_storage_path.parent_path());
    base::write_file_atomically(logo_storage_path, png);
    return {"success", std::nullopt};
  } catch (const NotAnImage&) {
    return {"invalid", std::nullopt};
  } catch (const std::exception& e) {
    return {"error", error_text(e)};
  } catch (...) {
    return {"error", "unknown failure"};
  }
}

std::optional<std::string> load_logo_png_for_display(const fs::path& logo_path) {
  std::error_code ec;
  if (logo_path.empty() || !fs::exists(logo_path, ec)) {
    base::print_line("Logo-Datei nicht gefunden: " + base::path_to_utf8(logo_path));
    return std::nullopt;
  }
  try {
    const std::string bytes = read_whole_file(logo_path);
    Image image = open_logo_image(bytes);
    Image scaled = _prepare_logo_image(image.get());
    return png_bytes(scaled.get());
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
    state.logo_image = interp.call({"image", "create", "photo", "-format", "png", "-data", base64_encode(*png)});
    const std::string label = logo_label_path(logo_container);
    interp.call({"label", label, "-image", state.logo_image, "-background", background});
    state.logo_label = label;
    std::vector<tk::Obj> pack = {"pack", label, "-side", "left", "-padx",
                                 tk::Obj::list(std::vector<std::string>{"0", "10"})};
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
