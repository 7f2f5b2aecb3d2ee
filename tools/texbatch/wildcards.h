// Wildcards in path arguments, which a Windows program expands itself: the command processor
// passes `*.img.wpc` on as typed, where a Linux shell has already put the names in its place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace texbatch {

// Whether the path holds * or ? outside a leading \\?\ or \\.\ (which name no pattern).
bool hasWildcards(std::string_view path);

// Whether a name matches a pattern of one path component: * stands for any run of characters,
// ? for one character; both are compared in the system's case fold (platform::foldCase).
bool matchesWildcards(std::string_view name, std::string_view pattern);

// The paths a pattern stands for, a wildcard in any component matched against the folder that
// component lies in; sorted by name within each folder. Only folders match a component that
// is followed by another. Empty when nothing matches.
std::vector<std::string> expandWildcards(std::string_view pattern);

}  // namespace texbatch
