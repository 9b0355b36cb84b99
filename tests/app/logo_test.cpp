#include "app/logo.h"

#include "app/logo_image.h"
#include "fakes/temp_folder.h"
#include "platform/system.h"
#include "tk/interp.h"

#include <gtest/gtest.h>
#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <fstream>

namespace {

namespace fs = std::filesystem;

const fs::path FIXTURES = fs::path(QUORVEL_FIXTURES_DIR) / "logo";

/// The real converter program, run through the real system.
const app::LogoConverter& converter() {
  // The converter below keeps a plain pointer to this object. Declared first, it is built earlier
  // and destroyed later than the converter.
  static const std::unique_ptr<platform::System> system = platform::make_system();
  // Filled once at the first call. Tests that need a different program copy the converter and
  // change the copy.
  static const app::LogoConverter instance = [] {
    app::LogoConverter c;
    c.system = system.get();
    c.program = QUORVEL_LOGO_CONVERTER;
    return c;
  }();
  return instance;
}

app::LogoUpdateResult store(const fs::path& file, const fs::path& storage) {
  return app::store_logo_from_file(converter(), file, storage);
}

/// A file and how the start of its refusal reads; none when the file may be taken.
struct RefusalCase {
  fs::path file;
  std::optional<std::string> refusal_start;
};

void expect_refusal(const std::optional<std::string>& refusal, const std::optional<std::string>& refusal_start) {
  if (!refusal_start) {
    EXPECT_EQ(refusal, std::nullopt);
  } else {
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->rfind(*refusal_start, 0), 0u) << *refusal;
  }
}

void write_file(const fs::path& path, const std::string& bytes) {
  // Binary mode, because some of the texts written are pieces of PNG files. The stream closes on
  // return, so the file is complete for the next reader.
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

/// What the stored file holds, read back with libvips.
struct StoredImage {
  std::string loader;
  int width = 0;
  int height = 0;
  int bands = 0;
  VipsBandFormat format = VIPS_FORMAT_NOTSET;
  // Minus one lies outside the 0 to 255 of an 8-bit band and stays when the image has no fourth
  // band.
  double alpha_min = -1;
  double alpha_max = -1;
};

StoredImage read_back(const fs::path& path) {
  // libvips has to be initialised before its first call; the tests may run in any order or alone.
  app::ensure_image_library_started();
  // libvips reads from this buffer without copying it and decodes pixels when they are needed, so
  // the bytes must live until the image is released.
  const std::string bytes = fakes::file_bytes(path);
  VipsImage* image = vips_image_new_from_buffer(bytes.data(), bytes.size(), "", nullptr);
  if (!image) {
    // A helper that returns a value cannot use ASSERT, so it records the failure and returns empty
    // facts. The error buffer is cleared because libvips appends to it and the next message would
    // carry this one along.
    ADD_FAILURE() << "cannot read back " << path << ": " << vips_error_buffer();
    vips_error_clear();
    return {};
  }
  StoredImage facts;
  const char* loader = nullptr;
  // The string belongs to the image, so it is copied into the facts before the image is released.
  if (vips_image_get_string(image, "vips-loader", &loader) == 0 && loader) facts.loader = loader;
  facts.width = image->Xsize;
  facts.height = image->Ysize;
  facts.bands = image->Bands;
  facts.format = image->BandFmt;
  VipsImage* alpha = nullptr;
  // Bands count from 0, so number 3 is the alpha of an RGBA image.
  if (image->Bands == 4 && vips_extract_band(image, &alpha, 3, nullptr) == 0) {
    // This is where the pixels get decoded; the facts above come from the header.
    vips_min(alpha, &facts.alpha_min, nullptr);
    vips_max(alpha, &facts.alpha_max, nullptr);
    g_object_unref(alpha);
  }
  g_object_unref(image);
  return facts;
}

// --- the size rule ----------------------------------------------------------------------------------------

TEST(LogoTargetSize, ScalesToFortyPixelsHighRoundingHalvesToEven) {
  struct Case {
    int width, height, expected_width;
  };
  // The width is width x 40 / height, so 200 x 80 gives 100 and 80 x 20 gives 160. Halves go to
  // the even neighbour, and neither enlarging nor a very wide result is limited here.
  const Case cases[] = {
      {200, 80, 100}, {101, 80, 50},    // 50.5 goes down to the even 50
      {125, 80, 62},                    // 62.5 goes down to the even 62
      {7, 80, 4},                       // 3.5 goes up to the even 4
      {5, 80, 2},                       // 2.5 goes down to 2
      {3, 1000, 1},                     // 0.12 is raised to the minimum of 1
      {80, 20, 160},  {1, 1, 40},       // enlarging
      {37, 40, 37},   {5000, 40, 5000}, // already 40 high: width kept
      {10, 0, 10},                      // a height of 0 counts as 40
      {0, 80, 40},    {0, 0, 40},       // no width: 40
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::logo_target_size(c.width, c.height), std::make_pair(c.expected_width, 40))
        << c.width << " x " << c.height;
  }
}

