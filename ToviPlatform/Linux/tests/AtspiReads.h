#pragma once
// The reads the AT-SPI tests make of an element through the facility: a
// list attribute (empty when it cannot be read) and a text one ("<none>");
// and of an app's own replies, asked past the facility: whether a state
// tells an accessible hidden, and the children of one app a reply lists.
#include <gio/gio.h>

#include <atspi/atspi-constants.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Desktop/Accessibility.h"

namespace ToviPlatform::Linux {

inline AttributeValue::Array listOf(Accessibility& ax, const Element& e,
                                    std::string_view attribute = AXAttr::children) {
    auto v = ax.copyAttributeValue(e, attribute);
    if (!v.ok() || !v.value || !v.value->as<AttributeValue::Array>()) return {};
    return *v.value->as<AttributeValue::Array>();
}

inline std::string textOf(Accessibility& ax, const Element& e, std::string_view attribute) {
    auto v = ax.copyAttributeValue(e, attribute);
    if (!v.ok() || !v.value || !v.value->as<std::string>()) return "<none>";
    return *v.value->as<std::string>();
}

// Whether a GetState reply, (au), tells neither showing nor visible; false
// for no reply. Takes the reply.
inline bool hiddenInReply(GVariant* reply) {
    if (!reply) return false;
    GVariantIter* words = nullptr;
    g_variant_get(reply, "(au)", &words);
    std::uint64_t bits = 0;
    guint32 word = 0;
    for (int i = 0; i < 2 && g_variant_iter_next(words, "u", &word); ++i) bits |= std::uint64_t{word} << (32 * i);
    g_variant_iter_free(words);
    g_variant_unref(reply);
    return !((bits >> ATSPI_STATE_SHOWING) & 1u) && !((bits >> ATSPI_STATE_VISIBLE) & 1u);
}

// The object paths of `app`'s accessibles a GetChildren reply, (a(so)),
// lists; none for no reply. Takes the reply.
inline std::vector<std::string> childPathsIn(GVariant* reply, const std::string& app) {
    std::vector<std::string> out;
    if (!reply) return out;
    GVariantIter* each = nullptr;
    g_variant_get(reply, "(a(so))", &each);
    const gchar* name = nullptr;
    const gchar* path = nullptr;
    while (g_variant_iter_next(each, "(&s&o)", &name, &path))
        if (app == name) out.emplace_back(path);
    g_variant_iter_free(each);
    g_variant_unref(reply);
    return out;
}

}  // namespace ToviPlatform::Linux
