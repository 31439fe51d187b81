// libFuzzer target: any bytes as an application's accessibility tree (roles,
// frames, texts, child links) through the whole listing pipeline, and as
// texts through the element rules. Checks the limits the model relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ToviPlatform/Text/Text.h"
#include "ToviSense/Tree/ElementRules.h"
#include "ToviSense/Tree/Synthetic.h"

namespace {

using ToviSense::SyntheticNode;

const char* const kRoles[] = {"AXWindow",
                              "AXGroup",
                              "AXButton",
                              "AXStaticText",
                              "AXTextField",
                              "AXTextArea",
                              "AXRow",
                              "AXCell",
                              "AXOutline",
                              "AXScrollArea",
                              "AXWebArea",
                              "AXMenu",
                              "AXMenuItem",
                              "AXImage",
                              "AXSecureTextField",
                              "AXCheckBox",
                              "AXDisclosureTriangle",
                              "AXSheet",
                              "AXHeading",
                              "AXSlider"};

// Turns the input into a stream of small choices for building the tree. It keeps a pointer into
// the fuzzer's buffer, not a copy, so it must not outlive the call it was made in.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    // Past the end this gives 0 instead of failing, so a node begun on the last bytes is still
    // completed, with zeros for what is left.
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    bool done() const { return at >= size; }
    // At most 47 bytes, fewer if the input runs out. They are not cleaned, so titles and values
    // can be broken UTF-8.
    std::string text() {
        const std::size_t n = byte() % 48;
        std::string out;
        for (std::size_t i = 0; i < n && !done(); ++i) out.push_back(static_cast<char>(byte()));
        return out;
    }
};

void fail(const char* what) {
    std::fprintf(stderr, "element tree invariant broken: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace R = ToviSense::ElementRules;
    namespace Text = ToviPlatform::Text;
    const std::string raw(reinterpret_cast<const char*>(data), size);

    const std::string capped = R::capTextInput(raw);
    const std::string safe = Text::sanitizeUTF8(raw);
    // The limits count clusters, not bytes, and are measured on the sanitized copy because raw may
    // not be valid UTF-8.
    if (Text::clusterCount(safe) > R::valueLimit) {
        if (Text::clusterCount(capped) > R::valueLimit - 1 + 1 + 13 + 1 + R::valueTailLimit) fail("cap too long");
        // The head is exactly 299 characters of the text, then the ellipsis and the marker.
        const std::size_t head = Text::byteOffsetOfCluster(safe, R::valueLimit - 1);
        const std::string cut = std::string(R::ellipsis) + std::string(R::cutMarker);
        if (capped.compare(0, head, safe, 0, head) != 0 || capped.compare(head, cut.size(), cut) != 0)
            fail("head and marker");
    }
    const std::string cleaned = R::clean(raw);
    if (cleaned.find("  ") != std::string::npos) fail("clean left a double space");

    Reader in{data, size};
    ToviSense::SyntheticTree tree;
    // 1 to 64 nodes are asked for, but the loop stops when the input ends, so the tree can hold
    // fewer than count, even none.
    const std::size_t count = 1 + in.byte() % 64;
    for (std::size_t i = 0; i < count && !in.done(); ++i) {
        SyntheticNode n;
        n.role = kRoles[in.byte() % (sizeof kRoles / sizeof *kRoles)];
        if (in.byte() & 1) n.subrole = "AXSecureTextField";
        // x runs from -200 to 1840 and y from -200 to 1330, so frames can lie off the 1440 by 900
        // screen. Widths and heights can be negative: a byte of 0 gives w = -40.
        const double x = in.byte() * 8.0 - 200, y = in.byte() * 6.0 - 200;
        const double w = in.byte() * 4.0 - 40, h = in.byte() * 2.0 - 20;
        // The four frame bytes are consumed either way; a clear bit leaves the node without a
        // frame.
        if (in.byte() & 1) n.frame = ToviCore::Rect{x, y, w, h};
        n.title = in.text();
        const auto kind = in.byte() % 4;
        if (kind == 1) n.value = ToviSense::RawValue::text(in.text());
        if (kind == 2) n.value = ToviSense::RawValue::number(static_cast<std::int8_t>(in.byte()) / 3.0);
        if (kind == 3) n.value = ToviSense::RawValue::boolean(in.byte() & 1);
        n.focused = in.byte() % 16 == 0;
        const std::size_t kids = in.byte() % 6;
        // Links may repeat, point back at the node itself or an ancestor, or name a missing node:
        // with count 5 the index runs from 0 to 6. The walk has to cope with cycles and dangling
        // children.
        for (std::size_t k = 0; k < kids; ++k) n.children.push_back(static_cast<std::int64_t>(in.byte() % (count + 2)));
        if (in.byte() % 8 == 0) n.titleElement = static_cast<std::int64_t>(in.byte() % count);
        if (in.byte() % 8 == 0) n.disclosureLevel = static_cast<std::int8_t>(in.byte());
        tree.nodes.push_back(std::move(n));
    }
    // Has to follow the loop, since a child link can name a node added later.
    tree.linkParents();

    ToviCore::ObserveOptions options;
    options.axBudgetMS = 400;
    options.maxElements = 1 + in.byte() % 40;
    const ToviCore::ScreenMap map{ToviCore::Rect{0, 0, 1440, 900}, 1440, 900};
    // Root 0 is passed even when the tree is empty, as with a one-byte input.
    std::vector<ToviSense::WalkRoot<std::int64_t>> roots{{0, false}};
    // The last node may also be reachable from node 0, so the two walks can overlap.
    if (tree.nodes.size() > 1)
        roots.push_back({static_cast<std::int64_t>(tree.nodes.size() - 1), (in.byte() & 1) != 0});
    std::optional<std::int64_t> focused;
    // Can be count itself, one past the last possible node.
    if (in.byte() & 1) focused = static_cast<std::int64_t>(in.byte() % (count + 1));
    const auto listing = ToviSense::SyntheticElements::list(tree, roots, focused, options,
                                                            ToviCore::Rect{0, 0, 1440, 900}, map, 0.0005, 0);
    if (static_cast<std::int64_t>(listing.items.size()) > options.maxElements) fail("more items than the cap");
    for (std::size_t i = 0; i < listing.items.size(); ++i) {
        const auto& info = listing.items[i].info;
        // Ids follow list order without gaps: the item at index 0 has id 1.
        if (info.id != static_cast<std::int64_t>(i) + 1) fail("ids not 1, 2, 3, ...");
        if (Text::clusterCount(info.label) > R::labelLimit) fail("label too long");
        if (info.label.find('\n') != std::string::npos) fail("line break in a label");
        if (info.secure && !info.value.empty()) fail("a secure value was listed");
    }
    return 0;
}
