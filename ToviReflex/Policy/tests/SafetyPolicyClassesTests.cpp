/*
 * Checks how the policy sorts apps, pages, fields and hosts into classes such as chat, mail,
 * editor, payment page or local address. Most tests are tables: each row builds a look from an
 * app, an address and a title, and the static predicates are asked about it. The host tests work
 * on bare strings instead. The last test joins the two ends, going from a Gmail row's recognition
 * to the verdict on clicking it.
 */
#include <gtest/gtest.h>

#include "ToviReflex/Policy/SafetyPolicy.h"
#include "ToviReflex/Policy/tests/PolicyFixtures.h"

using namespace ToviReflex;
using namespace ToviReflex::PolicyFixtures;

TEST(SafetyPolicyClasses, ChatAndMailByAppAddressOrTitle) {
    struct Case {
        ToviCore::AppInfo front;
        std::optional<std::string> url;
        std::string title;
        bool chat, mail, mailApp;
    } cases[] = {
        {app("Slack"), std::nullopt, "", true, false, false},
        {app("Microsoft Outlook"), "https://example.com", "", false, true, true},
        {safari(), std::nullopt, "Slack | general", true, false, false},
        {safari(), "https://example.com", "Slack | general", false, false, false},
        {safari(), "https://outlook.office.com/mail/inbox", "", false, true, true},
        {safari(), "https://mail.google.com/mail/u/0/#inbox", "", false, true, true},
        {safari(), "https://www.icloud.com/mail/", "", false, true, true},
        {safari(), "https://www.icloud.com/mailbox", "", false, true, false},
        {safari(), "https://notmail.google.com.evil.io/", "", false, true, false},
        {safari(), "https://app.slack.com/client/T1", "", true, false, false},
        {safari(), std::nullopt, "Inbox - Gmail", false, true, false},
        {textEdit(), std::nullopt, "Slack notes", false, false, false},
    };
    // The failure text names app, address and title, because the rows have no other label and a
    // failing row does not stop the later ones.
    for (const auto& c : cases) {
        const auto o = look({.app = c.front, .windowTitle = c.title, .url = c.url});
        EXPECT_EQ(SafetyPolicy::isChat(&o), c.chat) << c.front.name << " " << c.url.value_or("-") << " " << c.title;
        EXPECT_EQ(SafetyPolicy::isMail(&o), c.mail) << c.front.name << " " << c.url.value_or("-") << " " << c.title;
        EXPECT_EQ(SafetyPolicy::isMailApp(&o), c.mailApp) << c.front.name << " " << c.url.value_or("-");
    }
    // Without a look there is nothing to classify, and the answer is no instead of a crash.
    EXPECT_FALSE(SafetyPolicy::isChat(nullptr));
    EXPECT_FALSE(SafetyPolicy::isMail(nullptr));
}

// The part after "#" tells a list from an open message: "#inbox/p2" is still a list, while a long
// identifier after "#inbox/" is one message. A compose or "view=cm" parameter also rules the list
// out, and so does a missing "#" part.
TEST(SafetyPolicyClasses, GmailListAddresses) {
    struct Case {
        std::string url;
        bool list;
    } cases[] = {
        {"https://mail.google.com/mail/u/0/#inbox", true},
        {"https://mail.google.com/mail/u/0/#inbox/p2", true},
        {"https://mail.google.com/mail/#label/Work", true},
        {"https://mail.google.com/mail/u/0/#inbox?compose=new", false},
        {"https://mail.google.com/mail/u/0/#inbox/FMfcgzGxyzABCDEFGHIJKLMN", false},
        {"https://mail.google.com/mail/u/0/?view=cm#inbox", false},
        {"https://mail.google.com/calendar/#inbox", false},
        {"https://mail.google.com/mail/u/0/", false},
    };
    for (const auto& c : cases) {
        const auto o = look({.app = safari(), .url = c.url});
        EXPECT_EQ(SafetyPolicy::isGmailList(&o), c.list) << c.url;
    }
    // The address is a valid list address, so only the app, which is no browser, can turn the
    // answer to no.
    const auto notBrowser = look({.app = app("Mail"), .url = "https://mail.google.com/mail/u/0/#inbox"});
    EXPECT_FALSE(SafetyPolicy::isGmailList(&notBrowser));
}

