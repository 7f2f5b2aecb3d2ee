// What texbatch asks of the file system beyond files, on Linux: paths parted and joined, the
// real path of a path whose end does not exist yet, one file behind two names, and links.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/folders.h"
#include "platform/pathnames.h"
#include "tests/support/fixtures.h"

namespace {

TEST(PathNames, PartedAndJoinedAsTyped) {
  struct Case {
    std::string path, folder, name;
  };
  const Case cases[] = {
      {"mods/sub/x.tga", "mods/sub", "x.tga"},
      {"x.tga", "", "x.tga"},
      {"/x.tga", "/", "x.tga"},
      {"mods/", "mods", ""},
      {"mods//x.tga", "mods", "x.tga"},
      {"/", "/", ""},
      // A backslash is part of a name on Linux.
      {"mods\\x.tga", "", "mods\\x.tga"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(platform::folderOf(c.path), c.folder);
    EXPECT_EQ(platform::fileNameOf(c.path), c.name);
  }
  EXPECT_EQ(platform::joinPath("mods/sub", "x.tga"), "mods/sub/x.tga");
  EXPECT_EQ(platform::joinPath("mods/", "x.tga"), "mods/x.tga");
  EXPECT_EQ(platform::joinPath("/", "x.tga"), "/x.tga");
  EXPECT_EQ(platform::joinPath("", "x.tga"), "x.tga");
  EXPECT_EQ(platform::separatorOf("mods"), '/');
}

class Folders : public ::testing::Test {
 protected:
  const testsupport::TempDir temp;
  const std::string& dir = temp.path;
};

// The real path resolves the links and the dots of the part that exists, and keeps the rest.
TEST_F(Folders, RealPathsResolveWhatExistsAndKeepTheRest) {
  ASSERT_FALSE(platform::makeFolders(dir + "/real/sub").failed());
  ASSERT_EQ(::symlink("real", (dir + "/link").c_str()), 0);
  const std::string real = platform::realPath(dir + "/real");
  ASSERT_FALSE(real.empty());
  EXPECT_EQ(platform::realPath(dir + "/link/sub/new.tga"), real + "/sub/new.tga");
  EXPECT_EQ(platform::realPath(dir + "/link/./sub/../missing/x/../y.tga"), real + "/missing/y.tga");
  EXPECT_EQ(platform::realPath(dir + "/real/"), real);
  // The full path resolves the dots by name and follows no link.
  EXPECT_EQ(platform::fullPath(dir + "/link/./sub/../x.tga"), dir + "/link/x.tga");
  EXPECT_EQ(platform::fullPath("/a/../../b"), "/b");
  EXPECT_EQ(platform::fullPath("/"), "/");
}

TEST_F(Folders, OneFileBehindTwoNamesAndLinks) {
  testsupport::writeFileBytes(dir + "/a.tga", {1, 2, 3});
  testsupport::writeFileBytes(dir + "/A.tga", {1, 2, 3});
  ASSERT_EQ(::symlink("a.tga", (dir + "/to-a.tga").c_str()), 0);
  ASSERT_EQ(::symlink("gone.tga", (dir + "/dangling.tga").c_str()), 0);
  EXPECT_TRUE(platform::sameFile(dir + "/a.tga", dir + "/to-a.tga"));
  EXPECT_TRUE(platform::sameFile(dir + "/a.tga", dir + "/./a.tga"));
  EXPECT_FALSE(platform::sameFile(dir + "/a.tga", dir + "/A.tga"));
  EXPECT_FALSE(platform::sameFile(dir + "/a.tga", dir + "/dangling.tga"));

  const platform::LinkAt plain = platform::linkAt(dir + "/a.tga");
  EXPECT_FALSE(plain.link);
  const platform::LinkAt link = platform::linkAt(dir + "/to-a.tga");
  EXPECT_TRUE(link.link);
  EXPECT_FALSE(link.dangling);
  EXPECT_EQ(link.target, "a.tga");
  const platform::LinkAt dangling = platform::linkAt(dir + "/dangling.tga");
  EXPECT_TRUE(dangling.dangling);
  EXPECT_EQ(dangling.target, "gone.tga");

  EXPECT_TRUE(platform::removeFile(dir + "/A.tga"));
  EXPECT_EQ(platform::kindOf(dir + "/A.tga"), platform::PathKind::none);
  EXPECT_TRUE(platform::removeFile(dir + "/A.tga"));  // gone already
}

}  // namespace
