// The write verb: the whole text of the document this task read, rewritten
// on disk after a backup, while that document is still in front.
#include <string>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviAct/Text/DocumentFiles.h"
#include "ToviAct/Text/DocumentWriteCheck.h"
#include "ToviAct/Text/DocumentWriter.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Desktop/AXNames.h"

namespace ToviAct {

namespace P = ToviPlatform;
namespace AX = ToviAX::AX;
namespace Files = ToviPlatform::Files;

namespace DocumentWriteCheck {

// Carries out a rewrite of a whole document in two parts: documentWrite gathers the facts and
// acts, and refusal judges them without touching the screen. The memo of the earlier read is set
// against a Front built from the focused window, and the first mismatch comes back as a sentence,
// which documentWrite throws as an ActFailure. None means the write may go on. The order decides
// which sentence wins: a wrong window or file is named before a cut read, a forbidden kind of file
// or unsaved changes.
std::optional<std::string> refusal(const FileReadMemo& memo, const Front& front) {
    // A remembered window ID must be met by an equal one, so a front window without an ID fails.
    // Titles are compared just when the memo has no ID.
    const bool sameWindow = memo.windowID ? front.windowID && std::int64_t{*front.windowID} == *memo.windowID
                                          : memo.windowTitle == front.title;
    const auto standard = [](const std::string& url) {
        const auto path = DocumentText::pathOf(url);
        return path ? std::optional(DocumentText::standardized(*path)) : std::nullopt;
    };
    const auto memoPath = standard(memo.url);
    // memoPath is tested first because two URLs without a path would both give none and compare as
    // equal.
    const bool sameFile = front.url && memoPath && standard(*front.url) == memoPath;
    if (!sameWindow || memo.pid != front.pid || !sameFile)
        return "the window in front is not the document you read: bring it back and read it again";
    if (memo.cut) return "the read was cut: this document is too long to rewrite whole";
    if (auto refused = DocumentText::writeRefusal(memo.url, Files::folder(Files::Folder::home))) return refused;
    switch (front.edited) {
        case MacActuator::Edited::no:
        case MacActuator::Edited::notReported:
            return std::nullopt;
        case MacActuator::Edited::yes:
            return "the document has unsaved changes: ask the person to save or discard them first";
        case MacActuator::Edited::unknown:
            return "could not tell whether the document has unsaved changes; try again";
    }
    return std::nullopt;
}

}  // namespace DocumentWriteCheck

// Needs a read remembered for this task, since its URL, digest and cut flag are what the writer
// works from. Failures leave as thrown ActFailures; the returned result is a success.
ToviCore::ActionResult MacActuator::documentWrite(const Action::Write& act, const Acting& acting) {
    auto& context = acting.context;
    const auto memo = fileRead(context.cancel);
    if (!memo)
        throw ActFailure(
            "write needs a document read first in this task: read it (no id), then write in your next reply");
    const auto pid = untargetedPID(acting.observation, true, context);
    checkAllowed(pid, false, context);
    const auto window = focusedWindow(pid, &context);
    if (!window) throw ActFailure("no window is in front; bring the document back and read it again");
    const DocumentWriteCheck::Front front{
        .pid = pid,
        .windowID = ToviAX::AXWindowID::of(*window),
        .title = AX::string(*window, P::AXAttr::title).value_or(""),
        .url = DocumentText::fileURL(AX::value(*window, P::AXAttr::document).value_or(P::AttributeValue())),
        .edited = hasUnsavedChanges(*window),
    };
    if (auto refused = DocumentWriteCheck::refusal(*memo, front)) throw ActFailure(*refused);
    // The last point where a stop takes effect: the writer is handed no cancel token.
    if (context.cancel->isCancelled()) throw ActFailure(std::string(stoppedMessage));
    const auto current = settings();
    const Files::Path folder = current.backupDirectory ? Files::Path(*current.backupDirectory)
                                                       : Files::folder(Files::Folder::applicationSupport) /
                                                             ToviCore::AssistantName::display / "Backups";
    const auto result = DocumentWriter::write(act.text, memo->url, memo->digest, memo->cut, folder, P::systemNow());
    if (const auto* failure = std::get_if<ActFailure>(&result)) throw *failure;
    const auto& written = std::get<DocumentWriter::Written>(result);
    // The remembered digest describes the bytes just replaced, so the reads are dropped after a
    // success. A failed write has already thrown and leaves them in place.
    forgetFileReads(context.cancel);
    const auto name = [](const std::string& url) {
        return DocumentText::pathOf(url).value_or(Files::Path()).filename().string();
    };
    std::string message = "wrote " + std::to_string(written.characters) + " characters to " + name(memo->url) +
                          "; the earlier text is kept as " + name(written.backup) + " in " +
                          DocumentWriter::tilde(folder);
    // refusal lets an app through that does not report its edited state, so the doubt is passed on
    // in the message instead.
    if (front.edited == Edited::notReported)
        message += " (this app does not say whether the document has unsaved changes)";
    return ActionResult::success(message, "file-write");
}

}  // namespace ToviAct
