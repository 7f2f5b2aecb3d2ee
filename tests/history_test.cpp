// The history of replaced files, through its library: the digest, the versions kept before each
// replace, the steps that undo takes, and the limits.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "history/digest.h"
#include "history/store.h"
#include "tests/support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Bytes;
using testsupport::readFileBytes;
using testsupport::writeFileBytes;

Bytes bytesOf(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

TEST(Digest, AnySplitOfTheBytesGivesTheDigestOfTheWhole) {
  Bytes whole(1000);
  for (std::size_t i = 0; i < whole.size(); ++i) whole[i] = static_cast<uint8_t>(i * 7 + i / 13);
  const history::Digest expected = history::digestOf(whole);
  for (const std::size_t first : {0, 1, 7, 31, 32, 33, 500, 999, 1000}) {
    history::Digester digester;
    digester.add(std::span(whole).first(first));
    for (std::size_t at = first; at < whole.size(); at += 3)
      digester.add(std::span(whole).subspan(at, std::min<std::size_t>(3, whole.size() - at)));
    EXPECT_EQ(digester.finish(), expected) << first;
  }
  // As writeFile's pieces: bytes, made bytes, then zeros.
  Bytes withZeros = whole;
  withZeros.resize(whole.size() + 70, 0);
  struct Made {
    static std::span<const uint8_t> part(void* context, uint64_t offset) {
      const auto& bytes = *static_cast<const Bytes*>(context);
      return std::span(bytes).subspan(static_cast<std::size_t>(offset), 1);  // one at a time
    }
  };
  Bytes tail(whole.begin() + 600, whole.end());
  const platform::Piece pieces[] = {platform::fromMemory(std::span(whole).first(600)),
                                    {{}, 70, platform::MadeBytes{Made::part, &tail, tail.size()}}};
  history::Digest fromPieces;
  ASSERT_TRUE(history::digestOfPieces(pieces, fromPieces));
  EXPECT_EQ(fromPieces, history::digestOf(withZeros));
}

TEST(Digest, SmallChangesGiveAnotherDigest) {
  const Bytes base(64, 0x5a);
  const history::Digest digest = history::digestOf(base);
  Bytes flipped = base;
  flipped[40] ^= 1;
  Bytes longer = base;
  longer.push_back(0);
  Bytes swapped = base;
  swapped[0] = 1;
  swapped[8] = 2;
  Bytes swappedBack = base;
  swappedBack[0] = 2;
  swappedBack[8] = 1;
  for (const Bytes& other : {flipped, longer, Bytes(base.begin(), base.end() - 1)})
    EXPECT_NE(history::digestOf(other).sum, digest.sum);
  EXPECT_NE(history::digestOf(swapped), history::digestOf(swappedBack));
}

class HistoryStore : public ::testing::Test {
 protected:
  const testsupport::TempDir temp;
  history::Store store{temp / "state/history", {}};
  const std::string game = temp / "mod/sky.img.wpc";

  void SetUp() override {
    fs::create_directories(temp / "mod");
    writeFileBytes(game, bytesOf("original"));
  }

  // A replace as texbatch makes one: the bytes kept, then the file written.
  void replace(const std::string& path, const Bytes& bytes, const std::string& command = "import") {
    std::string problem;
    ASSERT_TRUE(history::keep(store, path, history::digestOf(bytes), {command, {}}, problem))
        << problem;
    writeFileBytes(path, bytes);
  }

  history::Timeline timeline(const std::string& path) const {
    std::string problem;
    history::Timeline t = history::timelineOf(store, path, problem);
    EXPECT_EQ(problem, "");
    return t;
  }

  // One undo: false when there is no step back.
  bool undo(const std::string& path) {
    const history::Timeline t = timeline(path);
    const history::Step step = history::previousOf(t);
    if (!step.version) return false;
    std::string problem;
    EXPECT_TRUE(history::restore(store, path, t.versions[*step.version], "undo", problem))
        << problem;
    return true;
  }
};

TEST_F(HistoryStore, UndoWalksBackThroughEachSaveAndIsItselfKept) {
  for (const char* save : {"save one", "save two", "save three"}) replace(game, bytesOf(save));
  ASSERT_EQ(timeline(game).versions.size(), 3u);
  const char* expected[] = {"save two", "save one", "original"};
  for (const char* earlier : expected) {
    ASSERT_TRUE(undo(game)) << earlier;
    EXPECT_EQ(readFileBytes(game), bytesOf(earlier));
  }
  EXPECT_FALSE(undo(game));
  EXPECT_EQ(readFileBytes(game), bytesOf("original"));

  // Each undo kept what it replaced: the third save is there to be put back.
  const history::Timeline t = timeline(game);
  ASSERT_EQ(t.versions.size(), 6u);
  const history::Version& firstUndo = t.versions[3];
  EXPECT_EQ(firstUndo.command, "undo");
  EXPECT_EQ(firstUndo.kept, history::digestOf(bytesOf("save three")));
  std::string problem;
  ASSERT_TRUE(history::restore(store, game, firstUndo, "undo --to 4", problem)) << problem;
  EXPECT_EQ(readFileBytes(game), bytesOf("save three"));
  // From there the step back is the save before it, as after the save itself.
  ASSERT_TRUE(undo(game));
  EXPECT_EQ(readFileBytes(game), bytesOf("save two"));

  // A save after undos is a replace like any other.
  replace(game, bytesOf("save four"));
  ASSERT_TRUE(undo(game));
  EXPECT_EQ(readFileBytes(game), bytesOf("save two"));
}

TEST_F(HistoryStore, AVersionWhoseReplaceNeverCameIsNotShown) {
  // Killed between keeping the bytes and replacing the file.
  std::string problem;
  ASSERT_TRUE(
      history::keep(store, game, history::digestOf(bytesOf("lost")), {"import", {}}, problem));
  EXPECT_TRUE(timeline(game).versions.empty());
  EXPECT_FALSE(history::previousOf(timeline(game)).version);

  replace(game, bytesOf("landed"));
  ASSERT_EQ(timeline(game).versions.size(), 1u);
  ASSERT_TRUE(undo(game));
  EXPECT_EQ(readFileBytes(game), bytesOf("original"));
}

TEST_F(HistoryStore, ADamagedVersionIsRefusedAndACutOneNotShown) {
  replace(game, bytesOf("one"));
  replace(game, bytesOf("two"));
  history::Timeline t = timeline(game);
  ASSERT_EQ(t.versions.size(), 2u);
  Bytes damaged = readFileBytes(t.versions[1].file);
  damaged.back() ^= 0x20;
  writeFileBytes(t.versions[1].file, damaged);
  std::vector<uint8_t> bytes;
  std::string problem;
  EXPECT_FALSE(history::readKept(t.versions[1], bytes, problem));
  EXPECT_NE(problem.find("is damaged"), std::string::npos) << problem;
  EXPECT_FALSE(history::restore(store, game, t.versions[1], "undo", problem));
  EXPECT_EQ(readFileBytes(game), bytesOf("two"));

  damaged.pop_back();
  writeFileBytes(t.versions[1].file, damaged);
  t = timeline(game);
  ASSERT_EQ(t.versions.size(), 1u);
  EXPECT_EQ(t.versions[0].kept, history::digestOf(bytesOf("original")));
}

TEST_F(HistoryStore, AFileChangedElsewhereOrGoneHasNoStepBack) {
  replace(game, bytesOf("texbatch wrote this"));
  writeFileBytes(game, bytesOf("a teammate's texture"));
  history::Step step = history::previousOf(timeline(game));
  EXPECT_FALSE(step.version);
  EXPECT_TRUE(step.changedSince);

  // A version chosen by hand still comes back, and the teammate's bytes are kept.
  history::Timeline t = timeline(game);
  std::string problem;
  ASSERT_TRUE(history::restore(store, game, t.versions[0], "undo --to 1", problem)) << problem;
  EXPECT_EQ(readFileBytes(game), bytesOf("original"));
  t = timeline(game);
  ASSERT_EQ(t.versions.size(), 2u);
  EXPECT_EQ(t.versions[1].kept, history::digestOf(bytesOf("a teammate's texture")));

  fs::remove(game);
  step = history::previousOf(timeline(game));
  EXPECT_FALSE(step.version);
  EXPECT_TRUE(step.changedSince);
  ASSERT_TRUE(history::restore(store, game, timeline(game).versions[1], "undo --to 2", problem));
  EXPECT_EQ(readFileBytes(game), bytesOf("a teammate's texture"));
}

TEST_F(HistoryStore, TheLimitsDropTheOldestVersionsFirst) {
  store.limits.versions = 2;
  for (const char* save : {"a", "b", "c", "d"}) replace(game, bytesOf(save));
  history::trim(store);
  history::Timeline t = timeline(game);
  ASSERT_EQ(t.versions.size(), 2u);
  EXPECT_EQ(t.versions[0].kept, history::digestOf(bytesOf("b")));
  EXPECT_EQ(t.versions[1].kept, history::digestOf(bytesOf("c")));

  // The bytes in all, across files: the oldest go, whichever file they are of.
  const std::string other = temp / "mod/sun.img.wpc";
  writeFileBytes(other, Bytes(100, 1));
  replace(other, Bytes(100, 2));
  const uint64_t oneVersion = fs::file_size(timeline(other).versions[0].file);
  store.limits = {20, oneVersion * 2};
  history::trim(store);
  EXPECT_EQ(timeline(game).versions.size(), 1u);
  EXPECT_EQ(timeline(other).versions.size(), 1u);
  store.limits.bytes = oneVersion;
  // The newest version of each file that this process kept stays past the limit, so that the
  // replace just made can be undone; one that an earlier process kept goes.
  history::trim(store);
  ASSERT_EQ(timeline(game).versions.size(), 1u);
  EXPECT_EQ(timeline(other).versions.size(), 1u);
  const fs::path mine = timeline(game).versions[0].file;
  std::string earlier = mine.filename().string();
  earlier.replace(earlier.find('-') + 1, 16, std::string(16, '0'));
  fs::rename(mine, mine.parent_path() / earlier);
  history::trim(store);
  EXPECT_TRUE(timeline(game).versions.empty());
  EXPECT_EQ(timeline(other).versions.size(), 1u);
  // A file with no version left leaves no folder behind.
  EXPECT_EQ(testsupport::filesIn(store.folder).size(), 1u);
}

TEST_F(HistoryStore, EveryNameOfAFileSharesItsHistory) {
  fs::create_directories(temp / "other");
  fs::create_symlink(game, temp / "other/link.img.wpc");
  replace(temp / "other/link.img.wpc", bytesOf("through the link"));
  replace(temp / "mod/../mod/./sky.img.wpc", bytesOf("through dots"));
  ASSERT_EQ(timeline(game).versions.size(), 2u);
  ASSERT_TRUE(undo(game));
  EXPECT_EQ(readFileBytes(game), bytesOf("through the link"));
  // Another file of the same name keeps its own.
  fs::create_directories(temp / "mod2");
  writeFileBytes(temp / "mod2/sky.img.wpc", bytesOf("x"));
  EXPECT_TRUE(timeline(temp / "mod2/sky.img.wpc").versions.empty());
}

}  // namespace
