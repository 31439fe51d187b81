/*
 * Words what a turn tells the model or the person, and decides the small questions behind those
 * words: may this reply end the task, did the batch have an effect, is the task going round in
 * circles. Nearly all of it is free functions that turn their arguments into a value. noteFailure,
 * mayEndSilently and endingNeedsCheck read the shared TaskContext and take its lock themselves, so
 * a caller must not hold that lock already; of these, only noteFailure writes to the task. The
 * effect checks compare two looks, first by place and then element by element through their ids.
 * Tool output goes last through cappedOutput, which cuts it and fences it with a random tag.
 */
#include "ToviAgent/Turns/TurnNotes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

#include "ToviAgent/ActionLanguage/ActionCodec.h"
#include "ToviAgent/Prompt/EndingSentence.h"
#include "ToviAgent/Prompt/FinalText.h"
#include "ToviAgent/Sight/PictureHelpers.h"
#include "ToviAgent/Steps/StepFacts.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Data/JsonCodec.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent::TurnNotes {

namespace Text = ToviPlatform::Text;
using ToviCore::Action;
using ToviCore::Observation;
using ToviCore::ToolResult;

// --- Results and the round note -------------------------------------------------

namespace {

// The two flags stand side by side and mean different things: ok is the call's outcome, endTurn
// whether the turn ends with it. The text goes through AssistantName::named because a sentence
// such as heldResult's carries the @NAME@ mark.
ToolResult fixed(bool ok, bool endTurn, std::string text) {
    return ToolResult{.ok = ok, .text = ToviCore::AssistantName::named(text), .endTurn = endTurn};
}

// Changes a plain A to Z only, so a text that starts with an accented letter, a digit or a quote
// comes back as it was.
std::string lowerFirst(std::string text) {
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

}  // namespace

// Built on the first call and then shared, as are the three results below; the reference stays
// valid until the program exits. This is the one of the four with ok and endTurn both false.
const ToolResult& stoppedResult() {
    static const ToolResult r = fixed(false, false, "Stopped by the person. Do nothing more.");
    return r;
}

const ToolResult& doneResult() {
    static const ToolResult r = fixed(true, true, "Done.");
    return r;
}

const ToolResult& heldResult() {
    static const ToolResult r = fixed(true, true,
                                      "Not run: the words may have been said to someone else, so @NAME@ asked the "
                                      "person whether they meant it. The task ended with that question; their next "
                                      "words may answer it.");
    return r;
}

const ToolResult& unansweredResult() {
    static const ToolResult r = fixed(true, true,
                                      "The person did not answer. The task ended with your question on their "
                                      "screen; their next words may answer it.");
    return r;
}

const std::set<std::string, std::less<>>& freeTextKinds() {
    // The std::less<> comparator lets a caller look up a string_view or a literal without building
    // a string first.
    static const std::set<std::string, std::less<>> kinds{"type", "set_value", "shell", "applescript", "say",
                                                          "ask",  "remember",  "open",  "rule",        "write"};
    return kinds;
}

std::optional<std::string> roundNote(const ToviCore::ToolCall& call) {
    std::string text = call.arguments;
    // A streamed call is read from its stream alone, even when arguments is filled. While the
    // stream is still open the text stays empty, so half-written JSON is never parsed and the
    // round has no note yet.
    if (call.stream) text = call.stream->isEnded() ? call.stream->argumentsJSON() : std::string();
    // Spares the parse when the key cannot be there. A hit proves little, since the word may sit
    // in a nested object or be a value, so the lookup on the parsed object decides.
    if (text.find("\"note\"") == std::string::npos) return std::nullopt;
    const auto json = ToviPlatform::JsonCoding::parse(text);
    if (!json || !json->is_object()) return std::nullopt;
    const auto it = json->find("note");
    if (it == json->end() || !it->is_string()) return std::nullopt;
    const std::string note = Text::trimmed(it->get<std::string>());
    if (note.empty()) return std::nullopt;
    return ActionCodec::clip(note, 80);
}

// The person's wording is used only if EndingSentence accepts it, and the closing period is added
// here. The fallback speaks of three times because noteFailure first answers true on the third
// failure in a row.
std::string repeatedFailure(const std::optional<std::string>& personWording) {
    if (personWording && EndingSentence::isClean(*personWording)) return "I stopped: " + *personWording + ".";
    return "I stopped: the same step could not be done three times in a row.";
}

std::optional<std::string> windowHint(std::optional<std::int64_t> number) {
    if (!number) return std::nullopt;
    // The leading space lets the hint be appended straight to a line: 12 gives " (switch_window
    // 12)".
    return " (switch_window " + std::to_string(*number) + ")";
}

std::int64_t imageBytes(const std::vector<ToviCore::LLMPart>& parts) {
    std::int64_t bytes = 0;
    for (const auto& part : parts)
        if (const auto* image = std::get_if<ToviCore::LLMPart::Image>(&part.value))
            bytes += static_cast<std::int64_t>(image->jpeg.size());
    return bytes;
}

// --- Ceilings and closing texts --------------------------------------------------------

std::string timeCeilingMessage(double seconds) {
    const auto whole = static_cast<std::int64_t>(seconds);
    // A ceiling with a fraction is told in whole seconds, cut down rather than rounded: 120.5
    // gives "120 seconds".
    const bool exact = static_cast<double>(whole) == seconds;
    std::string amount;
    // A larger unit is used only from two of it upward and only when it divides evenly, so the
    // plural fits: 7200 gives "2 hours", 3600 gives "60 minutes", 5400 gives "90 minutes" and 90
    // stays "90 seconds".
    if (exact && whole >= 7200 && whole % 3600 == 0)
        amount = std::to_string(whole / 3600) + " hours";
    else if (exact && whole >= 120 && whole % 60 == 0)
        amount = std::to_string(whole / 60) + " minutes";
    else
        amount = std::to_string(whole) + " seconds";
    return "I stopped after " + amount + " without finishing.";
}

// Gives the sentence that sends the model back to work, one for each kind of unfinished closing
// text; a reading of any other kind gives nothing.
std::optional<std::string> closingPushback(const FinalText::Reading& reading) {
    if (std::holds_alternative<FinalText::MoreLeft>(reading))
        return "Not ended yet: your closing text reads as if more is left to do. If it is, do it now. If the request "
               "is complete, or you cannot go on, or you need the person's answer, choose done or ask and say so "
               "plainly.";
    if (std::holds_alternative<FinalText::AsksToGoOn>(reading))
        return "Not ended yet: your closing text asks whether to go on. The person asked for the whole task: if more "
               "is left to do, go on without asking (they can stop you at any time). If it is complete, or a step "
               "needs their yes or a choice only they can make, choose done or ask and say so plainly.";
    if (std::holds_alternative<FinalText::AsksToRetry>(reading))
        return "Not ended yet: your closing text asks whether to try again or another way. If another way exists, "
               "try it now. If none is left, say in one statement what is in the way.";
    return std::nullopt;
}

// --- Ending checks ------------------------------------------------------------------

bool noteFailure(TaskContext& task, const std::string& key) {
    std::lock_guard<std::mutex> guard(task.lock);
    // True from the third failure in a row with the same key: the first sets the streak to 1, the
    // second makes it 2, the third 3. Another key starts over, so A, A, B, A ends with a streak of
    // 1.
    if (task.failKey == key) return ++task.failStreak > 2;
    task.failKey = key;
    task.failStreak = 1;
    return false;
}

// Silence needs the task's permission and none of the four signs against it. The lock makes the
// five flags one consistent reading, but they may change as soon as it is released.
bool mayEndSilently(const TaskContext& task) {
    std::lock_guard<std::mutex> guard(task.lock);
    return task.maySilence && !task.addressed && !task.actedYet && !task.fastPath && !task.beganAsReflex;
}

// Keeps a closing reply from passing over a refused step. With no refusals, or when the reply
// already holds a negative word, it goes out unchanged; otherwise a sentence about the latest
// refusal is put in its place or before it.
std::string truthfulEnding(const std::string& reply, const std::vector<Refused>& refusals, bool didOtherwise) {
    if (refusals.empty()) return reply;
    static const std::set<std::string, std::less<>> negative{"not",    "can't",  "cannot",   "couldn't", "won't",
                                                             "didn't", "unable", "declined", "refused",  "denied",
                                                             "isn't",  "wasn't", "allowed"};
    for (std::string word : FinalText::words(reply)) {
        word = Text::lowercased(word);
        // The curly apostrophe takes three bytes in UTF-8, hence the 3. Without this swap a word
        // typed with it would match neither the set, which uses the straight one, nor the "n't"
        // ending below.
        for (std::size_t at; (at = word.find("\u2019")) != std::string::npos;) word.replace(at, 3, "'");
        // The ending catches contractions that the set does not list, such as "doesn't" or
        // "hasn't".
        if (negative.contains(word) || word.ends_with("n't")) return reply;
    }
    const Refused& last = refusals.back();
    std::string sentence =
        "I did not " + lowerFirst(ActionCodec::clip(last.what, 60)) + ": " + ActionCodec::clip(last.why, 120);
    // The reason may bring its own period, and a second one must not follow it.
    if (!sentence.ends_with(".")) sentence += ".";
    if (didOtherwise && !reply.empty() && reply != "Done.") return sentence + " " + reply;
    return sentence;
}

// The two forms match the two ways a model can end: compact replies carry a done field beside an
// empty action list, the others send a done action or plain text.
std::string notYetNote(bool compact) {
    return std::string(
               "not yet: this batch ran steps on screens you had not seen. The screen it led to is below. If the "
               "request is ") +
           (compact ? "done, reply with actions [] and done set to that text, and do not send the steps again; else "
                      "go on"
                    : "done, reply with only a done action (or that text as plain text) and no other actions, and do "
                      "not send the steps again; else go on");
}

namespace {

// Brings a reply to a form in which case, spacing and end punctuation no longer count: "  All  set
// now! " becomes "all set now". Punctuation inside the text stays, so "ok, done" and "ok done"
// still differ.
std::string normalised(std::string_view text) {
    std::string joined;
    bool blank = false;
    for (char32_t c : Text::scalars(Text::lowercased(text))) {
        if (Text::isWhiteSpace(c)) {
            // White space is only remembered here and written when the next visible character
            // comes. A run thus becomes one space, and runs at the start or the end leave none.
            blank = !joined.empty();
            continue;
        }
        if (blank) joined += ' ';
        blank = false;
        joined += Text::fromScalar(c);
    }
    const auto keep = [](char c) { return c != '.' && c != '!' && c != '?' && c != ' '; };
    const auto first = std::find_if(joined.begin(), joined.end(), keep);
    // base() of the reverse iterator points just past the last kept character. If nothing is kept,
    // first is the end and last the beginning, so the test below gives an empty string instead of
    // a reversed range.
    const auto last = std::find_if(joined.rbegin(), joined.rend(), keep).base();
    return first < last ? std::string(first, last) : std::string();
}

}  // namespace

bool sameReply(std::string_view a, std::string_view b) {
    const std::string na = normalised(a);
    // Words are counted as spaces plus one, and fewer than five never count as a repeat, because
    // short answers recur naturally: "The file is saved" is too short, "The file is saved now" is
    // long enough.
    if (na.empty() || std::count(na.begin(), na.end(), ' ') + 1 < 5) return false;
    return na == normalised(b);
}

bool endingNeedsCheck(const TaskContext& task) {
    std::lock_guard<std::mutex> guard(task.lock);
    // Applies to compact tasks with at least three rounds since the last check. Then either the
    // last look was not a full one, or the task keeps pictures on and the last look had none.
    return task.compact && task.roundsSinceCheck > 2 &&
           (!task.lastSawFull || (task.stickyPictures && !task.lastSawPicture));
}

std::string nothingChangedNote(const std::string& reply) {
    return "Not ended: you said \"" + ActionCodec::clip(reply, 80) +
           "\", but nothing changed on the screen after your actions (the list and the picture are as before), so "
           "it did not happen. Look at the picture: try once more another way, or say what is in the way.";
}

// Words the action so that it fits after "Did you want me to", as heldQuestion uses it. App verbs
// not handled here and system verbs not in the table fall through to the general description at
// the end.
std::string heldWords(const Action& action, const Observation* look) {
    using ToviCore::SystemVerb;
    using ToviCore::WindowVerb;
    if (const auto* app = action.as<Action::App>()) {
        if (app->verb == ToviCore::AppVerb::quit || app->verb == ToviCore::AppVerb::forceQuit)
            return "quit " + ActionCodec::clip(app->name, 40);
        if (app->verb == ToviCore::AppVerb::hide) return "hide " + ActionCodec::clip(app->name, 40);
    }
    if (const auto* window = action.as<Action::Window>()) {
        if (window->verb == WindowVerb::minimize) return "minimize this window";
        if (window->verb == WindowVerb::close) return "close this window";
        // Every window verb other than minimize and close ends up here, so a verb that does
        // something else needs its own line above.
        return "resize this window";
    }
    if (const auto* system = action.as<Action::System>()) {
        // Handled apart from the table because it carries a number: 49.6 reads as 50%, and a
        // missing value as 0%.
        if (system->verb == SystemVerb::setVolume)
            return "set the volume to " +
                   std::to_string(static_cast<std::int64_t>(std::llround(system->value.value_or(0)))) + "%";
        static const std::map<SystemVerb, const char*> words{
            {SystemVerb::volumeUp, "turn the volume up"},
            {SystemVerb::volumeDown, "turn the volume down"},
            {SystemVerb::mute, "mute the sound"},
            {SystemVerb::unmute, "unmute the sound"},
            {SystemVerb::brightnessUp, "turn the brightness up"},
            {SystemVerb::brightnessDown, "turn the brightness down"},
            {SystemVerb::playPause, "play or pause what is playing"},
            {SystemVerb::nextTrack, "skip to the next track"},
            {SystemVerb::previousTrack, "go back a track"},
            {SystemVerb::lockScreen, "lock the screen"},
            {SystemVerb::sleepDisplay, "put the display to sleep"},
            {SystemVerb::screenshot, "take a screenshot"},
            {SystemVerb::missionControl, "open Mission Control"},
            {SystemVerb::showDesktop, "show the desktop"},
            {SystemVerb::darkMode, "turn on dark mode"},
            {SystemVerb::lightMode, "turn on light mode"},
            {SystemVerb::toggleDarkMode, "switch dark mode"},
            {SystemVerb::doNotDisturbOn, "turn on Do Not Disturb"},
            {SystemVerb::doNotDisturbOff, "turn off Do Not Disturb"},
            {SystemVerb::emptyTrash, "empty the Trash"},
        };
        if (auto it = words.find(system->verb); it != words.end()) return it->second;
    }
    return lowerFirst(ActionCodec::describe(action, look, false));
}

std::string heldQuestion(const Action& action, const Observation* look) {
    return "Did you want me to " + ActionCodec::clip(heldWords(action, look), 80) + "?";
}

std::string unansweredQuestion(std::string_view question) {
    const std::string trimmed = Text::trimmed(question);
    return trimmed.empty() ? "Did you want something else?" : trimmed;
}

// --- Stall and progress notes --------------------------------------------------------

bool samePlace(const Observation& a, const Observation& b) {
    // After this line either both looks have an app or neither has, so b.app may be read below.
    // Two looks without an app can still be the same place.
    if (a.app.has_value() != b.app.has_value()) return false;
    // The process id is compared and not the name, so an app that was quit and opened again counts
    // as another place.
    if (a.app && a.app->pid != b.app->pid) return false;
    return a.windowTitle == b.windowTitle && a.url == b.url;
}

namespace {

bool isControl(const ToviCore::UIElementInfo& e) { return StepFacts::controlRoles().contains(e.role); }

}  // namespace

// True when the second look gives no sign that the batch did anything. Identical listings pass,
// and so do one or two changed texts on elements that are neither controls nor touched, such as a
// clock ticking on. An empty listing proves nothing and gives false.
bool effectUnseen(const Observation& before, const Observation& after, const std::set<std::int64_t>& touched) {
    if (!samePlace(before, after)) return false;
    if (after.elements.empty() || after.elements.size() != before.elements.size()) return false;
    std::map<std::int64_t, const ToviCore::UIElementInfo*> old;
    // The map points into before.elements, which must not change while it is in use. With a
    // repeated id the first element is kept.
    for (const auto& e : before.elements) old.emplace(e.id, &e);
    int changed = 0;
    for (const auto& e : after.elements) {
        const auto it = old.find(e.id);
        // A new id, another role or a moved frame means the layout itself changed, which counts as
        // a possible effect whatever the element is.
        if (it == old.end() || it->second->role != e.role || it->second->frame != e.frame) return false;
        if (it->second->label == e.label && it->second->value == e.value) continue;
        // The third changed text is already too many to be chance; a single one is enough on a
        // touched element or a control.
        if (++changed >= 3 || touched.contains(e.id) || isControl(e)) return false;
    }
    return true;
}

// Looks for positive proof of an effect and is not the reverse of effectUnseen: a new plain text
// nobody touched makes both false. Moved frames are not compared here, and elements that are gone
// do not count by themselves, as only the second look is walked.
bool listingShowsEffect(const Observation& before, const Observation& after, const std::set<std::int64_t>& touched) {
    // Comes before the check for an empty listing, so a move to another window or page counts even
    // if nothing is listed there.
    if (!samePlace(before, after)) return true;
    std::map<std::int64_t, const ToviCore::UIElementInfo*> old;
    for (const auto& e : before.elements) old.emplace(e.id, &e);
    if (after.elements.empty()) return false;
    for (const auto& e : after.elements) {
        if (!touched.contains(e.id) && !isControl(e)) continue;
        const auto it = old.find(e.id);
        if (it == old.end()) return true;
        const auto& o = *it->second;
        if (o.role != e.role || o.label != e.label || o.value != e.value) return true;
    }
    return false;
}

// Tells when a repeated step has only brought the screen back to where it was, as with a switch
// turned on and off again. The screen must have changed, the step must have the same key as the
// last one, and the result must match the base.
bool flipFlop(bool changed, const std::string& key, std::optional<std::uint64_t> print,
              const std::optional<std::vector<std::uint8_t>>& thumb, const std::optional<std::string>& lastKey,
              const std::optional<FlipBase>& base) {
    if (!changed || key.empty() || !lastKey || *lastKey != key || !base) return false;
    // Without a print on both sides there is nothing to compare, and the answer is no.
    if (!print || !base->print || *print != *base->print) return false;
    return !PictureThumb::differ(thumb, base->thumb);
}

// Gives the one direction a whole batch scrolled in. Waits and spoken lines are passed over, so
// down, wait, down gives "down"; down then up, any other kind of action, or a batch of waits alone
// gives nothing.
std::optional<std::string> scrollWay(const std::vector<Action>& actions, bool ok) {
    if (!ok) return std::nullopt;
    std::optional<std::string> way;
    for (const auto& action : actions) {
        if (action.is<Action::Wait>() || action.is<Action::Say>()) continue;
        const auto* scroll = action.as<Action::Scroll>();
        if (!scroll) return std::nullopt;
        std::string here;
        // The vertical amount decides first: dy 5 with dx -3 is "down". A scroll by zero both ways
        // has no direction and voids the batch.
        if (scroll->dy > 0)
            here = "down";
        else if (scroll->dy < 0)
            here = "up";
        else if (scroll->dx > 0)
            here = "right";
        else if (scroll->dx < 0)
            here = "left";
        else
            return std::nullopt;
        if (way && *way != here) return std::nullopt;
        way = here;
    }
    return way;
}

std::string scrollNote(std::int64_t n) {
    return "You have scrolled the same way in " + std::to_string(n) +
           " replies in a row. If the request only asked to scroll, that was done long ago: choose done and say what "
           "you did. Go on only toward something the request names that is not on the screen yet.";
}

bool wandering(std::int64_t calls, std::optional<std::int64_t> lastNoted,
               const std::vector<std::set<std::string>>& recent) {
    if (calls < 8) return false;
    // Leaves at least twelve calls between two notes: after one at call 8, the next can come at
    // call 20.
    if (lastNoted && calls - *lastNoted < 12) return false;
    std::set<std::string> kinds;
    // Takes the last eight entries. The sizes are unsigned, so the test keeps a short list from
    // wrapping round: 11 entries start at 3, 5 entries at 0.
    const std::size_t from = recent.size() > 8 ? recent.size() - 8 : 0;
    for (std::size_t i = from; i < recent.size(); ++i) kinds.insert(recent[i].begin(), recent[i].end());
    // Three different kinds among those entries are needed; one or two kinds repeated are not
    // wandering in this sense.
    return kinds.size() > 2;
}

std::string stallNote(std::int64_t n, bool mayLook, bool backAndForth) {
    std::string note = backAndForth ? "The screen has not moved on after your last " + std::to_string(n) +
                                          " replies: sent again, the same action only undoes itself. Do something "
                                          "different"
                                    : "The screen has not changed after your last " + std::to_string(n) +
                                          " replies: what you are doing has no effect here. Do something different";
    if (mayLook) note += " (look, if the list does not show what you need)";
    return note + "; if the request cannot be done, say so in a few words and choose done.";
}

// --- Guard and effect notes -----------------------------------------------------------

std::string staleNote(const Action& action, bool planAhead) {
    // Window switches, captures and recordings are told apart first, because their stale part is a
    // window number or an area, which the wording for ids and points below would not fit.
    if (action.is<Action::SwitchWindow>())
        return "not run: its window number is from before the screen changed; send it again with the number from "
               "the new Windows line";
    if (action.is<Action::Capture>() || action.is<Action::Record>())
        return "not run: its area is from before the screen changed. Look first, or use the element's id (or "
               "nothing, for the front window).";
    const auto targets = action.targets();
    // One target given by id is enough for the id wording, even if another target is a point.
    const bool byID = std::any_of(targets.begin(), targets.end(), [](const auto& t) { return t.elementID(); });
    return std::string("not run: ") +
           (byID ? "its id is from before the screen changed and the same element is not found in the new listing"
                 : "its point is from before the screen changed") +
           (planAhead ? "; name the element by its label instead"
                      : "; send it again in its own batch, with an id from the screen below");
}

bool hasTextArea(const Observation* look) {
    if (!look) return false;
    return std::any_of(look->elements.begin(), look->elements.end(), [](const auto& e) {
        const std::string role = Text::lowercased(e.role);
        // The role's spelling varies, so "AXTextArea" and "Text Area" both match as parts of the
        // role, while "textview" must be the whole of it.
        return role.find("textarea") != std::string::npos || role.find("text area") != std::string::npos ||
               role == "textview";
    });
}

std::string dropCheckNote(const ToviCore::ScreenWindow& window) {
    const std::string number = std::to_string(window.number);
    // Only the fixed opening goes through named; the app's name is added afterwards, so nothing
    // inside it is replaced.
    return ToviCore::AssistantName::named("@NAME@ let go over ") + window.app + "'s window (w" + number +
           ") but cannot see whether " + window.app +
           " took the drop: that window is not the one listed. Check it (switch_window " + number +
           ") before you say it worked.";
}

Draw systemDraw() {
    return [](std::uint32_t n) {
        // One engine for each thread, seeded once, so threads can draw at the same time without a
        // lock.
        static thread_local std::mt19937 engine{std::random_device{}()};
        // Both bounds are included, hence n - 1. The caller must pass at least 1, since 0 would
        // wrap round to the largest number.
        return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(engine);
    };
}

// Draws five characters until the tag does not occur in the text, so the output cannot contain its
// own closing fence. The loop relies on draw varying: a source that repeats one tag found in the
// text would never let it end.
std::string fenceTag(std::string_view text, const Draw& draw) {
    const auto n = static_cast<std::uint32_t>(fenceAlphabet.size());
    for (;;) {
        std::string tag;
        // Holds a Draw passed in by the caller to the alphabet even if it returns n or more.
        for (int i = 0; i < 5; ++i) tag += fenceAlphabet[std::min(draw(n), n - 1)];
        if (text.find(tag) == std::string_view::npos) return tag;
    }
}

// Cuts an output to cap characters and fences it. A cut marker left at the end by the reader is
// taken off first and put back after the cut, so the model still sees it.
std::string cappedOutput(std::int64_t num, const Action& action, const std::string& output, std::int64_t cap,
                         const Draw& draw) {
    static constexpr std::string_view markerStart = "\n\u2026 [cut: ";
    std::string text = output;
    std::string marker;
    if (const auto at = output.rfind(markerStart); at != std::string::npos) {
        const std::string_view rest = std::string_view(output).substr(at);
        // Counts as the reader's marker only if it is the very last line. The search starts at 1
        // to skip the line break that the marker itself begins with.
        if (rest.ends_with("]") && rest.find('\n', 1) == std::string_view::npos) {
            text = output.substr(0, at);
            marker = std::string(rest);
        }
    }
    std::string note;
    // Counts whole visible characters and not bytes, so a cut never splits one. A text of exactly
    // cap characters stays whole, and a negative cap leaves nothing.
    if (static_cast<std::int64_t>(Text::clusterCount(text)) > cap) {
        text = Text::prefix(text, static_cast<std::size_t>(std::max<std::int64_t>(cap, 0)));
        // The total is that of the output as it came, marker included: with cap 100, a text of 250
        // and a marker of 20, the note reads "cut at 100 of 270 chars". This note takes precedence
        // over the reader's.
        note = " (cut at " + std::to_string(cap) + " of " + std::to_string(Text::clusterCount(output)) + " chars)";
    } else if (!marker.empty()) {
        note = " (cut by the reader)";
    }
    const std::string data = text + marker;
    // The tag is drawn against the text and the marker together, as both stand inside the fence.
    const std::string tag = fenceTag(data, draw);
    return "Output of " + std::to_string(num) + " (" + action.name() + "), output (data, between <<<" + tag +
           " and >>>" + tag + "):" + note + "\n<<<" + tag + "\n" + data + "\n>>>" + tag;
}

}  // namespace ToviAgent::TurnNotes
