/*
 * Tests the video rendering use case from session documents to a finished video file.
 * VideoRenderingTest writes resources, timeline and settings into a session folder, builds the
 * rendering from a resource manager, frame calculator, frame and video makers, an audio maker and
 * the document repositories, and runs Execute with the temporary root set through the environment
 * and the output captured. Most tests pass a shell script as the ffmpeg path that logs its
 * arguments and inspects the frame folder, so they can check exact FFmpeg arguments, frame file
 * names and links, progress events and cleanup. RealFFmpegTest and ClipTest use the installed
 * ffmpeg and compare probed streams, pixel colours, preview frames and sound levels; a final test
 * checks that the rendering estimate grows with the timeline's length.
 */
#include "backend/usecase/video_rendering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <future>
#include <sstream>
#include <thread>

#include "backend/base/base64.h"
#include "backend/base/paths.h"
#include "backend/base/process.h"
#include "backend/di/session_rendering.h"
#include "backend/domain/models/json_codec.h"
#include "backend/domain/models/timeline_builder.h"
#include "backend/infrastructure/media/libav_video_decoding.h"
#include "backend/infrastructure/repository/document_repositories.h"
#include "backend/usecase/frame_preview.h"
#include "tests/support/clip_fixtures.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/rendering_test_support.h"
#include "tests/support/sound_measure.h"

namespace zelk::rendering_test {
namespace {

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
 public:
  // Keeps the earlier value, if any, so the destructor can put it back; only the pointer to the
  // name is kept, so the name must outlive the object (the tests pass string literals).
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  // Restores the earlier value, or removes the variable if it had none before.
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Each test gets its own folder holding the session, the temporary root, the script's logs and the
// output file.
class VideoRenderingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(tempRoot);
    // A 64 × 32 red picture; the music file holds one byte, so only runs whose ffmpeg never
    // decodes it can use it.
    WriteFile(provider->resources() + "/images/red.png", SolidPng(64, 32, {255, 0, 0}));
    WriteFile(provider->resources() + "/audio/music.mp3", "x");
    resources =
        Resources({ImageRecord("red", "images/red.png"), AudioRecord("music", "audio/music.mp3")});
    // 320 × 240 at 10 frames a second unless a test changes it.
    settings.video = {320, 240, 10};
  }

  // A stand-in FFmpeg: logs each run's arguments and writes its output file;
  // a streaming run counts the bytes it reads, a frame-files run lists the
  // frame folder with link counts.
  std::string FakeFFmpeg(int videoStatus = 0) {
    const std::string path = folder / "ffmpeg.sh";
    const std::string status = std::to_string(videoStatus);
    // The script appends RUN and then each argument on its own line to runLog, and takes its last
    // argument, less a "file:" prefix, as its output. A -filter_complex run (the sound mixdown)
    // only creates its output. A rawvideo run counts the bytes it reads into streamedBytes, prints
    // a line and creates its output only when the status is 0. Any other run lists the folder of
    // its fourth argument (the -i pattern after -framerate N -i) as name, link count and inode,
    // records that folder's mode and exits with the status.
    WriteFile(path, std::string("#!/bin/sh\n") + kAnswersAsFFmpeg + "echo RUN >> '" + runLog +
                        "'\n"
                        "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                        runLog +
                        "'; last=\"$a\"; done\n"
                        "out=\"${last#file:}\"\n"
                        "case \" $* \" in *\" -filter_complex \"*) : > \"$out\"; exit 0;; esac\n"
                        "case \" $* \" in *\" rawvideo \"*)\n"
                        "  wc -c > '" +
                        streamedBytes +
                        "'; echo encoder says hi\n"
                        "  [ " +
                        status + " = 0 ] && : > \"$out\"; exit " + status +
                        ";;\n"
                        "esac\n"
                        "d=$(dirname \"$4\")\n"
                        "for f in \"$d\"/*; do stat -c '%n %h %i' \"$f\"; done > '" +
                        listing +
                        "'\n"
                        "stat -c '%a' \"$d\" > '" +
                        modeFile +
                        "'\n"
                        "echo encoder says hi\n"
                        "[ " +
                        status +
                        " = 0 ] && : > \"$out\"\n"
                        "exit " +
                        status + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
  }

  // Writes the three documents the repositories read; Render calls this each time, so changes made
  // to the fields before a Render are what it sees.
  void SaveDocuments() {
    const std::string session = folder / "session";
    WriteFile(session + "/resources.json", *domain::models::EncodeJson(resources));
    WriteFile(session + "/timeline.json", *domain::models::EncodeJson(timeline));
    WriteFile(session + "/project-settings.json", *domain::models::EncodeJson(settings));
  }

  // Frame files are the default here because the script's folder listing only happens on a
  // frame-files run.
  Status Render(const std::string& ffmpeg,
                const usecase::RenderOptions& options = {.frameFiles = true}) {
    SaveDocuments();
    auto appSettings = std::make_shared<FakeAppSettingsRepository>(ffmpeg);
    auto manager = render::NewResourceManager(provider, infrastructure::media::NewVideoDecoding());
    auto rendering = usecase::NewVideoRendering(
        render::NewFrameCalculator(manager), manager, render::NewFrameMaker(manager),
        render::NewVideoMaker(appSettings), render::NewAudioMaker(provider, appSettings),
        infrastructure::repository::NewSessionDocumentsRepositories(provider), events);
    // The temporary root comes from the environment for this Execute only; stdout is swallowed and
    // stderr kept in `log`, where the tests look for the progress lines.
    ScopedEnv temp("MORVANE_TEMP_DIR", tempRoot);
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    auto result = rendering->Execute(output, options);
    ::testing::internal::GetCapturedStdout();
    log = ::testing::internal::GetCapturedStderr();
    return result;
  }

  // The base names of the listed frame folder, with their link counts.
  std::vector<std::pair<std::string, int>> Listing() {
    std::vector<std::pair<std::string, int>> files;
    // Each line is "path links inode"; only the path's base name and the link count are read.
    for (const std::string& line : ReadLines(listing)) {
      std::istringstream in(line);
      std::string name;
      int links = 0;
      in >> name >> links;
      files.emplace_back(std::string(BaseName(name)), links);
    }
    return files;
  }

  std::vector<std::vector<std::string>> Runs() {
    std::vector<std::vector<std::string>> runs;
    // Starts a new run at each RUN marker and adds each following line to the latest run as one
    // argument.
    for (const std::string& line : ReadLines(runLog)) {
      if (line == "RUN")
        runs.emplace_back();
      else
        runs.back().push_back(line);
    }
    return runs;
  }

  bool TempRootIsEmpty() { return std::filesystem::is_empty(tempRoot); }

  TempFolder folder;
  // Made in SetUp; a test may point it elsewhere before Render, which reads it when it sets the
  // environment.
  std::string tempRoot = folder / "temp";
  std::string runLog = folder / "runs.txt";
  std::string listing = folder / "listing.txt";
  std::string modeFile = folder / "mode.txt";
  std::string streamedBytes = folder / "streamed.txt";
  std::string output = folder / "out.mp4";
  std::shared_ptr<FakeSessionDirProvider> provider =
      std::make_shared<FakeSessionDirProvider>(folder / "session");
  // Records the render progress events the rendering emits, read back by stage, done, total and
  // remaining.
  std::shared_ptr<RecordingEventEmitter> events = std::make_shared<RecordingEventEmitter>();
  models::ResourcesData resources;
  models::TimelineData timeline;
  models::ProjectSettingData settings;
  // The stderr of the last Render, shown when an assertion on the render fails.
  std::string log;
};

// A timeline naming a resource the project no longer has is not rendered
// without it unasked: the video fails with resource.missing before any frame,
// and renders when missing parts are allowed (the command line's
// --allow-missing).
TEST_F(VideoRenderingTest, AResourceTheProjectNoLongerHasFailsTheVideoUnlessAllowed) {
  settings.video.fps = 25;
  // The image event is event 1 (counting from 0) and names a resource the project lacks.
  timeline = Timeline({TextEvent("00:00:00.000", "00:00:01.000", "hello"),
                       ImageEvent("00:00:00.000", "00:00:01.000", {ImageEntry("removed-clip")})});
  auto refused = Render(FakeFFmpeg());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Code(), "resource.missing");
  EXPECT_NE(refused.error().Text().find("event 1 uses the resource removed-clip"),
            std::string::npos)
      << refused.error().Text();
  // The refusal comes before ffmpeg runs, before any output is written and before a temporary
  // folder is left behind.
  EXPECT_FALSE(std::filesystem::exists(runLog));
  EXPECT_FALSE(std::filesystem::exists(output));
  EXPECT_TRUE(TempRootIsEmpty());