// --- storing a new logo -----------------------------------------------------------------------------------

TEST(StoreLogo, StoresEveryAcceptedFormatAsAFortyPixelHighRgbaPng) {
  struct Case {
    const char* file;
    int expected_width;
  };
  // The expected widths follow the size rule above: 20 x 8 gives 20 x 40 / 8 = 100, and 125 x 80
  // gives 62.5, hence 62.
  const Case cases[] = {
      {"logo_80x20.png", 160},                            // 16-bit RGBA, enlarged
      {"photo_125x80.jpg", 62},                           // rounding half to even, where libvips alone gives 63
      {"image_101x80.gif", 50},                           // libvips alone gives 51
      {"image_20x8.bmp", 100},                            // through the BMP gate of the ImageMagick loader
      {"pixel_1x1.png", 40},    {"height_37x40.png", 37}, // already 40 high
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    fakes::TempFolder dir("quorvel-logo");
    const fs::path storage = dir / "appdata" / "Velisto_Quorvel" / "Logo.png"; // folders still missing
    const app::LogoUpdateResult result = store(FIXTURES / c.file, storage);
    EXPECT_EQ(app::to_string(result.status), "success");
    EXPECT_EQ(result.error, std::nullopt);
    const StoredImage stored = read_back(storage);
    // The loader is picked from the bytes, so this proves the stored file is a PNG whatever the
    // source format was.
    EXPECT_EQ(stored.loader, "pngload_buffer");
    EXPECT_EQ(stored.width, c.expected_width);
    EXPECT_EQ(stored.height, 40);
    // Four bands are expected of the JPEG too, which has no alpha of its own.
    EXPECT_EQ(stored.bands, 4);
    // 8 bits per band, although one of the sources has 16.
    EXPECT_EQ(stored.format, VIPS_FORMAT_UCHAR);
  }
}

TEST(StoreLogo, KeepsTheTransparencyOfTheChosenImage) {
  // The fixture's alpha runs from clear on the left to nearly opaque on the right, in 16 bits.
  fakes::TempFolder dir("quorvel-logo");
  // Stops here on failure, since reading back would then only add a second, misleading error.
  ASSERT_EQ(store(FIXTURES / "logo_80x20.png", dir / "Logo.png").status, app::LogoUpdateStatus::Success);
  const StoredImage stored = read_back(dir / "Logo.png");
  // The limits leave room at both ends, because the source is a gradient that does not quite reach
  // full opacity and scaling blends neighbouring pixels.
  EXPECT_LT(stored.alpha_min, 20);
  EXPECT_GT(stored.alpha_max, 230);

  // An opaque source gets an opaque alpha band.
  ASSERT_EQ(store(FIXTURES / "photo_125x80.jpg", dir / "Logo.png").status, app::LogoUpdateStatus::Success);
  // The second store replaced the first file, so these facts belong to the JPEG.
  const StoredImage opaque = read_back(dir / "Logo.png");
  EXPECT_EQ(opaque.alpha_min, 255);
  EXPECT_EQ(opaque.alpha_max, 255);
}

