/*
 * Reads a screen observation to decide which controls place a call and whom such a call would
 * reach. The observed app or web page is first sorted into a kind of calling place, and the label
 * rules then depend on that kind. Names come from rows, To fields, the window title, the
 * conversation header and number fields, with status text and junk filtered out of rows, titles
 * and headers. These sources end in one ordered list without repeats, or in a single row when the
 * control sits inside one.
 */
#include <map>

#include "ToviCore/Screen/ElementRoles.h"
#include "ToviCore/Screen/KnownBrowsers.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviReflex/Evidence/Calls.h"
#include "ToviReflex/Evidence/LabelRules.h"
#include "ToviReflex/Evidence/internal/CallsText.h"
#include "ToviReflex/Evidence/internal/EvidenceText.h"
#include "ToviReflex/Looks/AppClasses.h"
#include "ToviReflex/Looks/Elements.h"
#include "ToviReflex/Text/Addresses.h"

namespace ToviReflex::Calls {

namespace Roles = ToviCore::ElementRoles;
namespace Text = ToviPlatform::Text;
using namespace EvidenceText;

namespace {

struct WebChat {
    // Must be lower case, since context lower-cases the address before comparing.
    const char* host;
    const char* path;  // "" for none
};
// Slack, WhatsApp Web, Messenger, Teams (work, personal), Google Chat, Telegram
// Web, Discord channels, Facebook messages, Instagram direct, LinkedIn
// messaging, X and Twitter messages, Skype on the web.
constexpr WebChat kWebChats[] = {
    {"app.slack.com", ""},        {"web.whatsapp.com", ""},       {"messenger.com", ""},
    {"teams.microsoft.com", ""},  {"teams.live.com", ""},         {"chat.google.com", ""},
    {"web.telegram.org", ""},     {"discord.com", "/channels"},   {"facebook.com", "/messages"},
    {"instagram.com", "/direct"}, {"linkedin.com", "/messaging"}, {"x.com", "/messages"},
    {"twitter.com", "/messages"}, {"web.skype.com", ""},
};

// Accepts the host itself or a subdomain. The dot test keeps to whole labels: for "x.com",
// "m.x.com" passes and "ax.com" fails. The size test comes first so that the index cannot run
// below zero.
bool hostIs(std::string_view host, std::string_view wanted) {
    return host == wanted ||
           (host.size() > wanted.size() && host.ends_with(wanted) && host[host.size() - wanted.size() - 1] == '.');
}

const WordSet kTextRoles{"statictext", "text", "heading"};

bool isRow(const Element& e) { return in(rowRoles(), lowerRole(e)) && positive(e.frame); }

double area(const Element& e) { return e.frame.w * e.frame.h; }

// A part with no words counts as status too, because the loop finds nothing to object to.
// describesGroup thereby skips empty parts ahead of the name.
bool partIsStatus(const std::string& part) {
    const Words words = EvidenceText::words(part);
    for (const std::string& w : words)
        if (!in(rowStatusWords(), w)) return false;
    return true;
}

// One or two words, each an upper-case letter followed by letters, apostrophes and hyphens.
bool shortName(std::string_view piece) {
    const auto parts = splitDropEmpty(piece, " ");
    if (parts.empty() || parts.size() > 2) return false;
    for (const std::string& p : parts) {
        const auto scalars = Text::scalars(p);
        if (scalars.empty() || !Text::isLetter(scalars[0]) || !Text::isUppercase(scalars[0])) return false;
        for (char32_t c : scalars)
            if (!Text::isLetter(c) && c != U'\'' && c != U'-') return false;
    }
    return true;
}

bool hasNumberChar(std::string_view text) {
    for (char32_t c : Text::scalars(text))
        if (Text::isNumber(c)) return true;
    return false;
}

}  // namespace

// Looks at the start only, so a status phrase later in a label does not disqualify it.
bool beginsWithStatus(const Words& words) {
    for (const Words& phrase : statusPhrases())
        if (beginsWith(words, phrase)) return true;
    return false;
}

// One word that neither starts with a number nor belongs to the calendar is enough: "3 Ann" has a
// name word, "3 15" has none.
bool hasNameWord(const Words& words) {
    for (const std::string& w : words)
        if (!startsWithNumber(w) && !in(calendarWords(), w)) return true;
    return false;
}

// The tests run in order of precedence: call apps, messaging apps, other native apps, then web
// pages by address. With none, isCallLabel accepts nothing, while other still lets the FaceTime
// audio and video labels through.
Context context(const Observation* observation) {
    if (!observation || !observation->app) return Context::none;
    const std::string bundle = Text::lowercased(observation->app->bundleID.value_or(""));
    const std::string name = Text::lowercased(observation->app->name);
    if (in(callAppIDs(), bundle) || in(callAppIDs(), name)) return Context::callApp;
    if (in(messagesIDs(), bundle) || in(messagesIDs(), name)) return Context::messages;
    if (!ToviCore::KnownBrowsers::isBrowser(observation->app))
        return AppClasses::isChat(observation) ? Context::chat : Context::other;
    if (!observation->url) return Context::none;
    const std::string address = Text::lowercased(*observation->url);
    bool named = false;
    // A cheap substring test that spares parsing when no known host is mentioned. It proves
    // nothing about the real host, which hostIs checks below on the parsed address.
    for (const WebChat& chat : kWebChats) named = named || address.find(chat.host) != std::string::npos;
    if (!named) return Context::none;
    const auto url = Addresses::parsedURL(address);
    // With a user part, text ahead of the host can itself look like a host name, so such an
    // address is refused.
    if (!url || url->user || url->host.empty()) return Context::none;
    const std::string host = Text::lowercased(url->host), path = Text::lowercased(url->path);
    for (const WebChat& chat : kWebChats) {
        if (!hostIs(host, chat.host)) continue;
        // An empty path accepts the whole host. Otherwise the match must stop at a slash or at the
        // end: "/messages" and "/messages/7" pass, "/messages2" does not.
        const std::string_view prefix = chat.path;
        if (prefix.empty() || path == prefix ||
            (path.starts_with(prefix) && path.size() > prefix.size() && path[prefix.size()] == '/'))
            return Context::chat;
    }
    return Context::none;
}

// The limit of four words keeps out sentences that happen to open with "call". A second word
// listed in callNouns also rules the label out.
bool isCallWord(const Words& words) {
    if (words.empty() || words[0] != "call" || words.size() > 4) return false;
    return words.size() == 1 || !in(callNouns(), words[1]);
}

// The checks go from refusals to ever narrower contexts, so their order matters. General call
// phrases need a chat, messages or call app context, and the last group needs messages or a call
// app.
bool isCallLabel(const Words& words, const std::optional<std::string>& role, Context context, bool inCall) {
    if (words.empty() || context == Context::none) return false;
    const std::string r = Text::lowercased(role.value_or(""));
    if (in(menuOpeners(), r)) return false;
    if (r == "link" && context != Context::callApp) return false;
    if (beginsWith(words, {"dial", "pad"}) || words == Words{"dialpad"} || beginsWith(words, {"dial", "in"}))
        return false;
    if (beginsWith(words, {"facetime", "audio"}) || beginsWith(words, {"facetime", "video"})) return true;
    if (context == Context::other) return false;
    if (isCallWord(words)) return true;
    // Matched as prefixes, so "start video call with Ann" passes.
    static const std::vector<Words> kStarts{{"start", "call"},
                                            {"start", "a", "call"},
                                            {"start", "audio", "call"},
                                            {"start", "video", "call"},
                                            {"start", "voice", "call"},
                                            {"start", "an", "audio", "call"},
                                            {"start", "a", "video", "call"},
                                            {"start", "a", "voice", "call"},
                                            {"audio", "call"},
                                            {"video", "call"},
                                            {"voice", "call"},
                                            {"place", "call"},
                                            {"place", "a", "call"},
                                            {"make", "call"},
                                            {"make", "a", "call"},
                                            {"start", "huddle"},
                                            {"start", "a", "huddle"}};
    for (const Words& start : kStarts)
        if (beginsWith(words, start)) return true;
    // Matched whole, because as a prefix "dial" would also accept "dial settings".
    static const std::vector<Words> kExact{{"huddle"}, {"call", "back"}, {"callback"},     {"dial"},
                                           {"redial"}, {"call", "now"},  {"call", "again"}};
    for (const Words& exact : kExact)
        if (words == exact) return true;
    if (context != Context::messages && context != Context::callApp) return false;
    if (beginsWith(words, {"start", "facetime"}) || beginsWith(words, {"facetime", "call"})) return true;
    // The bare word is also the name of an app, and so of its menu, hence the menu roles are
    // refused.
    if (words == Words{"facetime"}) return r != "menuitem" && r != "menubaritem";
    // One-word labels count only in a call app while no call is running; during a call they are
    // not read as starting one.
    return context == Context::callApp && !inCall &&
           (words == Words{"audio"} || words == Words{"video"} || words == Words{"voice"});
}

// One commit control is enough, but its whole label must be in inCallControls; a longer label that
// merely contains such a phrase does not count.
bool inCall(const Observation* observation) {
    if (!observation) return false;
    for (const Element& e : observation->elements)
        if (Elements::isCommitRole(e) && in(inCallControls(), Text::joined(EvidenceText::words(e.label), " ")))
            return true;
    return false;
}

// Such rows are told by how their label opens. recipients and searchNote pass over them when they
// look for a name.
bool isSearchHit(const Element& element) {
    const Words words = EvidenceText::words(element.label);
    return (!words.empty() && words[0] == "from") || beginsWith(words, {"search", "result"}) ||
           beginsWith(words, {"top", "hit"});
}

// The value is read as a comma-separated list and one piece must equal the word: "Selected, 2
// unread" passes, "not selected" does not.
bool isSelected(const Element& element) {
    for (const std::string& piece : splitDropEmpty(Text::lowercased(element.value), ","))
        if (Text::trimmed(piece, Text::CharSet::whitespaces) == "selected") return true;
    return false;
}

bool isJunk(std::string_view text) {
    const Words words = EvidenceText::words(text);
    if (words.empty() || in(junk(), Text::joined(words, " ")) || beginsWithStatus(words)) return true;
    return !hasNameWord(words);
}

// Prefers text drawn inside the row, and falls back to the row's own label when none of that text
// could be a name.
std::optional<std::string> rowName(const Element& row, const Observation& observation) {
    std::vector<const Element*> candidates;
    for (const Element& e : observation.elements) {
        if (e.id == row.id || !in(kTextRoles, lowerRole(e)) || !positive(e.frame) || !inside(e.frame, row.frame))
            continue;
        const Words words = EvidenceText::words(e.label);
        if (words.empty() || in(junk(), Text::joined(words, " ")) || beginsWithStatus(words) || !hasNameWord(words))
            continue;
        candidates.push_back(&e);
    }
    if (!candidates.empty()) {
        // The name is the leftmost text on the top line, with a slack of 8 for uneven positions.
        // Given texts at x 60, y 100, at x 20, y 105 and at x 10, y 120, the limit is 108 and the
        // second wins. On equal x the earlier element stays.
        double top = candidates[0]->frame.y;
        for (const Element* c : candidates) top = std::min(top, c->frame.y);
        const Element* best = nullptr;
        for (const Element* c : candidates)
            if (c->frame.y <= top + 8 && (!best || c->frame.x < best->frame.x)) best = c;
        if (best) return best->label;
    }
    auto parts = Text::components(row.label, " | ");
    // Commas split the label only if the bar does not, so commas inside bar-separated parts stay
    // whole.
    if (parts.size() < 2) parts = Text::components(row.label, ", ");
    for (const std::string& raw : parts) {
        const std::string part = Text::trimmed(raw, Text::CharSet::whitespaces);
        const Words words = EvidenceText::words(part);
        bool named = false;
        for (const std::string& w : words) named = named || !in(rowStatusWords(), w);
        if (!named) continue;
        // The first part that is not all status words settles the matter. If it is junk the row
        // has no name, rather than one taken from a later part.
        if (isJunk(part)) return std::nullopt;
        return part;
    }
    return std::nullopt;
}

// Compares the whole run of words, so a person whose name merely contains an app's name is not
// caught.
bool isAppName(std::string_view text, const std::optional<ToviCore::AppInfo>& app) {
    const std::string joined = Text::joined(EvidenceText::words(text), " ");
    if (in(chatAppNames(), joined)) return true;
    return app && joined == Text::joined(EvidenceText::words(app->name), " ");
}

std::optional<std::string> titleName(const Observation& observation) {
    std::string title = Text::trimmed(observation.windowTitle);
    // Each separator cuts what the one before it left, so the title ends at the earliest of them:
    // "(3) Ann Lee - Chat" becomes "(3) Ann Lee".
    for (std::string_view separator : {" - ", " \u2013 ", " \u2014 ", " | "})
        if (const std::size_t at = title.find(separator); at != std::string::npos) title.resize(at);
    // The pattern is anchored at the start, which works because the title was trimmed first. "(3)
    // Ann Lee" loses four characters and leaves "Ann Lee".
    static const ToviPlatform::Regex kUnread(R"(^\(\d+\)\s*)");
    if (const auto match = kUnread.firstMatch(title)) title.erase(0, match->range().end());
    title = Text::trimmed(title, Text::CharSet::whitespaces);
    if (title.empty() || isJunk(title) || isAppName(title, observation.app)) return std::nullopt;
    return title;
}

// Recognises a conversation name followed by members, the last part holding an ampersand. In
// "Trip, Ann, Bob & Cy", Ann is a short name and the last part splits into two more, so it is a
// group. "Trip, Ann, Bob" has no ampersand and gives false.
bool describesGroup(std::string_view label) {
    std::vector<std::string> parts;
    for (const std::string& part : Text::components(label, ", "))
        parts.push_back(Text::trimmed(part, Text::CharSet::whitespaces));
    std::size_t from = 0;
    while (from < parts.size() && partIsStatus(parts[from])) ++from;
    // The first part left is the conversation's own name and is not tested, so at least one member
    // part must follow it.
    if (parts.size() - from < 2) return false;
    for (std::size_t i = from + 1; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part.find('&') != std::string::npos) {
            const auto pieces = Text::components(part, "&");
            // The part with the ampersand decides at once and later parts are not read. It may
            // have four pieces at most, each a short name or a count of people.
            if (pieces.size() > 4) return false;
            for (const std::string& raw : pieces) {
                const std::string piece = Text::trimmed(raw, Text::CharSet::whitespaces);
                if (!countOfPeople().matches(piece) && !shortName(piece)) return false;
            }
            return true;
        }
        if (!shortName(part)) return false;
    }
    return false;
}