TEST(SafetyPolicyClasses, EditorsTerminalsAndXcode) {
    // The name "Whatever IDE" means nothing to the policy, so the bundle identifier alone has to
    // carry the match, both as an editor and as a host of a terminal.
    EXPECT_TRUE(SafetyPolicy::isEditor(app("Whatever IDE", "com.jetbrains.goland")));
    EXPECT_TRUE(SafetyPolicy::hostsTerminal(app("Whatever IDE", "com.jetbrains.goland")));
    // The other way round, a name without a bundle is enough.
    EXPECT_TRUE(SafetyPolicy::isEditor(app("Cursor")));
    EXPECT_FALSE(SafetyPolicy::isEditor(textEdit()));
    EXPECT_FALSE(SafetyPolicy::isEditor(std::nullopt));
    EXPECT_TRUE(SafetyPolicy::isTerminalApp(app("iTerm2")));
    EXPECT_TRUE(SafetyPolicy::isTerminalApp(app("x", "com.mitchellh.ghostty")));
    EXPECT_TRUE(SafetyPolicy::hostsTerminal(terminalApp()));
    EXPECT_TRUE(SafetyPolicy::isXcode(app("Something", "com.apple.dt.Xcode")));
    EXPECT_TRUE(SafetyPolicy::isXcode(app("XCODE")));
    EXPECT_FALSE(SafetyPolicy::isXcode(std::nullopt));
    // The exact sizes are pinned, so adding or removing a table entry fails here until the number
    // is changed too.
    EXPECT_EQ(SafetyPolicy::terminalNames().size(), 13u);
    EXPECT_EQ(SafetyPolicy::terminalBundles().size(), 14u);
    EXPECT_EQ(SafetyPolicy::editorNames().size(), 30u);
}

TEST(SafetyPolicyClasses, SearchLikeFieldsAndComposers) {
    const auto o = look({.app = safari()});
    // "To" is matched as a word and not as a beginning: "To:" counts, "Today's note" below does
    // not.
    EXPECT_TRUE(SafetyPolicy::isSearchLike(element({.id = 1, .role = "textfield", .label = "To:"}), &o));
    EXPECT_TRUE(SafetyPolicy::isSearchLike(element({.id = 1, .role = "searchfield", .label = "Anything"}), &o));
    EXPECT_TRUE(
        SafetyPolicy::isSearchLike(element({.id = 1, .role = "textfield", .label = "Address and search bar"}), &o));
    EXPECT_FALSE(SafetyPolicy::isSearchLike(element({.id = 1, .role = "textfield", .label = "Today's note"}), &o));
    // With an empty label the value decides. "example.com/page" reads as an address, but an "@" or
    // a space in the value speaks against it.
    EXPECT_TRUE(SafetyPolicy::isSearchLike(
        element({.id = 1, .role = "textfield", .label = "", .value = "example.com/page", .frame = {}}), &o));
    EXPECT_FALSE(SafetyPolicy::isSearchLike(
        element({.id = 1, .role = "textfield", .label = "", .value = "me@example.com", .frame = {}}), &o));
    EXPECT_FALSE(SafetyPolicy::isSearchLike(
        element({.id = 1, .role = "textfield", .label = "", .value = "two words.here", .frame = {}}), &o));
    // A label that says something else wins over the value, so "example.com" inside a field called
    // "Notes" is plain text.
    EXPECT_FALSE(SafetyPolicy::isSearchLike(
        element({.id = 1, .role = "textfield", .label = "Notes", .value = "example.com", .frame = {}}), &o));
    EXPECT_TRUE(SafetyPolicy::isComposer(element({.id = 1, .role = "textarea", .label = "Message #general"})));
    // The label is the same as above; only the role differs, and static text cannot be written in.
    EXPECT_FALSE(SafetyPolicy::isComposer(element({.id = 1, .role = "statictext", .label = "Message #general"})));
    EXPECT_FALSE(SafetyPolicy::isComposer(element({.id = 1, .role = "textarea", .label = "Notes"})));
}