TEST(StoreLogo, FilesThatAreNoAcceptedImageAreInvalidAndChangeNothing) {
  // These are answered with \"invalid\" and no error text, in contrast to the \"error\" results of
  // the next tests, which carry a message.
  const char* files[] = {
      "fake.png",   // text with an image name
      "vector.svg", // vector and document loaders are blocked
      "document.pdf",
      "image_12x10.pcx", // a format only the ImageMagick loader reads, without BMP's signature
  };
  for (const char* file : files) {
    SCOPED_TRACE(file);
    fakes::TempFolder dir("quorvel-logo");
    // A text that no converter could produce: if the file is touched at all, the comparison below
    // fails.
    write_file(dir / "Logo.png", "the logo before");
    const app::LogoUpdateResult result = store(FIXTURES / file, dir / "Logo.png");
    EXPECT_EQ(app::to_string(result.status), "invalid");
    EXPECT_EQ(result.error, std::nullopt);
    EXPECT_EQ(fakes::file_bytes(dir / "Logo.png"), "the logo before");
  }
}

TEST(StoreLogo, DamagedDataAMissingFileAndAnUnwritableFolderAreErrors) {
  fakes::TempFolder dir("quorvel-logo");
  // A PNG cut off inside its pixel data: the header opens, the pixels do not.
  write_file(dir / "Logo.png", "the logo before");
  // The failure comes after the image was accepted by its header, so the old logo must stay in
  // place until the new one is complete.
  app::LogoUpdateResult result = store(FIXTURES / "truncated.png", dir / "Logo.png");
  EXPECT_EQ(app::to_string(result.status), "error");
  ASSERT_TRUE(result.error.has_value());
  EXPECT_FALSE(result.error->empty());
  EXPECT_EQ(fakes::file_bytes(dir / "Logo.png"), "the logo before");

  // No file: nothing is made, not even the storage folder.
  const fs::path storage = dir / "new_folder" / "Logo.png";
  result = store(dir / "no_such_file.png", storage);
  EXPECT_EQ(app::to_string(result.status), "error");
  ASSERT_TRUE(result.error.has_value());
  // The message has to name the file that was chosen.
  EXPECT_NE(result.error->find("no_such_file.png"), std::string::npos) << *result.error;
  EXPECT_FALSE(fs::exists(storage.parent_path()));

  // The storage folder cannot be made: a file stands where it should be.
  write_file(dir / "blocked", "a file, not a folder");
  result = store(FIXTURES / "logo_80x20.png", dir / "blocked" / "Logo.png");
  EXPECT_EQ(app::to_string(result.status), "error");
  ASSERT_TRUE(result.error.has_value());
  EXPECT_FALSE(result.error->empty());
}

TEST(StoreLogo, AnImageOverThePixelLimitIsAnErrorAndNeverReplacesTheStoredLogo) {
  // 48 KB on disk, 20,000 x 20,000 pixels: refused from its header, before any pixel is decoded.
  fakes::TempFolder dir("quorvel-logo");
  write_file(dir / "Logo.png", "the logo before");
  const app::LogoUpdateResult result = store(FIXTURES / "huge_20000x20000.png", dir / "Logo.png");
  EXPECT_EQ(app::to_string(result.status), "error");
  // 20,000 x 20,000 is 400 million pixels, far above the limit of about 36 million that the
  // PixelLimit test pins down. The message gives the size found in the header.
  EXPECT_NE(result.error.value_or("").find("image too large: 20000 x 20000 pixels"), std::string::npos)
      << result.error.value_or("");
  EXPECT_EQ(fakes::file_bytes(dir / "Logo.png"), "the logo before");
}

TEST(StoreLogo, AMissingConverterIsAnError) {
  fakes::TempFolder dir("quorvel-logo");
  // A copy, so the shared converter keeps its working program for the other tests.
  app::LogoConverter missing = converter();
  missing.program = dir / "no-converter";
  const app::LogoUpdateResult result =
      app::store_logo_from_file(missing, FIXTURES / "logo_80x20.png", dir / "Logo.png");
  EXPECT_EQ(app::to_string(result.status), "error");
  EXPECT_NE(result.error.value_or("").find("no-converter"), std::string::npos) << result.error.value_or("");
  EXPECT_FALSE(fs::exists(dir / "Logo.png"));
}

// Source and target are the same file, so the source must be read to its end before the target is
// replaced.
TEST(StoreLogo, TheCurrentLogoCanBeChosenAgain) {
  fakes::TempFolder dir("quorvel-logo");
  const fs::path logo = dir / "Logo.png";
  fs::copy_file(FIXTURES / "logo_80x20.png", logo);
  // First over itself from 80 x 20, then again from the stored 160 x 40.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const app::LogoUpdateResult result = store(logo, logo);
    EXPECT_EQ(app::to_string(result.status), "success") << result.error.value_or("");
    const StoredImage stored = read_back(logo);
    EXPECT_EQ(stored.width, 160);
    EXPECT_EQ(stored.height, 40);
    EXPECT_EQ(stored.bands, 4);
  }
}