// Reduces a card label of the form name, city, state or country to the name. The first part must
// have the same words as the title, so without a title there is no card.
std::optional<std::string> cardName(std::string_view text, const std::optional<std::string>& title) {
    std::vector<std::string> parts;
    for (const std::string& part : Text::components(text, ", "))
        parts.push_back(Text::trimmed(part, Text::CharSet::whitespaces));
    // A group label can have three parts too, as in "Trip, Ann, Bob & Cy", so it is ruled out
    // here.
    if (parts.size() != 3 || describesGroup(text) || !title) return std::nullopt;
    const Words first = EvidenceText::words(parts[0]);
    if (first.empty() || first != EvidenceText::words(*title)) return std::nullopt;
    if (!in(usStates(), parts[2]) && !in(countries(), Text::lowercased(parts[2]))) return std::nullopt;
    const Words city = EvidenceText::words(parts[1]);
    if (city.empty() || !firstLetterUpper(parts[1]) || hasNumberChar(parts[1])) return std::nullopt;
    const auto cityScalars = Text::scalars(parts[1]);
    if (cityScalars.empty() || !Text::isUppercase(cityScalars[0])) return std::nullopt;
    // A relation word in the middle part suggests a person and not a city.
    for (const std::string& w : city)
        if (relation(w)) return std::nullopt;
    return parts[0];
}

