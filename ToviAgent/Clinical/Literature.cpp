/*
 * Reads a JSON index of articles grouped by condition and turns one matching article into a short
 * dated note. Loading picks a path, bounds the file size and hands the bytes to the decoder, which
 * refuses the whole index if a required member is missing or has the wrong type. The note then
 * applies the checks decoding leaves out: the age of the index, the match on the title, and the
 * form of the chosen article. Failures raise Stop with one of three refusal texts, so a caller
 * gets either a complete result or none.
 */
#include "ToviAgent/Clinical/Literature.h"

#include <cstdlib>

#include "ToviAgent/Routes/WorkflowStep.h"
#include "ToviAgent/Steps/ChartReadings.h"
#include "ToviPlatform/Data/JsonCodec.h"
#include "ToviPlatform/Text/Regex.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent::PhysicianReview {

namespace Text = ToviPlatform::Text;
namespace Files = ToviPlatform::Files;
using ToviPlatform::Json;

namespace {

// Seconds in seven days, the age at which an index is too old to quote.
constexpr double week = 604'800;

std::string member(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) throw Stop(Library::unusableRefusal);
    return found->get<std::string>();
}

// The result refers into the object passed in, so that parsed JSON must outlive its use.
const Json& part(const Json& object, const char* key, bool array) {
    const auto found = object.find(key);
    if (found == object.end() || (array ? !found->is_array() : !found->is_object()))
        throw Stop(Library::unusableRefusal);
    return *found;
}

// The term stands alone: no letter or digit right before or after it.
bool names(std::string_view title, std::string_view term) {
    // Escaping keeps punctuation in a chart term literal instead of letting it act as pattern
    // syntax. With the term "asthma", "Asthma: a review" matches and "asthmatic adults" does not.
    const ToviPlatform::Regex regex("(?<![\\p{L}\\d])" + ToviPlatform::Regex::escapedPattern(term) + "(?![\\p{L}\\d])",
                                    ToviPlatform::RegexOptions{.caseInsensitive = true});
    return regex.matches(title);
}

// Checks the shape first, so text that already carries a time or zone is turned away before
// midnight UTC is appended for the parser.
std::optional<ToviPlatform::Date> dayOf(std::string_view text) {
    static const ToviPlatform::Regex shape("^[0-9]{4}-[0-9]{2}-[0-9]{2}$");
    if (!shape.matches(text)) return std::nullopt;
    return ToviPlatform::Dates::parseISO8601(std::string(text) + "T00:00:00Z");
}

}  // namespace

Library::Environment Library::processEnvironment() {
    return [](std::string_view name) -> std::optional<std::string> {
        // The view may lack a terminating null, so it is copied for getenv. The value is copied as
        // well, because getenv's storage can change after later environment calls.
        const char* value = std::getenv(std::string(name).c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    };
}

Library Library::load(const Environment& environment, const Files::Path& storeFolder) {
    // An empty function counts as an unset variable. A variable set to nothing still wins over the
    // store folder, since only nullopt selects the default.
    const std::optional<std::string> named = environment ? environment(variable) : std::nullopt;
    const Files::Path path = named ? Files::Path(*named) : storeFolder / fileName;
    const auto size = Files::size(path);
    if (!size || *size > maxFileBytes) throw Stop(unusableRefusal);
    const Files::ReadResult read = Files::read(path);
    // The size is tested again on the bytes actually read, because the file can grow between the
    // two calls.
    if (!read.ok() || read.data.size() > maxFileBytes) throw Stop(unusableRefusal);
    return decode(read.data);
}

Library Library::decode(std::string_view bytes) {
    const std::optional<Json> json = ToviPlatform::JsonCoding::parse(bytes);
    if (!json || !json->is_object()) throw Stop(unusableRefusal);
    // Stored as text; whether it is a real date is only tested when a note is requested.
    Library library{.asOf = member(*json, "asOf")};
    for (const auto& [condition, entry] : part(*json, "topics", false).items()) {
        if (!entry.is_object()) throw Stop(unusableRefusal);
        Entry decoded;
        for (const Json& article : part(entry, "articles", true)) {
            if (!article.is_object()) throw Stop(unusableRefusal);
            decoded.articles.push_back({.title = member(article, "title"),
                                        .pmid = member(article, "pmid"),
                                        .year = member(article, "year"),
                                        .journal = member(article, "journal"),
                                        .conclusion = member(article, "conclusion")});
        }
        // Keys are kept exactly as written and the lookup in note is exact, so the index needs
        // lowercase conditions to match a lowercased topic.
        library.topics.emplace(condition, std::move(decoded));
    }
    return library;
}

std::string Library::note(std::string_view condition, std::string_view focus, ToviPlatform::Date now) const {
    const std::optional<ToviPlatform::Date> dated = dayOf(asOf);
    if (!dated) throw Stop(datedRefusal);
    const double age = now.secondsSince(*dated);
    // A date in the future is refused too. An index dated 2024-03-01 is accepted from that
    // midnight UTC up to, but not including, midnight on 2024-03-08.
    if (age < 0 || age >= week) throw Stop(datedRefusal);

    const auto entry = topics.find(std::string(condition));
    // A focus of one or two characters is too short to match on, and one equal to the condition
    // would make the second title test repeat the first. The comparison expects condition in
    // lowercase.
    if (Text::clusterCount(focus) <= 2 || Text::lowercased(focus) == condition || entry == topics.end())
        throw Stop(noMatchRefusal);
    const auto& articles = entry->second.articles;
    const auto chosen = std::find_if(articles.begin(), articles.end(), [&](const Article& article) {
        return names(article.title, condition) && names(article.title, focus);
    });
    // Only the first title match is considered. If it fails the checks below, the note is refused
    // and later articles are not tried.
    if (chosen == articles.end()) throw Stop(noMatchRefusal);

    static const ToviPlatform::Regex pmid("^[1-9][0-9]{5,8}$");
    const std::size_t length = Text::clusterCount(chosen->conclusion);
    // Only whether clean accepts the text matters here; the note prints the stored strings.
    const auto shown = [](const std::string& text) { return WorkflowStep::clean(text, 2000); };
    if (!pmid.matches(chosen->pmid) || length < 30 || length > 900 || !shown(chosen->title) ||
        !shown(chosen->journal) || !shown(chosen->year) || !shown(chosen->conclusion))
        throw Stop(noMatchRefusal);

    return Text::joined(
        {"PubMed search dated " + asOf + " \u2022 systematic review \u2022 " + chosen->journal + " (" + chosen->year +
             ")",
         chosen->title, std::string(articleHost) + "/" + chosen->pmid + "/",
         "Abstract conclusion quoted for clinician review only", "\u201C" + chosen->conclusion + "\u201D",
         "Title match only. Check the full paper, population, harms and applicability. No treatment change proposed."},
        "\n");
}

}  // namespace ToviAgent::PhysicianReview
