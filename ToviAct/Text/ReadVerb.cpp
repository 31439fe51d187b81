// The read verb: the text of an element or of the front window, or of the
// front document's saved file when the window does not show all of it.
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/Desktop.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviAct/Core/TextCap.h"
#include "ToviAct/Text/DocumentFiles.h"
#include "ToviAct/Text/FixedLocale.h"
#include "ToviAct/Text/TextReader.h"
#include "ToviPlatform/Desktop/AXNames.h"

namespace ToviAct {

namespace P = ToviPlatform;
namespace AX = ToviAX::AX;
namespace T = ToviPlatform::Text;

namespace {

// Counts clusters, for the window text and the saved file alike. Both tests are strictly
// greater-than, so a text of exactly 16,000 counts as whole and is not reported as cut.
constexpr std::int64_t readCap = 16000;
constexpr std::string_view secureSubrole = "AXSecureTextField";

bool cancelled(const ToviCore::CancelToken* cancel) { return cancel && cancel->isCancelled(); }

}  // namespace

namespace TextReader {

// Walks the tree with its own stack instead of recursion, so depth costs no call stack. Running
// out of elements, time or characters, or being cancelled, just ends the loop and returns the text
// gathered so far. The result does not say which of these happened, so a caller must check the
// cancel token itself before using the text.
std::string read(const P::Element& root, const ToviCore::CancelToken* cancel, std::size_t maxNodes, double budgetMS,
                 const ActClock& time) {
    static const std::set<std::string, std::less<>> lineRoles{
        "AXStaticText", "AXTextArea", "AXTextField",   "AXComboBox", "AXSearchField", "AXHeading", "AXButton", "AXLink",
        "AXMenuItem",   "AXCheckBox", "AXRadioButton", "AXTab",      "AXCell",        "AXImage",   "AXWindow"};
    const std::vector<std::string> names{std::string(P::AXAttr::role),        std::string(P::AXAttr::subrole),
                                         std::string(P::AXAttr::value),       std::string(P::AXAttr::title),
                                         std::string(P::AXAttr::description), std::string(P::AXAttr::children)};
    const double started = time.nowMS();
    std::vector<P::Element> stack{root};
    std::string out;
    std::size_t visited = 0;
    // The limits are tested before each element, not inside it, so a single element can carry the
    // text past 17000. That limit sits above readCap on purpose of order: a long window still
    // comes back longer than 16000, and the caller can tell that it has to cut and say so.
    while (!stack.empty() && visited < maxNodes && time.nowMS() - started <= budgetMS && !cancelled(cancel) &&
           T::clusterCount(out) <= 17000) {
        auto element = stack.back();
        stack.pop_back();
        if (++visited % 64 == 0) std::this_thread::yield();
        AX::setTimeout(element, AX::defaultTimeout);
        // The answers are read by position: v[0] is the role, v[1] the subrole, v[2] to v[4]
        // value, title and description, v[5] the children. Changing `names` means changing these
        // indexes with it.
        const auto v = AX::values(element, names);
        const auto role = AX::string(v[0]).value_or("");
        const bool secure = AX::string(v[1]) == secureSubrole;
        if (!secure && lineRoles.contains(role)) {
            // The first non-empty of value, title and description becomes the line. A button with
            // no value and the title "Save" gives "Save"; an element with none of the three adds
            // no line, not an empty one.
            std::string line = AX::string(v[2]).value_or("");
            if (line.empty()) line = AX::string(v[3]).value_or("");
            if (line.empty()) line = AX::string(v[4]).value_or("");
            if (!line.empty()) {
                if (!out.empty()) out += '\n';
                out += line;
            }
        }
        // Pushed last to first, because the stack gives back the newest entry: children A, B, C go
        // on as C, B, A, so A and everything below it are read before B and the lines keep the
        // tree's order.
        auto children = AX::elements(v[5]);
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
    }
    return out;
}

}  // namespace TextReader

// Combines up to two readings, the close button's before the window's. A true flag from either
// wins at once. A false is only remembered: button false and window without a value gives `no`,
// button false and window true gives `yes`, and two readings without a value leave `notReported`.
MacActuator::Edited MacActuator::classifyEdited(const std::optional<EditedReading>& closeButton,
                                                const EditedReading& window) {
    Edited answer = Edited::notReported;
    std::vector<EditedReading> readings;
    if (closeButton) readings.push_back(*closeButton);
    readings.push_back(window);
    for (const auto& [error, flag] : readings) {
        if (error == P::AXErrors::success && flag == true) return Edited::yes;
        if (error == P::AXErrors::success && flag == false) {
            answer = Edited::no;
            continue;
        }
        // Not having the attribute says nothing either way, so an earlier `no` stands.
        if (error == P::AXErrors::noValue || error == P::AXErrors::attributeUnsupported) continue;
        // Reached by any other error, and by a successful read whose value was not a boolean. It
        // overrides an earlier `no`, since the second reading might have been a yes.
        return Edited::unknown;
    }
    return answer;
}

// Gathers the readings that classifyEdited judges. `unknown` means that something could not be
// read, which is kept apart from `notReported`, where the app offers no such flag.
MacActuator::Edited MacActuator::hasUnsavedChanges(const P::Element& window) {
    const auto reading = [](const P::Element& e) -> EditedReading {
        const auto read = AX::read(e, P::AXAttr::edited);
        // The error travels with the flag because an empty flag alone is ambiguous: classifyEdited
        // needs the error to tell a missing attribute from a failed read.
        return {read.error, read.ok() ? AX::boolean(read.value) : std::nullopt};
    };
    std::optional<EditedReading> closeButton;
    const auto button = AX::read(window, P::AXAttr::closeButton);
    if (button.ok()) {
        const auto element = AX::element(button.value);
        // The read succeeded but gave no element, so the button's state cannot be asked; going on
        // with the window alone could hide a yes.
        if (!element) return Edited::unknown;
        closeButton = reading(*element);
    } else if (button.error != P::AXErrors::attributeUnsupported && button.error != P::AXErrors::noValue) {
        return Edited::unknown;
    }
    return classifyEdited(closeButton, reading(window));
}

// Returns the longest value among the text areas reached within the limits. None means that no
// text area gave a string, while an empty string means that one did and was empty;
// DocumentReads::decide is handed that difference.
std::optional<std::string> MacActuator::mainTextArea(const P::Element& window, std::size_t maxNodes, double budgetMS,
                                                     const ToviCore::CancelToken* cancel) const {
    const std::vector<std::string> names{std::string(P::AXAttr::role), std::string(P::AXAttr::subrole),
                                         std::string(P::AXAttr::value), std::string(P::AXAttr::children)};
    const double started = time_.nowMS();
    std::vector<P::Element> stack{window};
    std::optional<std::string> best;
    std::size_t visited = 0;
    while (!stack.empty() && visited++ < maxNodes && time_.nowMS() - started <= budgetMS && !cancelled(cancel)) {
        auto element = stack.back();
        stack.pop_back();
        AX::setTimeout(element, AX::defaultTimeout);
        const auto v = AX::values(element, names);
        if (AX::string(v[0]) == "AXTextArea" && AX::string(v[1]) != secureSubrole) {
            auto text = AX::string(v[2]);
            // Strictly longer, so of two equal lengths the first one found stays. The test on
            // `best` lets an empty text be taken when nothing has been found yet.
            if (text && (!best || T::clusterCount(*text) > T::clusterCount(*best))) best = std::move(text);
            continue;
        }
        // Pushed in plain order, so the last child is visited first. That is fine here because the
        // text areas are compared by length and not joined.
        for (auto& child : AX::elements(v[3])) stack.push_back(child);
    }
    return best;
}

// Ends in one of three ways: a result when the saved file is what gets reported, a note saying why
// the file was not used, or neither when the window already shows everything. After the last two
// the caller reads the window. Cancellation is thrown instead, so it never turns into a note.
MacActuator::DocumentReadOutcome MacActuator::readDocument(const P::Element& window, const std::string& url,
                                                           std::int32_t pid, const std::string& scope,
                                                           const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    const auto title = AX::string(window, P::AXAttr::title).value_or("");
    const auto name = DocumentText::pathOf(url).value_or(P::Files::Path()).filename().string();
    // Asked before the load, so a refused file is not loaded at all.
    if (auto refused = DocumentText::refusal(url, title)) return {.note = "its file " + name + " " + *refused};
    const auto loaded = DocumentText::load(url, cancel.get());
    if (const auto* failure = std::get_if<ActFailure>(&loaded)) {
        // Loading can also fail because the task was stopped; testing that first keeps a stop from
        // being reported as a problem with the file.
        if (cancel->isCancelled()) throw ActFailure(std::string(stoppedMessage));
        return {.note = "its file " + name + " " + failure->message};
    }
    const auto& file = std::get<DocumentText::Loaded>(loaded);
    const auto windowText = mainTextArea(window, 3000, 1500, cancel.get());
    // mainTextArea returns what it had when cancelled, and a partial window text would lead to a
    // wrong decision below.
    if (cancel->isCancelled()) throw ActFailure(std::string(stoppedMessage));
    const auto decision = DocumentReads::decide(windowText, file.text);
    if (decision == DocumentRead::windowShowsAll) return {};
    if (decision == DocumentRead::windowDiffers)
        return {.note = "the window shows text that differs from the saved file " + name +
                        " (unsaved edits, or only part of it)"};

    const auto characters = static_cast<std::int64_t>(T::clusterCount(file.text));
    const bool cut = characters > readCap;
    const auto output = cut ? TextCap::capReading(file.text, readCap) : file.text;
    const auto edited = hasUnsavedChanges(window);
    const auto number = ToviAX::AXWindowID::of(window);
    // The memo is looked up by task, and its task pointer is weak (forgetFileReads has to lock
    // it), so remembering a read does not keep a finished task alive. `cut` records whether the
    // reader saw the whole file.
    rememberFileRead(FileReadMemo{.task = cancel,
                                  .pid = pid,
                                  .windowID = number ? std::optional<std::int64_t>(*number) : std::nullopt,
                                  .windowTitle = title,
                                  .url = url,
                                  .digest = file.digest,
                                  .cut = cut});
    std::string message;
    if (cut)
        message = "only the first " + grouped(readCap) + " of " + grouped(characters) +
                  " characters were read; do not rewrite the document from this. ";
    message += scope + (decision == DocumentRead::noWindowText ? " shows no text of its own; "
                                                               : " shows only part of its document; ");
    message += "read the saved file " + name + " (" + grouped(characters) + " characters)";
    // Only a definite yes is worded. When the state is unknown or not reported, the message says
    // nothing about unsaved changes.
    if (edited == Edited::yes) message += "; this document has unsaved changes: what you read is the saved text";
    if (name == ".env" || name.starts_with(".env."))
        message += "; it is an environment file: its values are secrets, never repeat or send them";
    // Rewriting from a cut text would lose the rest of the file, and rewriting over unsaved
    // changes would lose those, so the invitation needs both to be absent.
    if (!cut && edited != Edited::yes) message += ". To change it, write the whole new text in your next reply";
    return {.result = ActionResult::success(message, "file-read", output)};
}

// With a target, the element's own text is read and the document path is not tried. Without one,
// the front window is chosen and its saved document gets the first chance; the window's text is
// the fallback.
ToviCore::ActionResult MacActuator::read(const Action::Read& act, const Acting& acting) {
    auto& context = acting.context;
    const auto& cancel = context.cancel;
    std::optional<P::Element> element;
    std::string scope;
    std::optional<ToviCore::Point> point;
    std::optional<std::string> note;
    if (act.target) {
        const auto resolved = resolveRaw(*act.target, acting.observation, true, DockPointUse::other, context);
        checkAllowed(resolved.pid, false, context);
        if (!resolved.element) throw ActFailure("there is no readable element there; look again");
        element = resolved.element;
        scope = describe(resolved);
        if (resolved.hasPoint) point = resolved.point;
    } else {
        const auto pid = untargetedPID(acting.observation, true, context);
        checkAllowed(pid, false, context);
        element = focusedWindow(pid, &context);
        if (!element) throw ActFailure("no window is in front to read");
        const auto running = ProcessLiveness::app(pid);
        scope = "the window of " + (running && running->localizedName ? *running->localizedName : "the app");
        std::optional<std::int32_t> plain;
        if (acting.observation) {
            try {
                plain = untargetedPID(acting.observation, false, context);
            } catch (const ActFailure&) {
                // Only the document path is skipped: the window is still read.
            }
        }
        if (plain) {
            // Earlier memos of this task go before the new attempt, so an attempt that ends in a
            // note does not leave an older file read standing.
            forgetFileReads(cancel);
            const auto url =
                DocumentText::fileURL(AX::value(*element, P::AXAttr::document).value_or(P::AttributeValue()));
            if (url && DocumentText::isRegularFile(*url)) {
                auto outcome = readDocument(*element, *url, *plain, scope, cancel);
                // A file result ends the verb here. Otherwise the note, if there is one, is added
                // to the message of the window read below.
                if (outcome.result) return *outcome.result;
                note = outcome.note;
            }
        }
    }
    const auto text = TextReader::read(*element, cancel.get(), 4000, 1500, time_);
    if (cancel->isCancelled()) throw ActFailure(std::string(stoppedMessage));
    // Counted before the cut: 16500 gathered characters are reported as 16500, followed by the
    // remark that the output was cut.
    const auto characters = static_cast<std::int64_t>(T::clusterCount(text));
    const auto output = TextCap::capReading(text, readCap);
    std::string message = text.empty() ? scope + " has no readable text"
                                       : "read " + std::to_string(characters) + " characters from " + scope;
    if (characters > readCap) message += " (cut to " + grouped(readCap) + ")";
    if (note) message += "; " + *note;
    return ActionResult::success(message, "ax-read", output, point);
}

// Drops the memos of this task and, in passing, those whose task no longer exists, which keeps the
// list from growing with dead entries. The comparison is by token identity, so other running tasks
// keep theirs.
void MacActuator::forgetFileReads(const std::shared_ptr<ToviCore::CancelToken>& task) {
    std::lock_guard<std::mutex> guard(lock_);
    std::erase_if(fileReads_, [&](const FileReadMemo& memo) {
        const auto owner = memo.task.lock();
        return !owner || owner == task;
    });
}

}  // namespace ToviAct
