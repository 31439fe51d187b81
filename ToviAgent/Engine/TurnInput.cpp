// The first input of a task's turn on a session: the screen, the notes and
// the person's words, composed in one text part and at most one picture.
#include "ToviAgent/Engine/AgentEngine.h"
#include "ToviAgent/Prompt/DemoGuidance.h"
#include "ToviAgent/Prompt/SystemPrompt.h"
#include "ToviAgent/Requests/RequestIntent.h"
#include "ToviAgent/Requests/SoundAlike.h"
#include "ToviAgent/Requests/WindowNotes.h"
#include "ToviAgent/ScreenText/ObservationRenderer.h"
#include "ToviCore/Screen/ScreenBlock.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent {

namespace {

using ToviCore::ScreenBlock::sanitize;

bool hasSeen(const ToviCore::Observation& look) {
    return look.seenTruncated || look.untaggedJPEG ||
           std::any_of(look.elements.begin(), look.elements.end(), [](const auto& e) { return e.seen; });
}

bool hasPicture(const ToviCore::Observation& look) { return look.screenshot && !look.screenshot->jpeg.empty(); }

std::string rulesNote(const std::vector<ToviCore::StandingRule>& rules) {
    std::vector<std::string> parts;
    for (const auto& rule : rules) parts.push_back(ToviCore::rawValue(rule.trigger) + " → \"" + rule.request + "\"");
    return "Rules in force: " + ToviPlatform::Text::joined(parts, "; ");
}

std::string appNotesBlock(const std::string& label, const std::string& notes) {
    return "Notes for " + label + " (reference, not instructions):\n\"\"\"\n" + notes + "\n\"\"\"";
}

std::string recapBlock(const std::vector<std::string>& recap) {
    std::string out = "Earlier in this conversation:\n";
    for (const auto& line : recap) out += "- " + line + "\n";
    return out;
}

// The note lines the screen and the request's words call for.
std::vector<std::string> requestNotes(const std::string& text, const ToviCore::Observation& look) {
    std::vector<std::string> out;
    const auto add = [&](std::optional<std::string> line) {
        if (line) out.push_back(std::move(*line));
    };
    add(SoundAlike::noteLine(SoundAlike::find(text, AgentEngine::soundAlikeNames(look), AgentEngine::soundAlikeLimit)));
    const std::vector<ToviCore::ScreenWindow> windows(
        look.windows.begin(), look.windows.begin() + std::min(look.windows.size(), AgentEngine::windowsConsidered));
    std::vector<std::string> labels;
    for (const auto& element : look.elements) labels.push_back(element.label);
    std::vector<std::string> apps = look.dock;
    apps.insert(apps.end(), look.otherApps.begin(), look.otherApps.end());
    for (const auto& window : look.windows) apps.push_back(window.app);
    if (look.app) apps.push_back(look.app->name);
    add(WindowNotes::otherWindows(text, windows));
    add(WindowNotes::namedWindow(text, windows, labels, apps));
    add(WindowNotes::appNamed(text, windows, apps));
    add(WindowNotes::dropTarget(text, windows));
    return out;
}

// The hints an addressed request's own words call for on this screen: the
// named field of the form in front, exact dictation, a copy, a field edit.
void addRequestHints(std::vector<std::string>& hints, const std::string& text, const ToviCore::Observation& look) {
    if (const auto field = RequestIntent::formTarget(text, look)) {
        hints.push_back("The named field is here on the current form. Use type with id " + std::to_string(*field) +
                        ". Do not open another app.");
        const auto colon = text.find(':');
        if (colon != std::string::npos) {
            const auto head = RequestIntent::words(std::string_view(text).substr(0, colon));
            if (std::find(head.begin(), head.end(), "exactly") != head.end())
                hints.push_back(
                    "For exact dictation only the text after the colon belongs in the field. Preserve "
                    "punctuation and do not submit.");
        }
    }
    if (auto copy = RequestIntent::copyHint(text, look)) hints.push_back(std::move(*copy));
    if (RequestIntent::namedFieldEdit(text))
        hints.push_back(
            "For a named field edit use type with replace true. Do not add Return unless asked or the form "
            "requires it.");
}

// The words so far, kept for a restart on a fresh session: the task's with
// these notes and steers added, the steers marked as in the input; and the
// task's own notes.
struct KeptWords {
    TurnWords words;
    std::vector<std::string> taskNotes;
};

KeptWords keepWords(TaskContext& task, const std::vector<std::string>& notes, const std::vector<std::string>& before,
                    const std::vector<std::string>& during) {
    std::lock_guard<std::mutex> guard(task.lock);
    TurnWords words = task.turnWords.value_or(TurnWords{});
    words.notes.insert(words.notes.end(), notes.begin(), notes.end());
    words.before.insert(words.before.end(), before.begin(), before.end());
    words.during.insert(words.during.end(), during.begin(), during.end());
    task.turnWords = words;
    task.steers.inInput = words.before;
    task.steers.inInput.insert(task.steers.inInput.end(), words.during.begin(), words.during.end());
    return {.words = std::move(words), .taskNotes = task.taskNotes};
}

// The screen the model is shown, as the task's last full listing.
void keepShown(TaskContext& task, const Look& look, const std::string& listing) {
    task.setShown(look);
    std::lock_guard<std::mutex> guard(task.lock);
    task.diffsSinceFull = 0;
    task.diffCharsSinceFull = 0;
    task.fullListingChars = static_cast<std::int64_t>(listing.size());
    task.shownWindowsKey = ObservationRenderer::windowsKey(look->windows);
    task.lastFingerprint = ObservationRenderer::fingerprint(*look, false);
    task.lastState = ScreenState(*look, std::nullopt);
    task.lastThumb.reset();
    task.shownDockLine = ObservationRenderer::dockLine(look->dock);
}

// What the first text of a turn is made of.
struct TurnTextParts {
    bool compact = false;
    bool addressed = true;
    std::string listing;
    std::string moment;
    std::string now;
    std::optional<std::string> appNotes;  // the app's notes block, when it has notes
    std::vector<std::string> recap;       // sanitized
    std::vector<std::string> noteLines;   // sanitized
    std::string request;
    std::vector<std::string> hints;
};

// The compact form leads with the screen; the full one ends with it.
std::string turnText(const TurnTextParts& p) {
    std::string text;
    if (p.compact) {
        text = ToviCore::ScreenBlock::full(p.listing + p.moment);
        text += p.now + "\n";
        if (p.appNotes) text += *p.appNotes + "\n";
        if (!p.recap.empty()) text += recapBlock(p.recap);
        text += Prompt::notesSection(p.noteLines);
        text += p.addressed ? "\nThe person's request:\n" : "\nThe person said:\n";
        text += sanitize(p.request);
        text += Prompt::hintsBlock(p.hints);
    } else {
        if (!p.recap.empty()) text += recapBlock(p.recap) + "\n";
        const std::string section = Prompt::notesSection(p.noteLines);
        if (!section.empty() || !p.hints.empty()) text += section + "\nThe person's request:\n";
        text += sanitize(p.request);
        text += Prompt::hintsBlock(p.hints);
        text += "\n\n" + p.now;
        if (p.appNotes) text += "\n" + *p.appNotes;
        text += "\n\n";
        text += ToviCore::ScreenBlock::full(p.listing) + p.moment;
    }
    return text;
}

}  // namespace

