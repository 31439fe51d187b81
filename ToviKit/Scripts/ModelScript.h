#pragma once
// Scripts for the scripted model: the replies a model would give to one
// request on one scene, written so a person can read them.
//
//   # A line starting with # is a comment.
//   scene: editor                   the practice desktop's scene it plays on, or
//                                   "desktop: this" for this machine's own desktop
//   request: type a line and save it
//   shows: what running it shows (said by the tour)
//   answer: y                       the person's answers to questions, in order
//   computer:                       one call of the computer tool; its actions
//     {"do":"type","text":"Hi"}     follow, one JSON object a line, indented
//     {"do":"key","keys":"cmd+s"}
//   computer streamed:              the same, its actions streamed one by one
//     {"do":"click","id":"@Save"}   "@Label": the id of the element labelled so
//   reply: Saved it.                a reply in words; indented lines continue it
//   if "Edited": Not saved.         the words of the reply above when the newest
//                                   text the model was sent holds "Edited"
//   declined: Not saved.            the words of any reply once the person has
//                                   said no to a step (none: the reply as written)
//   fail: network The connection dropped.   a failed model call (the error's kind)
//
// An id written "@Label" is looked up when the reply is played, in the screen
// text the model was last sent: the newest element line whose label is that
// text (ignoring case) gives its number. "{answer}" in an action's text is the
// person's newest answer to a question the script asked.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ToviModels/Backends/ScriptedBackend.h"
#include "ToviPlatform/Text/DesktopWords.h"

namespace ToviKit {

struct ModelScript {
    // The practice desktop's scene; empty for this machine's own desktop.
    std::string scene;
    ToviPlatform::DesktopKind desktop = ToviPlatform::DesktopKind::practice;
    std::string request;
    std::string shows;
    std::vector<std::string> answers;
    std::vector<ToviModels::ScriptedBackend::Step> replies;
    // Said in place of a reply once the person has declined a step; empty:
    // the reply as written.
    std::string declined;
    // Said in place of the reply `reply` (as written) when the newest text
    // the model was sent holds `shown`; the first that holds wins.
    struct Otherwise {
        std::string reply;
        std::string shown;
        std::string text;
        bool operator==(const Otherwise&) const = default;
    };
    std::vector<Otherwise> otherwise;
};

// The script, or a sentence naming the line that cannot be read.
[[nodiscard]] std::variant<ModelScript, std::string> readScript(std::string_view text);

// The number of the newest element line labelled `label` in the text, if any.
[[nodiscard]] std::optional<std::int64_t> elementID(std::string_view screenText, std::string_view label);
// The reply with every "@Label" id filled in from the request's latest text
// and every "{answer}" with the person's newest answer; an id not on the
// screen stays as written, so the engine says so to the model.
void fillIDs(ToviModels::ScriptedBackend::Step& reply, const ToviCore::LLMRequest& request);
// The reply as the scripted model of `script` plays it: its ids filled in,
// its words the script's `declined` (when given) once the request tells of a
// step the person declined, else the first `otherwise` whose text was shown.
void prepareReply(ToviModels::ScriptedBackend::Step& reply, const ToviCore::LLMRequest& request,
                  const ModelScript& script);

// The scripted model playing the script.
[[nodiscard]] std::shared_ptr<ToviModels::ScriptedBackend> scriptedModel(
    const ModelScript& script, ToviModels::Timing timing = ToviModels::Timing::system());

// Whether the script is the one for `request` (compared without case and outer spaces).
[[nodiscard]] bool playsRequest(const ModelScript& script, std::string_view request);

// The scripts that come with the program, one per scene and request.
[[nodiscard]] const std::vector<ModelScript>& libraryScripts();
// The library's script for the request on the scene (the request compared
// without case and outer spaces).
[[nodiscard]] std::optional<ModelScript> libraryScript(std::string_view scene, std::string_view request);

}  // namespace ToviKit