// --- what may be stored as the logo as it is ---------------------------------------------------------------

TEST(StoredLogoRefusal, OnlyAReadablePngWithinThePixelLimitMayBeStoredAsItIs) {
  fakes::TempFolder dir("quorvel-logo");
  const std::string png = fakes::file_bytes(FIXTURES / "logo_80x20.png");
  write_file(dir / "cut_in_header.png", png.substr(0, 20));
  write_file(dir / "signature_only.png", png.substr(0, 8));
  std::string zero_width = png;
  zero_width.replace(16, 4, std::string(4, '\0'));
  write_file(dir / "zero_width.png", zero_width);
  const RefusalCase cases[] = {
      {FIXTURES / "logo_80x20.png", std::nullopt},
      {FIXTURES / "height_37x40.png", std::nullopt},
      {FIXTURES / "truncated.png", std::nullopt}, // only the header is examined
      {FIXTURES / "photo_125x80.jpg", "not a PNG file"},
      {FIXTURES / "fake.png", "not a PNG file"},
      {dir / "cut_in_header.png", "damaged PNG header"},
      {dir / "signature_only.png", "damaged PNG header"},
      {dir / "zero_width.png", "damaged PNG header"},
      {FIXTURES / "huge_20000x20000.png", "image too large: 20000 x 20000 pixels"},
      {dir / "missing.png", "cannot read the image header: "},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    expect_refusal(app::stored_logo_refusal(c.file), c.refusal_start);
  }
}

