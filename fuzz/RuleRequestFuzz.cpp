// libFuzzer target: a standing rule's request as the model passes it on from
// the person's words, arbitrary bytes. Whatever comes in, the rule kept is
// well-formed UTF-8 of at most 120 characters, without white space at its
// ends or twice in a row and without format characters but the two joiners,
// and every answer is well-formed UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "ToviKit/StandingRules/SoundRuleBook.h"
#include "ToviPlatform/Text/Text.h"

namespace {

namespace Text = ToviPlatform::Text;

void check(bool ok) {
    if (!ok) std::abort();
}

void checkKept(const std::string& request) {
    check(Text::isValidUTF8(request));
    check(!request.empty() && Text::clusterCount(request) <= ToviKit::SoundRuleBook::longestRequest);
    const auto scalars = Text::scalars(request);
    check(scalars.front() != U' ' && scalars.back() != U' ');
    for (std::size_t i = 0; i < scalars.size(); ++i) {
        const char32_t c = scalars[i];
        check(!Text::isFormat(c) || c == 0x200C || c == 0x200D);
        check(c == U' ' || !Text::inSet(c, Text::CharSet::whitespacesAndNewlines));
        check(i == 0 || c != U' ' || scalars[i - 1] != U' ');
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string request(reinterpret_cast<const char*>(data), size);
    ToviKit::SoundRuleBook book({.ears = std::make_shared<ToviKit::NoEars>(),
                                 .supported = {ToviCore::SoundTrigger::snap},
                                 .microphone = [] { return ToviUI::UIPermissionState::granted; },
                                 .now = [] { return ToviPlatform::Date{0}; }});
    const auto outcome = book.set(ToviCore::SoundTrigger::snap, request);
    check(Text::isValidUTF8(outcome.message));
    const auto rule = book.rule(ToviCore::SoundTrigger::snap);
    check(outcome.ok == rule.has_value() || ToviKit::SoundRuleBook::cleaned(request).empty());
    if (rule) checkKept(rule->request);
    (void)ToviKit::SoundRuleBook::isBareAnswer(request);
    return 0;
}
