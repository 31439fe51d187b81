#pragma once
// The terminal applications the safety rules know, lower-case.
#include <functional>
#include <set>
#include <string>

namespace ToviReflex::TerminalTables {

using WordSet = std::set<std::string, std::less<>>;

// 13 application names ("terminal", "iterm2", …).
const WordSet& terminalNames();
// 14 bundle identifiers ("com.apple.terminal", …).
const WordSet& terminalBundles();

}  // namespace ToviReflex::TerminalTables
