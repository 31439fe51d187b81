#pragma once
// The plain-command whitelist: whether a command line is made only of
// read-only commands within their allowed flags and operands, touching no
// private or hidden paths. It reads the text alone; anything outside its
// rules answers no.
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ToviReflex::ShellPlain {

using WordSet = std::set<std::string, std::less<>>;

// One word after quote removal.
struct Word {
    std::string text;
    bool quoted = false;  // some part stood inside quotes
    bool glob = false;    // an unquoted "*", "?" or "["
    bool operator==(const Word&) const = default;
};

struct Lexed {
    std::vector<std::vector<Word>> segs;  // pipeline segments, each non-empty
    bool cdChain = false;                 // the line opens with "cd DIR &&"
};

enum class Tier { standard, namesOnly };

// The flags and operands one command accepts.
struct Spec {
    WordSet flags;
    WordSet valueFlags;
    std::size_t maxOperands = std::numeric_limits<std::size_t>::max();
    bool digitFlags = false;
};

using SpecMap = std::map<std::string, Spec, std::less<>>;

struct Tables {
    SpecMap specs;  // commands of the standard tier
    SpecMap namesOnlySpecs;
    SpecMap stdinFilters;  // filters that may read a pipe under the names-only tier
    WordSet interpreters;  // never plain
    WordSet globSensitive;
    WordSet psColumns;
    std::string allowedChars;  // characters allowed outside quotes
    std::string forbiddenInQuotes;
};
const Tables& tables();

[[nodiscard]] bool isPlain(std::string_view command, Tier tier);
std::optional<Lexed> lex(std::string_view text);
[[nodiscard]] bool pathOK(std::string_view word, const std::string& cwd);
std::optional<std::size_t> operandCount(const Spec& spec, const std::vector<std::string>& args);
// Whether a character inside quotes is refused.
[[nodiscard]] bool forbiddenQuoted(std::string_view character);

[[nodiscard]] bool check(const std::string& command, const std::vector<std::string>& args);
bool namesOnly(const std::string& command, const std::vector<std::string>& args);
[[nodiscard]] bool psNamesOnly(const std::vector<std::string>& args);

}  // namespace ToviReflex::ShellPlain
