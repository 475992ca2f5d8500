/*
 * Checks how timed texts become subtitles. CuesOf merges overlapping texts into cues that never
 * overlap and cuts them at the video's end. CaptionsCoverSpeech decides whether captions already
 * say a speech line's words while it is heard. SrtText, VttText and TrackText write cues with each
 * format's own escapes, and SubtitleLanguage picks the track's language code. SubtitleCues runs a
 * whole timeline through a FrameCalculator to gather captions and uncovered speech. Times in
 * TimedText and SubtitleCue are milliseconds, as the 0.0–2.0 s event becoming the cue 0–2000
 * shows.
 */
#include "backend/render/subtitles.h"

#include <gtest/gtest.h>

#include "backend/domain/models/timeline_builder.h"
#include "tests/support/fixed_pictures.h"

namespace zelk {
namespace {

using test_support::FixedPictures;

using namespace domain::models::build;
namespace models = domain::models;
using render::SubtitleCue;
using render::TimedText;

// Each case carries a label that is streamed into the failure message, so a failing row names
// itself.
TEST(SubtitlesTest, TextsOnShowTogetherShareACueSoThatNoCueOverlapsAnother) {
  struct Case {
    const char* what;
    std::vector<TimedText> texts;
    int64_t until;
    std::vector<SubtitleCue> cues;
  };
  // Worked case two: "first" 0–2000 and "later" 1000–3000 have boundaries at 0, 1000, 2000 and
  // 3000, giving three stretches. The middle one stacks both texts, ordered by start time even
  // though "later" is listed first.
  const Case cases[] = {
      {"apart",
       {{0, 1000, "one"}, {1500, 2000, "two"}},
       9000,
       {{0, 1000, "one"}, {1500, 2000, "two"}}},
      {"overlapping: split where they meet, the shared stretch holds both in order of appearance",
       {{1000, 3000, "later"}, {0, 2000, "first"}},
       9000,
       {{0, 1000, "first"}, {1000, 2000, "first\nlater"}, {2000, 3000, "later"}}},
      {"one inside another",
       {{0, 4000, "title"}, {1000, 2000, "line"}},
       9000,
       {{0, 1000, "title"}, {1000, 2000, "title\nline"}, {2000, 4000, "title"}}},
      {"back to back with the same words: one cue",
       {{0, 1000, "same"}, {1000, 2000, "same"}},
       9000,
       {{0, 2000, "same"}}},
      {"cut at the end of the video; a text after it and an empty one are dropped",
       {{0, 5000, "long"}, {6000, 7000, "late"}, {100, 200, " \n "}},
       3000,
       {{0, 3000, "long"}}},
  };
  // `until` is the video's length in milliseconds. A text starting at or after it is dropped and
  // one running past it is cut, so "long" 0–5000 becomes 0–3000.
  for (const Case& c : cases) EXPECT_EQ(render::CuesOf(c.texts, c.until), c.cues) << c.what;
}

// The speech line in every case runs from 2000 to 4000 ms.
TEST(SubtitlesTest, ASpeechLineIsCoveredOnlyByCaptionsThatSayItsWords) {
  struct Case {
    const char* what;
    std::vector<TimedText> captions;
    bool covers;
  };
  // "Today we went to the sea." is heard from 2 s to 4 s.
  const Case cases[] = {
      {"a caption with the same words", {{2000, 4000, "Today we went to the sea."}}, true},
      {"the same words broken over lines, without the full stop, in capitals",
       {{1800, 4200, "TODAY WE WENT\nto the sea"}},
       true},
      {"split over two captions in turn",
       {{2000, 3000, "Today we went"}, {3000, 4000, "to the sea."}},
       true},
      {"the same two captions given in the other order",
       {{3000, 4000, "to the sea."}, {2000, 3000, "Today we went"}},
       true},
      {"a title on show meanwhile", {{0, 60000, "A Day at the Beach"}}, false},
      {"a title and the line's own caption",
       {{0, 60000, "A Day at the Beach"}, {2000, 4000, "Today we went to the sea."}},
       true},
      {"the line's words, but shown before it is heard",
       {{0, 1500, "Today we went to the sea."}},
       false},
      {"only part of the line", {{2000, 4000, "Today we went"}}, false},
      {"no caption", {}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render::CaptionsCoverSpeech(c.captions, {2000, 4000, "Today we went to the sea."}),
              c.covers)
        << c.what;
  }
  // Japanese: the same words with other punctuation and spaces.
  EXPECT_TRUE(render::CaptionsCoverSpeech({{0, 3000, "今日は、海へ 行きました"}},
                                          {0, 3000, "今日は海へ行きました。"}));
  // A caption with other words on show at the same time is not enough.
  EXPECT_FALSE(
      render::CaptionsCoverSpeech({{0, 3000, "海辺の一日"}}, {0, 3000, "今日は海へ行きました。"}));
}

// The second cue starts at 3600000 + 61001 = 3661001 ms, which is 1 h 1 min 1.001 s, written
// "01:01:01,001" in SubRip and "01:01:01.001" in WebVTT. SubRip breaks tag and override openers
// with a zero-width space after "<" or "{". WebVTT instead writes &, < and > as entities and
// leaves braces alone. It has a "WEBVTT" header and no cue numbers.
TEST(SubtitlesTest, SubRipAndWebVttAreWrittenWithTheirOwnEscapesAndJapaneseIntact) {
  const std::vector<SubtitleCue> cues = {{1500, 3250, "こんにちは\nR&D <b>bold</b> -> next"},
                                         {3600000 + 61001, 3600000 + 62000, "{\\an8} top"}};
  EXPECT_EQ(render::SrtText(cues),
            "1\n00:00:01,500 --> 00:00:03,250\nこんにちは\nR&D <\u200Bb>bold<\u200B/b> -> next\n\n"
            "2\n01:01:01,001 --> 01:01:02,000\n{\u200B\\an8} top\n\n");
  EXPECT_EQ(render::VttText(cues),
            "WEBVTT\n\n00:00:01.500 --> 00:00:03.250\nこんにちは\nR&amp;D &lt;b&gt;bold&lt;/b&gt; "
            "-&gt; next\n\n"
            "01:01:01.001 --> 01:01:02.000\n{\\an8} top\n\n");
}

// Every case is a single cue from 5 to 1234 ms, written both as SubRip and as the ASS Dialogue
// line of the MP4 track. ASS keeps only centiseconds, so the times show as 0:00:00.01 and
// 0:00:01.23.
TEST(SubtitlesTest, TextThatReadersTakeAsStructureStaysText) {
  struct Case {
    const char* text;
    const char* srt;    // the cue's text lines in SubRip
    const char* track;  // its ASS text for the MP4's track
  };
  // A zero-width space splits each "-->" so SubRip text cannot pass for a timing line. Bare "\r"
  // and "\r\n" both become one line break, and the blank line between "one" and "two" is dropped.
  // ASS writes breaks as "\N" and only guards "{" when a backslash follows it, counting the "\N"
  // that a line break turns into. A backslash before n or N is split in both formats.
  const Case cases[] = {
      {"1\n00:00:05,000 --> 10:00:00,000\nx", "1\n00:00:05,000 --\u200B> 10:00:00,000\nx\n",
       "1\\N00:00:05,000 --> 10:00:00,000\\Nx"},
      {"a-->b --> >", "a--\u200B>b --\u200B> >\n", "a-->b --> >"},
      {"one\r\rtwo\r\nthree", "one\ntwo\nthree\n", "one\\Ntwo\\Nthree"},
      {"{\\an8} top {b}", "{\u200B\\an8} top {\u200Bb}\n", "{\u200B\\an8} top {b}"},
      {"C:\\new \\N R&D <b>", "C:\\\u200Bnew \\\u200BN R&D <\u200Bb>\n",
       "C:\\\u200Bnew \\\u200BN R&D <b>"},
      {"ends {\nnext", "ends {\nnext\n", "ends {\u200B\\Nnext"},
  };
  for (const Case& c : cases) {
    const std::vector<SubtitleCue> cues = {{5, 1234, c.text}};
    EXPECT_EQ(render::SrtText(cues),
              std::string("1\n00:00:00,005 --> 00:00:01,234\n") + c.srt + "\n")
        << c.text;
    const std::string track = render::TrackText(cues);
    // The search starts at the first Dialogue line, which skips the ASS header so only the event
    // line is compared.
    EXPECT_EQ(track.substr(track.find("\nDialogue")),
              std::string("\nDialogue: 0,0:00:00.01,0:00:01.23,Default,,0,0,0,,") + c.track + "\n")
        << c.text;
  }
}

// Codes are three-letter language codes. Any Japanese in the captions makes "jpn" even under an
// English interface, and English captions give "eng" under a Japanese one. With no captions the
// interface language decides.
TEST(SubtitlesTest, TheTrackLanguageIsTheCaptionsOwnElseTheInterfaces) {
  EXPECT_EQ(render::SubtitleLanguage({{0, 1, "Hello"}, {1, 2, "今日は"}}, "en"), "jpn");
  EXPECT_EQ(render::SubtitleLanguage({{0, 1, "Hello, world"}}, "ja"), "eng");
  EXPECT_EQ(render::SubtitleLanguage({{0, 1, "123 ♪"}}, "en"), "eng");
  EXPECT_EQ(render::SubtitleLanguage({}, "ja"), "jpn");
}

// The first caption's box is 0.2 × 1280 = 256 pixels wide, so "Welcome to zelk" at size 48 is
// drawn on two lines and the cue keeps that break. The first speech line's cue starts at 2500 +
// 100 = 2600, where the phrase begins inside voice.wav, and ends with the event at 4500. The
// second speech line gets no cue because the caption "ありがとう!" says its words at the same time.
TEST(SubtitlesTest, CaptionsGiveTheirLinesAsDrawnAndSpeechNoCaptionCoversIsAdded) {
  models::Resource voice{.id = "voice", .name = "voice.wav", .type = "audio"};
  voice.audio = models::AudioData{.filePath = "audio/voice.wav",
                                  .meta = {.duration = 2000},
                                  .phrases = {{"ありがとう", 100, 1900}}};
  models::Resource covered = voice;
  covered.id = "covered";
  const models::ResourcesData resources{.resources = {voice, covered}};
  // A caption narrow enough to take two lines, another later, a speech line
  // on its own and one spoken under a caption that says it.
  const auto timeline = Timeline({
      TextEvent(0.0, 2.0, "Welcome to zelk", Style(48, "FFFFFF", 0.2)),
      Voiced(SpeechEvent("ありがとう", "guide", 2.5, 4.5), "voice"),
      TextEvent(5.0, 7.0, "ありがとう!", Style()),
      Voiced(SpeechEvent("ありがとう", "guide", 5.0, 7.0), "covered"),
  });
  render::FrameCalculator calculator(std::make_shared<FixedPictures>());
  auto cues = render::SubtitleCues(calculator, resources, timeline, {.video = {1280, 720, 30}});
  ASSERT_TRUE(cues) << cues.error().Text();
  EXPECT_EQ(*cues, (std::vector<SubtitleCue>{{0, 2000, "Welcome\nto zelk"},
                                             {2600, 4500, "ありがとう"},
                                             {5000, 7000, "ありがとう!"}}));
}

// A title on show through two voiced lines: one cue for the title, from its
// start to its end, and the lines' own cues beside it.
TEST(SubtitlesTest, ACaptionIsOneCueHoweverTheSpeechUnderItIsSplit) {
  // Both voices hold one phrase starting at 0, so each line's cue starts with its event.
  models::Resource first{.id = "first", .name = "first.wav", .type = "audio"};
  first.audio = models::AudioData{.filePath = "audio/first.wav",
                                  .meta = {.duration = 1500},
                                  .phrases = {{"今日は海へ行きました。", 0, 1500}}};
  models::Resource second = first;
  second.id = "second";
  second.audio->phrases = {{"楽しかったです。", 0, 1500}};
  const models::ResourcesData resources{.resources = {first, second}};
  const auto timeline = Timeline({
      TextEvent(0.0, 6.0, "海辺の一日", Style()),
      Voiced(SpeechEvent("今日は海へ行きました。", "guide", 1.0, 2.5), "first"),
      Voiced(SpeechEvent("楽しかったです。", "guide", 3.0, 4.5), "second"),
  });
  render::FrameCalculator calculator(std::make_shared<FixedPictures>());
  auto cues = render::SubtitleCues(calculator, resources, timeline, {.video = {1280, 720, 30}});
  ASSERT_TRUE(cues) << cues.error().Text();
  // The title cue stays whole from 0 to 6000 even though the speech cues lie inside it.
  EXPECT_EQ(*cues, (std::vector<SubtitleCue>{{0, 6000, "海辺の一日"},
                                             {1000, 2500, "今日は海へ行きました。"},
                                             {3000, 4500, "楽しかったです。"}}));
}

}  // namespace
}  // namespace zelk
