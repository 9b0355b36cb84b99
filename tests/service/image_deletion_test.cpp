#include "service/image_deletion.h"

#include "fakes/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A photobooth data folder: data/storage with its photo folders, data/camera/_captures beside it.
class ImageDeletionTest : public ::testing::Test {
protected:
  fakes::TempFolder temp{"quorvel-images"};
  const fs::path data = temp / "data";
  const fs::path storage = data / "storage";

  void fill_standard_tree() {
    temp.write("data/storage/gallery/a.jpg", "a");
    temp.write("data/storage/gallery/b.jpg", "b");
    temp.write("data/storage/gallery/c.jpg", "c");
    temp.write("data/storage/gallery/thumbs/a.jpg", "a");
    temp.write("data/storage/gallery/thumbs/b.jpg", "b");
    fs::create_directories(storage / "sessions");
    fs::create_directories(data / "camera" / "_captures");
    // Not photos: they stay.
    temp.write("data/storage/settings.json", "{}");
    temp.write("data/camera/calibration.json", "{}");
    temp.write("data/keep.txt", "keep");
  }

  static std::vector<std::string> paths_of(const std::vector<service::DeletionTarget>& targets) {
    std::vector<std::string> paths;
    for (const auto& target : targets) paths.push_back(target.path.string());
    return paths;
  }
};

TEST_F(ImageDeletionTest, EmptiesTheFourFoldersCountingEachFileOnceAndKeepsTheRest) {
  fill_standard_tree();
  const service::DeletionOutcome outcome = service::delete_photobooth_images(storage, false);
  EXPECT_EQ(outcome.files_before, 5u);
  EXPECT_EQ(outcome.files_left, 0u);
  for (const fs::path& folder :
       {storage / "sessions", storage / "gallery", storage / "gallery" / "thumbs", data / "camera" / "_captures"}) {
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
  }
  EXPECT_TRUE(fs::is_empty(storage / "gallery" / "thumbs"));
  EXPECT_EQ(std::distance(fs::directory_iterator(storage / "gallery"), {}), 1) << "only thumbs is left";
  EXPECT_TRUE(fs::exists(storage / "settings.json"));
  EXPECT_TRUE(fs::exists(data / "camera" / "calibration.json"));
  EXPECT_TRUE(fs::exists(data / "keep.txt"));
}

TEST_F(ImageDeletionTest, AMissingStorageFolderIsCreatedWithItsTargets) {
  const service::DeletionOutcome outcome = service::delete_photobooth_images(storage, false);
  EXPECT_EQ(outcome.files_before, 0u);
  EXPECT_TRUE(fs::is_directory(storage / "gallery" / "thumbs"));
  EXPECT_TRUE(fs::is_directory(storage / "sessions"));
  EXPECT_TRUE(fs::is_directory(data / "camera" / "_captures"));
}

TEST_F(ImageDeletionTest, TargetsInOrderWithoutCapturesAtADriveRootAndWithoutDuplicates) {
  EXPECT_EQ(
      paths_of(service::collect_deletion_targets(storage, false)),
      (std::vector<std::string>{(storage / "sessions").string(), (storage / "gallery").string(),
                                (storage / "gallery" / "thumbs").string(), (data / "camera" / "_captures").string()}));
  // A trailing separator does not make the storage folder its own parent.
  EXPECT_EQ(service::collect_deletion_targets(storage.string() + "/", false).back().path,
            data / "camera" / "_captures");
  EXPECT_EQ(paths_of(service::collect_deletion_targets("/", false)),
            (std::vector<std::string>{"/sessions", "/gallery", "/gallery/thumbs"}));

  // "sessions" is a link to "gallery": the later target resolves to the same folder and is dropped.
  fill_standard_tree();
  fs::remove(storage / "sessions");
  fs::create_directory_symlink(storage / "gallery", storage / "sessions");
  EXPECT_EQ(paths_of(service::collect_deletion_targets(storage, false)),
            (std::vector<std::string>{(storage / "sessions").string(), (storage / "gallery" / "thumbs").string(),
                                      (data / "camera" / "_captures").string()}));
  const service::DeletionOutcome outcome = service::delete_photobooth_images(storage, false);
  EXPECT_EQ(outcome.files_before, 5u);
  EXPECT_EQ(outcome.files_left, 0u);
  EXPECT_TRUE(fs::is_symlink(storage / "sessions"));
}

