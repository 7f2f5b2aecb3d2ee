#include "history/store.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <random>
#include <string_view>
#include <system_error>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/pathnames.h"
#include "platform/places.h"
#include "platform/utf8_paths.h"

namespace history {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFirstLine = "texbatch history 1";
constexpr std::string_view kEnding = ".version";
// A version's lines are read from its first bytes: the path and the command are cut to fit.
constexpr std::size_t kHeadBytes = 64 * 1024;
constexpr std::size_t kLongestCommand = 4000;

using platform::toPath;
using platform::toUtf8;

// The file's path with its links and its "." and ".." resolved, as the one that is replaced.
std::string resolvedPath(const std::string& path) {
  if (std::string real = platform::realPath(path); !real.empty()) return real;
  const std::string full = platform::fullPath(path);
  return full.empty() ? path : full;
}

// Two paths name one file when their identities are equal (case folded where the system folds it).
std::string identity(const std::string& resolved) {
  return platform::foldCase(resolved);
}

std::string hex(std::uint64_t value, int digits) {
  std::array<char, 17> text{};
  std::snprintf(text.data(), text.size(), "%0*llx", digits, static_cast<unsigned long long>(value));
  return text.data();
}

// The folder of a file's versions: its name, for whoever looks into the store, and the digest of
// its identity, which tells files of one name apart.
std::string folderFor(const Store& store, const std::string& resolved) {
  const std::string name = platform::plainName(toUtf8(toPath(resolved).filename()), 48);
  const std::string key = identity(resolved);
  const Digest digest = digestOf({reinterpret_cast<const std::uint8_t*>(key.data()), key.size()});
  return toUtf8(toPath(store.folder) / toPath(name + "-" + hex(digest.sum, 16)));
}

// Unique among the versions of every process: the time first, so that names sort as they came.
std::string newId(std::int64_t time) {
  static const std::uint64_t process = [] {
    std::random_device device;
    return (std::uint64_t{device()} << 32) ^ device();
  }();
  static std::atomic<unsigned> serial{0};
  return hex(static_cast<std::uint64_t>(time), 16) + "-" + hex(process, 16) + "-" +
         hex(serial++ & 0xffff, 4);
}

std::int64_t now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Control characters, "%" and DEL as %XX, so that each field stays on its line.
std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f || c == '%') {
      out += '%';
      out += hex(byte, 2);
    } else {
      out += c;
    }
  }
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
        hexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool parseNumber(std::string_view text, std::uint64_t& value, int base) {
  if (text.empty() || text.size() > 20) return false;
  value = 0;
  for (const char c : text) {
    const int digit = base == 16 ? hexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (digit < 0 || digit >= base) return false;
    if (value > (std::numeric_limits<std::uint64_t>::max() - static_cast<unsigned>(digit)) /
                    static_cast<unsigned>(base)) {
      return false;
    }
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
  }
  return true;
}

std::string digestText(const Digest& digest) {
  return hex(digest.sum, 16) + " " + std::to_string(digest.size);
}

bool parseDigest(std::string_view text, Digest& digest) {
  const std::size_t space = text.find(' ');
  return space != std::string_view::npos && parseNumber(text.substr(0, space), digest.sum, 16) &&
         parseNumber(text.substr(space + 1), digest.size, 10);
}

std::string headOf(const Version& v) {
  std::string command = v.command;
  if (command.size() > kLongestCommand) command.resize(kLongestCommand);
  return std::string(kFirstLine) + "\npath " + escaped(v.path) + "\ntime " +
         std::to_string(v.time) + "\ncommand " + escaped(command) + "\nkept " + digestText(v.kept) +
         "\nreplaced-by " + digestText(v.replacedBy) + "\nrestores " +
         (v.restores.empty() ? std::string("-") : v.restores) + "\n\n";
}

// A version's lines, and where its bytes begin; false for a file that is not a whole version.
bool parseHead(std::string_view text, Version& v, std::size_t& bodyAt) {
  const std::size_t end = text.find("\n\n");
  if (end == std::string_view::npos) return false;
  bodyAt = end + 2;
  text = text.substr(0, end + 1);
  std::map<std::string_view, std::string_view> fields;
  bool first = true;
  while (!text.empty()) {
    const std::size_t lineEnd = text.find('\n');
    const std::string_view line = text.substr(0, lineEnd);
    text.remove_prefix(lineEnd + 1);
    if (first) {
      if (line != kFirstLine) return false;
      first = false;
      continue;
    }
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return false;
    fields[line.substr(0, space)] = line.substr(space + 1);
  }
  std::uint64_t time = 0;
  if (!fields.contains("path") || !parseNumber(fields["time"], time, 10) ||
      time > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ||
      !parseDigest(fields["kept"], v.kept) || !parseDigest(fields["replaced-by"], v.replacedBy) ||
      !fields.contains("restores")) {
    return false;
  }
  v.path = unescaped(fields["path"]);
  v.time = static_cast<std::int64_t>(time);
  v.command = unescaped(fields["command"]);
  v.restores = fields["restores"] == "-" ? std::string() : std::string(fields["restores"]);
  return true;
}