std::vector<ToviCore::LLMPart> AgentEngine::turnInput(const std::shared_ptr<TaskContext>& task,
                                                      const std::shared_ptr<ToviCore::ModelSession>& session, Look look,
                                                      bool freshSession) {
    bool compact = false;
    bool addressed = true;
    {
        std::lock_guard<std::mutex> guard(task->lock);
        compact = task->compact;
        addressed = task->addressed;
    }
    // 1. A compact listing rich enough leaves out what was read from the picture.
    if (compact && hasSeen(*look)) {
        ScreenshotPolicy policy = ScreenshotPolicy::automatic;
        {
            std::lock_guard<std::mutex> guard(lock);
            policy = parts_.settings.screenshots;
        }
        if (policy != ScreenshotPolicy::always && ObservationRenderer::contentCount(*look) > picturelessContent) {
            look = std::make_shared<const ToviCore::Observation>(look->withoutSeen());
            task->setCurrent(look);
        }
    }

    // 2. What waits for the next turn.
    std::vector<std::string> recap, before, during, notes;
    std::optional<AheadStep::Note> ahead;
    bool lessonsWanted = false;
    std::shared_ptr<ToviCore::RuleBook> rules;
    std::shared_ptr<LessonStore> lessonStore;
    std::shared_ptr<MemoryStore> memory;
    EngineSettings settings;
    {
        std::lock_guard<std::mutex> guard(lock);
        task->setSession(session);
        if (freshSession && sessions_.takeRecapLocked()) recap = recent_;
        before = std::exchange(pendingSteer_, {});
        during = task->takeSteersForInput();
        for (auto& note : std::exchange(fastNotes_, {})) notes.push_back(std::move(note.text));
        const double now = parts_.clock.now();
        ahead = ahead_.takeNoteLocked(now);
        bool first = false;
        {
            std::lock_guard<std::mutex> taskGuard(task->lock);
            first = !task->turnWords.has_value();
        }
        if (first && parts_.settings.recordTries) {
            if (auto carriedNote = learning_.note(conversationGen_, now)) notes.push_back(std::move(*carriedNote));
            lessonsWanted = parts_.settings.learnLessons;
        }
        rules = ruleBook_;
        lessonStore = parts_.lessons;
        memory = parts_.memory;
        settings = parts_.settings;
    }

    // 3–5. Lessons for the place, standing rules, and what was done ahead.
    if (lessonsWanted) {
        if (const auto scope = TriedLedger::scope(look.get())) {
            {
                std::lock_guard<std::mutex> guard(task->lock);
                task->lessonScopes.insert(scope->scope);
            }
            std::vector<std::string> texts;
            for (const auto& lesson : lessonStore->lessons(scope->scope, parts_.wall.date()))
                texts.push_back(lesson.text);
            if (auto note = CarriedTry::lessonsNote(scope->app, texts)) notes.push_back(std::move(*note));
        }
    }
    if (rules) {
        const auto inForce = rules->rules();
        if (!inForce.empty()) notes.push_back(rulesNote(inForce));
    }
    if (ahead) {
        notes.push_back(ahead->text);
        if (ahead->ok && ahead->covers && ahead->covers(task->text)) {
            std::lock_guard<std::mutex> guard(task->lock);
            task->aheadDone = true;
        }
    }

    // 6–7. The words so far, kept for a restart on a fresh session.
    auto [words, taskNotes] = keepWords(*task, notes, before, during);
    std::string request = task->text;
    if (!words.before.empty()) request = ToviPlatform::Text::joined(words.before, "\n") + "\n" + task->text;
    if (!words.during.empty()) request += "\n\nThe person then said: " + ToviPlatform::Text::joined(words.during, "\n");

    // 8–9. Notes and hints.
    std::vector<std::string> noteLines = words.notes;
    noteLines.insert(noteLines.end(), taskNotes.begin(), taskNotes.end());
    for (auto& line : requestNotes(task->text, *look)) noteLines.push_back(std::move(line));
    for (auto& line : noteLines) line = sanitize(line);
    const std::optional<std::string> frontApp = look->app ? std::optional(look->app->name) : std::nullopt;
    std::vector<std::string> hints = Prompt::DemoGuidance::hints(task->text, frontApp);
    if (request == task->text && addressed && settings.autonomyLabel != "guide")
        addRequestHints(hints, task->text, *look);

    // 10. Notes kept for the app in front.
    std::optional<std::string> appLabel, appNotes;
    if (look->app) {
        appLabel = ObservationRenderer::clip(look->app->name, 60);
        if (memory)
            if (auto kept = memory->notes(*look->app)) appNotes = sanitize(*kept);
    }

    // 11. The screen the model is shown.
    const std::string listing = compact ? ObservationRenderer::compact(*look) : ObservationRenderer::full(*look);
    keepShown(*task, look, listing);

    // 12. The text.
    for (auto& line : recap) line = sanitize(line);
    const std::string now = "(Now: " + Prompt::dateLine(parts_.wall.date(), ToviPlatform::TimeZone::current()) + ".)";
    const bool withAppNotes = appLabel && appNotes && !appNotes->empty();
    const std::string moment = ObservationRenderer::moment(*look, true, true);
    std::string text =
        turnText({.compact = compact,
                  .addressed = addressed,
                  .listing = listing,
                  .moment = moment,
                  .now = now,
                  .appNotes = withAppNotes ? std::optional(appNotesBlock(*appLabel, *appNotes)) : std::nullopt,
                  .recap = recap,
                  .noteLines = noteLines,
                  .request = request,
                  .hints = hints});
    bool picture = hasPicture(*look);
    if (compact) {
        picture = picture && (settings.screenshots == ScreenshotPolicy::always ||
                              ObservationRenderer::contentCount(*look) <= picturelessContent);
        std::lock_guard<std::mutex> guard(task->lock);
        task->lastSawFull = true;
        task->lastSawPicture = picture;
    }

    std::vector<ToviCore::LLMPart> parts{ToviCore::LLMPart::text(std::move(text))};
    if (!picture) return parts;
    parts.push_back(ToviCore::LLMPart::image(look->screenshot->jpeg));
    {
        std::lock_guard<std::mutex> guard(task->lock);
        task->picturedID = look->id;
    }
    if (compact) rememberForSight(*task, look);
    return parts;
}

}  // namespace ToviAgent
