// libFuzzer target: a reply read into card lines, spans and styled text.
// Whatever comes in, every text that comes out is well-formed UTF-8, the
// spans join to the stripped text, every styled run lies inside the text
// on character boundaries, and the cached answers equal the fresh ones.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ToviPlatform/Text/Text.h"
#include "ToviUI/Text/CardText.h"

namespace {

using namespace ToviUI;
namespace Unicode = ToviPlatform::Text;

void check(bool ok) {
    if (!ok) std::abort();
}

bool onBoundary(const std::string& s, std::size_t at) {
    return at == s.size() || (static_cast<unsigned char>(s[at]) & 0xC0) != 0x80;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto lines = CardLine::parse(text);
    const std::string plain = CardLine::plain(lines);
    check(Unicode::isValidUTF8(plain));
    check(CardText::cachedLines(text) == lines);

    std::string joined;
    for (const CardSpan& span : CardText::spans(text)) {
        check(!span.text.empty());
        joined += span.text;
    }
    check(joined == CardText::strip(text));
    check(Unicode::isValidUTF8(joined));

    const CardStyledText styled = CardText::attributed(text, 14);
    check(Unicode::isValidUTF8(styled.text));
    std::size_t end = 0;
    for (const auto& run : styled.runs) {
        check(run.length > 0 && run.offset >= end && run.offset + run.length <= styled.text.size());
        check(onBoundary(styled.text, run.offset) && onBoundary(styled.text, run.offset + run.length));
        end = run.offset + run.length;
    }
    check(CardText::cachedAttributed(text) == styled);
    return 0;
}
