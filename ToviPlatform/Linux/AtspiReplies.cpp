#include "ToviPlatform/Linux/AtspiReplies.h"

#include <algorithm>
#include <climits>

namespace ToviPlatform::Linux::Atspi {

namespace {

// The only child of a reply tuple when it has `type`; null otherwise. Owned.
GVariant* only(GVariant* reply, const char* type) {
    if (!reply || !g_variant_is_of_type(reply, G_VARIANT_TYPE_TUPLE) || g_variant_n_children(reply) != 1)
        return nullptr;
    GVariant* child = g_variant_get_child_value(reply, 0);
    if (!g_variant_is_of_type(child, G_VARIANT_TYPE(type))) {
        g_variant_unref(child);
        return nullptr;
    }
    return child;
}

// A property reply's value (the variant inside (v)). Owned.
GVariant* property(GVariant* reply) {
    GVariant* boxed = only(reply, "v");
    if (!boxed) return nullptr;
    GVariant* inner = g_variant_get_variant(boxed);
    g_variant_unref(boxed);
    return inner;
}

std::string text(GVariant* s) { return validUtf8(g_variant_get_string(s, nullptr)); }

std::optional<ObjectRef> object(GVariant* so) {
    if (!so || !g_variant_is_of_type(so, G_VARIANT_TYPE("(so)"))) return std::nullopt;
    GVariant* bus = g_variant_get_child_value(so, 0);
    GVariant* path = g_variant_get_child_value(so, 1);
    ObjectRef ref{text(bus), text(path)};
    g_variant_unref(bus);
    g_variant_unref(path);
    return ref;
}

// The state words of an (au) value itself.
States statesOf(GVariant* au) {
    States states;
    const gsize n = std::min<gsize>(g_variant_n_children(au), 2);
    for (gsize i = 0; i < n; ++i) {
        GVariant* word = g_variant_get_child_value(au, i);
        states.bits |= static_cast<std::uint64_t>(g_variant_get_uint32(word)) << (32 * i);
        g_variant_unref(word);
    }
    return states;
}

std::vector<std::string> stringsOf(GVariant* as) {
    std::vector<std::string> out;
    const gsize n = g_variant_n_children(as);
    out.reserve(n);
    for (gsize i = 0; i < n; ++i) {
        GVariant* s = g_variant_get_child_value(as, i);
        out.push_back(text(s));
        g_variant_unref(s);
    }
    return out;
}

std::vector<ObjectRef> objectsOf(GVariant* list) {
    std::vector<ObjectRef> out;
    const gsize n = g_variant_n_children(list);
    out.reserve(n);
    for (gsize i = 0; i < n; ++i) {
        GVariant* so = g_variant_get_child_value(list, i);
        if (auto ref = object(so)) out.push_back(std::move(*ref));
        g_variant_unref(so);
    }
    return out;
}

}  // namespace

std::string validUtf8(std::string_view bytes) {
    if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) return std::string(bytes);
    gchar* made = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
    std::string out = made ? made : "";
    g_free(made);
    return out;
}

std::optional<ObjectRef> readObject(GVariant* reply) {
    GVariant* so = only(reply, "(so)");
    if (!so) return std::nullopt;
    auto ref = object(so);
    g_variant_unref(so);
    return ref;
}

std::vector<ObjectRef> readObjects(GVariant* reply) {
    GVariant* list = only(reply, "a(so)");
    if (!list) return {};
    auto out = objectsOf(list);
    g_variant_unref(list);
    return out;
}

std::optional<std::uint32_t> readUint(GVariant* reply) {
    GVariant* v = only(reply, "u");
    if (!v) return std::nullopt;
    const auto n = g_variant_get_uint32(v);
    g_variant_unref(v);
    return n;
}

std::optional<std::int32_t> readInt(GVariant* reply) {
    GVariant* v = only(reply, "i");
    if (!v) return std::nullopt;
    const auto n = g_variant_get_int32(v);
    g_variant_unref(v);
    return n;
}

std::optional<bool> readBool(GVariant* reply) {
    GVariant* v = only(reply, "b");
    if (!v) return std::nullopt;
    const bool b = g_variant_get_boolean(v);
    g_variant_unref(v);
    return b;
}

std::optional<States> readStates(GVariant* reply) {
    GVariant* v = only(reply, "au");
    if (!v) return std::nullopt;
    const States states = statesOf(v);
    g_variant_unref(v);
    return states;
}

std::optional<std::string> readString(GVariant* reply) {
    GVariant* v = only(reply, "s");
    if (!v) return std::nullopt;
    std::string out = text(v);
    g_variant_unref(v);
    return out;
}

std::vector<std::string> readStrings(GVariant* reply) {
    GVariant* v = only(reply, "as");
    if (!v) return {};
    auto out = stringsOf(v);
    g_variant_unref(v);
    return out;
}

std::map<std::string, std::string> readAttributes(GVariant* reply) {
    std::map<std::string, std::string> out;
    GVariant* v = only(reply, "a{ss}");
    if (!v) return out;
    const gsize n = g_variant_n_children(v);
    for (gsize i = 0; i < n; ++i) {
        GVariant* entry = g_variant_get_child_value(v, i);
        GVariant* key = g_variant_get_child_value(entry, 0);
        GVariant* value = g_variant_get_child_value(entry, 1);
        out[text(key)] = text(value);
        g_variant_unref(key);
        g_variant_unref(value);
        g_variant_unref(entry);
    }
    g_variant_unref(v);
    return out;
}

