// The texture library below the front ends: what it tells files apart by.
#include <gtest/gtest.h>

#include <optional>

#include "tests/support/fixtures.h"
#include "texture/kinds.h"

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
