// The small pictures of the project list: drawn once, kept in the session's
// cache, and drawn again when a document they show is saved.
#include "backend/usecase/thumbnails.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "backend/base/base64.h"
#include "backend/infrastructure/media/libav_video_decoding.h"
#include "backend/infrastructure/repository/document_repositories.h"
#include "tests/support/rendering_test_support.h"

namespace zelk::rendering_test {
namespace {

namespace fs = std::filesystem;
using models::build::Style;
using models::build::TextEvent;

class ThumbnailsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(documents.resources->Save(Resources({})));
    ASSERT_TRUE(documents.settings->Save(models::ProjectSettingData{.video = {640, 360, 10}}));
    ASSERT_TRUE(documents.timeline->Save(
        models::build::Timeline({TextEvent("00:00:00.000", "00:00:03.000", "Hello", Style(60))})));
    auto manager = render::NewResourceManager(provider, infrastructure::media::NewVideoDecoding());
    thumbnails = usecase::NewThumbnails(render::NewFrameCalculator(manager), manager,
                                        render::NewFrameMaker(manager), documents.resources,
                                        documents.timeline, documents.settings, provider);
  }

  // Every document and the cached picture changed `ago` in the past, the
  // cached picture a second after the documents.
  void SetTimes(std::chrono::seconds ago) {
    const auto then = fs::file_time_type::clock::now() - ago;
    for (const char* document : {"resources.json", "timeline.json", "project-settings.json"}) {
      fs::last_write_time(folder / (std::string("session/") + document), then);
    }
    fs::last_write_time(cache(), then + std::chrono::seconds(1));
  }

  std::string cache() const { return folder / "session/cache/thumbnail.png"; }

  TempFolder folder;
  std::shared_ptr<FakeSessionDirProvider> provider =
      std::make_shared<FakeSessionDirProvider>(folder / "session");
  domain::repository::SessionDocumentsRepositories documents =
      infrastructure::repository::NewSessionDocumentsRepositories(provider);
  std::shared_ptr<usecase::Thumbnails> thumbnails;
};

TEST_F(ThumbnailsTest, TheProjectPictureIsKeptUntilADocumentItShowsIsSaved) {
  auto drawn = thumbnails->ProjectThumbnail();
  ASSERT_TRUE(drawn) << drawn.error().Text();
  const auto png = Base64Decode(*drawn);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->substr(1, 3), "PNG");
  EXPECT_EQ(ReadFile(cache()), *png) << "the picture is kept in the cache";

  // A kept picture newer than every document is answered as it is kept.
  WriteFile(cache(), "kept picture");
  SetTimes(std::chrono::seconds(100));
  EXPECT_EQ(*thumbnails->ProjectThumbnail(), Base64Encode("kept picture"));

  // Each document saved after it makes it drawn again.
  for (const auto& save : std::vector<std::function<Status()>>{
           [&] { return documents.timeline->Save(*documents.timeline->Load().value()); },
           [&] { return documents.settings->Save(*documents.settings->Load().value()); },
           [&] { return documents.resources->Save(*documents.resources->Load().value()); }}) {
    WriteFile(cache(), "kept picture");
    SetTimes(std::chrono::seconds(100));
    ASSERT_TRUE(save());
    EXPECT_EQ(*thumbnails->ProjectThumbnail(), *drawn);
    EXPECT_EQ(ReadFile(cache()), *png);
  }
}

}  // namespace
}  // namespace zelk::rendering_test
