// The variant texbatch reads an IMG file as: the one --platform names, else its signature's.
#include <gtest/gtest.h>

#include <optional>

#include "tests/support/fixtures.h"
#include "tools/texbatch/variant.h"

namespace {

using formats::Variant;
using texbatch::PlatformChoice;

// An explicit choice wins even when the header carries the other platform's signature or none;
// only automatic looks at the bytes, and it yields nullopt when they match neither variant.
TEST(TexbatchVariant, ChoiceFirstThenSignature) {
  const testsupport::Bytes pc = testsupport::makeImg(true, 2, 2, {}, {});
  const testsupport::Bytes xbox = testsupport::makeImg(false, 2, 2, {}, {});
  const testsupport::Bytes neither(28, 0);
  const testsupport::Bytes cut(pc.begin(), pc.begin() + 3);  // a signature's first bytes only
  struct Case {
    PlatformChoice choice;
    // Refers to the buffers above without copying them, so they must outlive the table.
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
    // The casts print the choice and the first byte as numbers, not as a character; header[0]
    // needs every case to have at least one byte.
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.choice) << ", " << c.header.size()
                                    << " bytes, first " << int(c.header[0]));
    // A nullopt want matches only an empty result, never a default variant.
    EXPECT_EQ(texbatch::resolveVariant(c.choice, c.header), c.want);
  }
}

}  // namespace
