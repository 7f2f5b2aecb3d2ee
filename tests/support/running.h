// A program under test that runs on while the test acts on it (texbatch watch, edit): what it has
// written so far, waits with a generous deadline that are no measure of speed, and the
// environment it is started with.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "tests/support/tools.h"

namespace testsupport {

inline constexpr std::chrono::seconds kRunningDeadline{60};

// All the file holds, "" while there is no file.
inline std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// How many times what occurs in the text.
inline std::size_t countOf(const std::string& text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

// Whether check() comes true before the deadline; it is asked every 20 ms.
template <typename Check>
bool eventually(Check check, std::chrono::seconds deadline = kRunningDeadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return check();
}

// An environment variable set (or, given nothing, unset) for the programs a test starts, and as
// it was again when the setting goes.
class Setting {
 public:
  Setting(const char* name, const std::optional<std::string>& value) : name_(name) {
    ownPlaces();  // so that these places are not set over the test's own afterwards
    if (const char* old = std::getenv(name)) before_ = old;
    apply(value);
  }
  ~Setting() { apply(before_); }
  Setting(const Setting&) = delete;
  Setting& operator=(const Setting&) = delete;

 private:
  void apply(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  const char* name_;
  std::optional<std::string> before_;
};

}  // namespace testsupport
