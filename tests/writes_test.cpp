// Writes kept inside an output folder: whatever links lie in it, or are put there between two
// writes, nothing is written outside it, and links that stay inside are followed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using platform::Existing;
using platform::FileFault;
using testsupport::Bytes;
using testsupport::readFileBytes;

// Hands the text to writeFile as a single piece, given as a pointer and a size into the caller's
// string, which stays alive until the call returns. The result comes back unchecked, so each test
// compares the fault it expects.
platform::FileError writeText(const std::string& path, const std::string& text, Existing existing,
                              platform::OutputFolder* within) {
  const platform::Piece piece =
      platform::fromMemory({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  return platform::writeFile(path, {&piece, 1}, existing, platform::Durability::whenReplacing,
                             within);
}

Bytes bytesOf(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// Every name below dir, relative to it, links not followed.
std::vector<std::string> tree(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    names.push_back(entry.path().lexically_relative(dir).generic_string());
  // Directory iteration has no fixed order, so the names are sorted before they are compared with
  // a list.
  std::sort(names.begin(), names.end());
  return names;
}

// Two sibling folders under one temporary folder: root, which the writer may fill, and elsewhere,
// which must stay as it was. SetUp puts links in root that stay inside, lead out or lead nowhere,
// so a test only has to name a path through one.
class OutputFolderWrites : public ::testing::Test {
 protected:
  // Declared first because root and elsewhere are built from it, and members are initialised in
  // the order of their declaration.
  const testsupport::TempDir temp;
  const std::string root = temp / "out";
  const std::string elsewhere = temp / "elsewhere";

  void SetUp() override {
    fs::create_directories(root + "/in");
    fs::create_directories(elsewhere);
    testsupport::writeFileBytes(root + "/in/target", bytesOf("old"));
    testsupport::writeFileBytes(elsewhere + "/victim", bytesOf("keep"));
    // The absolute links are made from the resolved path, so they stay correct even if the
    // temporary folder is itself reached through a link.
    const std::string real = fs::canonical(temp.path).string();
    // A relative target is read from the folder that holds the link: "in" here means out/in, and
    // "../elsewhere" below means the sibling of out.
    fs::create_directory_symlink("in", root + "/inlink");
    fs::create_directory_symlink(real + "/out/in", root + "/abslink");
    fs::create_directory_symlink("../elsewhere", root + "/escape");
    fs::create_directory_symlink(real + "/elsewhere", root + "/absescape");
    fs::create_symlink("in/target", root + "/file.lnk");
    fs::create_symlink("../elsewhere/victim", root + "/file.out");
    fs::create_symlink("nothing", root + "/dangling");
  }

  void expectElsewhereUntouched() {
    // Comparing the whole tree catches a stray new file or folder as well as a change to the
    // victim.
    EXPECT_EQ(tree(elsewhere), std::vector<std::string>{"victim"});
    EXPECT_EQ(readFileBytes(elsewhere + "/victim"), bytesOf("keep"));
  }
};

TEST_F(OutputFolderWrites, LinksInsideAreFollowedAndNoneLeadsOutside) {
  struct Case {
    const char* path;  // below the root
    Existing existing;
    FileFault fault;
    const char* writtenAt;  // below the root, when written
  };
  // The cases run in order on the same folder and share one OutputFolder, so files written by
  // earlier ones remain. For "in/../../elsewhere/x", the first ".." returns to out and the second
  // leaves it, hence outside; "in/../in/z" also climbs but ends inside, so it is written.
  const Case cases[] = {
      {"new/deeper/x", Existing::refuse, FileFault::none, "new/deeper/x"},
      {"inlink/x", Existing::refuse, FileFault::none, "in/x"},
      {"abslink/y", Existing::replace, FileFault::none, "in/y"},
      {"file.lnk", Existing::replace, FileFault::none, "in/target"},
      {"in/../in/z", Existing::refuse, FileFault::none, "in/z"},
      {"escape/x", Existing::replace, FileFault::outside, nullptr},
      {"escape/sub/x", Existing::replace, FileFault::outside, nullptr},
      {"absescape/x", Existing::refuse, FileFault::outside, nullptr},
      {"in/../../elsewhere/x", Existing::replace, FileFault::outside, nullptr},
      {"file.out", Existing::replace, FileFault::outside, nullptr},
      // Never replaced: the link itself is in the way.
      {"file.out", Existing::refuse, FileFault::exists, nullptr},
      {"dangling", Existing::replace, FileFault::notFound, nullptr},
      {"in", Existing::replace, FileFault::isFolder, nullptr},
  };
  platform::OutputFolder within(root);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The text holds the case's own path, so reading it back proves that this case wrote the file:
    // in/x must hold "new inlink/x".
    const std::string text = std::string("new ") + c.path;
    EXPECT_EQ(writeText(root + "/" + c.path, text, c.existing, &within).fault, c.fault);
    if (c.writtenAt != nullptr) {
      EXPECT_EQ(readFileBytes(root + "/" + c.writtenAt), bytesOf(text));
    }
    expectElsewhereUntouched();
  }
  // The replacement went to in/target, and the link that led there is still a link.
  EXPECT_TRUE(fs::is_symlink(root + "/file.lnk"));
  // A path named from somewhere else is not the folder's to write.
  EXPECT_EQ(writeText(elsewhere + "/x", "x", Existing::replace, &within).fault, FileFault::outside);
  // The name out2 begins with "out", so a bare comparison of leading characters would wrongly take
  // this path as inside root.
  EXPECT_EQ(writeText(temp / "out2/x", "x", Existing::replace, &within).fault, FileFault::outside);
  expectElsewhereUntouched();
  platform::endWrites();
  for (const std::string& name : tree(root)) EXPECT_NE(name.find(".tex-"), 0u) << name;
}

// The check holds at each write: a folder, or the file itself, replaced by a link after earlier
// writes went there (the folder kept open by the writer) sends nothing outside.
TEST_F(OutputFolderWrites, LinksSwappedInBetweenWritesAreNotFollowed) {
  platform::OutputFolder within(root);
  for (int i = 0; i < 10; ++i) {
    const std::string name = "sub/f" + std::to_string(i);
    ASSERT_FALSE(writeText(root + "/" + name, name, Existing::refuse, &within).failed());
  }
  ASSERT_FALSE(writeText(root + "/g", "g", Existing::replace, &within).failed());
  // Renamed, not deleted: the folder that took the first ten files lives on under another name,
  // and its contents can still be checked at the end.
  fs::rename(root + "/sub", root + "/moved");
  fs::create_directory_symlink("../elsewhere", root + "/sub");
  fs::remove(root + "/g");
  fs::create_symlink("../elsewhere/victim", root + "/g");
  // Three ways in: a new name below the swapped folder, a name written there before the swap, and
  // a file that has itself become a link.
  EXPECT_EQ(writeText(root + "/sub/f10", "x", Existing::refuse, &within).fault, FileFault::outside);
  EXPECT_EQ(writeText(root + "/sub/f0", "x", Existing::replace, &within).fault, FileFault::outside);
  EXPECT_EQ(writeText(root + "/g", "x", Existing::replace, &within).fault, FileFault::outside);
  expectElsewhereUntouched();
  platform::endWrites();
  EXPECT_EQ(fs::directory_entry(root + "/moved").exists(), true);
  // The file from the loop's last round moved with its folder and must still hold its own name as
  // text, untouched by the refused writes.
  EXPECT_EQ(readFileBytes(root + "/moved/f9"), bytesOf("sub/f9"));
  for (const std::string& name : tree(root)) EXPECT_NE(name.find(".tex-"), 0u) << name;
}

}  // namespace
