/*
 * Checks how a screen observation turns into answers about calling: what kind of app is in front,
 * whether a label starts a call, whether a call is running and whom it would reach. Screens are
 * built by hand from elements with roles, labels and frames, so what a row, a header or a To field
 * yields can be traced from a few numbers. Several tests go on changing one observation in place,
 * so the order of their steps matters. Nothing is shared between one test and the next.
 */
#include <gtest/gtest.h>

#include "ToviReflex/Evidence/Calls.h"
#include "ToviReflex/Evidence/tests/EvidenceTestSupport.h"
#include "ToviTesting/Looks.h"

namespace ToviReflex {
namespace {

using namespace Calls;
using EvidenceTests::split;
using ToviTesting::element;
using S = Shown::Source;

// Bundle and address default to nothing because app name, bundle and address are separate clues to
// the context, and a case must be able to leave out the ones it does not test. The process id is a
// fixed filler that no expectation here mentions.
ToviCore::Observation lookOf(std::string app, std::optional<std::string> bundle = std::nullopt,
                             std::optional<std::string> url = std::nullopt) {
    return ToviTesting::look({.app = ToviCore::AppInfo{.name = std::move(app), .bundleID = std::move(bundle), .pid = 7},
                              .url = std::move(url)});
}

TEST(CallEvidence, Context) {
    // A null observation and one without an app are both accepted and give none, so a caller need
    // not check for them first.
    EXPECT_EQ(context(nullptr), Context::none);
    auto noApp = ToviTesting::look({});
    EXPECT_EQ(context(&noApp), Context::none);
    struct Case {
        const char* app;
        std::optional<std::string> bundle, url;
        Context context;
    };
    // Name or bundle alone can decide: "Whatever" is a call app by its bundle, FaceTime by its
    // name. A browser is judged by its page and gives none without an address, while Finder gives
    // other. Addresses are compared by whole parts: "/channels/1/2" counts but "/channelsx" does
    // not, "notx.com" is not taken for a shorter host, a chat host inside the query is ignored,
    // and a user name before the host gives none.
    const Case cases[] = {
        {"FaceTime", std::nullopt, std::nullopt, Context::callApp},
        {"Whatever", "com.apple.mobilephone", std::nullopt, Context::callApp},
        {"Contacts", std::nullopt, std::nullopt, Context::callApp},
        {"Messages", "com.apple.MobileSMS", std::nullopt, Context::messages},
        {"Slack", std::nullopt, std::nullopt, Context::chat},
        {"Finder", "com.apple.finder", std::nullopt, Context::other},
        {"Safari", "com.apple.Safari", "https://discord.com/channels/1/2", Context::chat},
        {"Safari", "com.apple.Safari", "https://discord.com/", Context::none},
        {"Safari", "com.apple.Safari", "https://discord.com/channelsx", Context::none},
        {"Safari", "com.apple.Safari", "https://user@app.slack.com/client", Context::none},
        {"Safari", "com.apple.Safari", std::nullopt, Context::none},
        {"Google Chrome", std::nullopt, "https://web.whatsapp.com/", Context::chat},
        {"Google Chrome", std::nullopt, "https://evil.com/?q=web.whatsapp.com", Context::none},
        {"Google Chrome", std::nullopt, "https://notx.com/messages", Context::none},
    };
    for (const Case& c : cases) {
        const auto o = lookOf(c.app, c.bundle, c.url);
        EXPECT_EQ(context(&o), c.context) << c.app << " " << c.url.value_or("");
    }
}

TEST(CallEvidence, CallLabels) {
    struct Case {
        const char* words;
        std::optional<std::string> role;
        Context context;
        // The first flag is an input, whether a call is already running; the second is the
        // expected answer.
        bool inCall, calls;
    };
    // The same word changes meaning with its surroundings. "call" starts a call in a chat but not
    // in an unrelated app, which needs the explicit "facetime audio". "audio" starts one in a call
    // app, yet not during a call or in a chat. "call mom" counts in a call app but not as a link
    // in a chat. Role matters too: "facetime" in Messages counts as a button and not as a menu
    // item.
    const Case cases[] = {
        {"call", "button", Context::other, false, false},
        {"facetime audio", "button", Context::other, false, true},
        {"call", "button", Context::chat, false, true},
        {"call history", "button", Context::chat, false, false},
        {"audio", "button", Context::callApp, false, true},
        {"audio", "button", Context::callApp, true, false},
        {"audio", "button", Context::chat, false, false},
        {"facetime", "menuitem", Context::messages, false, false},
        {"facetime", "button", Context::messages, false, true},
        {"call mom", "link", Context::chat, false, false},
        {"call mom", "link", Context::callApp, false, true},
        {"call", "button", Context::none, false, false},
        {"call", "menubutton", Context::chat, false, false},
        {"dial pad", "button", Context::callApp, false, false},
        {"start a video call", "button", Context::chat, false, true},
        {"huddle", "button", Context::chat, false, true},
        {"start facetime", "button", Context::chat, false, false},
        {"start facetime", "button", Context::messages, false, true},
        {"call mom and dad now", "button", Context::chat, false, false},
    };
    for (const Case& c : cases) EXPECT_EQ(isCallLabel(split(c.words), c.role, c.context, c.inCall), c.calls) << c.words;
    // Unlike the label check, this one takes no role or context, so the words alone decide: the
    // short "call mom" passes and the five-word sentence does not.
    EXPECT_TRUE(isCallWord(split("call mom")));
    EXPECT_FALSE(isCallWord(split("call me back now please")));
}

TEST(CallEvidence, InCall) {
    EXPECT_FALSE(inCall(nullptr));
    // The observation is kept and its elements replaced step by step, so a later expectation sees
    // just the last list assigned.
    auto o = ToviTesting::look({.elements = {element({.id = 1, .role = "button", .label = "End Call"})}});
    EXPECT_TRUE(inCall(&o));
    // Plain text saying "End" is no evidence of a running call.
    o.elements = {element({.id = 1, .role = "statictext", .label = "End"})};
    EXPECT_FALSE(inCall(&o));
    o.elements = {element({.id = 1, .role = "group", .label = "Hang up"})};
    EXPECT_FALSE(inCall(&o));
    // A group is not a control by its role, but a press action makes the same "Hang up" element
    // count. Role and actions therefore both have to be looked at.
    o.elements[0].actions = {"press"};
    EXPECT_TRUE(inCall(&o));
}

TEST(CallEvidence, JunkTitlesRowsGroupsCards) {
    // Times, delivery states and presence notes must be weeded out, or they would be read as a
    // person's name. Empty text counts as junk as well.
    for (const char* junkText : {"10:42", "Yesterday", "Delivered", "Last seen 2 h ago", "Active now", ""})
        EXPECT_TRUE(isJunk(junkText)) << junkText;
    EXPECT_FALSE(isJunk("Jane"));

    auto o = lookOf("Messages");
    // Both the unread count in front and the app name behind are stripped. When the title is just
    // the app name, as in the next case, nothing is left and there is no name.
    o.windowTitle = "(2) Jane Doe - Messages";
    EXPECT_EQ(titleName(o), "Jane Doe");
    o.windowTitle = "Messages";
    EXPECT_EQ(titleName(o), std::nullopt);
    auto other = lookOf("Notes");
    other.windowTitle = "Notes";
    EXPECT_EQ(titleName(other), std::nullopt);

    // The row has no label of its own, so its name has to come from the texts lying inside its 300
    // by 40 frame.
    const auto row = element({.id = 1, .role = "row", .label = "", .frame = {0, 0, 300, 40}});
    // The time comes first in the list and sits highest, at y 2, yet is passed over as junk. Of
    // the remaining texts "Jane Doe" at y 4 wins over the preview "Hello" at y 22.
    auto rows = ToviTesting::look(
        {.elements = {row, element({.id = 2, .role = "statictext", .label = "10:42", .frame = {250, 2, 40, 12}}),
                      element({.id = 3, .role = "statictext", .label = "Jane Doe", .frame = {20, 4, 80, 12}}),
                      element({.id = 4, .role = "statictext", .label = "Hello", .frame = {20, 22, 80, 12}})}});
    EXPECT_EQ(rowName(row, rows), "Jane Doe");
    // With an empty screen the label is the sole source. State words such as "Unread" and "Pinned"
    // are skipped and the first part after them is the name; commas and bars both separate parts.
    // A label made up of states alone gives no name.
    auto labelled = element({.id = 9, .role = "row", .label = "Unread, Jane Doe, Hello there", .frame = {0, 0, 1, 1}});
    auto empty = ToviTesting::look({});
    EXPECT_EQ(rowName(labelled, empty), "Jane Doe");
    labelled.label = "Pinned | Mom | See you";
    EXPECT_EQ(rowName(labelled, empty), "Mom");
    labelled.label = "Unread, Pinned";
    EXPECT_EQ(rowName(labelled, empty), std::nullopt);

    // A group description is a leading name followed by a member list that ends in an ampersand
    // and a last member or a count. Without the ampersand, without the leading name, with a
    // lower-case member or with five members joined by ampersands it is not taken as one. "Unread"
    // may stand in the leading place.
    EXPECT_TRUE(describesGroup("Family, Mom, Dad & Sis"));
    EXPECT_TRUE(describesGroup("Family, Mom & 3 others"));
    EXPECT_TRUE(describesGroup("Unread, Mom, Dad & Sis"));
    EXPECT_FALSE(describesGroup("Family, Mom, Dad"));
    EXPECT_FALSE(describesGroup("Family, Mom & dad"));
    EXPECT_FALSE(describesGroup("Mom & Dad"));
    EXPECT_FALSE(describesGroup("Family, A & B & C & D & E"));

    // A contact card reads as name, town and a two-letter region. A digit in the town, a relation
    // word such as "Mom" in it, or a region written out in full rejects the card, and without the
    // second argument there is no match.
    EXPECT_EQ(cardName("Jane Doe, Springfield, IL", "Jane Doe"), "Jane Doe");
    EXPECT_EQ(cardName("Jane Doe, Springfield 2, IL", "Jane Doe"), std::nullopt);
    EXPECT_EQ(cardName("Jane Doe, Mom Town, IL", "Jane Doe"), std::nullopt);
    EXPECT_EQ(cardName("Jane Doe, Springfield, Ontario", "Jane Doe"), std::nullopt);
    EXPECT_EQ(cardName("Jane Doe, London, UK", "Jane Doe"), "Jane Doe");
    EXPECT_EQ(cardName("Jane Doe, Springfield, IL", std::nullopt), std::nullopt);
    // The country code stays in, so numbers written with and without it differ in length;
    // sameNumber has to allow for that.
    EXPECT_EQ(digits("+1 (555) 123-4567"), "15551234567");
}

TEST(CallEvidence, WhomACallReaches) {
    // A call button inside the conversation row named Mom.
    auto messages = lookOf("Messages");
    // The button at x 260, y 4 lies within the row's 300 by 40 frame, and that is what ties it to
    // Mom.
    messages.elements = {element({.id = 1, .role = "row", .label = "Mom, See you", .frame = {0, 0, 300, 40}}),
                         element({.id = 2, .role = "statictext", .label = "Mom", .frame = {10, 4, 60, 12}}),
                         element({.id = 3, .role = "button", .label = "Call", .frame = {260, 4, 30, 20}})};
    const auto reached = recipients(&messages, &messages.elements[2], false);
    ASSERT_EQ(reached.size(), 1u);
    EXPECT_EQ(reached[0], (Shown{.name = "Mom", .source = S::controlRow, .described = "Mom, See you"}));

    // Inside a search result row the reading goes on to the title and header.
    messages.elements[0].label = "From Mom, see you at 5";
    // The text inside the row changes together with the label, so neither offers plain "Mom" and
    // the title has to supply the name.
    messages.elements[1].label = "From Mom";
    messages.windowTitle = "Mom";
    const auto fromTitle = recipients(&messages, &messages.elements[2], false);
    ASSERT_FALSE(fromTitle.empty());
    EXPECT_EQ(fromTitle[0].source, S::title);
    EXPECT_EQ(fromTitle[0].name, "Mom");

    // The title and the header name the same person once, title first.
    auto chat = lookOf("Messages");
    chat.windowTitle = "Jane Doe";
    // Four elements share the strip near y 12 with the FaceTime button, and the last two lie far
    // below it. "Pay $5" is in the strip but is not a person, and Bob is marked as a side button
    // because his element is a button rather than text.
    chat.elements = {element({.id = 1, .role = "button", .label = "FaceTime", .frame = {600, 10, 30, 20}}),
                     element({.id = 2, .role = "statictext", .label = "Jane Doe", .frame = {300, 12, 80, 14}}),
                     element({.id = 3, .role = "button", .label = "Bob Smith", .frame = {400, 12, 80, 14}}),
                     element({.id = 4, .role = "button", .label = "Pay $5", .frame = {500, 12, 60, 14}}),
                     element({.id = 5, .role = "statictext", .label = "+1 (555) 123-4567", .frame = {0, 300, 90, 14}}),
                     element({.id = 6, .role = "statictext", .label = "Room 12", .frame = {0, 320, 90, 14}})};
    const auto header = recipients(&chat, &chat.elements[0], false);
    ASSERT_EQ(header.size(), 2u);
    EXPECT_EQ(header[0], (Shown{.name = "Jane Doe", .source = S::title}));
    EXPECT_EQ(header[1], (Shown{.name = "Bob Smith", .source = S::header, .sideButton = true}));

    // Asking for numbers adds the phone number from the body, kept as written and placed last.
    // "Room 12" has digits too but is no phone number.
    const auto withNumbers = recipients(&chat, &chat.elements[0], true);
    ASSERT_EQ(withNumbers.size(), 3u);
    EXPECT_EQ(withNumbers[2], (Shown{.name = "+1 (555) 123-4567", .source = S::number}));
    EXPECT_TRUE(recipients(nullptr, nullptr, true).empty());

    // A To field: its value, then the tokens inside it.
    auto compose = lookOf("FaceTime");
    auto to = element({.id = 1, .role = "textfield", .label = "To:", .frame = {0, 0, 400, 30}});
    to.value = "Jane";
    // Bob's frame, from 100 to 140 across and 5 to 25 down, lies inside the field's 400 by 30, so
    // the button is read as a token of that field. No control is passed here.
    compose.elements = {to, element({.id = 2, .role = "button", .label = "Bob", .frame = {100, 5, 40, 20}})};
    const auto fields = recipients(&compose, nullptr, false);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0], (Shown{.name = "Jane", .source = S::toField}));
    EXPECT_EQ(fields[1], (Shown{.name = "Bob", .source = S::toField}));
}