std::optional<std::string> readStringProperty(GVariant* reply) {
    GVariant* v = property(reply);
    if (!v) return std::nullopt;
    std::optional<std::string> out;
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_STRING)) out = text(v);
    g_variant_unref(v);
    return out;
}

std::optional<double> readNumberProperty(GVariant* reply) {
    GVariant* v = property(reply);
    if (!v) return std::nullopt;
    std::optional<double> out;
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_DOUBLE))
        out = g_variant_get_double(v);
    else if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT32))
        out = g_variant_get_int32(v);
    else if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32))
        out = g_variant_get_uint32(v);
    else if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT64))
        out = static_cast<double>(g_variant_get_int64(v));
    g_variant_unref(v);
    if (out && !(*out == *out)) return std::nullopt;
    return out;
}

std::optional<ObjectRef> readObjectProperty(GVariant* reply) {
    GVariant* v = property(reply);
    if (!v) return std::nullopt;
    auto ref = object(v);
    g_variant_unref(v);
    return ref;
}

namespace {
// A box of four integers, none for what is not on the screen.
std::optional<Rect> boxOf(GVariant* box) {
    gint32 x = 0, y = 0, w = 0, h = 0;
    g_variant_get(box, "(iiii)", &x, &y, &w, &h);
    if (x == INT_MIN || y == INT_MIN || w < 0 || h < 0) return std::nullopt;
    return Rect{Point{static_cast<double>(x), static_cast<double>(y)},
                Size{static_cast<double>(w), static_cast<double>(h)}};
}
}  // namespace

std::optional<Rect> readExtents(GVariant* reply) {
    GVariant* v = only(reply, "(iiii)");
    if (!v) return std::nullopt;
    auto box = boxOf(v);
    g_variant_unref(v);
    return box;
}

std::optional<Rect> readCharacterExtents(GVariant* reply) {
    if (!reply || !g_variant_is_of_type(reply, G_VARIANT_TYPE("(iiii)"))) return std::nullopt;
    return boxOf(reply);
}

std::optional<std::pair<std::int32_t, std::int32_t>> readPair(GVariant* reply) {
    if (!reply || !g_variant_is_of_type(reply, G_VARIANT_TYPE("(ii)"))) return std::nullopt;
    gint32 a = 0, b = 0;
    g_variant_get(reply, "(ii)", &a, &b);
    return std::make_pair(a, b);
}

std::vector<std::string> readActionNames(GVariant* reply) {
    std::vector<std::string> out;
    GVariant* v = only(reply, "a(sss)");
    if (!v) return out;
    const gsize n = g_variant_n_children(v);
    for (gsize i = 0; i < n; ++i) {
        GVariant* action = g_variant_get_child_value(v, i);
        GVariant* name = g_variant_get_child_value(action, 0);
        gchar* lower = g_utf8_strdown(text(name).c_str(), -1);
        out.emplace_back(lower ? lower : "");
        g_free(lower);
        g_variant_unref(name);
        g_variant_unref(action);
    }
    g_variant_unref(v);
    return out;
}

std::vector<CacheItem> readCacheItems(GVariant* reply) {
    std::vector<CacheItem> out;
    GVariant* list = only(reply, "a*");
    if (!list) return out;
    const bool newer = g_variant_is_of_type(list, G_VARIANT_TYPE("a((so)(so)(so)iiassusau)"));
    const bool older = g_variant_is_of_type(list, G_VARIANT_TYPE("a((so)(so)(so)a(so)assusau)"));
    const gsize n = newer || older ? g_variant_n_children(list) : 0;
    out.reserve(n);
    for (gsize i = 0; i < n; ++i) {
        GVariant* entry = g_variant_get_child_value(list, i);
        GVariant* part[10];
        for (gsize k = 0; k < 10 - (older ? 1 : 0); ++k) part[k] = g_variant_get_child_value(entry, k);
        CacheItem item;
        item.object = object(part[0]).value_or(ObjectRef{});
        item.parent = object(part[2]).value_or(ObjectRef{});
        // The newer form: index and count, then the rest; the older: the children's list.
        const gsize rest = newer ? 5 : 4;
        if (newer) {
            item.index = g_variant_get_int32(part[3]);
            item.childCount = g_variant_get_int32(part[4]);
        } else {
            item.children = objectsOf(part[3]);
            item.childCount = static_cast<std::int32_t>(item.children->size());
        }
        item.interfaces = stringsOf(part[rest]);
        item.name = text(part[rest + 1]);
        item.role = g_variant_get_uint32(part[rest + 2]);
        item.description = text(part[rest + 3]);
        item.states = statesOf(part[rest + 4]);
        for (gsize k = 0; k < 10 - (older ? 1 : 0); ++k) g_variant_unref(part[k]);
        g_variant_unref(entry);
        if (!item.object.isNull()) out.push_back(std::move(item));
    }
    g_variant_unref(list);
    return out;
}

}  // namespace ToviPlatform::Linux::Atspi
