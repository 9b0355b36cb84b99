// The image work behind app/logo.h on Windows, with the Windows Imaging Component (part of every
// Windows): it decodes the accepted formats and writes PNG. WIC's own scaler has no Lanczos filter, so
// the pixels are resampled by base::resize_lanczos3, which follows the Linux build's conventions.
#include "app/logo_image.h"

#include "app/constants.h"
#include "app/logo_rules.h"
#include "base/lanczos.h"

#include <windows.h>

#include <objbase.h>
#include <wincodec.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string>

namespace app {

namespace {

using logo_image::NotAnImage;

/// Holds one COM interface and releases it.
template <typename T>
class Com {
public:
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (p_) p_->Release();
  }
  T** out() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }

private:
  T* p_ = nullptr;
};

std::string hresult_text(HRESULT hr) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "0x%08lX", static_cast<unsigned long>(hr));
  return digits;
}

void check(HRESULT hr, const char* step) {
  if (FAILED(hr)) throw std::runtime_error(std::string(step) + " failed (" + hresult_text(hr) + ")");
}

/// COM for the calling thread for as long as this lives. A thread that has COM already in another mode
/// (Tk's GUI thread may) keeps it; WIC works in either.
class ComScope {
public:
  ComScope() {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    owned_ = SUCCEEDED(hr);
    if (FAILED(hr) && hr != RPC_E_CHANGED_MODE) check(hr, "starting COM");
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  ~ComScope() {
    if (owned_) CoUninitialize();
  }

private:
  bool owned_ = false;
};

void make_factory(Com<IWICImagingFactory>& factory) {
  check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                         reinterpret_cast<void**>(factory.out())),
        "starting the imaging component");
}

/// The common raster formats, as on Linux. BMP only for bytes that start with its own signature "BM".
bool container_accepted(const GUID& container, std::string_view bytes) {
  static const std::array<GUID, 5> accepted = {GUID_ContainerFormatPng, GUID_ContainerFormatJpeg,
                                               GUID_ContainerFormatGif, GUID_ContainerFormatWebp,
                                               GUID_ContainerFormatTiff};
  for (const GUID& format : accepted) {
    if (IsEqualGUID(container, format)) return true;
  }
  return IsEqualGUID(container, GUID_ContainerFormatBmp) && bytes.substr(0, 2) == "BM";
}

/// What the decoded image is made of, which decides the layout of the PNG written for display.
enum class Layout { Grey, Rgb, Rgba };

Layout layout_of(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame) {
  WICPixelFormatGUID format{};
  check(frame->GetPixelFormat(&format), "reading the pixel format");
  Com<IWICComponentInfo> component;
  Com<IWICPixelFormatInfo2> info;
  BOOL transparency = FALSE;
  UINT channels = 0;
  if (SUCCEEDED(factory->CreateComponentInfo(format, component.out())) &&
      SUCCEEDED(component->QueryInterface(IID_IWICPixelFormatInfo2, reinterpret_cast<void**>(info.out())))) {
    info->SupportsTransparency(&transparency);
    info->GetChannelCount(&channels);
  }
  // A palette holds its own transparency.
  Com<IWICPalette> palette;
  if (SUCCEEDED(factory->CreatePalette(palette.out())) && SUCCEEDED(frame->CopyPalette(palette.get()))) {
    BOOL palette_alpha = FALSE;
    BOOL greyscale = FALSE;
    palette->HasAlpha(&palette_alpha);
    palette->IsGrayscale(&greyscale);
    if (palette_alpha) return Layout::Rgba;
    return greyscale ? Layout::Grey : Layout::Rgb;
  }
  if (transparency) return Layout::Rgba;
  if (IsEqualGUID(format, GUID_WICPixelFormatBlackWhite) || IsEqualGUID(format, GUID_WICPixelFormat2bppGray) ||
      IsEqualGUID(format, GUID_WICPixelFormat4bppGray) || IsEqualGUID(format, GUID_WICPixelFormat8bppGray) ||
      IsEqualGUID(format, GUID_WICPixelFormat16bppGray)) {
    return Layout::Grey;
  }
  return Layout::Rgb;
}

/// The first frame of `bytes` in 8-bit samples: grey, or RGBA (colour without transparency gets an
/// opaque alpha; it is dropped again when writing). Throws NotAnImage when no accepted decoder takes
/// the bytes or their header does not parse, std::runtime_error when the pixel data is damaged.
struct Decoded {
  base::Image8 image;
  Layout layout = Layout::Rgb;
};

