// Fork bombs and commands that delete data.
#include <array>

#include "ToviReflex/Commands/ShellRisk.h"
#include "ToviReflex/Commands/TextChars.h"

namespace ToviReflex::ShellRisk {

namespace {

// Capitals are left out because the scanned text is a lower-cased reading. ":" is included since
// the best-known fork bomb uses it as its function name.
bool isNameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == ':'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Remembered function names, reversed, in a trie: walking a word's tail
// backwards finds the longest tail that ends some remembered name.
class ReversedNames {
public:
    void clear() {
        // Node 0 is the root and must exist before add or longestTail runs. No link leads back to
        // it, which lets 0 in next mean "no child".
        nodes_.assign(1, Node{});
        count_ = 0;
    }
    bool empty() const { return count_ == 0; }
    void add(std::string_view name) {
        std::size_t at = 0;
        for (auto it = name.rbegin(); it != name.rend(); ++it) {
            const int k = index(*it);
            if (nodes_[at].next[k] == 0) {
                nodes_[at].next[k] = static_cast<int>(nodes_.size());
                nodes_.push_back(Node{});
            }
            at = static_cast<std::size_t>(nodes_[at].next[k]);
        }
        ++count_;
    }
    // The longest tail of `word` (at most `limit` long) that is a tail of a name.
    std::size_t longestTail(std::string_view word, std::size_t limit) const {
        // No end-of-name mark is needed, as each step down matches one more character of some
        // name's ending. With "bomb" stored, "comb" gives 3, for "omb".
        std::size_t at = 0, length = 0;
        for (auto it = word.rbegin(); it != word.rend() && length < limit; ++it) {
            const int next = nodes_[at].next[index(*it)];
            if (next == 0) break;
            at = static_cast<std::size_t>(next);
            ++length;
        }
        return length;
    }

private:
    struct Node {
        std::array<int, 38> next{};
    };
    // 26 letters, 10 digits, "_" and ":" fill the 38 slots. Any other character would share slot
    // 37 with ":", so callers pass only runs of isNameChar.
    static int index(char c) {
        if (c >= 'a' && c <= 'z') return c - 'a';
        if (c >= '0' && c <= '9') return 26 + (c - '0');
        return c == '_' ? 36 : 37;
    }
    std::vector<Node> nodes_{Node{}};
    std::size_t count_ = 0;
};

// Whether some m <= tail.size() has right[0, m) == the last m characters of
// tail, beginning with a letter, "_" or ":" (borders of right + sep + tail).
bool selfPipe(std::string_view right, std::string_view tail) {
    std::string s;
    s.reserve(right.size() + tail.size() + 1);
    s.append(right);
    // The separator cannot occur in a name, so no border runs across it. With ":" on both sides pi
    // becomes 0, 0, 1: a border of one character.
    s += '\x01';
    s.append(tail);
    std::vector<std::size_t> pi(s.size(), 0);
    for (std::size_t i = 1; i < s.size(); ++i) {
        std::size_t k = pi[i - 1];
        while (k > 0 && s[i] != s[k]) k = pi[k - 1];
        if (s[i] == s[k]) ++k;
        pi[i] = k;
    }
    for (std::size_t m = pi.back(); m > 0; m = pi[m - 1]) {
        // Every border begins with right[0], so a right side that starts with a digit fails
        // whatever m is.
        const char head = right[0];
        if ((head >= 'a' && head <= 'z') || head == '_' || head == ':') return true;
    }
    return false;
}

}  // namespace

// One pass stores function names as their bodies open and tests each pipe against them. In ":(){
// :|:& };:" the "(){" stores ":", then the pipe has ":" on both sides and the answer is true. A
// shared piece is enough: after "ab(){" the pipe "xb | bc" matches on "b".
bool hasForkBomb(std::string_view text) {
    if (text.find('(') == std::string_view::npos || text.find('|') == std::string_view::npos) return false;
    ReversedNames names;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '}') {
            // Names count only up to the next closing brace, so "f(){ ls; }; f | f" is no match.
            names.clear();
        } else if (c == '(' && i + 1 < n && text[i + 1] == ')') {
            std::size_t j = i + 2;
            while (j < n && isSpace(text[j])) ++j;
            if (j < n && text[j] == '{') {
                std::size_t end = i;
                while (end > 0 && isSpace(text[end - 1])) --end;
                std::size_t start = end;
                while (start > 0 && isNameChar(text[start - 1])) --start;
                if (start < end) names.add(text.substr(start, end - start));
            }
        } else if (c == '|' && !names.empty()) {
            std::size_t end = i;
            while (end > 0 && isSpace(text[end - 1])) --end;
            std::size_t start = end;
            while (start > 0 && isNameChar(text[start - 1])) --start;
            std::size_t r = i + 1;
            while (r < n && isSpace(text[r])) ++r;
            std::size_t rEnd = r;
            while (rEnd < n && isNameChar(text[rEnd])) ++rEnd;
            const std::string_view left = text.substr(start, end - start);
            const std::string_view right = text.substr(r, rEnd - r);
            // This also passes over "||": its first bar has no name to the right, its second none
            // to the left.
            if (left.empty() || right.empty()) continue;
            const std::size_t tail = names.longestTail(left, right.size());
            if (tail > 0 && selfPipe(right, left.substr(left.size() - tail))) return true;
        }
    }
    return false;
}

bool deletes(std::string_view command) {
    const std::string text = normalizeNoting(command, false, false).text;
    // SQL stands inside a database client's arguments, not in the program's place, so these
    // phrases are sought anywhere in the text, whatever the program is.
    for (std::string_view words : {"drop table", "drop database", "truncate table", "delete from"})
        if (TextChars::contains(text, words)) return true;
    for (const auto& seg : segments(text)) {
        const auto p = program(seg.words);
        if (!p) continue;
        const std::string& name = p->name;
        if (name == "rm" || name == "rmdir" || name == "unlink" || name == "srm" || name == "trash" ||
            name == "shred" || name == "dropdb")
            return true;
        if (name == "find")
            for (const auto& a : p->args)
                if (a == "-delete") return true;
        if (name == "git" && !p->args.empty()) {
            if (p->args[0] == "clean") return true;
            // The subcommand must come first, while --hard may stand anywhere: "git reset head~1
            // --hard" counts, "git reset --soft" does not.
            if (p->args[0] == "reset")
                for (const auto& a : p->args)
                    if (a == "--hard") return true;
        }
    }
    return false;
}

}  // namespace ToviReflex::ShellRisk
