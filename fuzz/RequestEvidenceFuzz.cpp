// libFuzzer target: any bytes read as a request and as screen text by the
// request-evidence readers (task intent, callee words and matching, label
// rules, recipients, call evidence), with the invariants their callers rely on.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ToviReflex/Evidence/Calls.h"
#include "ToviReflex/Evidence/LabelRules.h"
#include "ToviReflex/Evidence/OneActPerAsk.h"
#include "ToviReflex/Evidence/Recipients.h"
#include "ToviReflex/Evidence/TaskIntent.h"
#include "ToviReflex/Policy/SafetyPolicy.h"
#include "ToviTesting/Looks.h"

namespace {

using namespace ToviReflex;

// Each input is used twice: whole, as a request, and cut at its first line break, as a label and
// the text around it. The request becomes a TaskIntent, which checkIntent holds to its invariants,
// and whose callee and notCallees then feed the call readers. The label and the rest also fill a
// small made-up screen for the readers that need one. Broken invariants abort, so libFuzzer
// reports the input; calls cast to void are run only to show that they return.
void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

// Runs on the intent as read and on every copy that without() gives, so taking one kind away must
// leave the same rules standing.
void checkIntent(const TaskIntent& intent) {
    require(!intent.sendExplicit || intent.send, "an explicit send without a send");
    require(intent.sendExplicit || intent.explicitSendAsks == 0, "explicit asks without an explicit send");
    for (const auto& [kind, n] : intent.asks) require(n >= 1, "a present kind asks for fewer than one act");
    // The comparison binds tighter than the equality, so this reads as call == (count > 0): the
    // flag and the entry in asks must come and go together.
    require(intent.call == intent.asks.count(WaiverKind::call) > 0, "call asks without a call");
    WaiverLedger ledger;
    ledger.sync(intent.epoch);
    ledger.used[WaiverKind::send] += 3;
    // Gives back more than was taken: 3 used and 5 refunded would leave -2 if refund did not stop
    // at the base. The loop below checks every kind, not just send.
    ledger.refund(WaiverKind::send, 5);
    for (WaiverKind kind : ToviCore::allCases<WaiverKind>())
        require(ledger.spent(kind) >= 0, "a ledger below its base");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The first line also stands for one label, the rest for screen texts.
    const std::size_t cut = text.find('\n');
    const std::string first = text.substr(0, cut);
    // The test for npos is needed because npos + 1 wraps to 0, which would make rest the whole
    // text again. For "a\nb", cut is 1, first is "a" and rest is "b"; with no line break, first is
    // everything and rest is empty.
    const std::string rest = cut == std::string::npos ? std::string() : text.substr(cut + 1);

    const TaskIntent intent(text);
    checkIntent(intent);
    for (WaiverKind kind : ToviCore::allCases<WaiverKind>()) checkIntent(intent.without(kind));
    for (const auto& tail : TaskIntent::afterQuotes(first))
        if (tail.empty()) std::abort();

    const auto words = SafetyPolicy::labelWords(first);
    (void)Calls::name(words);
    (void)OneActPerAsk::objectKey(words, WaiverKind::send);
    (void)OneActPerAsk::isPluralOrTotal(words, WaiverKind::delete_);
    (void)LabelRules::tableKind(words, size % 2 == 0);
    (void)LabelRules::runsCode(first, size % 3 == 0, size % 5 == 0, size % 7 == 0);
    (void)LabelRules::isAmountMention(first);
    (void)Calls::confirms(first, intent.callee.value_or(Calls::Words{"mom"}));
    (void)Calls::looksLikeName(first);
    (void)Calls::looksLikeGroup(first);
    (void)Recipients::review(first);
    (void)Recipients::opening(first, rest);
    (void)TaskIntent::joinedClauses(first);

    // The row's frame encloses the text and the Call button (360 + 30 stays within 400), while the
    // To field lies below it. The calls further down pick elements by index, one less than the id:
    // elements[2] is the button and elements[3] the field, so a new element belongs at the end.
    ToviCore::Observation look = ToviTesting::look(
        {.elements = {ToviTesting::element({.id = 1, .role = "row", .label = first, .frame = {0, 0, 400, 40}}),
                      ToviTesting::element({.id = 2, .role = "statictext", .label = rest, .frame = {10, 5, 100, 14}}),
                      ToviTesting::element({.id = 3, .role = "button", .label = "Call", .frame = {360, 5, 30, 20}}),
                      ToviTesting::element(
                          {.id = 4, .role = "textfield", .label = "To", .value = rest, .frame = {0, 60, 400, 30}})}});
    look.app = ToviCore::AppInfo{.name = "Messages", .bundleID = std::nullopt, .pid = 1};
    look.windowTitle = first;
    look.url = rest;
    (void)Calls::recipients(&look, &look.elements[2], true);
    (void)Calls::searchNote(&look, first, words, intent.notCallees, false, rest);
    (void)Calls::context(&look);
    (void)Recipients::sending(&look, text);
    (void)Recipients::entering(rest, &look.elements[3], first);
    (void)OneActPerAsk::selectedItems(&look, &look.elements[2]);
    (void)OneActPerAsk::dialogs(&look);
    return 0;
}