// Payment and checkout are separate answers, and no row here has both. Checkout can come from the
// path ("/cart"), the host ("pay.example.com") or the title, but "Cartography" shows that a title
// merely starting with "cart" is not enough.
TEST(SafetyPolicyClasses, PaymentAndCheckoutPages) {
    struct Case {
        std::optional<ToviCore::AppInfo> front;
        std::optional<std::string> url;
        std::string title;
        bool payment, checkout;
    } cases[] = {
        {app("Venmo"), std::nullopt, "", true, false},
        {safari(), "https://www.paypal.com/myaccount", "", true, false},
        {safari(), "https://shop.example.com/cart?id=3", "", false, true},
        {safari(), "https://pay.example.com/", "", false, true},
        {safari(), "https://example.com", "Review and place your order", false, true},
        {safari(), "https://example.com", "Billing details", false, true},
        {safari(), "https://example.com", "Cartography", false, false},
        {safari(), "https://example.com", "", false, false},
    };
    for (const auto& c : cases) {
        const auto o = look({.app = c.front, .windowTitle = c.title, .url = c.url});
        EXPECT_EQ(SafetyPolicy::isPaymentService(&o), c.payment) << c.url.value_or("-") << c.title;
        EXPECT_EQ(SafetyPolicy::isCheckoutPage(&o), c.checkout) << c.url.value_or("-") << c.title;
    }
    EXPECT_FALSE(SafetyPolicy::isPaymentService(nullptr));
    EXPECT_FALSE(SafetyPolicy::isCheckoutPage(nullptr));
}

TEST(SafetyPolicyWeb, HostsAndAddresses) {
    // Four things go at once: outer spaces, brackets, the zone after "%" and upper case. Trailing
    // dots are dropped as well, and a host of nothing but dots leaves no host at all.
    EXPECT_EQ(SafetyPolicy::normalizedHost(std::string(" [FE80::1%en0] ")), "fe80::1");
    EXPECT_EQ(SafetyPolicy::normalizedHost(std::string("Example.COM..")), "example.com");
    EXPECT_EQ(SafetyPolicy::normalizedHost(std::string("...")), std::nullopt);
    // In the short form the last number fills all remaining bytes: 127.1 is 127 in the top byte
    // and 1 in the lower three, 0x7F000001. The same address written as one hexadecimal number
    // gives the same value.
    EXPECT_EQ(SafetyPolicy::ipv4Address("127.1"), 0x7F000001u);
    EXPECT_EQ(SafetyPolicy::ipv4Address("0x7f000001"), 0x7F000001u);
    EXPECT_EQ(SafetyPolicy::ipv4Address("1.2.3.4.5"), std::nullopt);
    EXPECT_EQ(SafetyPolicy::ipv4Address("0X7F.1"), std::nullopt);
    EXPECT_EQ(SafetyPolicy::ipv4Address("1g.2"), std::nullopt);
    struct V4 {
        std::string text;
        bool local;
    } v4[] = {{"100.64.0.1", true},   {"100.127.255.255", true}, {"100.128.0.0", false}, {"172.31.0.1", true},
              {"172.32.0.1", false},  {"169.254.1.1", true},     {"169.253.1.1", false}, {"8.8.8.8", false},
              {"192.168.10.1", true}, {"0.1.2.3", true}};
    // The parse result is dereferenced unchecked, so each text in the table has to be a valid
    // address.
    for (const auto& c : v4)
        EXPECT_EQ(SafetyPolicy::isLocalOrPrivateIPv4(*SafetyPolicy::ipv4Address(c.text)), c.local) << c.text;
    struct V6 {
        std::string text;
        bool local;
    } v6[] = {{"::1", true},     {"::", true},      {"::ffff:192.168.0.1", true}, {"::ffff:8.8.8.8", false},
              {"fe80::1", true}, {"fd00::1", true}, {"fec0::1", false},           {"2001:db8::1", false}};
    for (const auto& c : v6) EXPECT_EQ(SafetyPolicy::isLocalOrPrivateIPv6(c.text), c.local) << c.text;
}

TEST(SafetyPolicyWeb, LocalHostsAndWildcardNames) {
    struct Case {
        std::string host;
        bool local;
    } cases[] = {
        {"localhost", true},
        {"api.localhost", true},
        {"printer.local", true},
        {"router.lan", true},
        {"box.tail1234.ts.net", true},
        {"10.0.0.5", true},
        {"10.0.0.5.example", true},
        {"192-168-1-20.nip.io", true},
        {"app-10-0-0-1.sslip.io", true},
        {"fe80--1.sslip.io", true},
        {"7f000001.nip.io", true},
        {"nip.io", false},
        {"anything.lvh.me", true},
        {"intranet", true},
        {"example.com", false},
        {"8-8-8-8.nip.io", false},
        {"::1", true},
    };
    for (const auto& c : cases) EXPECT_EQ(SafetyPolicy::isLocalOrPrivateHost(c.host), c.local) << c.host;
    // A bare address does not embed one; something has to follow it in the name.
    EXPECT_FALSE(SafetyPolicy::embedsLocalAddress("10.0.0.5"));
    EXPECT_TRUE(SafetyPolicy::embedsLocalAddress("10.0.0.5.example"));
}