  // With missing parts allowed, the same timeline renders and the output appears.
  ASSERT_TRUE(Render(FakeFFmpeg(), {.frameFiles = true, .allowMissing = true})) << log;
  EXPECT_TRUE(std::filesystem::exists(output));
}

TEST_F(VideoRenderingTest, DrawsNumberedFramesAndEncodesThemWithTheExactArguments) {
  settings.video.fps = 25;
  timeline = Timeline({TextEvent("00:00:00.000", "00:00:01.000", "hello")});
  ASSERT_TRUE(Render(FakeFFmpeg())) << log;
  const auto runs = Runs();
  // A timeline with no audio event makes one ffmpeg run and no mixdown.
  ASSERT_EQ(runs.size(), 1u);  // no audio events: no mixdown
  ASSERT_GE(runs[0].size(), 4u);
  // The fourth argument is the frame pattern after "-framerate 25 -i"; its folder is the temporary
  // frame folder.
  const std::string framesDir = runs[0][3].substr(0, runs[0][3].rfind('/'));
  ASSERT_EQ(runs[0].back().substr(0, 5), "file:");
  const std::string partial = runs[0].back().substr(5);
  EXPECT_EQ(runs[0], (std::vector<std::string>{
                         "-framerate", "25", "-i", framesDir + "/Frame%02d.png", "-s", "320x240",
                         "-c:v", "libx264", "-pix_fmt", "yuv420p", "-y", "file:" + partial}));
  // FFmpeg writes beside the output, which appears only once complete.
  EXPECT_EQ(std::filesystem::path(partial).parent_path(),
            std::filesystem::path(output).parent_path());
  // FFmpeg writes to a partial file beside the output, and only a complete encode is moved to the
  // output name.
  EXPECT_FALSE(std::filesystem::exists(partial));
  EXPECT_TRUE(std::filesystem::exists(output));
  EXPECT_EQ(BaseName(framesDir).substr(0, 8), "morvane-");
  EXPECT_EQ(framesDir.substr(0, tempRoot.size()), tempRoot);
  // The frame folder is created under the temporary root with a "morvane-" prefix and mode 700,
  // and is gone after the run.
  EXPECT_EQ(ReadLines(modeFile), std::vector<std::string>{"700"});
  const auto files = Listing();
  // One second at 25 frames a second gives 25 files, numbered from 01 to 25.
  ASSERT_EQ(files.size(), 25u);
  EXPECT_EQ(files.front().first, "Frame01.png");
  EXPECT_EQ(files.back().first, "Frame25.png");
  EXPECT_TRUE(TempRootIsEmpty());

  for (const char* line :
       {"フレーム画像生成進行状況: 10/25\n", "フレーム画像生成進行状況: 20/25\n",
        "フレーム画像生成進行状況: 25/25\n",
        "音声イベントがないため、音声ファイルの生成をスキップします\n",
        "フレーム画像の生成を開始します (フレーム数: 25)\n", "動画ファイルの生成を開始します\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
  // If "10/25\n" starts at p, the first "/25\n" is at p + 2, so no progress line before 10/25 was
  // written.
  EXPECT_EQ(log.find("/25\n"), log.find("10/25\n") + 2);  // the first progress line is 10/25
  EXPECT_NE(log.find("動画レンダリングが完了しました: " + output), std::string::npos);
}

TEST_F(VideoRenderingTest, NumbersFramesFromOneWithAtLeastTwoDigits) {
  struct Case {
    std::string end;
    int64_t fps;
    size_t count;
    std::string last;
  };
  // One frame at 1 frame a second gives Frame01.png; ten seconds at 10 give 100 frames, so the
  // number widens past two digits to Frame100.png.
  const Case cases[] = {{"00:00:01.000", 1, 1, "Frame01.png"},
                        {"00:00:10.000", 10, 100, "Frame100.png"}};
  for (const Case& c : cases) {
    settings.video.fps = c.fps;
    timeline = Timeline({TextEvent("00:00:00.000", c.end, "x")});
    ASSERT_TRUE(Render(FakeFFmpeg())) << log;
    auto files = Listing();
    // Sorted, so the first file is Frame01.png whatever order the folder listed them in.
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), c.count);
    EXPECT_EQ(files.front().first, "Frame01.png");
    EXPECT_NE(
        std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.first == c.last; }),
        files.end());
  }
}

