/*
 * Narrows a word step by step: a path is cut to its last part, the word is lower-cased and checked
 * for length and characters, then looked up in the fixed sets, the cache and finally the program
 * folders. Only that last step touches the disk, and its answer, yes or no, goes into the shared
 * cache. One mutex guards the test folders and another the cache; neither is held during the
 * folder search.
 */
#include "ToviReflex/Commands/KnownCommands.h"

#include <sys/stat.h>
#include <unistd.h>

#include "ToviPlatform/Text/Text.h"
#include "ToviReflex/Commands/TextChars.h"

namespace ToviReflex::KnownCommands {

namespace {

std::mutex probeLock;
std::vector<std::string>& probeOverride() {
    static std::vector<std::string> folders;
    return folders;
}

// Directories are turned away because they usually carry execute bits too: the word ".." passes
// the character check and would otherwise be found as "/bin/..".
bool executableFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
    return ::access(path.c_str(), X_OK) == 0;
}

bool wordCharsOK(std::string_view word) {
    if (word == "[" || word == ".") return true;
    for (char c : word) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '+' || c == '-';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

const std::vector<std::string>& probeFolders() {
    static const std::vector<std::string> folders{"/bin",  "/usr/bin",       "/usr/sbin",
                                                  "/sbin", "/usr/local/bin", "/opt/homebrew/bin"};
    return folders;
}

void setProbeFoldersForTesting(std::vector<std::string> folders) {
    std::lock_guard guard(probeLock);
    // Answers already cached stay as they are, so a test that changes the folders also needs
    // cache().clear().
    probeOverride() = std::move(folders);
}

std::optional<bool> Cache::find(const std::string& word) {
    std::lock_guard guard(lock_);
    const auto it = found_.find(word);
    if (it == found_.end()) return std::nullopt;
    return it->second;
}

void Cache::store(const std::string& word, bool answer) {
    std::lock_guard guard(lock_);
    // The size is checked before the insert, so the map can reach 4097 entries; the next store
    // empties it and leaves one.
    if (found_.size() > kMaxEntries) found_.clear();
    found_[word] = answer;
}

std::size_t Cache::size() {
    std::lock_guard guard(lock_);
    return found_.size();
}

void Cache::clear() {
    std::lock_guard guard(lock_);
    found_.clear();
}

Cache& cache() {
    static Cache shared;
    return shared;
}

bool isCommand(std::string_view input) {
    std::string word(input);
    if (word.find('/') != std::string::npos) {
        // "../tool" and "bin/tool" end here. "/usr/bin/git/" goes on as "git", while "/" leaves an
        // empty word that is refused below.
        if (!word.starts_with("/") && !word.starts_with("./")) return false;
        std::string last;
        for (auto part : TextChars::split(word, '/'))
            if (!part.empty()) last = std::string(part);
        word = last;
    }
    word = ToviPlatform::Text::lowercased(word);
    if (word.empty() || ToviPlatform::Text::clusterCount(word) > 64) return false;
    const char first = word[0];
    const bool firstOK = (first >= 'a' && first <= 'z') || (first >= '0' && first <= '9') || first == '[' ||
                         first == '.' || static_cast<unsigned char>(first) >= 0x80;
    if (!firstOK) return false;
    if (!wordCharsOK(word)) return false;
    if (named().count(word)) return true;
    // Tests whether an answer is stored, not what it is: a remembered false returns here without a
    // new probe.
    if (auto cached = cache().find(word)) return *cached;

    std::vector<std::string> folders;
    {
        std::lock_guard guard(probeLock);
        folders = probeOverride().empty() ? probeFolders() : probeOverride();
    }
    bool answer = false;
    for (const auto& folder : folders) {
        if (executableFile(folder + "/" + word)) {
            answer = true;
            break;
        }
    }
    cache().store(word, answer);
    return answer;
}

}  // namespace ToviReflex::KnownCommands