// Reads the file's bytes whole: none when no file is there (notFound), or the fault.
platform::FileError readAll(const std::string& path, platform::InputBytes& bytes) {
  platform::InputFile file;
  const platform::FileError opened = platform::openInput(path, file);
  if (opened.failed()) return opened;
  return platform::readInput(file, std::numeric_limits<std::uint64_t>::max(), false, bytes);
}

// Makes the folder and those above it that are missing, each one's entry on the disk.
bool makeLasting(const fs::path& folder) {
  std::vector<fs::path> missing;
  for (fs::path at = folder;
       !at.empty() && platform::kindOf(toUtf8(at)) == platform::PathKind::none;
       at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  if (platform::makeFolders(toUtf8(folder)).failed()) return false;
  for (const fs::path& made : missing) platform::syncFolder(toUtf8(made.parent_path()));
  return true;
}

std::string fault(const std::string& what, const platform::FileError& error) {
  const std::string said = platform::systemText(error);
  return what + (said.empty() ? std::string() : ": " + said);
}

// Every version file of the folder, oldest first, each with its size.
struct Stored {
  fs::path path;
  std::string name;
  std::uint64_t size = 0;
};

std::vector<Stored> storedIn(const fs::path& folder) {
  std::vector<Stored> stored;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = toUtf8(it->path().filename());
    if (!name.ends_with(kEnding) || name.starts_with(".")) continue;
    std::error_code sized;
    const std::uintmax_t size = it->file_size(sized);
    if (!sized) stored.push_back({it->path(), name, static_cast<std::uint64_t>(size)});
  }
  std::sort(stored.begin(), stored.end(),
            [](const Stored& a, const Stored& b) { return a.name < b.name; });
  return stored;
}

}  // namespace

Store userStore(const std::string& program, Limits limits, std::string& problem) {
  const std::string folder = platform::userFolder(platform::Place::state, program, problem);
  if (folder.empty()) return {};
  return {toUtf8(toPath(folder) / "history"), limits};
}

bool keep(const Store& store, const std::string& path, const Digest& replacement,
          const Replacing& replacing, std::string& problem) {
  // A folder in the way holds no bytes to keep; the replace fails on it with that reason.
  if (platform::kindOf(path) == platform::PathKind::folder) return true;
  platform::InputBytes bytes;
  if (const platform::FileError read = readAll(path, bytes); read.failed()) {
    if (read.fault == platform::FileFault::notFound) return true;
    problem = fault("cannot read the bytes it holds to keep them", read);
    return false;
  }
  Version v;
  v.path = resolvedPath(path);
  v.time = now();
  v.id = newId(v.time);
  v.command = replacing.command;
  v.kept = digestOf(bytes.bytes);
  v.replacedBy = replacement;
  v.restores = replacing.restores;
  const std::string folder = folderFor(store, v.path);
  if (!makeLasting(toPath(folder))) {
    problem = "cannot make the history's folder " + folder;
    return false;
  }
  const std::string head = headOf(v);
  const platform::Piece pieces[] = {
      platform::fromMemory({reinterpret_cast<const std::uint8_t*>(head.data()), head.size()}),
      platform::fromMemory(bytes.bytes)};
  const std::string file = toUtf8(toPath(folder) / toPath(v.id + std::string(kEnding)));
  platform::FileError written =
      platform::writeFile(file, pieces, platform::Existing::refuse, platform::Durability::always);
  // Another program's trim may have taken the folder away as it stood empty.
  if (written.fault == platform::FileFault::notFound && makeLasting(toPath(folder))) {
    written =
        platform::writeFile(file, pieces, platform::Existing::refuse, platform::Durability::always);
  }
  if (written.failed()) {
    problem = fault("cannot keep the bytes it holds in the history " + store.folder, written);
    return false;
  }
  return true;
}

Timeline timelineOf(const Store& store, const std::string& path, std::string& problem) {
  Timeline timeline;
  const std::string resolved = resolvedPath(path);
  std::vector<Version> all;
  for (const Stored& stored : storedIn(toPath(folderFor(store, resolved)))) {
    platform::InputFile file;
    if (platform::openInput(toUtf8(stored.path), file).failed()) continue;
    std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(stored.size, kHeadBytes)),
                     '\0');
    std::size_t got = 0;
    if (platform::readPart(file, 0, {reinterpret_cast<std::uint8_t*>(head.data()), head.size()},
                           got)
            .failed()) {
      continue;
    }
    head.resize(got);
    Version v;
    std::size_t bodyAt = 0;
    // A damaged version, or one of another file whose folder has the same name, is not this
    // file's.
    if (!parseHead(head, v, bodyAt) || stored.size - bodyAt != v.kept.size ||
        identity(v.path) != identity(resolved)) {
      continue;
    }
    v.id = stored.name.substr(0, stored.name.size() - kEnding.size());
    v.file = toUtf8(stored.path);
    all.push_back(std::move(v));
  }
  platform::InputBytes bytes;
  const platform::FileError read = readAll(path, bytes);
  if (!read.failed()) {
    timeline.current = digestOf(bytes.bytes);
  } else if (read.fault != platform::FileFault::notFound) {
    problem = fault("cannot read it", read);
    return {};
  }
  // A version whose bytes are those that followed it was kept by a replace that never happened
  // (a kill or a power cut between the two): it is no state of the file's of its own.
  for (std::size_t i = 0; i < all.size(); ++i) {
    const std::optional<Digest> next = i + 1 < all.size() ? all[i + 1].kept : timeline.current;
    if (next && *next == all[i].kept) continue;
    timeline.versions.push_back(std::move(all[i]));
  }
  return timeline;
}