TEST(PixelLimit, CountsWidthTimesHeightWithoutOverflow) {
  // 36,000,000 pixels are still allowed, and one more column of 6000 is too much.
  EXPECT_FALSE(app::over_logo_pixel_limit(6000, 6000));
  EXPECT_TRUE(app::over_logo_pixel_limit(6000, 6001));
  EXPECT_TRUE(app::over_logo_pixel_limit(1'000'000, 40));
  // In 32 bits this product would wrap round to 1 and pass as tiny. It fits an unsigned 64-bit
  // number but not a signed one.
  EXPECT_TRUE(app::over_logo_pixel_limit(4'294'967'295, 4'294'967'295)); // the largest a PNG header holds
  // A product of 0 is within the limit; a zero width is refused as a damaged header instead.
  EXPECT_FALSE(app::over_logo_pixel_limit(0, 4'294'967'295));
}

// --- choosing the logo at start ---------------------------------------------------------------------------

TEST(InitializeLogoPath, AFirstStartCopiesThePackagedLogoWithItsTimeStamp) {
  fakes::TempFolder dir("quorvel-logo");
  const fs::path packaged = dir / "program" / "Logo.png";
  fs::create_directories(packaged.parent_path());
  fs::copy_file(FIXTURES / "logo_80x20.png", packaged);
  // 400 days back, so a copy stamped with the present time cannot match by chance.
  const auto old_time = fs::last_write_time(packaged) - std::chrono::hours(24 * 400);
  fs::last_write_time(packaged, old_time);
  // Neither folder above the file exists yet, so the call has to make both.
  const fs::path storage = dir / "appdata" / "Velisto_Quorvel" / "Logo.png";

  ::testing::internal::CaptureStdout();
  EXPECT_EQ(app::_initialize_logo_path(storage, packaged), storage);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(fakes::file_bytes(storage), fakes::file_bytes(packaged));
  EXPECT_EQ(fs::last_write_time(storage), old_time);
}

// An existing file is taken as it is, even when it cannot be an image. A user's logo is therefore
// not overwritten at start, and a bad one comes to light when it is shown.
TEST(InitializeLogoPath, AnExistingUserFileIsNeitherReplacedNorExamined) {
  fakes::TempFolder dir("quorvel-logo");
  const fs::path packaged = dir / "Logo_packaged.png";
  fs::copy_file(FIXTURES / "logo_80x20.png", packaged);
  const fs::path storage = dir / "Logo.png";
  write_file(storage, "not even an image");
  EXPECT_EQ(app::_initialize_logo_path(storage, packaged), storage);
  EXPECT_EQ(fakes::file_bytes(storage), "not even an image");
}

TEST(InitializeLogoPath, WithoutAPackagedLogoThePackagedPathIsReturned) {
  fakes::TempFolder dir("quorvel-logo");
  const fs::path packaged = dir / "program" / "Logo.png";
  const fs::path storage = dir / "appdata" / "Logo.png";
  ::testing::internal::CaptureStdout();
  // The returned path does not exist either. The call stays silent, and the missing file is
  // reported when the logo is refreshed.
  EXPECT_EQ(app::_initialize_logo_path(storage, packaged), packaged);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(fs::exists(storage));
}

TEST(InitializeLogoPath, AFolderThatCannotBeMadeIsPrintedAndThePackagedLogoUsed) {
  fakes::TempFolder dir("quorvel-logo");
  const fs::path packaged = dir / "Logo_packaged.png";
  fs::copy_file(FIXTURES / "logo_80x20.png", packaged);
  write_file(dir / "blocked", "a file, not a folder");
  // \"blocked\" is a plain file, so no folder can be made below it.
  const fs::path storage = dir / "blocked" / "Velisto_Quorvel" / "Logo.png";

  ::testing::internal::CaptureStdout();
  EXPECT_EQ(app::_initialize_logo_path(storage, packaged), packaged);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("Warnung: Konnte Logo-Verzeichnis nicht erstellen: ", 0), 0u) << out;
  // The copy is still tried after the folder failed, so two warnings appear. The leading line end
  // shows that the second starts a line of its own.
  EXPECT_NE(out.find("\nWarnung: Konnte Standardlogo nicht kopieren: "), std::string::npos) << out;
}

// --- showing the logo (Tk, needs a display) ---------------------------------------------------------------

class LogoDisplay : public ::testing::Test {
protected:
  void SetUp() override {
    interp.call({"frame", container});
    interp.call({"label", title, "-text", "| Photobooth Control Center"});
    interp.call({"pack", container});
    interp.call({"pack", title, "-side", "left", "-anchor", "w"});
    // Tk may have images of its own, so the count is taken as a baseline and later checks compare
    // against it.
    images_before = image_count();
  }

  // Runs a Tcl command and splits its result as a Tcl list, which keeps elements with blanks in
  // one piece.
  std::vector<std::string> words(std::initializer_list<tk::Obj> command) {
    return interp.split_list(interp.call_obj(std::vector<tk::Obj>(command)));
  }
  // Counts the images of the whole interpreter, so a photo image that was left behind shows up
  // even when no widget uses it.
  size_t image_count() { return words({"image", "names"}).size(); }
  // Returns what the refresh printed; an empty string means it had nothing to report.
  std::string refresh(const fs::path& logo_path) {
    ::testing::internal::CaptureStdout();
    app::refresh_logo_image(interp, converter(), container, title, logo_path, "#f4f6fb", state);
    return ::testing::internal::GetCapturedStdout();
  }
  // No trace may remain: the title is the container's one child, the image count is back at the
  // baseline and the state names neither label nor image.
  void expect_no_logo() {
    EXPECT_EQ(words({"winfo", "children", container}), std::vector<std::string>{title});
    EXPECT_EQ(image_count(), images_before);
    EXPECT_EQ(state.logo_image, "");
    EXPECT_EQ(state.logo_label, "");
  }

  tk::Interp interp;
  const std::string container = ".header";
  const std::string title = ".header.title";
  // Holds the names of the current label and image between calls, which is how the next refresh
  // finds what it has to remove.
  app::LogoWidgets state;
  size_t images_before = 0;
};

TEST_F(LogoDisplay, ShowsTheLogoFortyPixelsHighTenPixelsBeforeTheTitle) {
  EXPECT_EQ(refresh(FIXTURES / "logo_80x20.png"), "");
  ASSERT_FALSE(state.logo_label.empty());
  // Tk lists packed widgets in packing order. The title was packed first, so the logo must have
  // been inserted before it.
  EXPECT_EQ(words({"pack", "slaves", container}), (std::vector<std::string>{state.logo_label, title}));
  const std::string info = interp.call({"pack", "info", state.logo_label});
  EXPECT_NE(info.find("-side left"), std::string::npos) << info;
  // No space on the left, 10 pixels on the right, towards the title.
  EXPECT_NE(info.find("-padx {0 10}"), std::string::npos) << info;
  EXPECT_EQ(interp.call({state.logo_label, "cget", "-image"}), state.logo_image);
  EXPECT_EQ(interp.call({state.logo_label, "cget", "-background"}), "#f4f6fb");
  EXPECT_EQ(interp.call({"image", "width", state.logo_image}), "160");
  EXPECT_EQ(interp.call({"image", "height", state.logo_image}), "40");
}

TEST_F(LogoDisplay, RefreshingAgainLeavesExactlyOneLabelAndOnePhotoImage) {
  EXPECT_EQ(refresh(FIXTURES / "logo_80x20.png"), "");
  EXPECT_EQ(refresh(FIXTURES / "image_20x8.bmp"), "");
  EXPECT_EQ(words({"winfo", "children", container}).size(), 2u);
  // One image above the baseline: the first logo's photo was deleted and not merely replaced on
  // the label.
  EXPECT_EQ(image_count(), images_before + 1);
  EXPECT_EQ(interp.call({"image", "width", state.logo_image}), "100");
}

TEST_F(LogoDisplay, TheShownLogoCanBeStoredOverItselfAndShownAgain) {
  fakes::TempFolder dir("quorvel-logo");
  const fs::path logo = dir / "Logo.png";
  // JPEG bytes under a .png name, so the format has to be found from the content.
  fs::copy_file(FIXTURES / "photo_125x80.jpg", logo);
  EXPECT_EQ(refresh(logo), "");
  EXPECT_EQ(app::to_string(store(logo, logo).status), "success");
  EXPECT_EQ(refresh(logo), "");
  // The first refresh converts 125 x 80 for display. After the store the file itself is 62 x 40,
  // and the width shown stays 62.
  EXPECT_EQ(interp.call({"image", "width", state.logo_image}), "62");
  EXPECT_EQ(image_count(), images_before + 1);
}

TEST_F(LogoDisplay, AMissingFileIsPrintedAndLeavesTheTitleAlone) {
  // A logo is shown first, so the missing file has to clear it and not just add nothing.
  EXPECT_EQ(refresh(FIXTURES / "logo_80x20.png"), "");
  const fs::path missing = FIXTURES / "no_such_logo.png";
  EXPECT_EQ(refresh(missing), "Logo-Datei nicht gefunden: " + missing.string() + "\n");
  expect_no_logo();
  EXPECT_EQ(refresh(""), "Logo-Datei nicht gefunden: \n");
}

TEST_F(LogoDisplay, AFileThatDoesNotLoadIsPrintedAndLeavesTheTitleAlone) {
  // A PNG of the logo height, cut off inside its pixel data: Tk's own reader refuses it.
  fakes::TempFolder dir("quorvel-logo");
  const std::string whole = fakes::file_bytes(FIXTURES / "height_37x40.png");
  // A PNG ends with a 12-byte end chunk, so dropping 20 bytes also removes the last 8 of the chunk
  // before it.
  write_file(dir / "cut_37x40.png", whole.substr(0, whole.size() - 20));
  for (const fs::path& file :
       {FIXTURES / "truncated.png", FIXTURES / "fake.png", FIXTURES / "vector.svg", dir / "cut_37x40.png"}) {
    SCOPED_TRACE(file.filename().string());
    // Each round begins with a logo on screen, so the failed load must take it down again.
    EXPECT_EQ(refresh(FIXTURES / "logo_80x20.png"), "");
    const std::string out = refresh(file);
    EXPECT_EQ(out.rfind("Fehler beim Laden des Logos: ", 0), 0u) << out;
    // Reasons from the converter or from Tk must come out as one line.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    expect_no_logo();
  }
}

TEST_F(LogoDisplay, APngOfTheLogoHeightIsShownWithoutTheConverter) {
  app::LogoConverter missing = converter();
  // A program that does not exist: if the refresh called the converter at all, the output would
  // not be empty.
  missing.program = "/nonexistent/quorvel-logo-convert";
  ::testing::internal::CaptureStdout();
  app::refresh_logo_image(interp, missing, container, title, FIXTURES / "height_37x40.png", "#f4f6fb", state);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  // An empty name would turn the next two calls into Tcl errors.
  ASSERT_FALSE(state.logo_image.empty());
  EXPECT_EQ(interp.call({"image", "width", state.logo_image}), "37");
  EXPECT_EQ(interp.call({"image", "height", state.logo_image}), "40");

  // Any other height needs it.
  ::testing::internal::CaptureStdout();
  app::refresh_logo_image(interp, missing, container, title, FIXTURES / "logo_80x20.png", "#f4f6fb", state);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Fehler beim Laden des Logos: logo converter not found: /nonexistent/quorvel-logo-convert\n");
  // The failed conversion also removes the logo shown by the first half of the test.
  expect_no_logo();
}

TEST_F(LogoDisplay, AStoredLogoOverThePixelLimitIsRefusedFromItsHeader) {
  fakes::TempFolder dir("quorvel-logo");
  // A header that claims 1,000,000 x 40 (the logo height, so Tk would read it) followed by no pixels.
  std::string wide = fakes::file_bytes(FIXTURES / "height_37x40.png");
  // The four bytes are 1,000,000 with the highest byte first, as PNG stores numbers. The length is
  // given because the first byte is zero and would end the string.
  wide.replace(16, 4, std::string("\x00\x0F\x42\x40", 4));
  write_file(dir / "wide.png", wide);
  // One file would go through the converter and the other straight to Tk, so the limit has to be
  // checked ahead of that choice.
  for (const fs::path& file : {FIXTURES / "huge_20000x20000.png", dir / "wide.png"}) {
    SCOPED_TRACE(file.filename().string());
    EXPECT_EQ(refresh(FIXTURES / "logo_80x20.png"), "");
    const std::string out = refresh(file);
    EXPECT_EQ(out.rfind("Fehler beim Laden des Logos: image too large: ", 0), 0u) << out;
    expect_no_logo();
  }
}

TEST_F(LogoDisplay, AnImportedLogoIsCheckedAsTheWindowWillReadIt) {
  fakes::TempFolder dir("quorvel-logo");
  // Good headers over damaged pixel data, of the logo height (read by Tk itself) and of another (read by the
  // converter): bytes changed in place, and a file cut off.
  const std::string high = fakes::file_bytes(FIXTURES / "height_37x40.png");
  std::string changed = high;
  for (std::size_t i = 41; i < 60; ++i) changed[i] = static_cast<char>(changed[i] ^ 0x5A);
  write_file(dir / "changed_37x40.png", changed);
  write_file(dir / "cut_37x40.png", high.substr(0, high.size() - 20));
  std::string changed_wide = fakes::file_bytes(FIXTURES / "logo_80x20.png");
  for (std::size_t i = 41; i < 80; ++i) changed_wide[i] = static_cast<char>(changed_wide[i] ^ 0x5A);
  write_file(dir / "changed_80x20.png", changed_wide);
  const RefusalCase cases[] = {
      {FIXTURES / "logo_80x20.png", std::nullopt},
      {FIXTURES / "height_37x40.png", std::nullopt},
      {dir / "changed_37x40.png", "the image cannot be shown: "},
      {dir / "cut_37x40.png", "the image cannot be shown: "},
      {dir / "changed_80x20.png", "the image cannot be shown: "},
      {FIXTURES / "truncated.png", "the image cannot be shown: "},
      {FIXTURES / "fake.png", "not a PNG file"},
      {FIXTURES / "huge_20000x20000.png", "image too large: 20000 x 20000 pixels"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    expect_refusal(app::imported_logo_refusal(interp, converter(), c.file), c.refusal_start);
    // What the window says of the same file.
    const std::string out = refresh(c.file);
    EXPECT_EQ(out.empty(), !c.refusal_start) << out;
    refresh("");
    EXPECT_EQ(image_count(), images_before) << "the check's photo image is gone again";
  }
}

TEST_F(LogoDisplay, BeforeTheMainWindowIsBuiltNothingHappens) {
  ::testing::internal::CaptureStdout();
  // With empty widget names the call must return before it looks at the file, or it would print
  // that the logo was not found.
  app::refresh_logo_image(interp, converter(), "", "", FIXTURES / "no_such_logo.png", "#f4f6fb", state);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  expect_no_logo();
}

} // namespace