// Finds the conversation's name by looking beside its call and details buttons; with no such
// control the header stays empty. A name beside two controls is added twice, and recipients later
// drops the repeat.
Header header(const Observation& observation) {
    const Context here = context(&observation);
    auto makesCall = [&](const Words& words) { return isCallLabel(words, std::string("button"), here, false); };
    std::vector<const Element*> controls;
    for (const Element& e : observation.elements) {
        if (lowerRole(e) == Roles::menuItem || !Elements::isCommitRole(e) || !positive(e.frame)) continue;
        const Words words = EvidenceText::words(e.label);
        const std::string joined = Text::joined(words, " ");
        if (makesCall(words) || joined == "details" || joined == "info" || joined == "conversation details")
            controls.push_back(&e);
    }
    Header out;
    if (controls.empty()) return out;
    const auto title = titleName(observation);
    // Rows that end left of the leftmost control form the side list, and names must start at or
    // past its right edge. With rows from x 0 to 300 and a control at 900, an element at 250 is
    // dropped and one at 320 is kept.
    double minX = controls[0]->frame.x;
    for (const Element* c : controls) minX = std::min(minX, c->frame.x);
    double sideRight = 0;
    bool anySide = false;
    std::vector<const Element*> containers;
    for (const Element& e : observation.elements) {
        if (isRow(e) && e.frame.x + e.frame.w <= minX) {
            const double right = e.frame.x + e.frame.w;
            sideRight = anySide ? std::max(sideRight, right) : right;
            anySide = true;
        }
        if ((in(rowRoles(), lowerRole(e)) || in(listRoles(), lowerRole(e))) && positive(e.frame))
            containers.push_back(&e);
    }
    // Whether each element lies inside a container other than itself, worked out once.
    std::vector<bool> contained(observation.elements.size(), false);
    for (std::size_t i = 0; i < observation.elements.size(); ++i)
        for (const Element* box : containers)
            if (box != &observation.elements[i] && inside(observation.elements[i].frame, box->frame)) {
                contained[i] = true;
                break;
            }
    static const WordSet kTaken{"statictext", "text", "heading", "button"};
    // What each element would add, read once: nothing, a text, or a button's name.
    struct Reading {
        bool read = false, adds = false, text = false;
        std::string name;
    };
    std::vector<Reading> readings(observation.elements.size());
    auto readingOf = [&](std::size_t i) -> const Reading& {
        // The reference stays valid because readings has its full size before the first call. The
        // entry is marked before the refusals below, so an element that adds nothing is not
        // examined again.
        Reading& r = readings[i];
        if (r.read) return r;
        r.read = true;
        const Element& e = observation.elements[i];
        const Words words = EvidenceText::words(e.label);
        if (words.empty() || isJunk(e.label) || makesCall(words)) return r;
        if (lowerRole(e) != Roles::button) {
            r.adds = r.text = true;
            r.name = e.label;
            return r;
        }
        // A card shrinks to the person's name before the next checks, so its city and state cannot
        // affect them.
        std::string name = cardName(e.label, title).value_or(e.label);
        if (LabelRules::amount().matches(name) || LabelRules::price().matches(name)) return r;
        const Words nameWords = EvidenceText::words(name);
        if (!nameWords.empty() && nameWords != Words{"pay", "slip"} && nameWords != Words{"pay", "slips"} &&
            LabelRules::tableKind(nameWords, true))
            return r;
        r.adds = true;
        r.name = std::move(name);
        return r;
    };
    // The elements that could be taken at all, with their places.
    std::vector<std::size_t> takeable;
    for (std::size_t i = 0; i < observation.elements.size(); ++i) {
        const Element& e = observation.elements[i];
        if (positive(e.frame) && !contained[i] && e.frame.x >= sideRight && in(kTaken, lowerRole(e)))
            takeable.push_back(i);
    }
    for (const Element* c : controls) {
        for (std::size_t i : takeable) {
            const Element& e = observation.elements[i];
            if (e.id == c->id) continue;
            // The element's middle must lie in a band twice the control's height and centred on
            // it. For a control at y 100, 40 high, that is 80 to 160, so a text at y 110, 20 high,
            // has its middle at 120 and is taken.
            const double middle = e.frame.y + e.frame.h / 2;
            if (middle < c->frame.y - c->frame.h / 2 || middle > c->frame.y + c->frame.h * 1.5) continue;
            const Reading& r = readingOf(i);
            if (!r.adds) continue;
            (r.text ? out.texts : out.buttons).push_back(r.name);
        }
    }
    return out;
}

