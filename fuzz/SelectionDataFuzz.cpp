// libFuzzer target: what another X client hands over on the clipboard,
// as a damaged or hostile one may: targets' names, text in its encodings,
// file lists, and a transfer in pieces (the input cut where its bytes say).
// Every reader gives well-formed text, and pieces never gather past their
// limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ToviPlatform/Linux/SelectionData.h"
#include "ToviPlatform/Text/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ToviPlatform::Linux::SelectionData;
    namespace Text = ToviPlatform::Text;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const auto target : {"UTF8_STRING", "STRING", "text/plain", "text/plain;charset=utf-8"})
        if (!Text::isValidUTF8(text(target, bytes))) std::abort();
    for (const auto& url : uriList(bytes))
        if (!Text::isValidUTF8(url) || url.empty() || url.front() == '#') std::abort();
    if (const auto type = pasteboardTypeOf(bytes.substr(0, 128)); type && !Text::isValidUTF8(*type)) std::abort();
    (void)looksLikePNG(bytes);
    // The first byte is the limit in kilobytes; then each piece is a length byte and its bytes.
    if (size == 0) return 0;
    const std::size_t limit = std::size_t{data[0]} * 16;
    Pieces pieces(limit);
    std::size_t at = 1, total = 0;
    while (at < size && !pieces.done() && !pieces.spoilt()) {
        const std::size_t length = std::min<std::size_t>(data[at], size - at - 1);
        const auto piece = bytes.substr(at + 1, length);
        (void)pieces.add(static_cast<std::uint32_t>(data[at] & 1), piece);
        total += length;
        at += 1 + length;
    }
    const bool done = pieces.done(), spoilt = pieces.spoilt();
    const auto gathered = std::move(pieces).bytes();
    if (gathered && (gathered->size() > limit || !done || spoilt || gathered->size() > total)) std::abort();
    return 0;
}
