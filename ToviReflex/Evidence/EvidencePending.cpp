// PENDING: placeholders for readers not written yet, so callers link. Each
// answers as if the request granted nothing and the screen showed nothing;
// every one is replaced (and tested) as its reader lands.
#include "ToviReflex/Evidence/Calls.h"
#include "ToviReflex/Evidence/TaskIntent.h"

namespace ToviReflex {

TaskIntent::TaskIntent(std::string_view request) : text(request) {}
TaskIntent::Line::Line(std::string_view) {}
TaskIntent TaskIntent::without(WaiverKind) const { return *this; }

namespace Calls {
std::vector<Shown> recipients(const Observation*, const Element*, bool) { return {}; }
Words shownWords(std::string_view) { return {}; }
std::optional<std::string> numeric(const Words&) { return std::nullopt; }
bool sameNumber(std::string_view, std::string_view) { return false; }
const WordSet* relation(std::string_view) { return nullptr; }
bool looksLikeName(std::string_view) { return false; }
bool looksLikeGroup(std::string_view) { return false; }
bool describesGroup(std::string_view) { return false; }
bool isThing(const Shown&, const Words&) { return false; }
bool otherRelation(const Shown&, const Words&) { return false; }
bool matches(std::string_view, const Words&, const std::vector<Words>&, bool) { return false; }
bool contradicts(const Shown&, const Words&, const std::vector<Words>&, bool) { return false; }
std::optional<std::string> searchNote(const Observation*, std::string_view, const Words&, const std::vector<Words>&,
                                      bool, std::string_view) {
    return std::nullopt;
}
const ToviPlatform::Regex& parenthetical() {
    static const ToviPlatform::Regex pattern("\\([^)]*\\)");
    return pattern;
}
Context context(const Observation*) { return Context::none; }
bool isCallLabel(const Words&, const std::optional<std::string>&, Context, bool) { return false; }
bool inCall(const Observation*) { return false; }
}  // namespace Calls

}  // namespace ToviReflex
