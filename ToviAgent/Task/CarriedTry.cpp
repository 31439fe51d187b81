/*
 * Builds two short texts for the model: one quotes approaches that failed or were refused earlier
 * in the conversation, the other repeats stored lessons for an app. Both are fitted to a limit the
 * same way: entries are cleaned, the whole text is composed and measured in clusters, entries are
 * dropped from the end until it fits, and a single entry that is still too long is clipped.
 * Nothing is kept between calls, so the order of the input decides which entries survive.
 */
#include "ToviAgent/Task/CarriedTry.h"

#include "ToviAgent/ActionLanguage/ActionCodec.h"
#include "ToviAgent/Task/TriedLedger.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent {

namespace {

// Text and key travel together, so dropping a quote to save room drops its key as well.
struct Quote {
    std::string text;
    std::string key;
};

std::string quoteOf(const CarriedTry& carried) {
    std::string text = "“" + TriedLedger::withoutRecordText(carried.kept) + "”";
    if (carried.app) text += " (in " + ActionCodec::clip(TriedLedger::bare(*carried.app), CarriedTry::appChars) + ")";
    return text;
}

std::string noteText(const std::vector<Quote>& failed, const std::vector<Quote>& refused) {
    auto quotes = [](const std::vector<Quote>& group) {
        std::vector<std::string> texts;
        for (const auto& q : group) texts.push_back(q.text);
        return ToviPlatform::Text::joined(texts, "; ");
    };
    std::vector<std::string> sentences;
    if (!failed.empty())
        sentences.push_back("Earlier in this conversation these did not work: " + quotes(failed) +
                            ". Start another way unless something has changed.");
    if (!refused.empty())
        sentences.push_back(std::string(ToviCore::AssistantName::display) +
                            " did not allow this earlier in this conversation: " + quotes(refused) +
                            ". Send it again only if the person now asks for it.");
    return ToviPlatform::Text::joined(sentences, " ");
}

}  // namespace

std::optional<CarriedTry::Note> CarriedTry::note(const std::vector<CarriedTry>& tries) {
    std::vector<Quote> failed, refused;
    // Tries beyond the first four are never looked at, even when there is room left. Input order
    // is kept inside each group.
    for (std::size_t i = 0; i < tries.size() && i < considered; ++i)
        (tries[i].notAllowed ? refused : failed).push_back(Quote{quoteOf(tries[i]), tries[i].key});
    if (failed.empty() && refused.empty()) return std::nullopt;
    // The longer group gives up its last quote first.
    while (ToviPlatform::Text::clusterCount(noteText(failed, refused)) > noteChars &&
           failed.size() + refused.size() > 1)
        (failed.size() >= refused.size() ? failed : refused).pop_back();
    std::string text = noteText(failed, refused);
    if (ToviPlatform::Text::clusterCount(text) > noteChars) {
        Quote& only = failed.empty() ? refused.front() : failed.front();
        // The frame is everything around the one quote left. If the text has 620 clusters and the
        // quote 560, the frame is 60 and the quote is clipped to 440.
        const std::size_t frame = ToviPlatform::Text::clusterCount(text) - ToviPlatform::Text::clusterCount(only.text);
        only.text = ActionCodec::clip(only.text, static_cast<std::int64_t>(noteChars > frame ? noteChars - frame : 0));
        text = noteText(failed, refused);
    }
    Note out{.text = std::move(text)};
    // Collected after the trimming, so the keys name just the tries the text still quotes, failed
    // ones first.
    for (const auto* group : {&failed, &refused})
        for (const auto& q : *group) out.keys.push_back(q.key);
    return out;
}

std::optional<std::string> CarriedTry::lessonsNote(const std::optional<std::string>& app,
                                                   const std::vector<std::string>& lessons) {
    if (lessons.empty()) return std::nullopt;
    std::vector<std::string> used;
    for (std::size_t i = 0; i < lessons.size() && i < maxLessons; ++i)
        used.push_back(TriedLedger::withoutRecordText(lessons[i]));
    const std::string head = std::string(ToviCore::AssistantName::display) + "'s notes from earlier tasks in " +
                             app.value_or("this app") + " (from past runs; they may be out of date): ";
    // Captures by reference, so each call measures the entries left at that moment.
    auto compose = [&] { return head + ToviPlatform::Text::joined(used, " "); };
    while (ToviPlatform::Text::clusterCount(compose()) > lessonsChars && used.size() > 1) used.pop_back();
    if (ToviPlatform::Text::clusterCount(compose()) > lessonsChars) {
        const std::size_t frame = ToviPlatform::Text::clusterCount(head);
        used.front() =
            ActionCodec::clip(used.front(), static_cast<std::int64_t>(lessonsChars > frame ? lessonsChars - frame : 0));
    }
    return compose();
}

}  // namespace ToviAgent
