// The logo's image work on Windows: the Windows Imaging Component decodes the chosen file, our Lanczos-3
// scales it and WIC writes the PNG. The same fixtures and outcomes as the Linux build's libvips (success
// as a 40 pixel high 8-bit RGBA PNG, "invalid" for what is no accepted image, "error" for damaged data);
// the stored file is read back through WIC. The image work runs in the build's logo converter program, as
// in the agent.
#include "app/logo.h"
#include "platform/system.h"

#include "fakes/temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>
#include <wincodec.h>

#include <algorithm>
#include <memory>

namespace {

namespace fs = std::filesystem;

// Wine shows the build machine's root folder as drive Z:.
const fs::path FIXTURES = fs::path(QUORVEL_FIXTURES_DIR) / "logo";

// Both objects are built on the first call and shared by the tests after that. The converter is
// given a raw pointer to the system, so the system is declared first: statics are destroyed in
// reverse order, and it outlives its user.
const app::LogoConverter& converter() {
  static const std::unique_ptr<platform::System> system = platform::make_system();
  static const app::LogoConverter converter{system.get(), fs::path(QUORVEL_LOGO_CONVERTER)};
  return converter;
}

struct StoredImage {
  bool png = false;
  bool rgba8 = false;
  UINT width = 0;
  UINT height = 0;
  // Both start outside the byte range 0 to 255, so the first pixel read replaces them. If no
  // pixels are read, 256 and -1 remain and fail the alpha checks instead of passing them by
  // chance.
  int alpha_min = 256;
  int alpha_max = -1;
};

// Holds one COM reference and gives it back at the end of the scope, also on an early return. `p`
// is open so that its address can serve as the out parameter of the call that creates the object.
template <typename T>
struct Released {
  T* p = nullptr;
  ~Released() {
    if (p) p->Release();
  }
};

// Opens the file through WIC, apart from the code under test. A failure is reported here and
// returns the defaults, which no caller's checks accept.
StoredImage read_back(const fs::path& file) {
  StoredImage stored;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  Released<IWICImagingFactory> factory;
  Released<IWICBitmapDecoder> decoder;
  Released<IWICBitmapFrameDecode> frame;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void**>(&factory.p))) ||
      FAILED(factory.p->CreateDecoderFromFilename(file.wstring().c_str(), nullptr, GENERIC_READ,
                                                  WICDecodeMetadataCacheOnDemand, &decoder.p)) ||
      FAILED(decoder.p->GetFrame(0, &frame.p))) {
    ADD_FAILURE() << "cannot read back " << file.string();
    return stored;
  }
  GUID container{};
  decoder.p->GetContainerFormat(&container);
  stored.png = IsEqualGUID(container, GUID_ContainerFormatPng);
  WICPixelFormatGUID format{};
  frame.p->GetPixelFormat(&format);
  // Either channel order will do, because alpha is the fourth byte in both and the loop below
  // reads only that one.
  stored.rgba8 = IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA) || IsEqualGUID(format, GUID_WICPixelFormat32bppRGBA);
  frame.p->GetSize(&stored.width, &stored.height);
  // Four bytes a pixel without row padding: 160x40 needs 25600 bytes at a stride of 640.
  std::vector<BYTE> pixels(stored.width * stored.height * 4);
  if (stored.rgba8 && SUCCEEDED(frame.p->CopyPixels(nullptr, stored.width * 4, UINT(pixels.size()), pixels.data()))) {
    for (std::size_t p = 3; p < pixels.size(); p += 4) {
      stored.alpha_min = std::min<int>(stored.alpha_min, pixels[p]);
      stored.alpha_max = std::max<int>(stored.alpha_max, pixels[p]);
    }
  }
  return stored;
}