TEST(SafetyPolicyWeb, CodePagesAndChatPages) {
    struct Case {
        std::optional<std::string> url;
        bool code, chatOrMail;
    } cases[] = {
        {"http://localhost:3000/", true, false},
        {"https://colab.research.google.com/drive/1", true, false},
        {"https://www.kaggle.com/code/x", true, false},
        {"https://www.kaggle.com/codes", false, false},
        {"chrome://settings", false, false},
        {"ftp://intranet/", false, false},
        {"ftp://build.lan/", true, false},
        {"https://www.linkedin.com/messaging/thread/1", false, true},
        {"https://www.linkedin.com/feed", false, false},
        {"https://mail.google.com/mail/u/0/#inbox", false, true},
        {"https://example.com", false, false},
        {std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        const auto o = look({.app = safari(), .url = c.url});
        EXPECT_EQ(SafetyPolicy::isWebCodePage(&o), c.code) << c.url.value_or("-");
        EXPECT_EQ(SafetyPolicy::isWebChatOrMail(&o), c.chatOrMail) << c.url.value_or("-");
    }
    // The same localhost address as in the first row, shown by an app that is no browser.
    const auto notBrowser = look({.app = textEdit(), .url = "http://localhost:3000/"});
    EXPECT_FALSE(SafetyPolicy::isWebCodePage(&notBrowser));
}

TEST(SafetyPolicyClasses, GmailMessageRows) {
    const std::string inbox = "https://mail.google.com/mail/u/0/#inbox";
    // The row spans 0 to 1000 across and 100 to 130 down, so the link, 10 to 810 and 102 to 128,
    // lies wholly inside it. That enclosure is what the last case takes away.
    auto row = element({.id = 1, .role = "row", .label = "", .frame = {0, 100, 1000, 30}});
    auto link = element({.id = 2,
                         .role = "link",
                         .label = "Alice Example, Quarterly report draft for review, 10:42 AM",
                         .frame = {10, 102, 800, 26}});
    auto o = look({.app = safari(), .url = inbox, .elements = {row, link}});
    EXPECT_TRUE(SafetyPolicy::isMailMessageRow(o.elements[1].label, "link", &o.elements[1], &o));
    // Five words or fewer are no message row.
    EXPECT_FALSE(SafetyPolicy::isMailMessageRow("Alice, report, 10:42", "link", &o.elements[1], &o));
    // An opened message on screen (a Reply control) means the list is not what is clicked.
    auto opened = o;
    // The element pointer is taken from this copy after the insertion, since growing the vector
    // can move its elements.
    opened.elements.push_back(element({.id = 3, .role = "button", .label = "Reply", .frame = {0, 0, 50, 20}}));
    EXPECT_FALSE(SafetyPolicy::isMailMessageRow(o.elements[1].label, "link", &opened.elements[1], &opened));
    // A cut element list proves nothing.
    auto cut = o;
    cut.elementsTruncated = true;
    EXPECT_FALSE(SafetyPolicy::isMailMessageRow(o.elements[1].label, "link", &cut.elements[1], &cut));
    // Not a link, or no row around it.
    EXPECT_FALSE(SafetyPolicy::isMailMessageRow(o.elements[1].label, "button", &o.elements[1], &o));
    auto noRow = look({.app = safari(), .url = inbox, .elements = {link}});
    EXPECT_FALSE(SafetyPolicy::isMailMessageRow(link.label, "link", &noRow.elements[0], &noRow));
    // A message row opens the message: clicking it is allowed even though its words say "review".
    const SafetyPolicy p(Autonomy::careful, "Juniper");
    // The click names the link by its identifier, 2, whereas the checks above point at it by its
    // index, 1.
    EXPECT_TRUE(p.assess(ToviCore::Action::Click{ToviCore::Target::element(2)}, &o, "", std::nullopt).isAllow());
}
