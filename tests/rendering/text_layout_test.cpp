/*
 * Checks line breaking, UTF-8 decoding and the placement of text blocks. Break feeds decoded text
 * to BreakLines with every character a fixed 10 pixels wide, so expected lines can be counted by
 * hand. The block tests instead lay out a styled element on a canvas with LayoutTextElement and
 * check its height, baselines, left edge and line offsets.
 */
#include "backend/domain/services/rendering/text_layout.h"

#include <gtest/gtest.h>

#include "backend/domain/services/rendering/frame_maker.h"
#include "tests/rendering/rendering_test_support.h"

namespace zelk::rendering_test {
namespace {

using domain::rendering::BreakLines;
using domain::rendering::DecodeUtf8;
using domain::rendering::LayoutTextElement;

// Every character is 10 pixels wide, so box widths are easy to reason about.
int64_t TenPixels(char32_t) { return 10 * 64; }

// With each character 10 pixels wide, a line of n characters is 10n wide: "one two" is 70, so a
// width of 60 splits it and a width of 70 keeps it whole.
std::vector<std::u32string> Break(const std::string& text, double width) {
  return BreakLines(DecodeUtf8(text), width, TenPixels);
}

std::vector<std::u32string> Lines(std::initializer_list<const char*> lines) {
  std::vector<std::u32string> out;
  for (const char* line : lines) out.push_back(DecodeUtf8(line));
  return out;
}

TEST(TextLayoutTest, BreaksOnlyAtWhiteSpace) {
  struct Case {
    std::string text;
    double width;
    std::vector<std::u32string> lines;
  };
  // A line exactly as wide as the box still fits ("one two" at 70), a word wider than the box
  // keeps a line of its own without being split, text with no break point stays whole, and input
  // with no words gives no lines.
  const Case cases[] = {
      {"one two", 100, Lines({"one two"})},
      {"one two", 60, Lines({"one", "two"})},           // "one two" is 70 wide
      {"one two three", 70, Lines({"one two", "three"})},
      {"長い日本語の文章は空白がないので一行のまま", 50, Lines({"長い日本語の文章は空白がないので一行のまま"})},
      {"日本語\u3000テキスト", 50, Lines({"日本語", "テキスト"})},  // the ideographic space breaks
      {"a\n\nb", 100, Lines({"a", "b"})},                 // empty paragraphs give no line
      {"a\nb", 100, Lines({"a", "b"})},
      {"  padded words  ", 200, Lines({"padded words"})},
      {"a b c", 0, Lines({"a", "b", "c"})},               // a zero-width box: a word per line
      {"tiny enormousword end", 50, Lines({"tiny", "enormousword", "end"})},
      {"", 100, {}},
      {"\n\n", 100, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Break(c.text, c.width), c.lines) << c.text << " in " << c.width;
}

TEST(TextLayoutTest, AWordTooWideForAnEmptyLineDropsTheSpaceAfterIt) {
  // The pair (word, space) is emitted as the word alone; the next word starts
  // a fresh line.
  EXPECT_EQ(Break("enormousword x", 50), Lines({"enormousword", "x"}));
}

// A lone 0xFF byte becomes one U+FFFD, and for the cut-off two-byte sequence the test expects one
// U+FFFD per byte.
TEST(TextLayoutTest, DecodesInvalidUtf8AsReplacementCharacters) {
  EXPECT_EQ(DecodeUtf8("a\xff" "b"), (std::u32string{U'a', 0xFFFD, U'b'}));
  EXPECT_EQ(DecodeUtf8("\xe3\x81"), (std::u32string{0xFFFD, 0xFFFD}));
  EXPECT_EQ(DecodeUtf8("あ"), std::u32string{U'あ'});
}

// Position (0.5, 0.5) puts the anchor at the canvas centre, which the tests below rely on as x =
// 500 and as half the canvas height.
models::DrawElement Text(const std::string& content, models::TextStyle style) {
  models::DrawElement element;
  element.TextContent = content;
  element.TextStyle = style;
  element.DrawPosition = {0.5, 0.5};
  return element;
}

// Height is one line height plus spacing times line height for each further line: 40 + 2·40·1.5 =
// 160, and a font size of 0 falls back to 12, giving 12 + 2·12 = 36.
TEST(TextBlockTest, BlockHeightFollowsLineCountSizeAndSpacing) {
  struct Case {
    int64_t fontSize;
    double spacing;
    double height;
  };
  const Case cases[] = {{40, 1.0, 120}, {40, 1.5, 160}, {40, 0.0, 40}, {0, 1.0, 36}};
  for (const Case& c : cases) {
    auto block = LayoutTextElement(Text("one\ntwo\nthree", Style(c.fontSize, "FFFFFF", 0.8, c.spacing)), 1000, 500);
    ASSERT_TRUE(block) << block.error().Text();
    ASSERT_EQ(block->lines.size(), 3u);
    EXPECT_DOUBLE_EQ(block->height, c.height) << c.fontSize << " " << c.spacing;
    const double lineHeight = c.fontSize > 0 ? c.fontSize : 12;
    EXPECT_EQ(block->fontSize, static_cast<int>(lineHeight));
    // The block is centred on the position: on a canvas 500 high with a height of 120, top is 250
    // − 60 = 190.
    EXPECT_DOUBLE_EQ(block->top, 250 - 0.5 * c.height);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_DOUBLE_EQ(block->lines[i].baseline, block->top + lineHeight + i * lineHeight * c.spacing);
    }
  }
}

// The anchor's first value picks which point of the 400-pixel box sits at x = 500, so left = 500 −
// 400·anchor: 1 gives 100 and 0.25 gives 400. Justify with a second value of 1 still gives 300,
// like center.
TEST(TextBlockTest, AlignsLinesInTheBoxPlacedByTheStyleAnchor) {
  struct Case {
    std::string align;
    models::TextAnchor anchor;
    double expectedLeft;
  };
  // Canvas 1000 wide, box 0.4 → 400 pixels, anchor point x = 500.
  const Case cases[] = {{"left", {0, 0}, 500}, {"right", {1, 0}, 100}, {"center", {0.5, 0}, 300},
                        {"justify", {0.5, 1}, 300}, {"", {0.25, 0}, 400}};
  for (const Case& c : cases) {
    auto block = LayoutTextElement(Text("Hello", Style(30, "FFFFFF", 0.4, 1.2, c.align, c.anchor)), 1000, 200);
    ASSERT_TRUE(block);
    ASSERT_EQ(block->lines.size(), 1u);
    const auto& line = block->lines[0];
    EXPECT_DOUBLE_EQ(block->left, c.expectedLeft) << c.align;
    // The real font decides the width, so only loose bounds are checked for five letters at size
    // 30.
    EXPECT_GT(line.width, 30);
    EXPECT_LT(line.width, 150);
    double x = block->left;
    // Right-aligned lines end at the box's right edge; center, justify and an empty alignment all
    // centre a single line, for example 300 + 200 − w/2.
    if (c.align == "right") x = block->left + 400 - line.width;
    else if (c.align != "left") x = block->left + 200 - line.width / 2.0;
    EXPECT_DOUBLE_EQ(line.x, x) << c.align;
  }
}

// The box is 0.1 of 1000, so 100 pixels wide. "Hello world" at size 40 must wrap, while 16
// Japanese glyphs, 640 pixels, have no space to break at and stay on one line.
TEST(TextBlockTest, WrapsEnglishInANarrowBoxButNotJapaneseWithoutSpaces) {
  const auto english = LayoutTextElement(Text("Hello world", Style(40, "FFFFFF", 0.1)), 1000, 100);
  ASSERT_TRUE(english);
  EXPECT_EQ(english->lines.size(), 2u);
  const auto japanese = LayoutTextElement(Text("吾輩は猫である。名前はまだ無い。", Style(40, "FFFFFF", 0.1)), 1000, 100);
  ASSERT_TRUE(japanese);
  ASSERT_EQ(japanese->lines.size(), 1u);
  EXPECT_EQ(japanese->lines[0].width, 16 * 40);  // full-width glyphs advance one em each
}

}  // namespace
}  // namespace zelk::rendering_test
