/*
 * Carries one action object's fields, number, verb and shared box to the check of its verb, which
 * answers with a list of results. ok and fail each wrap a single result in that list, so a check
 * can return either directly, while a verb that yields several actions builds the list itself. The
 * verb word may have come under a key that also names a field, so skip, without and verbKeyIs keep
 * a check from reading the verb as data. Checks take a const Check but can still write notes
 * through the box reference.
 */
#pragma once
// The per-verb checks of one action object (internal to the action reader).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviAgent/ActionLanguage/ActionCodec.h"

namespace ToviAgent::ActionCodec {

// What every check of one object shares: its fields, number, verb and box.
struct Check {
    // Held by reference, as is the box, so both must outlive the Check.
    const Fields& fields;
    std::int64_t index;
    Verb verb;
    std::optional<std::string> verbKey;  // the key the verb word came under
    Box& box;

    [[nodiscard]] std::vector<ParseResult> ok(ToviCore::Action action) const { return {std::move(action)}; }
    std::vector<ParseResult> fail(const std::string& message) const {
        return {ParseIssue{index, "Action " + std::to_string(index) + " (" + verbName(verb) + "): " + message,
                           std::nullopt}};
    }
    // The view points into verbKey, so it is valid only while this Check lives and verbKey is
    // unchanged.
    [[nodiscard]] std::optional<std::string_view> skip() const {
        if (verbKey) return std::string_view(*verbKey);
        return std::nullopt;
    }
    // The list without the verb key.
    Names without(const Names& keys) const {
        if (!verbKey) return keys;
        Names out;
        for (auto k : keys) {
            // Just the list's key is normalised here, so verbKey must already be in normalised
            // form to match.
            if (normVerb(k) != *verbKey) out.push_back(k);
        }
        return out;
    }
    // An exact comparison with no normalising, and false when no verb key was recorded.
    [[nodiscard]] bool verbKeyIs(std::string_view key) const { return verbKey && *verbKey == key; }
};

[[nodiscard]] std::vector<ParseResult> checkClick(const Check& c);
std::vector<ParseResult> checkHover(const Check& c);
[[nodiscard]] std::vector<ParseResult> checkScroll(const Check& c);
std::vector<ParseResult> checkDrag(const Check& c);
[[nodiscard]] std::vector<ParseResult> checkStroke(const Check& c);
std::vector<ParseResult> checkType(const Check& c);
[[nodiscard]] std::vector<ParseResult> checkKey(const Check& c);
std::vector<ParseResult> checkHold(const Check& c);
[[nodiscard]] std::vector<ParseResult> checkSetValue(const Check& c);
std::vector<ParseResult> checkOpen(const Check& c);
[[nodiscard]] std::vector<ParseResult> checkApp(const Check& c);
std::vector<ParseResult> checkWindow(const Check& c);
[[nodiscard]] std::vector<ParseResult> checkSwitchWindow(const Check& c);
std::vector<ParseResult> checkMenu(const Check& c);
[[nodiscard]] std::vector<ParseResult> checkSystem(const Check& c);
std::vector<ParseResult> checkRead(const Check& c);
[[nodiscard]] std::vector<ParseResult> checkShell(const Check& c);
std::vector<ParseResult> checkAppleScript(const Check& c);
[[nodiscard]] std::vector<ParseResult> checkWait(const Check& c);
std::vector<ParseResult> checkSay(const Check& c);
[[nodiscard]] std::vector<ParseResult> checkAsk(const Check& c);
std::vector<ParseResult> checkRemember(const Check& c);
[[nodiscard]] std::vector<ParseResult> checkDone(const Check& c);
std::vector<ParseResult> checkWrite(const Check& c);
[[nodiscard]] std::vector<ParseResult> checkCapture(const Check& c);
std::vector<ParseResult> checkRecord(const Check& c);
[[nodiscard]] std::vector<ParseResult> checkRule(const Check& c);

}  // namespace ToviAgent::ActionCodec