Decoded decode(IWICImagingFactory* factory, std::string_view bytes) {
  if (bytes.empty() || bytes.size() > UINT_MAX) throw NotAnImage("unknown image format");
  Com<IWICStream> stream;
  check(factory->CreateStream(stream.out()), "creating a stream");
  check(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                     static_cast<DWORD>(bytes.size())),
        "reading the image");
  Com<IWICBitmapDecoder> decoder;
  const HRESULT opened =
      factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.out());
  // No decoder knows the bytes' signature: no image. A decoder that knows it and still fails has damaged
  // data before it (some decoders, wine's among them, decode every pixel as they open).
  if (opened == WINCODEC_ERR_COMPONENTNOTFOUND) throw NotAnImage("unknown image format");
  check(opened, "decoding the image");
  GUID container{};
  if (FAILED(decoder->GetContainerFormat(&container)) || !container_accepted(container, bytes)) {
    throw NotAnImage("image format not accepted");
  }
  Com<IWICBitmapFrameDecode> frame;
  UINT width = 0;
  UINT height = 0;
  if (FAILED(decoder->GetFrame(0, frame.out())) || FAILED(frame->GetSize(&width, &height)) || width == 0 ||
      height == 0) {
    throw NotAnImage("image header does not parse");
  }
  // Refused from the header, before a pixel is decoded.
  if (over_logo_pixel_limit(width, height)) throw std::runtime_error(logo_too_large_text(width, height));
  if (width > 65535 || height > 65535) throw NotAnImage("image header does not parse");
  Decoded decoded;
  decoded.layout = layout_of(factory, frame.get());
  const bool grey = decoded.layout == Layout::Grey;
  Com<IWICFormatConverter> converter;
  check(factory->CreateFormatConverter(converter.out()), "creating a pixel converter");
  check(converter->Initialize(frame.get(), grey ? GUID_WICPixelFormat8bppGray : GUID_WICPixelFormat32bppRGBA,
                              WICBitmapDitherTypeNone, nullptr, 0.0, WICBitmapPaletteTypeCustom),
        "converting the pixels");
  base::Image8& image = decoded.image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.channels = grey ? 1 : 4;
  const UINT stride = width * image.channels;
  image.pixels.resize(static_cast<std::size_t>(stride) * height);
  // A damaged or truncated file fails here, once its pixels are decoded.
  check(converter->CopyPixels(nullptr, stride, static_cast<UINT>(image.pixels.size()), image.pixels.data()),
        "decoding the pixels");
  return decoded;
}

/// The image scaled to LOGO_TARGET_HEIGHT; one already that high is kept as it is.
base::Image8 scaled(const base::Image8& image) {
  const auto [width, height] = logo_target_size(image.width, image.height);
  if (image.height == LOGO_TARGET_HEIGHT) return image;
  return base::resize_lanczos3(image, width, height);
}

/// PNG bytes of `image` (grey, or RGBA of which `keep_alpha` decides whether alpha is written).
std::string png_bytes(IWICImagingFactory* factory, const base::Image8& image, bool keep_alpha) {
  // WIC's PNG encoder takes blue first; grey goes as it is.
  WICPixelFormatGUID format = GUID_WICPixelFormat8bppGray;
  int out_channels = 1;
  if (image.channels == 4) {
    format = keep_alpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
    out_channels = keep_alpha ? 4 : 3;
  }
  std::vector<BYTE> pixels(static_cast<std::size_t>(image.width) * image.height * out_channels);
  if (image.channels == 1) {
    std::copy(image.pixels.begin(), image.pixels.end(), pixels.begin());
  } else {
    for (std::size_t p = 0, q = 0; p < image.pixels.size(); p += 4, q += out_channels) {
      pixels[q] = image.pixels[p + 2];
      pixels[q + 1] = image.pixels[p + 1];
      pixels[q + 2] = image.pixels[p];
      if (keep_alpha) pixels[q + 3] = image.pixels[p + 3];
    }
  }

  Com<IStream> memory;
  check(CreateStreamOnHGlobal(nullptr, TRUE, memory.out()), "creating a memory stream");
  Com<IWICBitmapEncoder> encoder;
  check(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out()), "creating the PNG encoder");
  check(encoder->Initialize(memory.get(), WICBitmapEncoderNoCache), "starting the PNG encoder");
  Com<IWICBitmapFrameEncode> frame;
  check(encoder->CreateNewFrame(frame.out(), nullptr), "creating a PNG frame");
  check(frame->Initialize(nullptr), "starting a PNG frame");
  check(frame->SetSize(image.width, image.height), "sizing the PNG frame");
  WICPixelFormatGUID accepted = format;
  check(frame->SetPixelFormat(&accepted), "choosing the PNG pixel format");
  if (!IsEqualGUID(accepted, format)) throw std::runtime_error("the PNG encoder refused the pixel format");
  const UINT stride = static_cast<UINT>(image.width * out_channels);
  check(frame->WritePixels(image.height, stride, static_cast<UINT>(pixels.size()), pixels.data()),
        "writing the PNG pixels");
  check(frame->Commit(), "finishing the PNG frame");
  check(encoder->Commit(), "finishing the PNG file");

  HGLOBAL global = nullptr;
  check(GetHGlobalFromStream(memory.get(), &global), "reading the PNG bytes");
  STATSTG stat{};
  check(memory->Stat(&stat, STATFLAG_NONAME), "reading the PNG size");
  const void* data = GlobalLock(global);
  if (!data) throw std::runtime_error("reading the PNG bytes failed");
  std::string bytes(static_cast<const char*>(data), static_cast<std::size_t>(stat.cbSize.QuadPart));
  GlobalUnlock(global);
  return bytes;
}

std::string convert(std::string_view bytes, bool rgba) {
  ComScope com;
  Com<IWICImagingFactory> factory;
  make_factory(factory);
  const Decoded decoded = decode(factory.get(), bytes);
  base::Image8 image = scaled(decoded.image);
  if (rgba && image.channels == 1) {
    // The stored logo is always 8-bit RGBA.
    base::Image8 colour{image.width, image.height, 4, std::vector<std::uint8_t>(image.pixels.size() * 4)};
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
      std::fill_n(&colour.pixels[i * 4], 3, image.pixels[i]);
      colour.pixels[i * 4 + 3] = 255;
    }
    image = std::move(colour);
  }
  return png_bytes(factory.get(), image, rgba || decoded.layout == Layout::Rgba);
}

} // namespace

void ensure_image_library_started() {
  ComScope com;
  Com<IWICImagingFactory> factory;
  make_factory(factory);
}

namespace logo_image {

std::string scaled_png(std::string_view bytes) { return convert(bytes, false); }

std::string scaled_rgba_png(std::string_view bytes) { return convert(bytes, true); }

} // namespace logo_image

} // namespace app
