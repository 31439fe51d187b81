#pragma once
// ICU regular expressions (the NSRegularExpression dialect). A Regex is
// compiled once and may be shared between threads; every call is const.
// Ranges are byte offsets into the caller's text, even when it is ill-formed.
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ToviPlatform {

struct RegexOptions {
    bool caseInsensitive = false;
    bool multiline = false;  // ^ and $ match at line ends
    bool dotMatchesNewlines = false;
    bool ignoreWhitespace = false;  // comments and spaces in the pattern
    bool literal = false;           // the pattern is plain text
};

class RegexError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Byte range in UTF-8 text.
struct ByteRange {
    std::size_t location = 0;
    std::size_t length = 0;
    [[nodiscard]] std::size_t end() const { return location + length; }
    bool operator==(const ByteRange&) const = default;
};

struct RegexMatch {
    // groups[0] is the whole match; an unmatched group is nullopt.
    std::vector<std::optional<ByteRange>> groups;
    ByteRange range() const { return *groups[0]; }
    // The text of group i, "" when it did not take part.
    [[nodiscard]] std::string group(std::string_view text, std::size_t i) const;
};

class Regex {
public:
    // Throws RegexError for a bad pattern.
    explicit Regex(std::string_view pattern, RegexOptions options = {});
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    [[nodiscard]] bool matches(std::string_view text) const;  // anywhere in the text
    bool matchesWhole(std::string_view text) const;           // the whole text
    // Searches from fromByte (moved on to the next scalar when inside one);
    // look-behind still sees the text before it.
    [[nodiscard]] std::optional<RegexMatch> firstMatch(std::string_view text, std::size_t fromByte = 0) const;
    std::vector<RegexMatch> allMatches(std::string_view text) const;
    [[nodiscard]] std::size_t count(std::string_view text) const;
    // Template as NSRegularExpression: $0, $1 … and \$ for a dollar.
    [[nodiscard]] std::string replace(std::string_view text, std::string_view replacementTemplate) const;
    // The pieces between matches; an empty match does not split.
    [[nodiscard]] std::vector<std::string> split(std::string_view text) const;

    const std::string& pattern() const;
    [[nodiscard]] std::size_t groupCount() const;

    // Escapes text for use as a literal inside a pattern / a template.
    [[nodiscard]] static std::string escapedPattern(std::string_view text);
    static std::string escapedTemplate(std::string_view text);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ToviPlatform