std::string digits(std::string_view text) {
    std::string out;
    for (char32_t c : Text::scalars(text))
        if (Text::isNumber(c)) out += Text::fromScalar(c);
    return out;
}

// Sources are added in a fixed order: selected rows, To fields, title, header, then numbers if the
// callee is a number. The order matters, because of several equal names the first keeps its place
// and its source.
std::vector<Shown> recipients(const Observation* observation, const Element* control, bool numericCallee) {
    if (!observation) return {};
    std::vector<const Element*> rows;
    for (const Element& e : observation->elements)
        if (isRow(e)) rows.push_back(&e);

    // A control inside a named row belongs to that row, so the name is returned alone. Menu items
    // are left out, since a menu can be drawn over rows it has nothing to do with.
    if (control && positive(control->frame) && lowerRole(*control) != Roles::menuItem &&
        lowerRole(*control) != Roles::menuBarItem) {
        // Rows can nest, as with a cell in a row, so the smallest one around the control is taken.
        const Element* holder = nullptr;
        for (const Element* row : rows)
            if (row->id != control->id && inside(control->frame, row->frame) && (!holder || area(*row) < area(*holder)))
                holder = row;
        if (holder && !isSearchHit(*holder))
            if (auto name = rowName(*holder, *observation))
                return {Shown{.name = *name, .source = Shown::Source::controlRow, .described = holder->label}};
    }

    std::vector<Shown> out;
    for (const Element* row : rows) {
        if (!isSelected(*row) || isSearchHit(*row)) continue;
        if (lowerRole(*row) == Roles::cell) {
            // A cell inside another selected row is part of it, and would otherwise report a
            // second name for the same selection.
            bool held = false;
            for (const Element* other : rows)
                held = held || (other->id != row->id && isSelected(*other) && inside(row->frame, other->frame));
            if (held) continue;
        }
        if (auto name = rowName(*row, *observation))
            out.push_back(Shown{.name = *name, .source = Shown::Source::selectedRow, .described = row->label});
    }
    for (const Element& field : observation->elements) {
        if (!Elements::isTextEntry(field)) continue;
        const Words label = EvidenceText::words(field.label);
        if (label.empty() || label[0] != "to") continue;
        if (const std::string value = Text::trimmed(field.value); !value.empty())
            out.push_back(Shown{.name = value, .source = Shown::Source::toField});
        // The value needs no frame, but finding the entries drawn inside the field does.
        if (!positive(field.frame)) continue;
        for (const Element& t : observation->elements) {
            if (t.id == field.id || !Elements::isCommitRole(t) || !inside(t.frame, field.frame)) continue;
            const Words words = EvidenceText::words(t.label);
            if (words.empty() || in(junk(), Text::joined(words, " ")) || beginsWithStatus(words) || !hasNameWord(words))
                continue;
            out.push_back(Shown{.name = t.label, .source = Shown::Source::toField});
        }
    }
    if (auto title = titleName(*observation)) {
        // In a chat, a title wholly in lower case is taken for a channel: "design-team" is one,
        // "Ann" is not. A letter is required because lower-casing leaves text without letters
        // unchanged.
        bool letter = false;
        for (char32_t c : Text::scalars(*title)) letter = letter || Text::isLetter(c);
        const bool channel = context(observation) == Context::chat && Text::lowercased(*title) == *title && letter;
        out.push_back(Shown{.name = *title, .source = Shown::Source::title, .channel = channel});
    }
    const Header shownHeader = header(*observation);
    for (const std::string& text : shownHeader.texts)
        out.push_back(Shown{.name = text, .source = Shown::Source::header});
    // Beside header text a button is weaker evidence. The mark keeps contradicts from objecting
    // merely because the button shows another name.
    for (const std::string& button : shownHeader.buttons)
        out.push_back(Shown{.name = button, .source = Shown::Source::header, .sideButton = !shownHeader.texts.empty()});
    if (numericCallee) {
        static const WordSet kNumberRoles{"statictext", "text", "textfield", "combobox"};
        for (const Element& e : observation->elements) {
            if (!in(kNumberRoles, lowerRole(e))) continue;
            const std::string& text = e.value.empty() ? e.label : e.value;
            // Three digits are the least accepted, so "911" passes and a count such as "12" does
            // not.
            if (Text::scalars(digits(text)).size() < 3) continue;
            bool plain = true;
            // The ASCII test guards the cast to char, which would otherwise cut a wide character
            // down to one byte: U+012D would turn into a hyphen.
            for (char32_t c : Text::scalars(text))
                plain = plain && (Text::isNumber(c) ||
                                  (c < 0x80 && std::string_view(" +-().").find(char(c)) != std::string_view::npos));
            if (plain) out.push_back(Shown{.name = text, .source = Shown::Source::number});
        }
    }
    std::vector<Shown> kept;
    std::set<std::string> keys;
    // Two names are equal when their words are. insert reports false for a repeat, and an entry is
    // moved only after its key has been built.
    for (Shown& entry : out)
        if (keys.insert(Text::joined(EvidenceText::words(entry.name), " ")).second) kept.push_back(std::move(entry));
    return kept;
}

}  // namespace ToviReflex::Calls
