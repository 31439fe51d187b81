#pragma once
// The local literature index of the research recipes: a JSON file, per
// condition, of articles with their PubMed identifier and a quoted abstract
// conclusion, dated by the search that produced it. Read only; never cached.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviPlatform/Data/Dates.h"
#include "ToviPlatform/System/Files.h"

namespace ToviAgent::PhysicianReview {

struct Library {
    struct Article {
        std::string title, pmid, year, journal, conclusion;
        bool operator==(const Article&) const = default;
    };
    struct Entry {
        std::vector<Article> articles;  // best first
        bool operator==(const Entry&) const = default;
    };
    // A variable of the process environment, when it is set (even to nothing).
    using Environment = std::function<std::optional<std::string>(std::string_view name)>;

    std::string asOf;                     // "yyyy-MM-dd"
    std::map<std::string, Entry> topics;  // by lowercase condition

    bool operator==(const Library&) const = default;

    // The file named by TOVI_PUBMED_INDEX when the environment holds it, else "pubmed.json" in the store
    // folder; read whole and decoded. Throws Stop.
    [[nodiscard]] static Library load(const Environment& environment, const ToviPlatform::Files::Path& storeFolder);
    // Throws Stop.
    [[nodiscard]] static Library decode(std::string_view bytes);
    // The process's own environment.
    [[nodiscard]] static Environment processEnvironment();
    // The six-line note on the first article whose title names both the condition and the focus. Throws Stop.
    [[nodiscard]] std::string note(std::string_view condition, std::string_view focus, ToviPlatform::Date now) const;

    static constexpr const char* variable = "TOVI_PUBMED_INDEX";
    static constexpr const char* fileName = "pubmed.json";
    static constexpr std::size_t maxFileBytes = 5'000'000;
    static constexpr const char* articleHost = "https://pubmed.ncbi.nlm.nih.gov";
    static constexpr const char* unusableRefusal = "No usable PubMed index. Refresh the public review list first.";
    static constexpr const char* datedRefusal = "Refresh the dated PubMed index before using this review.";
    static constexpr const char* noMatchRefusal = "No matching review for the chart focus. Check PubMed manually.";
};

}  // namespace ToviAgent::PhysicianReview