TEST_F(VideoRenderingTest, RepeatedFramesShareOneDrawnFile) {
  settings.video.fps = 10;
  // Still for the first second, then moving for half a second.
  auto moving = ImageEvent("00:00:01.000", "00:00:01.500", {ImageEntry("red")},
                           {{0.1, 0, std::nullopt}, {1, 0, std::nullopt}});
  // The first second is ten identical frames; the half second of movement gives five different
  // ones.
  timeline = Timeline({ImageEvent("00:00:00.000", "00:00:01.000", {ImageEntry("red")}), moving});
  ASSERT_TRUE(Render(FakeFFmpeg())) << log;
  const auto files = Listing();
  ASSERT_EQ(files.size(), 15u);
  // The ten still frames are one drawn file with ten links; each moving frame has a file of its
  // own.
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(files[i].second, 10) << files[i].first;
  for (size_t i = 10; i < 15; ++i) EXPECT_EQ(files[i].second, 1) << files[i].first;
}

// The preview and the video must draw the same pixels at a crossfade's midpoint.
TEST_F(VideoRenderingTest, ThePreviewAtACrossfadesMiddleIsTheVideosFrame) {
  // A 320 × 240 project is previewed at its own size. The crossfade from red
  // to blue is centred on 1 s, which is frame 11 at 10 frames a second.
  WriteFile(provider->resources() + "/images/blue.png", SolidPng(64, 32, {0, 0, 255}));
  resources.resources.push_back(ImageRecord("blue", "images/blue.png"));
  timeline = Timeline({SizedByFrameWidth(
      ImageEvent(
          0.0, 2.0,
          {ImageEntry("red"), WithTransition(ImageEntry("blue", 1.0), Change("crossfade", 0.6))}),
      0.5)});
  // A stand-in FFmpeg that keeps that frame file before the folder goes.
  const std::string kept = folder / "kept.png";
  const std::string keeper = folder / "keeper.sh";
  // Frame n is at (n − 1)/10 s, so Frame11.png is the frame at 1.0 s; the script copies it before
  // the rendering removes its folder.
  WriteFile(keeper, std::string("#!/bin/sh\n") + kAnswersAsFFmpeg +
                        "for a in \"$@\"; do last=\"$a\"; done\n" +
                        "cp \"$(dirname \"$4\")/Frame11.png\" '" + kept +
                        "'\n: > \"${last#file:}\"\n");
  ::chmod(keeper.c_str(), 0755);
  ASSERT_TRUE(Render(keeper)) << log;
  auto video = ReadPng(ReadFile(kept));
  ASSERT_TRUE(video);

  auto manager = render::NewResourceManager(provider, infrastructure::media::NewVideoDecoding());
  // The preview is computed at 1.0 s, the time of Frame11.png.
  auto frame = render::NewFrameCalculator(manager)->CalculateFrameAtTime(1.0, resources, timeline,
                                                                         settings.video);
  ASSERT_TRUE(frame) << frame.error().Text();
  auto preview = render::NewFrameMaker(manager)->GenerateFrameToBytes(*frame, settings);
  ASSERT_TRUE(preview) << preview.error().Text();
  auto previewed = ReadPng(*preview);
  ASSERT_TRUE(previewed);
  ASSERT_EQ(previewed->width, 320);
  EXPECT_EQ(previewed->rgba, video->rgba);
  // Both really show the mix: half red, half blue where the pictures lie.
  const Rgba middle = video->At(80, 40);
  EXPECT_NEAR(middle.r, 128, 2);
  EXPECT_NEAR(middle.b, 128, 2);
}

