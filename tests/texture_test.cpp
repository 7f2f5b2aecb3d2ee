// The texture library below the front ends: what it tells files apart by.
#include <gtest/gtest.h>

#include <optional>

#include "tests/support/fixtures.h"
#include "texture/kinds.h"
#include "texture/words.h"

namespace {

using formats::Variant;
using texture::PlatformChoice;

// The variant an IMG file is read as: the one chosen, else its signature's.
TEST(TextureKinds, ChoiceFirstThenSignature) {
  const testsupport::Bytes pc = testsupport::makeImg(true, 2, 2, {}, {});
  const testsupport::Bytes xbox = testsupport::makeImg(false, 2, 2, {}, {});
  const testsupport::Bytes neither(28, 0);
  const testsupport::Bytes cut(pc.begin(), pc.begin() + 3);  // a signature's first bytes only
  struct Case {
    PlatformChoice choice;
    const testsupport::Bytes& header;
    std::optional<Variant> want;
  };
  const Case cases[] = {
      {PlatformChoice::automatic, pc, Variant::pc},
      {PlatformChoice::automatic, xbox, Variant::xbox},
      {PlatformChoice::automatic, neither, std::nullopt},
      {PlatformChoice::automatic, cut, std::nullopt},
      {PlatformChoice::pc, xbox, Variant::pc},
      {PlatformChoice::pc, neither, Variant::pc},
      {PlatformChoice::xbox, pc, Variant::xbox},
      {PlatformChoice::xbox, neither, Variant::xbox},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.choice) << ", " << c.header.size()
                                    << " bytes, first " << int(c.header[0]));
    EXPECT_EQ(texture::resolveVariant(c.choice, c.header), c.want);
  }
}

}  // namespace

namespace {

TEST(Words, TheRefusalOfAnUntileableCanvasSaysTheRuleForItsSides) {
  // Sides of 1 to 4 are not rounded up: the refusal must not speak of rounding up for them.
  const std::string small =
      " cannot be stored paletted: sides of 1 to 4 pixels are not rounded up (5 to 1024 round "
      "up to a power of two), so the shorter side must be 1, 2 or 4 and divide the longer (use "
      "--paletted no)";
  const std::string large =
      " cannot be stored paletted: the shorter side must round up to a power of two from 1 to "
      "1024 that divides the longer (use --paletted no)";
  const struct {
    int width, height;
    const std::string& rule;
  } cases[] = {{3, 3, small}, {2, 3, small}, {20, 3, small}, {1100, 1030, large}};
  for (const auto& [width, height, rule] : cases) {
    texture::Facts facts;
    facts.width = width;
    facts.height = height;
    EXPECT_EQ(texture::resultText(convert::Result::canvasUntileable, facts),
              std::to_string(width) + " x " + std::to_string(height) + rule);
  }
}

}  // namespace
