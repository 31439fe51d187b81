// libFuzzer target: a reply or status text as the model or a server may
// write it, through the window's message rules. The bar line is one line
// with no code marks left, trimmed; the reading time stays within 4…12 s;
// the card test agrees with its reply-only form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ToviPlatform/Text/Text.h"
#include "ToviUI/Values/SameText.h"
#include "ToviUI/Values/UIMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ToviUI;
    const std::string text =
        ToviPlatform::Text::sanitizeUTF8(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string bar = UIMessage::barText(text);
    if (bar.find('\n') != std::string::npos || bar.find('`') != std::string::npos) std::abort();
    if (ToviPlatform::Text::trimmed(bar, ToviPlatform::Text::CharSet::whitespaces) != bar) std::abort();
    const double seconds = UIMessage::readingSeconds(text);
    if (!(seconds >= 4 && seconds <= 12)) std::abort();
    const bool card = UIMessage::isCard(text);
    if (UIMessage::becomesCard(text, UIMessageKind::reply) != card) std::abort();
    if (UIMessage::becomesCard(text, UIMessageKind::notice)) std::abort();
    if (!sameText(text, text) || !sameText(text, ToviPlatform::Text::nfd(text))) std::abort();
    return 0;
}