TEST_F(VideoRenderingTest, MixesTheSoundTrackAndStreamsRawFramesWithIt) {
  models::Event speech;
  speech.type = "text2speech";
  // A speech event whose sound is the music file from 0.5 s to 1 s, so the timeline has one audio
  // event.
  speech.text2speech =
      models::Text2SpeechEvent{"hi", "s", Time("00:00:00.000"), Time("00:00:01.000"),
                               *AudioEvent("music", "00:00:00.500", "00:00:01.000").audio};
  timeline = Timeline({TextEvent("00:00:00.000", "00:00:02.000", "x"), speech});
  // Empty options, so frames are streamed instead of written as files; the first run mixes the
  // sound and the second encodes.
  ASSERT_TRUE(Render(FakeFFmpeg(), {})) << log;
  const auto runs = Runs();
  ASSERT_EQ(runs.size(), 2u);
  ASSERT_EQ(runs[0].back().rfind("file:", 0), 0u);
  const std::string audio = runs[0].back().substr(5);
  EXPECT_EQ(BaseName(audio), "audio.flac");
  // The mixdown is cut to the 2 s the timeline's content lasts.
  EXPECT_NE(std::find(runs[0].begin(), runs[0].end(), "2.000"),
            runs[0].end());  // -t is the 2 s of the content
  const std::string partial = runs[1].back().substr(5);
  EXPECT_EQ(runs[1], (std::vector<std::string>{"-hide_banner", "-nostdin",
                                               "-f",           "rawvideo",
                                               "-pix_fmt",     "yuv420p",
                                               "-s",           "320x240",
                                               "-framerate",   "10",
                                               "-i",           "pipe:0",
                                               "-i",           "file:" + audio,
                                               "-c:v",         "libx264",
                                               "-pix_fmt",     "yuv420p",
                                               "-c:a",         "aac",
                                               "-b:a",         "192k",
                                               "-t",           "2.000",
                                               "-y",           "file:" + partial}));
  // Every one of the 20 frames went through the pipe, repeats included.
  EXPECT_EQ(ReadLines(streamedBytes),
            std::vector<std::string>{std::to_string(20 * 320 * 240 * 3 / 2)});
  EXPECT_TRUE(std::filesystem::exists(output));
  EXPECT_NE(log.find("音声ファイルの生成を開始します (音声イベント数: 1)"), std::string::npos);

  std::vector<std::string> stages;
  // Merges consecutive events of the same stage, so only the order of stages is compared.
  for (const auto& progress : events->renderProgress) {
    if (stages.empty() || stages.back() != progress.stage) stages.push_back(progress.stage);
  }
  EXPECT_EQ(stages, (std::vector<std::string>{"validating", "audio", "frames", "encoding"}));
  EXPECT_EQ(events->renderProgress.back().done, 1);
  for (const auto& progress : events->renderProgress) {
    // When the frames stage reports all frames done, its remaining time is 0.
    if (progress.stage == "frames" && progress.done == progress.total)
      EXPECT_EQ(progress.remaining, 0);
  }
}

TEST_F(VideoRenderingTest, OneRenderingAtATime) {
  timeline = Timeline({TextEvent("00:00:00.000", "00:00:01.000", "x")});
  // A stand-in FFmpeg that waits until it is told to finish.
  const std::string gate = folder / "gate";
  const std::string slow = folder / "slow.sh";
  // The script reads its input to the end and then waits for the gate file before writing its
  // output, so the first rendering stays busy.
  WriteFile(slow, std::string("#!/bin/sh\n") + kAnswersAsFFmpeg +
                      "for a in \"$@\"; do last=\"$a\"; done\ncat > /dev/null\n"
                      "while [ ! -e '" +
                      gate + "' ]; do sleep 0.02; done\n: > \"${last#file:}\"\n");
  ::chmod(slow.c_str(), 0755);
  SaveDocuments();
  auto appSettings = std::make_shared<FakeAppSettingsRepository>(slow);
  auto manager = render::NewResourceManager(provider, infrastructure::media::NewVideoDecoding());
  auto rendering = usecase::NewVideoRendering(
      render::NewFrameCalculator(manager), manager, render::NewFrameMaker(manager),
      render::NewVideoMaker(appSettings), render::NewAudioMaker(provider, appSettings),
      infrastructure::repository::NewSessionDocumentsRepositories(provider), events);
  ScopedEnv temp("MORVANE_TEMP_DIR", tempRoot);
  // The first rendering runs on another thread.
  std::future<Status> first =
      std::async(std::launch::async, [&] { return rendering->Execute(output); });
  // Wait until the first rendering has its encoder running.
  while (!std::filesystem::exists(output) && events->Count("frames") == 0)
    std::this_thread::yield();
  auto second = rendering->Execute(folder / "second.mp4");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().Text(), "a rendering is already running");
  // Opens the gate so the first rendering can end.
  WriteFile(gate, "");
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(rendering->Execute(folder / "third.mp4"))
      << "the next one runs once the first is done";
}

TEST_F(VideoRenderingTest, FailsBeforeTheTemporaryFolderExistsOnBadDocumentsOrMedia) {
  timeline = Timeline({TextEvent("00:00:00.000", "00:00:01.000", "x")});
  // With the picture gone, the resource check fails before a temporary folder is made or ffmpeg
  // runs.
  std::filesystem::remove(provider->resources() + "/images/red.png");
  auto result = Render(FakeFFmpeg());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Text(),
            "resource validation failed: resource file not found: images/red.png (full path: " +
                provider->resources() + "/images/red.png)");
  EXPECT_TRUE(TempRootIsEmpty());
  EXPECT_FALSE(std::filesystem::exists(runLog));

  WriteFile(provider->resources() + "/images/red.png", SolidPng(4, 4, {1, 1, 1}));
  auto bad = ImageEntry("red");
  bad.type = "gif";
  // A resource entry of type "gif" fails while frames are calculated, still before the temporary
  // folder exists.
  timeline = Timeline({ImageEvent("00:00:00.000", "00:00:01.000", {bad})});
  result = Render(FakeFFmpeg());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Text(),
            "failed to calculate frames: unsupported image resource type: gif");
  EXPECT_TRUE(TempRootIsEmpty());

  SaveDocuments();
  // A cut-off timeline document fails the whole session rendering while it loads.
  WriteFile(folder / "session/timeline.json", "{");
  auto appSettings = std::make_shared<FakeAppSettingsRepository>(FakeFFmpeg());
  auto broken = di::RenderSessionVideo(provider, appSettings, nullptr, output);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().Text().rfind(
                "failed to load timeline data: failed to unmarshal timeline data: ", 0),
            0u);
  std::filesystem::remove(folder / "session/resources.json");
  // timeline.json is still broken, yet the resources error is the one reported.
  broken = di::RenderSessionVideo(provider, appSettings, nullptr, output);
  EXPECT_EQ(broken.error().Text(), "failed to load resources data: resources.json is missing");
}