TEST(LogoOnWindows, StoresEveryAcceptedFormatAsAFortyPixelHighRgbaPng) {
  struct Case {
    const char* file;
    UINT expected_width;
  };
  // The width follows from the height of 40: 80x20 doubles to 160, and 1x1 grows to 40. Halves go
  // down here: 125 * 40 / 80 = 62.5 is stored as 62, and 101 * 40 / 80 = 50.5 as 50.
  const Case cases[] = {
      {"logo_80x20.png", 160}, {"photo_125x80.jpg", 62}, {"image_101x80.gif", 50},
      {"image_20x8.bmp", 100}, {"pixel_1x1.png", 40},    {"height_37x40.png", 37},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    fakes::TempFolder dir("quorvel-logo");
    const fs::path storage = dir / "appdata" / "Velisto_Quorvel" / "Logo.png";
    const app::LogoUpdateResult result = app::store_logo_from_file(converter(), FIXTURES / c.file, storage);
    ASSERT_EQ(app::to_string(result.status), "success") << result.error.value_or("");
    const StoredImage stored = read_back(storage);
    EXPECT_TRUE(stored.png);
    EXPECT_TRUE(stored.rgba8);
    EXPECT_EQ(stored.width, c.expected_width);
    EXPECT_EQ(stored.height, 40u);
  }
}

TEST(LogoOnWindows, KeepsTheTransparencyOfTheChosenImageAndMakesOpaqueOnesOpaque) {
  fakes::TempFolder dir("quorvel-logo");
  ASSERT_EQ(app::store_logo_from_file(converter(), FIXTURES / "logo_80x20.png", dir / "Logo.png").status,
            app::LogoUpdateStatus::Success);
  const StoredImage stored = read_back(dir / "Logo.png");
  // Enlarging 80x20 to 160x40 resamples alpha too, so the limits ask for nearly clear and nearly
  // solid pixels, not for exactly 0 and 255.
  EXPECT_LT(stored.alpha_min, 20);
  EXPECT_GT(stored.alpha_max, 230);

  // Stored over the transparent logo from above, so this also shows that an existing file is
  // replaced.
  ASSERT_EQ(app::store_logo_from_file(converter(), FIXTURES / "photo_125x80.jpg", dir / "Logo.png").status,
            app::LogoUpdateStatus::Success);
  const StoredImage opaque = read_back(dir / "Logo.png");
  // A minimum of 255 means that not one pixel lost opacity, the edges included.
  EXPECT_EQ(opaque.alpha_min, 255);
  EXPECT_EQ(opaque.alpha_max, 255);
}

TEST(LogoOnWindows, WhatIsNoAcceptedImageIsInvalidAndDamagedDataIsAnError) {
  for (const char* file : {"fake.png", "vector.svg", "document.pdf", "image_12x10.pcx"}) {
    SCOPED_TRACE(file);
    fakes::TempFolder dir("quorvel-logo");
    // A logo already in place makes a refused file's side effects visible: the bytes must be the
    // same afterwards.
    dir.write("Logo.png", "the logo before");
    const app::LogoUpdateResult result = app::store_logo_from_file(converter(), FIXTURES / file, dir / "Logo.png");
    EXPECT_EQ(app::to_string(result.status), "invalid") << result.error.value_or("");
    EXPECT_EQ(fakes::file_bytes(dir / "Logo.png"), "the logo before");
  }
  fakes::TempFolder dir("quorvel-logo");
  dir.write("Logo.png", "the logo before");
  const app::LogoUpdateResult damaged =
      app::store_logo_from_file(converter(), FIXTURES / "truncated.png", dir / "Logo.png");
  EXPECT_EQ(app::to_string(damaged.status), "error");
  // A missing error text counts as empty here, so the damaged file has to come with a message.
  EXPECT_FALSE(damaged.error.value_or("").empty());
  EXPECT_EQ(fakes::file_bytes(dir / "Logo.png"), "the logo before");
}

TEST(LogoOnWindows, TheDisplayedLogoIsScaledToTheHeaderHeight) {
  const std::optional<std::string> png = app::load_logo_png_for_display(converter(), FIXTURES / "photo_125x80.jpg");
  ASSERT_TRUE(png.has_value());
  fakes::TempFolder dir("quorvel-logo");
  // The function returns PNG bytes, not a path; they go into a file so that read_back can examine
  // them.
  dir.write("shown.png", *png);
  const StoredImage shown = read_back(dir / "shown.png");
  EXPECT_TRUE(shown.png);
  EXPECT_EQ(shown.width, 62u);
  EXPECT_EQ(shown.height, 40u);
  EXPECT_FALSE(app::load_logo_png_for_display(converter(), FIXTURES / "vector.svg").has_value());
}

} // namespace
