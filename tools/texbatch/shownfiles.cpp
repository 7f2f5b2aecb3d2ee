/*
 * Keeps what a gallery shows in a text record inside its folder, so that its cards can be read
 * back later. writeShownFiles builds the text with shownFilesText, which writes three heading
 * lines and then one tab-separated row per file through appendFile. readShownFiles goes the other
 * way: parseShownFiles splits each row with fieldsOf and parseFile checks it. One bad row rejects
 * the whole record, and the reader then returns an empty one. The two directions share only the
 * order of the fields, so they must be changed together. hashBytes is a separate helper that takes
 * no part in this.
 */
#include "tools/texbatch/shownfiles.h"

#include <charconv>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "tools/texbatch/pictures.h"

namespace texbatch {
namespace {

// The first line names the record and its version: a record of another version is not read.
constexpr std::string_view kFirstLine = "texbatch gallery cards 1";
// The position of a word is the numeric value of its PlatformChoice, cast in both directions, so
// the order must follow that enum.
constexpr std::string_view kPlatformWords[] = {"auto", "pc", "xbox"};
constexpr char kDigits[] = "0123456789abcdef";

// Fields are separated by tabs and lines by newlines: a text keeps neither, nor backslashes.
void appendText(std::string& out, std::string_view text) {
  // The tab goes in front, so each append opens a new field; the first word of a row is written by
  // the caller without one.
  out += '\t';
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
}

template <typename Number>
void appendNumber(std::string& out, Number value) {
  out += '\t';
  out += std::to_string(value);
}

// High digit first, in lower case: 0x3f gives "3f". No bytes give an empty field, which hexOf
// reads back as none.
void appendHex(std::string& out, std::span<const uint8_t> bytes) {
  out += '\t';
  for (const uint8_t byte : bytes) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
}

// The fields of a line, unescaped.
std::vector<std::string> fieldsOf(std::string_view line) {
  // Starts with one field, so an empty row gives one empty field, and a row ending in a tab gives
  // an empty last one.
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\t') {
      fields.emplace_back();
    } else if (c == '\\' && i + 1 < line.size()) {
      const char next = line[++i];
      // Any other escaped character stands for itself, which turns a doubled backslash into one. A
      // lone backslash at the end of a row is kept by the last branch.
      fields.back() += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

template <typename Number>
bool numberOf(const std::string& text, Number& value) {
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  // The whole text must be the number: "12x" stops early, while an empty text or a value too large
  // for the type sets an error.
  return error == std::errc() && at == end;
}

bool hexOf(const std::string& text, std::vector<uint8_t>& bytes) {
  if (text.size() % 2 != 0) return false;
  bytes.clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const char* high = std::strchr(kDigits, text[i]);
    const char* low = std::strchr(kDigits, text[i + 1]);
    // strchr also finds the null that ends kDigits, which would count as digit 16, so a null
    // character is refused separately. Upper-case digits are refused too.
    if (text[i] == '\0' || text[i + 1] == '\0' || high == nullptr || low == nullptr) return false;
    bytes.push_back(static_cast<uint8_t>((high - kDigits) * 16 + (low - kDigits)));
  }
  return true;
}

// An optional number: "-" for none.
template <typename Number>
bool optionalOf(const std::string& text, std::optional<Number>& value) {
  // No clash with a real value: a written number has at least one digit.
  if (text == "-") {
    value.reset();
    return true;
  }
  Number number = 0;
  if (!numberOf(text, number)) return false;
  value = number;
  return true;
}

template <typename Number>
void appendOptional(std::string& out, const std::optional<Number>& value) {
  if (value) return appendNumber(out, *value);
  out += "\t-";
}

// A picture's path as the gallery names it: one of its folders, then the file's name.
bool pictureOf(const std::string& path, const std::string& png) {
  // An empty path is accepted, as a card without that picture.
  if (path.empty()) return true;
  for (const std::string_view folder : kPictureFolders) {
    if (path == std::string(folder) + "/" + png) return true;
  }
  return false;
}

// The order here is the file format: parseFile reads the fields by index. A new field also needs
// kFileFields and those indices changed, and a new version in kFirstLine, so that older records
// are rejected.
void appendFile(std::string& out, const std::string& path, const ShownFile& file) {
  const webpage::Card& c = file.card;
  out += "file";
  appendText(out, path);
  appendText(out, file.png);
  appendNumber(out, file.stamp.size);
  appendNumber(out, file.stamp.written);
  appendNumber(out, file.stamp.changed);
  appendNumber(out, file.stamp.file);
  appendNumber(out, file.hash);
  appendText(out, webpage::kindText(c.kind));
  appendNumber(out, c.paletted ? 1 : 0);
  appendHex(out, c.palette);
  appendNumber(out, c.sides.width);
  appendNumber(out, c.sides.height);
  appendText(out, c.thumb);
  appendText(out, c.full);
  appendText(out, c.opaque);
  appendNumber(out, c.thumbSides.width);
  appendNumber(out, c.thumbSides.height);
  appendOptional(out, c.fileSize);
  appendOptional(out, c.colors);
  appendNumber(out, c.tileable ? 1 : 0);
  appendText(out, c.note);
  appendText(out, c.failure);
  out += '\n';
}

// The word "file" and the 22 values that appendFile writes after it.
constexpr std::size_t kFileFields = 23;

// Fills a local record and moves it into shown only after every test has passed, so a refused row
// adds nothing.
bool parseFile(const std::vector<std::string>& f, ShownFiles& shown) {
  if (f.size() != kFileFields || f[0] != "file") return false;
  ShownFile file;
  webpage::Card& c = file.card;
  int paletted = 0, tileable = 0;
  // The chain stops at the first bad field. paletted and tileable start at 0, so reading them
  // below is defined even then, before the row is refused.
  const bool parsed = numberOf(f[3], file.stamp.size) && numberOf(f[4], file.stamp.written) &&
                      numberOf(f[5], file.stamp.changed) && numberOf(f[6], file.stamp.file) &&
                      numberOf(f[7], file.hash) && numberOf(f[9], paletted) &&
                      hexOf(f[10], c.palette) && numberOf(f[11], c.sides.width) &&
                      numberOf(f[12], c.sides.height) && numberOf(f[16], c.thumbSides.width) &&
                      numberOf(f[17], c.thumbSides.height) && optionalOf(f[18], c.fileSize) &&
                      optionalOf(f[19], c.colors) && numberOf(f[20], tileable);
  file.png = f[2];
  c.kind = webpage::cardKindNamed(f[8]);
  c.thumb = f[13];
  c.full = f[14];
  c.opaque = f[15];
  c.paletted = paletted != 0;
  c.tileable = tileable != 0;
  c.note = f[21];
  c.failure = f[22];
  // Pictures are only ever taken from the gallery's own folders, under the file's own name.
  const bool pictures = pictureOf(c.thumb, file.png) && pictureOf(c.full, file.png) &&
                        pictureOf(c.opaque, file.png) && !file.png.empty() &&
                        file.png.find_first_of("/\\") == std::string::npos;
  // The palette must come in whole groups of four bytes. If a path occurs twice, the later row
  // replaces the earlier.
  if (!parsed || !pictures || c.palette.size() % 4 != 0) return false;
  shown.files[f[1]] = std::move(file);
  return true;
}

}  // namespace

// parseShownFiles counts on this order: first line, platform, serial, then the files.
std::string shownFilesText(const ShownFiles& shown) {
  std::string text(kFirstLine);
  text += "\nplatform\t";
  text += kPlatformWords[static_cast<int>(shown.platform)];
  text += "\nserial";
  appendNumber(text, shown.serial);
  text += '\n';
  for (const auto& [path, file] : shown.files) appendFile(text, path, file);
  return text;
}

bool parseShownFiles(std::string_view text, ShownFiles& shown) {
  shown = {};
  std::size_t line = 0;
  for (std::size_t at = 0; at < text.size(); ++line) {
    // npos exceeds any size, so a last row without a newline ends at the end of the text. With at
    // then set past the newline, a final newline makes no empty row.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view row = text.substr(at, end - at);
    at = end + 1;
    if (line == 0) {
      if (row != kFirstLine) return false;
      continue;
    }
    const std::vector<std::string> f = fieldsOf(row);
    if (line == 1) {
      bool known = false;
      for (std::size_t i = 0; i < std::size(kPlatformWords); ++i) {
        if (f.size() == 2 && f[0] == "platform" && f[1] == kPlatformWords[i]) {
          shown.platform = static_cast<PlatformChoice>(i);
          known = true;
        }
      }
      if (!known) return false;
    } else if (line == 2) {
      if (f.size() != 2 || f[0] != "serial" || !numberOf(f[1], shown.serial)) return false;
    } else if (!parseFile(f, shown)) {
      return false;
    }
  }
  // All three heading lines are required, but no files are: an empty gallery is valid, an empty
  // text is not.
  return line >= 3;
}

ShownFiles readShownFiles(const std::string& folder) {
  platform::InputFile file;
  platform::InputBytes bytes;
  std::string text;
  // A file that cannot be opened or read leaves text empty, which the parser refuses, so a missing
  // record and a damaged one look the same to the caller.
  if (!platform::openInput(linkedFile(folder, kCardsFile), file).failed() &&
      !platform::readInput(file, platform::kWholeFile, false, bytes).failed()) {
    text.assign(bytes.bytes.begin(), bytes.bytes.end());
  }
  ShownFiles shown;
  // A refused text may have filled shown up to its bad row; the reset leaves nothing half read.
  if (!parseShownFiles(text, shown)) shown = {};
  return shown;
}

bool writeShownFiles(const std::string& folder, const ShownFiles& shown) {
  const std::string text = shownFilesText(shown);
  return !writeBytes(linkedFile(folder, kCardsFile),
                     {reinterpret_cast<const uint8_t*>(text.data()), text.size()})
              .failed();
}

// A quick, non-cryptographic hash. Words are loaded in the machine's byte order, so values agree
// only between machines that share it.
uint64_t hashBytes(std::span<const uint8_t> bytes) {
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
  // The length goes in first because the tail is padded with zeros: one zero byte and two would
  // otherwise hash alike.
  uint64_t hash = bytes.size() * kMultiplier;
  const auto mix = [&](uint64_t word) {
    hash = (hash ^ word) * kMultiplier;
    // Multiplying carries changes only upwards; the shift brings high bits back down to the low
    // ones.
    hash ^= hash >> 31;
  };
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word = 0;
    // memcpy, because the bytes need not be aligned for a 64-bit read.
    std::memcpy(&word, bytes.data() + i, 8);
    mix(word);
  }
  uint64_t tail = 0;
  // For 11 bytes, one whole word is mixed and the last 3 land here. The test keeps memcpy away
  // from the pointer of an empty span, which may be null.
  if (i < bytes.size()) std::memcpy(&tail, bytes.data() + i, bytes.size() - i);
  mix(tail);
  return hash;
}

}  // namespace texbatch