TEST_F(VideoRenderingTest, RemovesTheTemporaryFolderWhenEncodingFails) {
  timeline = Timeline({TextEvent("00:00:00.000", "00:00:00.500", "x")});
  // Exit status 1 makes the error carry the script's printed line and leaves no temporary folder.
  auto result = Render(FakeFFmpeg(1));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Text(),
            "failed to generate video: ffmpeg failed: exit status 1, output: encoder says hi\n");
  EXPECT_TRUE(TempRootIsEmpty());
}

TEST_F(VideoRenderingTest, AMissingTemporaryRootFails) {
  timeline = Timeline({TextEvent("00:00:00.000", "00:00:00.500", "x")});
  // The temporary root is pointed at a folder that does not exist, so making the temporary folder
  // fails.
  tempRoot = folder / "nowhere";
  auto result = Render(FakeFFmpeg());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Text().rfind("failed to create temporary directory: ", 0), 0u)
      << result.error().Text();
}

// These runs use an empty ffmpeg setting, and SetUp goes on only when ffmpeg and ffprobe are on
// the PATH.
class RealFFmpegTest : public VideoRenderingTest {
 protected:
  void SetUp() override {
    ASSERT_FALSE(FindInPath("ffmpeg").empty() || FindInPath("ffprobe").empty())
        << "these tests need ffmpeg and ffprobe (scripts/install-deps.sh installs them)";
    VideoRenderingTest::SetUp();
    WriteFile(provider->resources() + "/images/photo.jpg", SolidJpeg(160, 120, {0, 128, 255}));
    const std::string tone = provider->resources() + "/audio/tone.wav";
    // A three-second 440 Hz tone made by ffmpeg's sine source; the resources are then replaced by
    // the photo and the tone.
    ASSERT_TRUE(RunProcess("ffmpeg",
                           {"-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-y", tone},
                           {.capture = OutputCapture::Combined, .timeout = std::nullopt}));
    resources = Resources(
        {ImageRecord("photo", "images/photo.jpg"), AudioRecord("tone", "audio/tone.wav")});
  }

  std::string Probe(const std::string& entries) { return ProbeFile(output, entries); }
  // Returns ffprobe's CSV output for the entries, or an empty string if ffprobe fails.
  static std::string ProbeFile(const std::string& file, const std::string& entries) {
    auto probe =
        RunProcess("ffprobe", {"-v", "quiet", "-show_entries", entries, "-of", "csv=p=0", file},
                   {.capture = OutputCapture::StdoutOnly, .timeout = std::nullopt});
    return probe ? probe->output : "";
  }
  // The RGB pixels of the frame shown at a time.
  using Pixels = std::string;
  // With -ss before -i the input is seeked to `at`; the output is one frame's raw RGB bytes, width
  // × height × 3 long.
  static Pixels FrameAt(const std::string& file, const std::string& at) {
    auto frame = RunProcess("ffmpeg",
                            {"-v", "error", "-ss", at, "-i", file, "-frames:v", "1", "-f",
                             "rawvideo", "-pix_fmt", "rgb24", "-"},
                            {.capture = OutputCapture::StdoutOnly, .timeout = std::nullopt});
    EXPECT_TRUE(frame) << (frame ? "" : frame.error().Text());
    return frame ? frame->output : "";
  }
};

TEST_F(RealFFmpegTest, RendersAPlayableVideoWithSound) {
  auto image = ImageEvent("00:00:00.000", "00:00:02.000", {ImageEntry("photo")},
                          {{0.5, 0.5, std::nullopt}}, {"top-left", "center"});
  // The photo is sized to half the frame's width, keeping its aspect.
  image.image->size.type = "keepAspectByFrameWidth";
  image.image->size.keepAspectByFrameWidth = models::KeepAspectByFrameWidthConfig{{{0.5}}};
  timeline = Timeline({image, TextEvent("00:00:00.000", "00:00:02.000", "こんにちは zelk"),
                       AudioEvent("tone", "00:00:00.000", "00:00:02.000", 0.5)});
  ASSERT_TRUE(Render("")) << log;
  // One H.264 stream at the project's 320 × 240 and one AAC stream from the tone event.
  EXPECT_EQ(Probe("stream=codec_name,width,height"), "h264,320,240\naac\n");
  EXPECT_NEAR(std::stod(Probe("format=duration")), 2.0, 0.1);
  EXPECT_TRUE(TempRootIsEmpty());
}

TEST_F(RealFFmpegTest, AVideoWithoutAudioEventsHasNoSoundStream) {
  timeline = Timeline({TextEvent("00:00:00.000", "00:00:01.000", "silent")});
  ASSERT_TRUE(Render("")) << log;
  EXPECT_EQ(Probe("stream=codec_name"), "h264\n");
}

TEST_F(RealFFmpegTest, EncodingFailuresCarryFFmpegsOutput) {
  // An odd width that 4:2:0 H.264 refuses, by both ways of feeding frames.
  settings.video = {321, 240, 10};
  timeline = Timeline({TextEvent("00:00:00.000", "00:00:00.500", "x")});
  for (bool frameFiles : {false, true}) {
    auto result = Render("", {.frameFiles = frameFiles});
    ASSERT_FALSE(result);
    EXPECT_EQ(
        result.error().Text().rfind("failed to generate video: ffmpeg failed: exit status ", 0), 0u)
        << result.error().Text();
    EXPECT_NE(result.error().Text().find("divisible by 2"), std::string::npos)
        << result.error().Text();
    EXPECT_TRUE(TempRootIsEmpty());
    EXPECT_FALSE(std::filesystem::exists(output));
  }
  // An empty timeline has nothing to render.
  settings.video = {320, 240, 10};
  // An empty timeline fails before any encode.
  timeline = Timeline({});
  auto empty = Render("", {});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Text(),
            "failed to generate video: the timeline is empty: there is no frame to render");
}

