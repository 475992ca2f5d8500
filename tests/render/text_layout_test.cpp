/*
 * Checks text wrapping and placement. DecodeUtf8 turns bytes into code points, and BreakLines
 * splits them into lines no wider than a pixel width, using a per-character advance function.
 * LayoutTextElement then places a DrawElement's lines in a canvas of a given size, fixing the
 * block's top, left, each line's x and baseline, and the font size.
 */
#include "backend/render/text_layout.h"

#include <gtest/gtest.h>

#include "backend/render/frame_maker.h"
#include "tests/support/rendering_test_support.h"

namespace zelk::rendering_test {
namespace {

using render::BreakLines;
using render::DecodeUtf8;
using render::LayoutTextElement;

// Every character is 10 pixels wide, so box widths are easy to reason about.
int64_t TenPixels(char32_t) { return 10 * 64; }

std::vector<std::u32string> Break(const std::string& text, double width) {
  return BreakLines(DecodeUtf8(text), width, TenPixels);
}

std::vector<std::u32string> Lines(std::initializer_list<const char*> lines) {
  std::vector<std::u32string> out;
  for (const char* line : lines) out.push_back(DecodeUtf8(line));
  return out;
}

// "one two" is seven characters, 70 pixels, so a width of 60 splits it at the space. In "あいうえ。かき"
// four characters fit in 40, but "。" may not open a line, so "え" moves down with it. In "tiny
// enormousword end" at width 50 (five characters), the twelve-letter word is cut into 5 + 5 + 2.
// "rd end" would be 60 pixels, so "end" goes alone, while "rd x" fits in 40.
TEST(TextLayoutTest, BreaksWhereTheUnicodeRulesAllow) {
  struct Case {
    std::string text;
    double width;
    std::vector<std::u32string> lines;
  };
  const Case cases[] = {
      {"one two", 100, Lines({"one two"})},
      {"one two", 60, Lines({"one", "two"})},  // "one two" is 70 wide
      {"one two three", 70, Lines({"one two", "three"})},
      // Japanese wraps between characters...
      {"日本語のテキスト", 40, Lines({"日本語の", "テキスト"})},
      // ...but closing punctuation never starts a line: "え" goes down with "。".
      {"あいうえ。かき", 40, Lines({"あいう", "え。かき"})},
      {"「あいう」えお", 40, Lines({"「あい", "う」えお"})},
      {"日本語\u3000テキスト", 40, Lines({"日本語", "テキスト"})},  // the ideographic space hangs
      {"a\n\nb", 100, Lines({"a", "b"})},                           // empty paragraphs give no line
      {"a\nb", 100, Lines({"a", "b"})},
      {"  padded words  ", 200, Lines({"padded words"})},
      // A word wider than the box is broken inside rather than running off.
      {"tiny enormousword end", 50, Lines({"tiny", "enorm", "ouswo", "rd", "end"})},
      {"enormousword x", 50, Lines({"enorm", "ouswo", "rd x"})},
      {"", 100, {}},
      {"\n\n", 100, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Break(c.text, c.width), c.lines) << c.text << " in " << c.width;
}

// For each text and width, every line fits, no line is empty, and joining the lines gives back the
// text without spaces. Closing punctuation is only checked at widths of two characters or more.
TEST(TextLayoutTest, EveryLineFitsAndNothingIsLost) {
  const std::string texts[] = {
      "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。",
      "https://example.com/a/very/long/path/to/somewhere?query=value&other=thing",
      "Mixed 日本語 and English、そして「括弧」も。",
      "x",
  };
  for (const std::string& text : texts) {
    for (double width : {10.0, 35.0, 80.0, 200.0}) {
      const auto lines = Break(text, width);
      std::u32string joined;
      for (const auto& line : lines) {
        EXPECT_LE(static_cast<double>(line.size() * 10), width) << text << " in " << width;
        EXPECT_FALSE(line.empty());
        // A box of one character cannot keep punctuation off a line's start.
        if (width >= 20) {
          for (char32_t closing : {U'。', U'、', U'」'})
            EXPECT_NE(line.front(), closing) << text << " in " << width;
        }
        joined += line;
      }
      std::u32string expected;
      for (char32_t c : DecodeUtf8(text)) {
        if (c != U' ') expected += c;
      }
      std::erase(joined, U' ');
      EXPECT_EQ(joined, expected) << text << " in " << width;
    }
  }
}

// The lone 0xFF becomes one U+FFFD. The cut-off three-byte sequence "\xe3\x81" gives one U+FFFD
// per leftover byte, two in all.
TEST(TextLayoutTest, DecodesInvalidUtf8AsReplacementCharacters) {
  EXPECT_EQ(DecodeUtf8("a\xff"
                       "b"),
            (std::u32string{U'a', 0xFFFD, U'b'}));
  EXPECT_EQ(DecodeUtf8("\xe3\x81"), (std::u32string{0xFFFD, 0xFFFD}));
  EXPECT_EQ(DecodeUtf8("あ"), std::u32string{U'あ'});
}

// Anchored at the canvas centre (0.5, 0.5), so with a canvas height of 500 the block is centred on
// y = 250.
models::DrawElement Text(const std::string& content, models::TextStyle style) {
  models::DrawElement element;
  element.textContent = content;
  element.textStyle = style;
  element.drawPosition = {0.5, 0.5};
  return element;
}

// Height is the line height plus two gaps of line height × spacing. With size 40: 40 + 2 × 40 =
// 120, 40 + 2 × 60 = 160, and 40 with no spacing. A size of 0 falls back to a line height of 12,
// giving 12 + 2 × 12 = 36. The first baseline sits one line height below the top.
TEST(TextBlockTest, BlockHeightFollowsLineCountSizeAndSpacing) {
  struct Case {
    int64_t fontSize;
    double spacing;
    double height;
  };
  const Case cases[] = {{40, 1.0, 120}, {40, 1.5, 160}, {40, 0.0, 40}, {0, 1.0, 36}};
  for (const Case& c : cases) {
    auto block = LayoutTextElement(
        Text("one\ntwo\nthree", Style(c.fontSize, "FFFFFF", 0.8, c.spacing)), 1000, 500);
    ASSERT_TRUE(block) << block.error().Text();
    ASSERT_EQ(block->lines.size(), 3u);
    EXPECT_DOUBLE_EQ(block->height, c.height) << c.fontSize << " " << c.spacing;
    const double lineHeight = c.fontSize > 0 ? c.fontSize : 12;
    EXPECT_EQ(block->fontSize, static_cast<int>(lineHeight));
    EXPECT_DOUBLE_EQ(block->top, 250 - 0.5 * c.height);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_DOUBLE_EQ(block->lines[i].baseline,
                       block->top + lineHeight + i * lineHeight * c.spacing);
    }
  }
}

TEST(TextBlockTest, AlignsLinesInTheBoxPlacedByTheStyleAnchor) {
  struct Case {
    std::string align;
    models::TextAnchor anchor;
    double expectedLeft;
  };
  // Canvas 1000 wide, box 0.4 → 400 pixels, anchor point x = 500.
  const Case cases[] = {{"left", {0, 0}, 500},
                        {"right", {1, 0}, 100},
                        {"center", {0.5, 0}, 300},
                        {"justify", {0.5, 1}, 300},
                        {"", {0.25, 0}, 400}};
  for (const Case& c : cases) {
    auto block = LayoutTextElement(Text("Hello", Style(30, "FFFFFF", 0.4, 1.2, c.align, c.anchor)),
                                   1000, 200);
    ASSERT_TRUE(block);
    ASSERT_EQ(block->lines.size(), 1u);
    const auto& line = block->lines[0];
    EXPECT_DOUBLE_EQ(block->left, c.expectedLeft) << c.align;
    EXPECT_GT(line.width, 30);
    EXPECT_LT(line.width, 150);
    // Only "left" and "right" keep their edge. Any other alignment, "justify" and the empty string
    // included, centres this single line in the box.
    double x = block->left;
    if (c.align == "right")
      x = block->left + 400 - line.width;
    else if (c.align != "left")
      x = block->left + 200 - line.width / 2.0;
    EXPECT_DOUBLE_EQ(line.x, x) << c.align;
  }
}

TEST(TextBlockTest, WrapsEnglishAndJapaneseInsideANarrowBox) {
  // The box is 0.15 × 1000 = 150 pixels, too narrow for "Hello world" at size 40, so it takes two
  // lines.
  const auto english = LayoutTextElement(Text("Hello world", Style(40, "FFFFFF", 0.15)), 1000, 100);
  ASSERT_TRUE(english);
  EXPECT_EQ(english->lines.size(), 2u);
  // Full-width glyphs advance one em each: four to a 160-pixel line.
  const auto japanese = LayoutTextElement(
      Text("吾輩は猫である。名前はまだ無い。", Style(40, "FFFFFF", 0.16)), 1000, 100);
  ASSERT_TRUE(japanese);
  // The sixteen characters at 40 pixels each fill four lines of four.
  ASSERT_EQ(japanese->lines.size(), 4u);
  for (const auto& line : japanese->lines) EXPECT_LE(line.width, 160);
}

}  // namespace
}  // namespace zelk::rendering_test
