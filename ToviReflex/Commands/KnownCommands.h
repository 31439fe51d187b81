#pragma once
// Whether a word names a program: fixed word sets first, then a look for an
// executable of that name in the usual program folders, remembered per word.
#include <functional>
#include <map>
#include <optional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ToviReflex::KnownCommands {

using WordSet = std::set<std::string, std::less<>>;

const WordSet& neverListPrograms();
const WordSet& common();
const WordSet& named();  // the union with the command readers' sets: 280
const std::vector<std::string>& probeFolders();

// Probe answers by lower-cased word; emptied whole past 4096 entries.
class Cache {
public:
    static constexpr std::size_t kMaxEntries = 4096;
    [[nodiscard]] std::optional<bool> find(const std::string& word);
    void store(const std::string& word, bool answer);
    [[nodiscard]] std::size_t size();
    void clear();

private:
    std::mutex lock_;
    std::map<std::string, bool, std::less<>> found_;
};
Cache& cache();

[[nodiscard]] bool isCommand(std::string_view word);

// Tests point the probe at their own folders; an empty list restores the
// standard folders.
void setProbeFoldersForTesting(std::vector<std::string> folders);

}  // namespace ToviReflex::KnownCommands