TEST_F(ImageDeletionTest, NeverFollowsALinkOutOfThePhotoboothFolders) {
  fill_standard_tree();
  temp.write("elsewhere/precious/sentinel.jpg", "keep me");
  temp.write("elsewhere/sessions/sentinel.jpg", "keep me too");
  // A link inside a target, and a target that is itself a link out of the storage folder.
  fs::create_directory_symlink(temp / "elsewhere" / "precious", storage / "gallery" / "outside");
  fs::remove(storage / "sessions");
  fs::create_directory_symlink(temp / "elsewhere" / "sessions", storage / "sessions");
  // The capture folder reached through a link to the storage folder itself would empty far too much.
  fs::remove(data / "camera" / "_captures");
  fs::create_directory_symlink(data, data / "camera" / "_captures");

  const service::DeletionOutcome outcome = service::delete_photobooth_images(storage, false);
  // The targets left alone keep their files, and those count as left: the sentinel of "sessions", and
  // through the capture link the data folder's own files (the photos in it went with "gallery").
  EXPECT_EQ(outcome.files_before, 9u);
  EXPECT_EQ(outcome.files_left, 4u);
  EXPECT_TRUE(fs::exists(temp / "elsewhere" / "precious" / "sentinel.jpg"));
  EXPECT_TRUE(fs::exists(temp / "elsewhere" / "sessions" / "sentinel.jpg"));
  EXPECT_FALSE(fs::exists(storage / "gallery" / "outside")) << "the link itself goes";
  EXPECT_TRUE(fs::exists(data / "keep.txt"));
  EXPECT_TRUE(fs::exists(storage / "settings.json"));
}

TEST_F(ImageDeletionTest, ATargetLinkedToAFolderElsewhereCountsAsNotDeleted) {
  // "sessions" is the link itself; "thumbs" is a link that goes with the emptying of "gallery".
  for (const fs::path& relative_link : {fs::path("sessions"), fs::path("gallery") / "thumbs"}) {
    SCOPED_TRACE(relative_link.string());
    fakes::TempFolder case_temp{"quorvel-images-link"};
    const fs::path case_storage = case_temp / "data" / "storage";
    for (const char* photo : {"a.jpg", "b.jpg", "c.jpg"})
      case_temp.write(fs::path("data/storage/gallery") / photo, "j");
    case_temp.write("elsewhere/x.jpg", "kept");
    case_temp.write("elsewhere/y.jpg", "kept");
    fs::create_directories(case_storage);
    fs::create_directory_symlink(case_temp / "elsewhere", case_storage / relative_link);

    const service::DeletionOutcome outcome = service::delete_photobooth_images(case_storage, false);
    EXPECT_EQ(outcome.files_before, 5u);
    EXPECT_EQ(outcome.files_left, 2u);
    EXPECT_TRUE(fs::exists(case_temp / "elsewhere" / "x.jpg"));
    EXPECT_TRUE(fs::exists(case_temp / "elsewhere" / "y.jpg"));
    EXPECT_FALSE(fs::exists(case_storage / "gallery" / "a.jpg"));
    EXPECT_TRUE(fs::is_directory(case_storage / relative_link));
  }
}

// A file that cannot be removed: a folder without write rights, or for root an immutable file.
class UndeletableFile {
public:
  explicit UndeletableFile(const fs::path& file) : file_(file), folder_(file.parent_path()) {
    if (geteuid() != 0) {
      fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
      held_ = true;
    } else {
      held_ = std::system(("chattr +i '" + file_.string() + "' 2>/dev/null").c_str()) == 0;
    }
  }
  ~UndeletableFile() {
    if (geteuid() != 0) {
      fs::permissions(folder_, fs::perms::owner_all);
    } else if (held_) {
      (void)std::system(("chattr -i '" + file_.string() + "'").c_str());
    }
  }
  bool held() const { return held_; }

private:
  fs::path file_;
  fs::path folder_;
  bool held_ = false;
};

TEST_F(ImageDeletionTest, SaysHowManyFilesStayBehind) {
  fill_standard_tree();
  const fs::path busy = temp.write("data/storage/sessions/locked/in_use.jpg", "busy");
  std::optional<service::DeletionOutcome> outcome;
  {
    UndeletableFile lock(busy);
    if (!lock.held()) GTEST_SKIP() << "no way to keep a file from being removed here";
    outcome = service::delete_photobooth_images(storage, false);
  }
  EXPECT_EQ(outcome->files_before, 6u);
  EXPECT_EQ(outcome->files_left, 1u);
  EXPECT_TRUE(fs::exists(busy));
  EXPECT_FALSE(fs::exists(storage / "gallery" / "a.jpg"));
}

TEST_F(ImageDeletionTest, AFileWhereATargetBelongsFailsTheDeletion) {
  temp.write("data/storage/gallery", "a file, not a folder");
  EXPECT_THROW(service::delete_photobooth_images(storage, false), fs::filesystem_error);
}

} // namespace
