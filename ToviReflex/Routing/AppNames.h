#pragma once
// Spoken or typed names read as app names and web sites: normalisation,
// aliases, exact and fuzzy matching, the known sites, and the prepared app
// lists of one app directory with their cache.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ToviReflex {

// Where app names come from.
class AppDirectory {
public:
    virtual ~AppDirectory() = default;
    virtual std::vector<std::string> installed() const = 0;
    virtual std::vector<std::string> running() const = 0;
    // Apps that only serve other apps; none when unknown.
    virtual std::optional<std::set<std::string>> helpers() const { return std::set<std::string>{}; }
    // Changes whenever the lists change; none when the directory keeps none.
    virtual std::optional<std::int64_t> revision() const { return std::nullopt; }
};

// The name under which an installed app runs, when it runs under another one.
class RunningAppLookup {
public:
    virtual ~RunningAppLookup() = default;
    virtual std::optional<std::string> runningName(const std::string& installed) const = 0;
};

class StaticAppDirectory : public AppDirectory {
public:
    StaticAppDirectory(std::vector<std::string> installed, std::vector<std::string> running,
                       std::optional<std::set<std::string>> helpers = std::set<std::string>{});
    std::vector<std::string> installed() const override { return installed_; }
    std::vector<std::string> running() const override { return running_; }
    std::optional<std::set<std::string>> helpers() const override { return helpers_; }
    std::optional<std::int64_t> revision() const override { return revision_; }

private:
    std::vector<std::string> installed_;
    std::vector<std::string> running_;
    std::optional<std::set<std::string>> helpers_;
    std::int64_t revision_;
};

struct Site {
    std::string display;
    std::string url;
    bool operator==(const Site&) const = default;
};

struct AppIndex {
    struct List {
        std::vector<std::string> names;
        std::vector<std::string> norms;
        std::vector<std::string> squashes;
        std::unordered_map<std::string, std::size_t> byNorm;
        std::unordered_map<std::string, std::size_t> bySquash;
        std::vector<bool> helper;
        bool helpersKnown = false;

        List() = default;
        List(std::vector<std::string> names, const std::optional<std::set<std::string>>& helpers);
        // The one app the entries stand for: none unless they share one norm.
        [[nodiscard]] std::optional<std::string> sole(const std::vector<std::size_t>& indices) const;
    };
    List installed;
    List running;
    List all;
};

// One index per directory content, rebuilt when the revision changes.
class AppIndexCache {
public:
    [[nodiscard]] std::shared_ptr<const AppIndex> index(const AppDirectory& apps);

private:
    std::mutex lock_;
    std::optional<std::int64_t> key_;
    std::shared_ptr<const AppIndex> index_;
};

namespace AppNames {

using Aliases = std::unordered_map<std::string, std::vector<std::string>>;

const Aliases& aliases();
const Aliases& openAliases();
const std::unordered_set<std::string>& generic();

[[nodiscard]] std::string normalize(std::string_view name);
[[nodiscard]] std::optional<std::string> exactName(std::string_view query, const AppIndex::List& list);
[[nodiscard]] std::optional<std::string> exactOrAlias(std::string_view query, const AppIndex::List& list, bool forOpen);
[[nodiscard]] std::optional<std::string> match(std::string_view query, const AppIndex::List& list);

}  // namespace AppNames

namespace Sites {

const std::unordered_map<std::string, Site>& table();
const std::unordered_set<std::string>& tlds();
const std::unordered_set<std::string>& fileExtensions();
const std::unordered_set<std::string>& fileLikeTLDs();

[[nodiscard]] std::optional<std::string> urlLike(const std::vector<std::string>& words, bool strictFiles);
[[nodiscard]] std::optional<std::string> displayName(std::string_view host);

}  // namespace Sites
}  // namespace ToviReflex
