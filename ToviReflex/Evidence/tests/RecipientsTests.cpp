/*
 * Checks how email addresses are read from recipient fields, request text and mailto links, and
 * what is decided when they differ from what the person asked for. Addresses that the request
 * names raise no objection, readable ones that it does not name lead to a question listing them,
 * and a list that cannot be read is refused. The later tests rest on the earlier readings: typing
 * into a field, sending what is on screen and opening a link all compare addresses found with
 * addresses requested.
 */
#include <gtest/gtest.h>

#include "ToviReflex/Evidence/Recipients.h"
#include "ToviReflex/Evidence/internal/RecipientsReading.h"
#include "ToviTesting/Looks.h"

namespace ToviReflex {
namespace {

using namespace Recipients;
using ToviTesting::element;
using Strings = std::vector<std::string>;

// Compared as part of the whole verdict in the review and link tests, so a change to the wording
// must be made here too.
const char* kRefusal = "I could not verify the recipient list. Enter the addresses manually.";

// The label decides which kind of field this is, so the same helper also makes Cc, Bcc and Subject
// fields. Give a second field in the same look its own id.
ToviCore::UIElementInfo toField(std::string label, std::string value, std::int64_t id = 1) {
    return element({.id = id,
                    .role = "textfield",
                    .label = std::move(label),
                    .value = std::move(value),
                    .frame = {0, 0, 300, 20}});
}

TEST(Recipients, AddressesOfAField) {
    EXPECT_EQ(addresses("Jane Doe <Jane@Example.com>, bob@example.org"),
              (Strings{"jane@example.com", "bob@example.org"}));
    // An at sign in the display name makes it unclear which address is meant, so the entry is not
    // read.
    EXPECT_EQ(addresses("Jane@Doe <jane@example.com>"), Strings{});
    EXPECT_EQ(addresses("jane@example.com bob@example.org"), Strings{});
    EXPECT_EQ(addresses("jane@example.com, Bob"), Strings{});
    EXPECT_EQ(addresses("jane@example.com\nbob@example.org"), Strings{});
    EXPECT_EQ(addresses("jane@example.com\tbob@example.org"), Strings{});
    EXPECT_EQ(addresses("no address"), Strings{});
    // A domain without a dot does not count as an address.
    EXPECT_EQ(addresses("jane@localhost"), Strings{});
    EXPECT_EQ(addresses(" jane@example.com ; ; bob@example.org"), (Strings{"jane@example.com", "bob@example.org"}));
}

// The flag says whether addresses asked for as bcc are included. An address after "about" belongs
// to the subject matter and is left out, and a "but not" empties the whole set, Jane included.
TEST(Recipients, AddressesARequestAsksFor) {
    using Set = std::set<std::string>;
    EXPECT_EQ(requestedAddresses("email jane@example.com and bob@example.org", false),
              (Set{"jane@example.com", "bob@example.org"}));
    EXPECT_EQ(requestedAddresses("email jane@example.com, bcc bob@example.org", false), Set{"jane@example.com"});
    EXPECT_EQ(requestedAddresses("email jane@example.com, bcc bob@example.org", true),
              (Set{"jane@example.com", "bob@example.org"}));
    EXPECT_EQ(requestedAddresses("email jane@example.com but not bob@example.org", true), Set{});
    EXPECT_EQ(requestedAddresses("email jane@example.com about the trip with bob@example.org", false),
              Set{"jane@example.com"});
    EXPECT_EQ(requestedAddresses("Mail Jane@Example.com", false), Set{"jane@example.com"});
}

TEST(Recipients, OutsideTheRequest) {
    const char* task = "write to jane@example.com";
    EXPECT_FALSE(outsideRequest("Jane <jane@example.com>", task, false));
    EXPECT_TRUE(outsideRequest("bob@example.org", task, false));
    EXPECT_TRUE(outsideRequest("jane@example.com\n", task, false));  // unreadable counts as outside
    EXPECT_FALSE(outsideRequest("Jane", task, false));               // no at sign: not this check's
    // With no address in the request there is nothing to match, so even a well-formed one is
    // outside.
    EXPECT_TRUE(outsideRequest("jane@example.com", "write to jane", false));
    // The last line that names an address is the request.
    EXPECT_TRUE(outsideRequest("jane@example.com", "write to jane@example.com\nno, use bob@example.org", false));
}

TEST(Recipients, Review) {
    const Judged general = review(std::nullopt);
    // Stops the test here if there is no question, since the lines below read through this
    // pointer.
    ASSERT_NE(general.verdict.confirmRequest(), nullptr);
    EXPECT_EQ(general.verdict.confirmRequest()->question, "Continue with the recipients shown in To, Cc and Bcc?");
    EXPECT_EQ(general.verdict.confirmRequest()->reason, "At least one address or recipient field needs your review.");
    EXPECT_EQ(general.verdict.confirmRequest()->onDecline,
              "Ask for the correct recipient. Do not guess an email address.");
    EXPECT_TRUE(general.evenAutonomous);
    EXPECT_EQ(general.note, "Ask for the correct recipient. Do not guess an email address.");

    // The question lists the addresses lower-cased and sorted, not in the order of the field.
    const Judged listed = review("b@example.com, A@example.com");
    ASSERT_NE(listed.verdict.confirmRequest(), nullptr);
    EXPECT_EQ(listed.verdict.confirmRequest()->question, "Use these email recipients? a@example.com, b@example.com");

    // Builds twenty addresses that are well formed one by one, so the refusal below comes from the
    // length of the list and not from its spelling.
    std::string many;
    for (int i = 0; i < 20; ++i) many += (i ? ", " : "") + std::string("someone") + std::to_string(i) + "@example.com";
    const Judged tooLong = review(many);
    EXPECT_EQ(tooLong.verdict, ToviCore::GateVerdict::deny(kRefusal));
    EXPECT_TRUE(tooLong.evenAutonomous);
    EXPECT_EQ(tooLong.note, std::nullopt);
    EXPECT_EQ(review("Bob").verdict, ToviCore::GateVerdict::deny(kRefusal));
}

// An empty optional means no objection. Bob is asked for as bcc, so his address passes in the Bcc
// field but raises a question in To. A name without an at sign, a field that takes no recipients
// and a missing field are let through.
TEST(Recipients, Entering) {
    const auto to = toField("To", "");
    const auto bcc = toField("Bcc", "");
    const auto subject = toField("Subject", "");
    const char* task = "email jane@example.com, bcc bob@example.org";
    EXPECT_EQ(entering("Jane", &to, task), std::nullopt);
    EXPECT_EQ(entering("jane@example.com", &to, task), std::nullopt);
    EXPECT_EQ(entering("bob@example.org", &subject, task), std::nullopt);
    EXPECT_EQ(entering("bob@example.org", &bcc, task), std::nullopt);
    // Must hold before the next check reads the verdict out of the optional.
    ASSERT_TRUE(entering("bob@example.org", &to, task));
    EXPECT_EQ(entering("bob@example.org", &to, task)->verdict.confirmRequest()->question,
              "Use these email recipients? bob@example.org");
    EXPECT_EQ(entering("bob@example.org", nullptr, task), std::nullopt);
}

TEST(Recipients, Sending) {
    EXPECT_FALSE(sending(nullptr, "email jane@example.com"));
    auto look = ToviTesting::look({.elements = {toField("To", "Jane")}});
    EXPECT_TRUE(sending(&look, "email jane@example.com"));  // a name without an address
    EXPECT_FALSE(sending(&look, "email jane"));             // no at sign anywhere
    // Bob in Cc is enough to object, although To matches the request.
    look.elements = {toField("To", "jane@example.com"), toField("Cc", "bob@example.org", 2)};
    EXPECT_TRUE(sending(&look, "email jane@example.com"));
    EXPECT_FALSE(sending(&look, "email jane@example.com and bob@example.org"));
    auto secure = toField("To", "eve@example.net", 3);
    // The value of a secure field is left out of the comparison: Eve is not in the request, yet
    // sending raises nothing.
    secure.secure = true;
    look.elements = {toField("To", "jane@example.com"), secure};
    EXPECT_FALSE(sending(&look, "email jane@example.com"));
}

TEST(Recipients, Opening) {
    const char* task = "email jane@example.com";
    EXPECT_EQ(opening("https://example.com", task), std::nullopt);
    EXPECT_EQ(opening("mailto:", task), std::nullopt);
    EXPECT_EQ(opening("mailto:?subject=Hi", task), std::nullopt);
    EXPECT_EQ(opening("mailto:jane@example.com?subject=Hi", task), std::nullopt);
    // The scheme matches in any letter case.
    EXPECT_EQ(opening("MAILTO:jane@example.com", task), std::nullopt);
    // %40 is decoded to an at sign and cc counts as a recipient, so Bob is found. The question
    // then names the full list, Jane included, not just the address that was not asked for.
    const auto other = opening("mailto:jane@example.com?cc=bob%40example.org", task);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->verdict.confirmRequest()->question,
              "Use these email recipients? bob@example.org, jane@example.com");
    // Refused rather than asked about, because the list cannot be read: no address, an encoded
    // line break, a host in place of a recipient, a broken percent escape, and a good address
    // beside a bare name.
    for (const char* refused : {"mailto:jane", "mailto:jane@example.com%0Abob@example.org", "mailto://host/x",
                                "mailto:jane@example.com?cc=%zz", "mailto:jane@example.com,bob"})
        EXPECT_EQ(
            opening(refused, task),
            (Judged{.verdict = ToviCore::GateVerdict::deny(kRefusal), .evenAutonomous = true, .note = std::nullopt}))
            << refused;
}

}  // namespace
}  // namespace ToviReflex
