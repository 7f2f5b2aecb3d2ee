#include "tools/texbatch/lists.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "platform/files.h"
#include "platform/utf8_paths.h"

namespace texbatch {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool readStandardInput(std::string& text) {
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;)
    text.append(buffer, n);
  return std::ferror(stdin) == 0;
}

}  // namespace

std::vector<std::string> pathsOfList(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  std::vector<std::string> paths;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.empty()) paths.emplace_back(line);
  }
  return paths;
}

std::string addPathList(Options& options) {
  const std::string& list = options.filesFrom;
  std::string text;
  if (list == "-") {
    if (!readStandardInput(text)) return "cannot read the list of paths on standard input";
  } else {
    platform::InputFile file;
    platform::InputBytes bytes;
    platform::FileError error = platform::openInput(list, file);
    if (!error.failed()) error = platform::readInput(file, platform::kWholeFile, false, bytes);
    if (error.failed())
      return "cannot read the list of paths " + list + ": " + platform::systemText(error);
    text.assign(bytes.bytes.begin(), bytes.bytes.end());
  }
  for (std::string& path : pathsOfList(text)) {
    options.listed.insert(path);
    options.paths.push_back(std::move(path));
  }
  const std::filesystem::path folder =
      list == "-" ? std::filesystem::path(".") : platform::toPath(list).parent_path();
  options.listFolder = folder.empty() ? std::string(".") : platform::toUtf8(folder);
  if (options.paths.empty()) return "no PATH given (the list " + list + " names none)";
  return {};
}

}  // namespace texbatch
