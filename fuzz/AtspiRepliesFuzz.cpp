// libFuzzer target: an AT-SPI reply body in any of the shapes the facility
// reads, as an app of its own mind may serialise it. Every reader takes
// every shape; text always comes out as valid UTF-8, extents never with a
// size below zero, and nothing crashes.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ToviPlatform/Linux/AtspiReplies.h"

namespace {

// The length is passed along, so a zero byte inside the text counts as invalid rather than ending
// it.
bool valid(const std::string& text) { return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr); }

}  // namespace

// The first byte picks the shape and the rest is the serialised body. Each reader then gets the
// same reply, mostly one of a type it was not written for; an empty result is accepted, and only a
// result that breaks its rule aborts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ToviPlatform::Linux::Atspi;
    static constexpr const char* shapes[] = {"((so))",
                                             "(a(so))",
                                             "(u)",
                                             "(i)",
                                             "(b)",
                                             "(au)",
                                             "(s)",
                                             "(as)",
                                             "(a{ss})",
                                             "(v)",
                                             "((iiii))",
                                             "(ii)",
                                             "(a(sss))",
                                             "(a((so)(so)(so)iiassusau))",
                                             "(a((so)(so)(so)a(so)assusau))"};
    if (size == 0) return 0;
    // The divisor follows the list: with its 15 shapes a first byte of 17 gives 2, "(u)". A new
    // shape shifts what existing corpus files select.
    const char* shape = shapes[data[0] % (sizeof shapes / sizeof *shapes)];
    GBytes* bytes = g_bytes_new(data + 1, size - 1);
    // FALSE says the bytes are not known to be in normal form, so GLib checks them as it reads.
    // Sinking the floating reference makes it ours, to be dropped at the end.
    GVariant* reply = g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE(shape), bytes, FALSE));
    // The variant keeps its own reference to the bytes.
    g_bytes_unref(bytes);
    if (auto o = readObject(reply); o && (!valid(o->bus) || !valid(o->path))) std::abort();
    for (const auto& o : readObjects(reply))
        if (!valid(o.bus) || !valid(o.path)) std::abort();
    (void)readUint(reply);
    (void)readInt(reply);
    (void)readBool(reply);
    (void)readStates(reply);
    if (auto s = readString(reply); s && !valid(*s)) std::abort();
    for (const auto& s : readStrings(reply))
        if (!valid(s)) std::abort();
    for (const auto& [key, value] : readAttributes(reply))
        if (!valid(key) || !valid(value)) std::abort();
    if (auto s = readStringProperty(reply); s && !valid(*s)) std::abort();
    // Only NaN differs from itself; infinities pass.
    if (auto n = readNumberProperty(reply); n && !(*n == *n)) std::abort();
    if (auto o = readObjectProperty(reply); o && (!valid(o->bus) || !valid(o->path))) std::abort();
    // A width or height of zero is allowed.
    if (auto r = readExtents(reply); r && (r->size.width < 0 || r->size.height < 0)) std::abort();
    if (auto r = readCharacterExtents(reply); r && (r->size.width < 0 || r->size.height < 0)) std::abort();
    (void)readPair(reply);
    for (const auto& a : readActionNames(reply))
        if (!valid(a)) std::abort();
    for (const auto& item : readCacheItems(reply)) {
        if (item.object.isNull() || !valid(item.object.path) || !valid(item.name) || !valid(item.description))
            std::abort();
        // A listed set of children must agree with the count: three listed with a count of 2
        // aborts. Without a list, any count passes.
        if (item.children && item.childCount != static_cast<std::int32_t>(item.children->size())) std::abort();
        for (const auto& i : item.interfaces)
            if (!valid(i)) std::abort();
    }
    g_variant_unref(reply);
    return 0;
}