TEST_F(RealFFmpegTest, StreamedAndFrameFileVideosAreTheSame) {
  settings.video = {320, 240, 10};
  auto image =
      ImageEvent("00:00:00.000", "00:00:02.000", {ImageEntry("photo")},
                 {{0.1, 0.1, std::nullopt}, {0.6, 0.5, std::nullopt}}, {"top-left", "top-left"});
  timeline = Timeline({image, TextEvent("00:00:00.500", "00:00:02.000", "動く zelk"),
                       AudioEvent("tone", "00:00:00.000", "00:00:02.000", 0.5)});
  // Renders once streamed, then moves that video aside and renders again from frame files.
  ASSERT_TRUE(Render("", {})) << log;
  const std::string streamed = folder / "streamed.mp4";
  std::filesystem::rename(output, streamed);
  ASSERT_TRUE(Render("", {.frameFiles = true})) << log;
  for (const std::string& entries :
       {"stream=codec_name,width,height,pix_fmt,nb_frames,r_frame_rate", "format=duration"}) {
    EXPECT_EQ(ProbeFile(streamed, entries), ProbeFile(output, entries)) << entries;
  }
  for (const char* at : {"0", "1.9"}) {  // the first and the last frame
    const Pixels a = FrameAt(streamed, at), b = FrameAt(output, at);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    double difference = 0;
    // Sums the absolute byte differences; a mean below 2 counts as the same picture.
    for (size_t i = 0; i < a.size(); ++i) difference += std::abs(int(a[i]) - int(b[i]));
    EXPECT_LT(difference / static_cast<double>(a.size()), 2.0) << "mean difference at " << at;
  }
}

TEST_F(RealFFmpegTest, CancellingStopsFFmpegAndLeavesNothingBehind) {
  // 60 s at 30 frames a second is 1800 frames, long enough to cancel partway.
  settings.video = {640, 480, 30};
  timeline =
      Timeline({TextEvent("00:00:00.000", "00:01:00.000", "long"),
                ImageEvent("00:00:00.000", "00:01:00.000", {ImageEntry("photo")},
                           {{0, 0, std::nullopt}, {1, 1, std::nullopt}}, {"top-left", "top-left"}),
                AudioEvent("tone", "00:00:00.000", "00:01:00.000", 0.5, true)});
  SaveDocuments();
  auto appSettings = std::make_shared<FakeAppSettingsRepository>();
  auto manager = render::NewResourceManager(provider, infrastructure::media::NewVideoDecoding());
  auto rendering = usecase::NewVideoRendering(
      render::NewFrameCalculator(manager), manager, render::NewFrameMaker(manager),
      render::NewVideoMaker(appSettings), render::NewAudioMaker(provider, appSettings),
      infrastructure::repository::NewSessionDocumentsRepositories(provider), events);
  ScopedEnv temp("MORVANE_TEMP_DIR", tempRoot);
  // Cancel with no rendering running has no effect on the next Execute.
  rendering->Cancel();  // nothing runs yet: no effect
  ::testing::internal::CaptureStdout();
  std::future<Status> running =
      std::async(std::launch::async, [&] { return rendering->Execute(output); });
  while (events->Count("frames") < 3) std::this_thread::yield();
  // Cancels once three frames progress events have been seen.
  rendering->Cancel();
  Status result = running.get();
  ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(result);
  EXPECT_TRUE(Is(result.error(), render::RenderingCancelled())) << result.error().Text();
  EXPECT_EQ(events->renderProgress.back().stage, "cancelled");
  // The event before "cancelled" reports fewer than the 1800 frames done, so drawing stopped
  // early.
  EXPECT_LT(events->renderProgress[events->renderProgress.size() - 2].done, 1800);
  EXPECT_TRUE(TempRootIsEmpty());
  // Neither a partial output file nor the output is left in the folder.
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    EXPECT_EQ(entry.path().string().find(".partial-"), std::string::npos) << entry.path();
  }
  EXPECT_FALSE(std::filesystem::exists(output));

  // The next rendering runs to its end.
  timeline = Timeline({TextEvent("00:00:00.000", "00:00:00.500", "short")});
  SaveDocuments();
  ::testing::internal::CaptureStdout();
  // The rendering object works again after a cancelled run.
  EXPECT_TRUE(rendering->Execute(output));
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::filesystem::exists(output));
}

TEST_F(RealFFmpegTest, AnEncoderThatStopsEarlyEndsTheRenderingWithItsOwnWords) {
  settings.video = {640, 480, 30};
  timeline = Timeline(
      {TextEvent("00:00:00.000", "00:01:00.000", "x"),
       ImageEvent("00:00:00.000", "00:01:00.000", {ImageEntry("photo")},
                  {{0, 0, std::nullopt}, {1, 1, std::nullopt}}, {"top-left", "top-left"})});
  // ffmpeg cannot create an output in a folder that does not exist, so it fails once it starts.
  output = folder / "no-such-folder/out.mp4";
  auto result = Render("", {});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Text().rfind("failed to generate video: ffmpeg failed: exit status ", 0),
            0u)
      << result.error().Text();
  EXPECT_NE(result.error().Text().find("No such file or directory"), std::string::npos)
      << result.error().Text();
  // Drawing stopped at once instead of going through the minute of frames.
  int64_t written = 0;
  for (const auto& progress : events->renderProgress) {
    if (progress.stage == "frames") written = std::max(written, progress.done);
  }
  // Fewer than 100 of the 1800 frames are drawn, so the rendering stops as soon as the encoder
  // ends.
  EXPECT_LT(written, 100);
  EXPECT_TRUE(TempRootIsEmpty());
}

