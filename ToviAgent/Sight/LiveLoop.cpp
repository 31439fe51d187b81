#include "ToviAgent/Sight/LiveLoop.h"

#include <cstdio>

#include "ToviAgent/ActionLanguage/Shared.h"
#include "ToviCore/Models/LLMTypes.h"

namespace ToviAgent::LiveLoop {

namespace {

std::string curly(std::string_view words) { return "\u201C" + ActionCodec::clip(words, 60) + "\u201D"; }

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", s);
    return text;
}

std::string times(std::int64_t n, const char* one, const char* many) {
    return n == 1 ? std::string(one) : std::to_string(n) + many;
}

}  // namespace

Region findRegion(std::string_view words, const LiveHost& host) {
    auto look = host.look();
    if (!look || !look->screenshot || look->screenshot->jpeg.empty())
        return {std::nullopt, "Lanternfly could not take a picture of the screen."};
    return findRegion(words, look->screenshot->jpeg, host);
}

Region findRegion(std::string_view words, const std::string& jpeg, const LiveHost& host) {
    try {
        const std::string answer = host.ask(LiveQuestions::box(words), jpeg, LiveQuestions::boxSchema());
        if (auto box = LiveQuestions::parseBox(answer, 0.03)) return {box, std::nullopt};
        return {std::nullopt,
                curly(words) + " was not found in the picture of the screen, so there was nothing to watch."};
    } catch (const ToviCore::LLMError& error) {
        return {std::nullopt, "Lanternfly could not look for " + curly(words) + ": " + error.message};
    } catch (...) {
        // Any other failure of the question is worded as one of the model's.
        return {std::nullopt,
                "Lanternfly could not look for " + curly(words) + ": Something went wrong talking to the model."};
    }
}

std::pair<bool, std::string> outcome(const ToviCore::EachSpec& spec, const LiveReport& report) {
    const bool key = spec.act.isKey();
    const std::string q = curly(spec.words);
    const std::string span = seconds(report.seconds);
    const std::string looked = "looked " + std::to_string(report.looks) + " time" + (report.looks == 1 ? "" : "s");
    std::string what;
    if (const auto* k = std::get_if<ToviCore::EachSpec::KeyAct>(&spec.act.value))
        what = "pressed " + k->combo + " when " + q;
    else if (const auto* c = std::get_if<ToviCore::EachSpec::ClickAct>(&spec.act.value))
        what = std::string(c->button == ToviCore::MouseButton::right ? "right-clicked "
                           : c->count == 2                           ? "double-clicked "
                                                                     : "clicked ") +
               q;
    std::vector<std::string> parts;
    bool ok = false;
    if (report.acted >= 1) {
        std::string text = what + " " + times(report.acted, "once", " times") + " in " + span + " (" + looked;
        if (const auto missed = report.absent + report.still; missed > 0)
            text += std::string(key ? "; it was not so " : "; it was not in the picture ") + std::to_string(missed) +
                    " of them";
        parts.push_back(text + ")");
        if (report.failure) parts.push_back("then it ended: " + *report.failure);
        ok = !report.failure;
    } else if (report.failure) {
        parts.push_back(*report.failure);
    } else if (!report.stopped) {
        std::string text = q + (key ? " was not so in " : " was not in the picture in ") +
                           std::to_string(report.looks) + " looks over " + span;
        std::vector<std::string> notes;
        if (report.same > 0) notes.push_back(std::to_string(report.same) + " looks saw only what was clicked before");
        if (report.still > 0)
            notes.push_back(std::to_string(report.still) +
                            " looks found only something that had not changed since before the loop: if that is it, "
                            "it does not come and go, so act on it without each");
        if (!notes.empty()) {
            text += " (";
            for (std::size_t i = 0; i < notes.size(); ++i) text += (i ? "; " : "") + notes[i];
            text += ")";
        }
        parts.push_back(text + (key ? ": nothing was pressed" : ": nothing was clicked"));
    }
    if (report.stopped) parts.push_back("stopped by the person");
    std::string message;
    for (std::size_t i = 0; i < parts.size(); ++i) message += (i ? "; " : "") + parts[i];
    return {ok, message};
}

}  // namespace ToviAgent::LiveLoop