TEST(CallEvidence, SearchNote) {
    const Words mom = split("mom");
    auto o = ToviTesting::look({});
    EXPECT_EQ(searchNote(nullptr, "x", mom, {}, false, "Mom"), std::nullopt);
    EXPECT_EQ(searchNote(&o, "x", mom, {}, false, "Mom"), std::nullopt);
    auto hit = element({.id = 1, .role = "row", .label = "From Mom, see you at 5", .frame = {20.4, 0, 300.9, 40}});
    hit.value = "selected";
    // Left edges 20.4 and 20.7 and widths 300.9 and 300.2 are not equal but agree once the
    // fraction is dropped, and the second row must still be found as the one to click.
    o.elements = {hit, element({.id = 2, .role = "row", .label = "Mom", .frame = {20.7, 50, 300.2, 40}})};
    EXPECT_EQ(searchNote(&o, "The result", mom, {}, false, "Mom"),
              "The result is not who the person asked to call: the \"From Mom, \u2026\" result opens the chat that "
              "message is in. Click the row named \"Mom\" instead, then call.");
    // With no row named Mom left to point at, the advice falls back to a general row and uses the
    // wording passed as the last argument.
    o.elements[1].label = "Dad";
    EXPECT_EQ(searchNote(&o, "The result", mom, {}, false, "your mom"),
              "The result is not who the person asked to call: the \"From Mom, \u2026\" result opens the chat that "
              "message is in. Click the conversation or contact row for your mom instead, then call.");
}

}  // namespace
}  // namespace ToviReflex