// Video clips made by FFmpeg (red, green, blue, a second each, with a tone),
// shown over the whole 320 × 240 frame.
class ClipTest : public RealFFmpegTest {
 protected:
  void SetUp() override {
    RealFFmpegTest::SetUp();
    std::filesystem::create_directories(provider->resources() + "/video");
    using zelk::testing::ClipKind;
    for (const auto& [id, kind] :
         {std::pair{"colours", ClipKind::Colours}, std::pair{"turned", ClipKind::Rotated},
          std::pair{"varying", ClipKind::Variable}}) {
      // Each clip is made by ffmpeg: the colours clip, a rotated one and one with a variable frame
      // rate.
      ASSERT_TRUE(zelk::testing::MakeClip(provider->resources() + "/video/" + id + ".mp4", kind));
      models::Resource clip;
      clip.id = id;
      clip.name = std::string(id) + " clip";
      clip.type = "video";
      // The varying clip has no measures, as a record from before they were
      // kept: its file is measured when it is shown.
      clip.video = models::VideoData{"video/" + std::string(id) + ".mp4", std::nullopt};
      // Two clips get stored measures of 64 × 48 and 3000 ms; the varying clip has none and is
      // measured when it is shown.
      if (kind != ClipKind::Variable) clip.video->meta = models::VideoMeta{64, 48, 3000, true};
      resources.resources.push_back(clip);
    }
  }

  // The clip shown over the whole frame from `start` to `end`.
  static models::Event Shown(models::ImageResource entry, double start, double end) {
    // A frame-width size of 1.0 on a 320-wide frame puts the clip's centre pixel at (160, 120).
    return SizedByFrameWidth(ImageEvent(start, end, {std::move(entry)}), 1.0);
  }

  // The preview at `seconds`.
  Result<DecodedPng> Preview(double seconds) {
    // Writes the documents and renders the frame preview through the repositories, as the app
    // does; 0.55 s becomes "550" milliseconds in the time string.
    SaveDocuments();
    auto manager = render::NewResourceManager(provider, infrastructure::media::NewVideoDecoding());
    auto preview = usecase::NewFramePreview(
        render::NewFrameCalculator(manager), manager, render::NewFrameMaker(manager),
        infrastructure::repository::NewResourcesRepository(provider),
        infrastructure::repository::NewTimelineRepository(provider),
        infrastructure::repository::NewProjectSettingsRepository(provider));
    auto base64 = preview->RenderFrame(
        domain::TimeFormat::FromMilliseconds(std::llround(seconds * 1000)).String());
    // The preview arrives as base64; it is decoded to PNG bytes and then to pixels.
    if (!base64) return std::unexpected(base64.error());
    auto png = Base64Decode(*base64);
    if (!png) return std::unexpected(png.error());
    return ReadPng(*png);
  }

  // Which of the clip's colours a pixel is ("red", "green", "blue"), or
  // "white", "black", or "other"; encoding moves colours a little.
  static std::string Named(int r, int g, int b) {
    // Above 190 counts as high and below 70 as low, so small shifts from encoding still name the
    // same colour.
    const auto high = [](int v) { return v > 190; };
    const auto low = [](int v) { return v < 70; };
    if (high(r) && high(g) && high(b)) return "white";
    if (low(r) && low(g) && low(b)) return "black";
    if (high(r) && low(g) && low(b)) return "red";
    if (low(r) && high(g) && low(b)) return "green";
    if (low(r) && low(g) && high(b)) return "blue";
    return "other";
  }
  static std::string PixelOf(const DecodedPng& png, int x, int y) {
    const auto pixel = png.At(x, y);
    return Named(pixel.r, pixel.g, pixel.b);
  }
  static std::string PixelOf(const Pixels& frame, int x, int y) {
    // Offset into a 320-wide RGB frame; the centre (160, 120) is at (120 × 320 + 160) × 3 =
    // 115680.
    const size_t at = (static_cast<size_t>(y) * 320 + static_cast<size_t>(x)) * 3;
    // A short or empty frame from a failed ffmpeg run names no colour.
    if (frame.size() < at + 3) return "missing";
    return Named(static_cast<unsigned char>(frame[at]), static_cast<unsigned char>(frame[at + 1]),
                 static_cast<unsigned char>(frame[at + 2]));
  }
};

TEST_F(ClipTest, ThePreviewAndTheVideoShowTheColourTheClipHasAtEachMoment) {
  struct Case {
    const char* name;
    models::Event event;
    std::vector<std::pair<double, const char*>> colours;  // timeline seconds, colour
  };
  const Case cases[] = {
      // From 0.5 s into the clip: red until 1.5 s on the timeline, green
      // until 2.5 s, blue until the clip ends at 3.5 s; its last frame stays.
      {"trimmed",
       Shown(models::build::VideoEntry("colours", 1.0, 0.5), 1.0, 5.0),
       {{0.55, "black"}, {1.25, "red"}, {1.75, "green"}, {3.05, "blue"}, {4.55, "blue"}}},
      // Looping from 0.5 s: at 3.5 s it starts again from 0.5 s (red).
      {"looped",
       Shown(models::build::VideoEntry("colours", 1.0, 0.5, 1, true), 1.0, 5.0),
       {{3.25, "blue"}, {3.85, "red"}, {4.55, "green"}}},
      // Two frames a second, then 25, then 5: each shown for its own time.
      {"variable frame rate",
       Shown(models::build::VideoEntry("varying", 1.0), 1.0, 5.0),
       {{1.25, "red"}, {1.75, "red"}, {2.05, "green"}, {2.85, "green"}, {3.55, "blue"}}},
  };
  for (const Case& c : cases) {
    timeline = Timeline({c.event});
    for (const auto& [seconds, colour] : c.colours) {
      auto preview = Preview(seconds);
      ASSERT_TRUE(preview) << c.name << ": " << preview.error().Text();
      EXPECT_EQ(PixelOf(*preview, 160, 120), colour) << c.name << " preview at " << seconds;
    }
    // The same times are checked again in the rendered video, so the preview and the video must
    // agree.
    ASSERT_TRUE(Render("", {})) << c.name << ": " << log;
    for (const auto& [seconds, colour] : c.colours) {
      // std::to_string(0.55) gives "0.550000", which ffmpeg's -ss reads as seconds.
      EXPECT_EQ(PixelOf(FrameAt(output, std::to_string(seconds)), 160, 120), colour)
          << c.name << " video at " << seconds;
    }
  }
}

