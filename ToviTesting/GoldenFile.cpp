/*
 * Compares a text with a stored file, or stores the text when the environment asks for it. The
 * comparison itself is on whole strings; splitting into lines serves only the failure message.
 * That message trims the common lines from both ends and prints what remains between them, capped
 * in length.
 */
#include "ToviTesting/GoldenFile.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace ToviTesting::Golden {
namespace {

// A final line feed yields one more, empty line: "a\n" gives "a" and "", while "a" gives just "a".
// A missing line feed at the end therefore shows up as a difference.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace

// A file that cannot be opened reads as an empty string, so expectMatchesFile checks that it
// exists first.
std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string lineDiff(const std::string& want, const std::string& got) {
    if (want == got) return {};
    const auto a = lines(want);
    const auto b = lines(got);
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    // The tail stops where the head ended, so no line counts twice. For x, x against x the head is
    // 1 and the tail 0, leaving one "- x"; it also keeps aEnd and bEnd from falling below head.
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
    constexpr std::size_t kContext = 3;
    constexpr std::size_t kShown = 40;
    std::ostringstream out;
    const std::size_t from = head > kContext ? head - kContext : 0;
    out << "@@ line " << head + 1 << " @@\n";
    for (std::size_t i = from; i < head; ++i) out << "  " << a[i] << '\n';
    const std::size_t aEnd = a.size() - tail;
    const std::size_t bEnd = b.size() - tail;
    // With 45 removed lines, 40 are printed and the rest becomes "5 more lines".
    for (std::size_t i = head; i < aEnd && i < head + kShown; ++i) out << "- " << a[i] << '\n';
    if (aEnd - head > kShown) out << "- … " << aEnd - head - kShown << " more lines\n";
    for (std::size_t i = head; i < bEnd && i < head + kShown; ++i) out << "+ " << b[i] << '\n';
    if (bEnd - head > kShown) out << "+ … " << bEnd - head - kShown << " more lines\n";
    for (std::size_t i = aEnd; i < std::min(a.size(), aEnd + kContext); ++i) out << "  " << a[i] << '\n';
    return out.str();
}

void expectMatchesFile(const std::filesystem::path& file, const std::string& text) {
    const char* update = std::getenv("TOVI_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        write(file, text);
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(file)) << "missing golden file " << file << "; run with TOVI_UPDATE_GOLDEN=1";
    const std::string want = read(file);
    EXPECT_TRUE(want == text) << "golden " << file.filename() << " differs\n" << lineDiff(want, text);
}

}  // namespace ToviTesting::Golden