Step previousOf(const Timeline& timeline) {
  const std::vector<Version>& versions = timeline.versions;
  if (versions.empty()) return {};
  // The replace that wrote what the file holds now; none when something else wrote it since.
  std::optional<std::size_t> at;
  for (std::size_t i = versions.size(); i-- > 0;) {
    if (timeline.current && versions[i].replacedBy == *timeline.current) {
      at = i;
      break;
    }
  }
  if (!at) return {std::nullopt, true};
  // An undo's version: the file holds the version it put back, and the step goes on from the
  // replace that version was kept by.
  while (!versions[*at].restores.empty()) {
    const auto put = std::find_if(versions.begin(), versions.begin() + static_cast<long>(*at),
                                  [&](const Version& v) { return v.id == versions[*at].restores; });
    if (put == versions.begin() + static_cast<long>(*at)) return {};  // dropped by the limits
    const Digest held = put->kept;
    std::optional<std::size_t> before;
    for (auto i = static_cast<std::size_t>(put - versions.begin()); i-- > 0;) {
      if (versions[i].replacedBy == held) {
        before = i;
        break;
      }
    }
    if (!before) return {};
    at = before;
  }
  return {at, false};
}

bool readKept(const Version& version, std::vector<std::uint8_t>& bytes, std::string& problem) {
  platform::InputBytes read;
  if (const platform::FileError error = readAll(version.file, read); error.failed()) {
    problem = fault("cannot read its version in the history " + version.file, error);
    return false;
  }
  Version head;
  std::size_t bodyAt = 0;
  const std::string_view text(reinterpret_cast<const char*>(read.bytes.data()),
                              std::min(read.bytes.size(), kHeadBytes));
  if (!parseHead(text, head, bodyAt) || read.bytes.size() - bodyAt != version.kept.size ||
      digestOf(read.bytes.subspan(bodyAt)) != version.kept) {
    problem = "its version in the history " + version.file + " is damaged";
    return false;
  }
  bytes.assign(read.bytes.begin() + static_cast<long>(bodyAt), read.bytes.end());
  return true;
}

bool restore(const Store& store, const std::string& path, const Version& version,
             const std::string& command, std::string& problem) {
  std::vector<std::uint8_t> bytes;
  if (!readKept(version, bytes, problem)) return false;
  if (!keep(store, path, version.kept, {command, version.id}, problem)) return false;
  const fs::path folder = toPath(path).parent_path();
  // A folder that cannot be made fails the write below, with its reason.
  if (!folder.empty()) (void)platform::makeFolders(toUtf8(folder));
  const platform::Piece pieces[] = {platform::fromMemory(bytes)};
  if (const platform::FileError written = platform::writeFile(path, pieces); written.failed()) {
    problem = fault("cannot write it", written);
    return false;
  }
  return true;
}

void trim(const Store& store) {
  std::vector<Stored> everything;
  std::vector<fs::path> folders;
  std::error_code error;
  for (fs::directory_iterator it(toPath(store.folder), error), end; !error && it != end;
       it.increment(error)) {
    std::error_code kind;
    if (!it->is_directory(kind)) continue;
    folders.push_back(it->path());
    std::vector<Stored> stored = storedIn(it->path());
    const std::size_t past =
        stored.size() > store.limits.versions ? stored.size() - store.limits.versions : 0;
    for (std::size_t i = 0; i < stored.size(); ++i) {
      std::error_code removed;
      if (i < past) {
        fs::remove(stored[i].path, removed);
      } else {
        everything.push_back(std::move(stored[i]));
      }
    }
  }
  std::sort(everything.begin(), everything.end(),
            [](const Stored& a, const Stored& b) { return a.name < b.name; });
  std::uint64_t total = 0;
  for (const Stored& stored : everything) total += stored.size;
  for (const Stored& stored : everything) {
    if (total <= store.limits.bytes) break;
    std::error_code removed;
    if (fs::remove(stored.path, removed)) total -= stored.size;
  }
  for (const fs::path& folder : folders) {
    std::error_code removed;
    fs::remove(folder, removed);  // only when empty
  }
}

}  // namespace history
