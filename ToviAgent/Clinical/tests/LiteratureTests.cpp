/*
 * Checks the literature index from raw file to finished draft: decoding and loading JSON, choosing
 * an article by its title, writing the note, and placing that note in a plan's drafts. Fixtures
 * supply one valid article under one topic, and the tests then spoil a single aspect at a time, so
 * a refusal points to one cause. Time is passed in as a value or through Evidence, which keeps
 * freshness checks independent of the real clock. Refusals are compared as text, with an empty
 * string standing for acceptance.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ToviAgent/Clinical/ReviewPlan.h"
#include "ToviAgent/Clinical/tests/ReviewTestSupport.h"
#include "ToviPlatform/Data/Dates.h"
#include "ToviPlatform/Data/JsonCodec.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"

#include <filesystem>
#include <fstream>

namespace ToviAgent {
namespace {

namespace Files = ToviPlatform::Files;
using PhysicianReview::Evidence;
using PhysicianReview::Library;
using PhysicianReview::Plan;
using PhysicianReview::Screen;
using PhysicianReview::Stop;
using ReviewTesting::refusal;
using ToviPlatform::Date;
using ToviPlatform::Json;

// The text must be a real YYYY-MM-DD date, because midnight UTC is appended and the parsed result
// is dereferenced directly.
Date day(const char* text) { return *ToviPlatform::Dates::parseISO8601(std::string(text) + "T00:00:00Z"); }

// Every field here is acceptable, so a test can change one and blame the outcome on it. The title
// is the parameter because matching looks there for both the condition and the focus.
Library::Article article(std::string title = "Asthma biologics and exacerbations: a systematic review") {
    return {.title = std::move(title),
            .pmid = "31234567",
            .year = "2024",
            .journal = "Thorax",
            .conclusion = "Biologics reduced severe exacerbations in adults with eosinophilic asthma."};
}

Library library(std::vector<Library::Article> articles = {article()}) {
    return {.asOf = "2026-12-30", .topics = {{"asthma", {.articles = std::move(articles)}}}};
}

// The JSON counterpart of the fixture above. The numeric "extra" key is deliberate: decoding must
// ignore unknown keys even though it refuses a known key holding a number.
Json indexJson() {
    return Json{{"asOf", "2026-12-30"},
                {"topics",
                 {{"asthma",
                   {{"articles", Json::array({{{"title", "Asthma biologics and exacerbations: a systematic review"},
                                               {"pmid", "31234567"},
                                               {"year", "2024"},
                                               {"journal", "Thorax"},
                                               {"conclusion", "Biologics reduced severe exacerbations in adults."},
                                               {"extra", 1}}})}}}}}};
}

// The clock stands three days after the index date, inside the permitted week. Journal and year
// share the first line, the PMID completes the link, and the conclusion is quoted verbatim, so
// changed wording or punctuation in the note fails here.
TEST(Literature, TheSixLineNote) {
    EXPECT_EQ(library().note("asthma", "exacerbations", day("2027-01-02")),
              "PubMed search dated 2026-12-30 \u2022 systematic review \u2022 Thorax (2024)\n"
              "Asthma biologics and exacerbations: a systematic review\n"
              "https://pubmed.ncbi.nlm.nih.gov/31234567/\n"
              "Abstract conclusion quoted for clinician review only\n"
              "\u201CBiologics reduced severe exacerbations in adults with eosinophilic asthma.\u201D\n"
              "Title match only. Check the full paper, population, harms and applicability. No treatment change "
              "proposed.");
}

// The age runs from midnight UTC of asOf and must be at least zero and under 604800 seconds, which
// is seven days. Half a second short of that passes and the exact week is refused. An index dated
// tomorrow is refused too, as are an impossible day, a two-digit year and a full timestamp, since
// only a plain calendar date counts.
TEST(Literature, DatedWithinAWeek) {
    const struct {
        std::string asOf;
        double now;  // seconds after midnight UTC of 2026-12-30
        bool fresh;
    } cases[] = {
        {"2026-12-30", 0, true},   {"2026-12-30", 604'799.5, true}, {"2026-12-30", 604'800, false},
        {"2026-12-30", -1, false}, {"2026-12-31", 3600, false},     {"2026-12-30T00:00:00Z", 10, false},
        {"2026-02-30", 10, false}, {"26-12-30", 10, false},         {"", 10, false},
    };
    for (const auto& c : cases) {
        Library index = library();
        index.asOf = c.asOf;
        EXPECT_EQ(refusal([&] { (void)index.note("asthma", "exacerbations", day("2026-12-30").addingSeconds(c.now)); }),
                  c.fresh ? "" : Library::datedRefusal)
            << c.asOf << " " << c.now;
    }
}

// Case is ignored, but terms must match whole: "Asthmatic" does not name asthma, while "(2x)"
// matches with its brackets. A focus that merely repeats the condition is refused. An article
// lacking either term is passed over, so a good one after "Asthma only" is still found; one that
// names both but has a five-digit PMID ends the search.
TEST(Literature, MatchesTitlesByWholeTermsAndTheFirstNamingBoth) {
    const Date now = day("2027-01-02");
    const struct {
        std::vector<Library::Article> articles;
        std::string condition, focus;
        bool found;
    } cases[] = {
        {{article()}, "asthma", "EXACERBATIONS", true},
        {{article("Asthmatic children and exacerbations")}, "asthma", "exacerbations", false},
        {{article()}, "asthma", "ab", false},
        {{article()}, "asthma", "Asthma", false},
        {{article()}, "copd", "exacerbations", false},
        {{article("Asthma in exacerbations (2x)")}, "asthma", "(2x)", true},
        // the first article naming both decides, even when a later one would qualify
        {{[] {
              auto a = article();
              a.pmid = "31234";
              return a;
          }(),
          article()},
         "asthma",
         "exacerbations",
         false},
        {{article("Asthma only"), article()}, "asthma", "exacerbations", true},
    };
    for (const auto& c : cases) {
        Library index = library(c.articles);
        // This row also empties the map, so the lookup has to cope with having no topics at all.
        if (c.condition == "copd") index.topics.clear();
        EXPECT_EQ(refusal([&] { (void)index.note(c.condition, c.focus, now); }), c.found ? "" : Library::noMatchRefusal)
            << c.focus;
    }
}

// A conclusion may hold 30 to 900 characters, both ends included. The one with a line break has
// 41, so the break alone rules it out. Six digits suffice for a PMID, but a leading zero or ten
// digits do not. An unusable article gives the same refusal as no match.
TEST(Literature, ArticleFieldsMustBeShowable) {
    const Date now = day("2027-01-02");
    const struct {
        std::function<void(Library::Article&)> change;
        bool usable;
    } cases[] = {
        {[](auto& a) { a.conclusion = std::string(29, 'c'); }, false},
        {[](auto& a) { a.conclusion = std::string(30, 'c'); }, true},
        {[](auto& a) { a.conclusion = std::string(900, 'c'); }, true},
        {[](auto& a) { a.conclusion = std::string(901, 'c'); }, false},
        {[](auto& a) { a.conclusion = std::string(20, 'c') + "\n" + std::string(20, 'c'); }, false},
        {[](auto& a) { a.pmid = "012345"; }, false},
        {[](auto& a) { a.pmid = "123456"; }, true},
        {[](auto& a) { a.pmid = "1234567890"; }, false},
        {[](auto& a) { a.journal = "  "; }, false},
        {[](auto& a) { a.year = std::string(2001, '9'); }, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        Library::Article a = article();
        cases[i].change(a);
        EXPECT_EQ(refusal([&] { (void)library({a}).note("asthma", "exacerbations", now); }),
                  cases[i].usable ? "" : Library::noMatchRefusal)
            << i;
    }
}

TEST(Literature, DecodesEveryRequiredKeyAsText) {
    const Library decoded = Library::decode(ToviPlatform::JsonCoding::encode(indexJson()));
    EXPECT_EQ(decoded.asOf, "2026-12-30");
    ASSERT_EQ(decoded.topics.at("asthma").articles.size(), 1u);
    EXPECT_EQ(decoded.topics.at("asthma").articles[0].pmid, "31234567");
    // Each change starts from a fresh valid index and breaks one rule: a number where text is
    // needed, a missing key, or a container of the wrong kind. All end in one refusal, so callers
    // cannot tell them apart by message.
    const std::function<void(Json&)> changes[] = {
        [](Json& j) { j["topics"]["asthma"]["articles"][0]["year"] = 2024; },
        [](Json& j) { j["topics"]["asthma"]["articles"][0].erase("journal"); },
        [](Json& j) { j.erase("asOf"); },
        [](Json& j) { j["topics"]["asthma"]["articles"] = Json::object(); },
        [](Json& j) { j["topics"] = Json::array(); },
        [](Json& j) { j["topics"]["asthma"] = "none"; },
    };
    for (const auto& change : changes) {
        Json j = indexJson();
        change(j);
        EXPECT_EQ(refusal([&] { (void)Library::decode(ToviPlatform::JsonCoding::encode(j)); }),
                  Library::unusableRefusal)
            << j.dump();
    }
    // These fail before any key matters: cut-off JSON, a top level that is not an object, text
    // after a complete object, and a byte that is not valid UTF-8.
    for (const std::string& bad : std::vector<std::string>{
             "{", "[]", "\"x\"", "{\"asOf\":\"2026-12-30\",\"topics\":{}} x", "{\"asOf\":\"\xff\",\"topics\":{}}"})
        EXPECT_EQ(refusal([&] { (void)Library::decode(bad); }), Library::unusableRefusal) << bad;
}

TEST(Literature, LoadsFromTheNamedFileOrTheStoreFolder) {
    ToviPlatform::Testing::TemporaryFolder dir("tovi-literature");
    const Files::Path store = dir.path() / "store";
    // Not created until the padded index is written below, so the first load through this path
    // meets a missing file.
    Files::Path named = dir.path() / "index.json";
    std::filesystem::create_directories(store);
    const std::string bytes = ToviPlatform::JsonCoding::encode(indexJson());
    const auto write = [](const Files::Path& path, const std::string& data) {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // the next load. Binary mode keeps the size exact, which the limit check depends on.
        std::ofstream(path, std::ios::binary) << data;
    };
    write(store / "pubmed.json", bytes);
    // Stands in for the environment: it answers for the one variable the library reads and reports
    // any other name as unset.
    const auto from = [&](std::optional<std::string> variable) {
        return [variable](std::string_view name) {
            return name == Library::variable ? variable : std::optional<std::string>();
        };
    };
    EXPECT_EQ(Library::load(from(std::nullopt), store).asOf, "2026-12-30");
    // A named file that is missing is not replaced by the store's.
    EXPECT_EQ(refusal([&] { (void)Library::load(from(named.string()), store); }), Library::unusableRefusal);
    // The store still holds a good index here, so this refusal shows that a variable which is set
    // wins, whatever its value, with no fallback.
    EXPECT_EQ(refusal([&] { (void)Library::load(from(""), store); }), Library::unusableRefusal);
    // Five million bytes go on to decoding; one more is refused before it.
    std::string padded = bytes;
    // The spaces go in before the final character, where JSON allows them, so the file reaches the
    // limit exactly and still decodes.
    padded.insert(padded.size() - 1, std::string(Library::maxFileBytes - bytes.size(), ' '));
    write(named, padded);
    EXPECT_EQ(Library::load(from(named.string()), store).asOf, "2026-12-30");
    // A trailing space is harmless in JSON, which leaves size as the only reason for refusal.
    write(named, padded + " ");
    EXPECT_EQ(refusal([&] { (void)Library::load(from(named.string()), store); }), Library::unusableRefusal);
    write(named, "{\"asOf\":\"\xC3\",\"topics\":{}}");
    EXPECT_EQ(refusal([&] { (void)Library::load(from(named.string()), store); }), Library::unusableRefusal);
}

// A research recipe's drafts carry the note: the addendum always, the second draft only for an appeal.
Screen researchScreen(const std::string& document) {
    // Identity and plan fields come from the lab screen. The condition must be replaced, because a
    // plan is refused when its request names a condition other than the visible one.
    Screen screen = ReviewTesting::labTrendScreen();
    screen.fields["Condition"] = "Asthma";
    screen.fields["Document"] = document;
    screen.fields["Evidence focus"] = "exacerbations";
    for (const auto& label :
         {"Visit findings", "Open question", "Pending item", "Denial reason", "Prior trial", "Criterion"})
        screen.fields[label] = std::string(label) + " noted";
    return screen;
}

TEST(Literature, ResearchDraftsCarryTheNoteAndStayUnderFourThousandBytes) {
    const Date now = day("2027-01-02");
    // The index is captured by value, so the Evidence stays valid after this lambda's parameter is
    // gone.
    const auto evidence = [&](Library index) {
        return Evidence{.library = [index] { return index; }, .now = [now] { return now; }};
    };
    const std::string note = library().note("asthma", "exacerbations", now);

    const Screen visits = researchScreen("Visit history");
    const Plan handoff(
        "Physician review: asthma | Find recent PubMed research and prepare a Citrix EHR addendum and handoff", visits,
        std::nullopt);
    auto drafts = handoff.compose(visits, evidence(library()));
    EXPECT_NE(drafts[0].second.find(note), std::string::npos);
    EXPECT_NE(drafts[0].second.find("\nResearch focus \u2014 exacerbations\n"), std::string::npos);
    EXPECT_EQ(drafts[1].first, "Handoff draft");
    EXPECT_EQ(drafts[1].second.find("PubMed search dated"), std::string::npos);

    const Screen coverage = researchScreen("Coverage decision");
    const Plan appeal(
        "Physician review: asthma | Find recent reviews for a formulary appeal and prepare the evidence section",
        coverage, std::nullopt);
    drafts = appeal.compose(coverage, evidence(library()));
    EXPECT_NE(drafts[1].second.find(note), std::string::npos);

    // The journal and the title pad the addendum to exactly 4000 bytes, then one more.
    const std::size_t base = handoff.compose(visits, evidence(library()))[0].second.size();
    for (const std::size_t size : {std::size_t{4000}, std::size_t{4001}}) {
        auto a = article();
        // Journal and title each appear once in the note, so every added byte lengthens the
        // addendum by one. With a base of 1000, the first pass would add 1500 to each and reach
        // 4000.
        const std::size_t pad = size - base;
        // Keeps the padding small enough for the fields themselves: at most 1900 extra bytes go to
        // the 55-byte title. If the base ever exceeded the target, the unsigned subtraction would
        // wrap to a huge number and stop here as well.
        ASSERT_LT(pad, 3800u);
        a.journal += std::string(pad / 2, 'j');
        a.title += std::string(pad - pad / 2, 't');
        const std::string stop = refusal([&] { (void)handoff.compose(visits, evidence(library({a}))); });
        EXPECT_EQ(stop, size == 4000 ? "" : Plan::tooLongRefusal) << size;
    }
    // The same plan composed 34 days after the index date is refused, so freshness is judged when
    // composing and not when the plan is made.
    EXPECT_EQ(refusal([&] {
                  (void)handoff.compose(
                      visits, Evidence{.library = [] { return library(); }, .now = [] { return day("2027-02-02"); }});
              }),
              Library::datedRefusal);
}

}  // namespace
}  // namespace ToviAgent
