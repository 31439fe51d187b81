#pragma once
// Reads AppleScript (and script-language) sources for the safety rules: the
// never-list of scripts that are always refused, the app a script drives,
// and whether it runs code that cannot be read whole.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ToviPlatform {
class Regex;
}

namespace ToviReflex::AppleScriptRisk {

// A fixed refusal sentence, or nothing. selfName is the assistant's name.
[[nodiscard]] std::optional<std::string> scriptDeny(std::string_view script, std::string_view selfName);
// The app named by the first tell application "…", as written.
[[nodiscard]] std::optional<std::string> targetApp(std::string_view script);
bool runsCode(std::string_view script);
// Matched against the lower-cased script: the script deletes something.
const ToviPlatform::Regex& deleteWord();

// Helpers of the never-list.
[[nodiscard]] std::string joined(std::string_view script);
std::vector<std::string> literalBodies(std::string_view script);
[[nodiscard]] bool hasQuitKeystroke(std::string_view text);
bool looksLikePath(std::string_view text);
[[nodiscard]] bool separatorThenRuns(std::string_view text);

}  // namespace ToviReflex::AppleScriptRisk
