// Inside the platform layer only, on Windows: paths cross the system's edge in their wide form and
// are UTF-8 inside the program.
#pragma once

#include <string>

namespace platform::detail {

// A path as the wide-character calls take it, from the UTF-8 the program holds. Bytes that are
// not UTF-8 name no file, and are refused rather than guessed at.
bool widen(const std::string& path, std::wstring& wide);

// The UTF-8 form of a wide string from the system. A lone surrogate becomes U+FFFD, which then
// names no file, as the system's own name for it would not either.
std::string narrow(const wchar_t* wide);

// The full "\\?\" form of a path, in which the wide calls take it up to 32767 characters and
// open a file named CON, NUL, COM1 or AUX (with any ending) as the file it is, not as the
// device. A path in the system's own form (\\?\, \\.\) is left as it is. false when the path
// cannot be made whole.
bool systemForm(std::wstring& path);

// A path in the form the wide calls open it by, long paths included.
bool systemPath(const std::string& path, std::wstring& wide);

// The final path of an open file or folder (a HANDLE), links followed and its names in their own
// case, in the \\?\ form; empty when the system cannot tell it.
std::wstring finalPathOf(void* handle);

}  // namespace platform::detail