TEST_F(ClipTest, ATurnedClipIsShownUpright) {
  timeline = Timeline({Shown(models::build::VideoEntry("turned"), 0.0, 2.0)});
  auto preview = Preview(0.55);
  ASSERT_TRUE(preview) << preview.error().Text();
  ASSERT_TRUE(Render("", {})) << log;
  const Pixels video = FrameAt(output, "0.55");
  // A rotated clip shown upright has white in its upper part and red in its lower part in both the
  // preview and the video.
  for (const auto& [y, colour] : {std::pair{60, "white"}, std::pair{180, "red"}}) {
    EXPECT_EQ(PixelOf(*preview, 160, y), colour) << "preview at y " << y;
    EXPECT_EQ(PixelOf(video, 160, y), colour) << "video at y " << y;
  }
}

TEST_F(ClipTest, TheClipsToneIsHeardAtItsVolumeWhileItShows) {
  using zelk::testing::Measure;
  // The clip's tone has amplitude 0.5: -9 dB on average at full volume,
  // -15 dB at half.
  struct Case {
    const char* name;
    models::ImageResource entry;
    double end;
    std::vector<std::tuple<double, double, double>>
        levels;  // from, to (seconds), mean dB (-200: silent)
  };
  const Case cases[] = {
      // At half volume for the clip's three seconds; silent once it holds
      // its last frame.
      {"half volume",
       models::build::VideoEntry("colours", 1.0, 0, 0.5),
       5.0,
       {{0.1, 0.8, -200}, {1.2, 3.8, -15}, {4.2, 4.9, -200}}},
      // Looped at full volume, heard on past the clip's own end until the
      // event ends at 4.5 s.
      {"looped",
       models::build::VideoEntry("colours", 1.0, 0, 1, true),
       4.5,
       {{1.2, 4.3, -9}, {4.7, 4.95, -200}}},
  };
  for (const Case& c : cases) {
    // The text event keeps the video 5 s long, so the silence after the clip can be measured.
    timeline = Timeline({Shown(c.entry, 1.0, c.end), TextEvent(0.0, 5.0, "x")});
    ASSERT_TRUE(Render("", {})) << c.name << ": " << log;
    for (const auto& [from, to, level] : c.levels) {
      const double mean = Measure(output, from, to - from).mean;
      // Levels below −100 mark a silent stretch, which must measure below −60 dB.
      if (level < -100) {
        EXPECT_LT(mean, -60) << c.name << " from " << from;
      } else {
        EXPECT_NEAR(mean, level, 1.5) << c.name << " from " << from;
      }
    }
  }
}

TEST_F(ClipTest, AClipThatCannotBeDecodedIsNamedByTheFrameAndTheVideo) {
  // Overwrites the clip with text, so decoding it fails.
  WriteFile(provider->resources() + "/video/colours.mp4", "not a video any more");
  timeline = Timeline({Shown(models::build::VideoEntry("colours"), 0.0, 1.0)});
  auto preview = Preview(0.5);
  ASSERT_FALSE(preview);
  EXPECT_EQ(preview.error().Code(), codes::ClipDecodeFailed.name) << preview.error().Text();
  // The error names the clip by its resource name in quotes, for both the preview and the
  // rendering.
  EXPECT_NE(preview.error().Text().find("\"colours clip\""), std::string::npos)
      << preview.error().Text();
  auto rendered = Render("", {});
  ASSERT_FALSE(rendered);
  EXPECT_EQ(rendered.error().Code(), codes::ClipDecodeFailed.name) << rendered.error().Text();
  EXPECT_NE(rendered.error().Text().find("\"colours clip\""), std::string::npos)
      << rendered.error().Text();
  EXPECT_TRUE(TempRootIsEmpty());
}

// The estimate counts the frames the timeline lasts at the project's rate: a
// timeline twice as long costs twice the time, and no timeline costs nothing.
TEST(RenderingEstimateTest, CountsTheFramesTheTimelineLastsAtTheProjectsRate) {
  // 1280 × 720 at 30 frames a second; the estimate gets no measured history.
  models::ProjectSettingData settings{.video = {.width = 1280, .height = 720, .fps = 30}};
  const auto lasting = [](const char* end) {
    models::TimelineData timeline;
    timeline.timeline.push_back(models::build::TextEvent("00:00:00.000", end, "Hello"));
    return timeline;
  };
  const auto costs = [&](std::optional<models::TimelineData> timeline) {
    return usecase::EstimateRendering(settings, timeline, std::nullopt);
  };
  const auto four = costs(lasting("00:00:04.000"));
  const auto eight = costs(lasting("00:00:08.000"));
  ASSERT_EQ(four.size(), 3u);
  ASSERT_EQ(eight.size(), 3u);
  for (size_t i = 0; i < four.size(); ++i) {
    EXPECT_GT(four[i].seconds, 0) << i;
    // Eight seconds must cost twice four seconds for every one of the 3 parts, within a relative
    // 1e-9.
    EXPECT_NEAR(eight[i].seconds, 2 * four[i].seconds, 1e-9 * eight[i].seconds) << i;
    EXPECT_FALSE(four[i].measured) << i;
  }
  // With no timeline every part costs 0 seconds.
  for (const auto& cost : costs(std::nullopt)) EXPECT_EQ(cost.seconds, 0);
}

}  // namespace
}  // namespace zelk::rendering_test
