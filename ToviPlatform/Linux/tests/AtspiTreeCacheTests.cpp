// The kept trees' rules on their own: what an event spoils, what a read
// that began before an event may keep, and what a lost listener forgets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToviPlatform/Linux/AtspiTreeCache.h"

namespace ToviPlatform::Linux::Atspi {
namespace {

const std::string app = ":1.7";

ObjectRef at(const std::string& path) { return {app, path}; }

KeptNode node(std::vector<std::string> children = {}) {
    KeptNode n;
    n.role = 62;
    n.name = "name";
    n.children = std::vector<ObjectRef>{};
    for (const auto& c : children) n.children->push_back(at(c));
    return n;
}

// A window holding a panel holding a button, and a label beside the panel.
struct Kept {
    TreeCache cache;
    Kept() {
        const auto since = cache.mark();
        cache.keep(at("/w"), node({"/panel", "/label"}), since);
        cache.keep(at("/panel"), node({"/button"}), since);
        cache.keep(at("/button"), node(), since);
        cache.keep(at("/label"), node(), since);
    }
    [[nodiscard]] std::vector<std::string> left() {
        std::vector<std::string> out;
        for (const char* p : {"/w", "/panel", "/button", "/label"})
            if (cache.find(at(p))) out.emplace_back(p);
        return out;
    }
};

using Paths = std::vector<std::string>;

TEST(AtspiTreeCache, AnEventForgetsItsAccessibleAndWhatIsUnderIt) {
    struct Case {
        std::string path, event;
        Paths left;
    };
    const Case cases[] = {
        {"/panel", "object:state-changed:sensitive", {"/w", "/label"}},
        {"/panel", "object:children-changed:add", {"/w", "/label"}},
        {"/button", "object:text-changed:insert", {"/w", "/panel", "/label"}},
        {"/label", "window:activate", {"/w", "/panel", "/button"}},
        {"/w", "object:state-changed:showing", {}},
        // A name may be another's (a label's buddy): the whole app goes.
        {"/label", "object:property-change:accessible-name", {}},
        {"/label", "object:property-change:accessible-parent", {}},
        // An event on an accessible not kept, or of no known class.
        {"/menu", "object:state-changed:showing", {}},
        {"/label", "document:load-complete", {}},
    };
    for (const auto& c : cases) {
        Kept k;
        k.cache.heard(app, c.path, c.event);
        EXPECT_EQ(k.left(), c.left) << c.path << " " << c.event;
    }
}

TEST(AtspiTreeCache, AReadThatBeganBeforeAnEventKeepsNothingItTouched) {
    Kept k;
    const auto since = k.cache.mark();
    k.cache.heard(app, "/button", "object:state-changed:checked");
    EXPECT_TRUE(k.cache.changedSince(at("/button"), since));
    EXPECT_FALSE(k.cache.changedSince(at("/label"), since));
    k.cache.keep(at("/button"), node(), since);
    EXPECT_FALSE(k.cache.find(at("/button")));
    // Read after the event, it is kept.
    k.cache.keep(at("/button"), node(), k.cache.mark());
    EXPECT_TRUE(k.cache.find(at("/button")));
}

TEST(AtspiTreeCache, AnEventOfAnAppNotKeptSpoilsTheReadsInFlight) {
    TreeCache cache;
    const auto since = cache.mark();
    cache.heard(app, "/w", "object:children-changed:add");
    cache.keep(at("/w"), node(), since);
    EXPECT_FALSE(cache.find(at("/w")));
}

TEST(AtspiTreeCache, ALostListenerForgetsItsAppOrEverything) {
    Kept k;
    const auto since = k.cache.mark();
    k.cache.forgetApp(app);
    EXPECT_TRUE(k.left().empty());
    EXPECT_TRUE(k.cache.changedSince(at("/w"), since));
    Kept all;
    const ObjectRef other{":1.9", "/w"};
    all.cache.keep(other, node(), all.cache.mark());
    const auto before = all.cache.mark();
    all.cache.forgetAll();
    EXPECT_TRUE(all.left().empty());
    EXPECT_FALSE(all.cache.find(other));
    all.cache.keep(other, node(), before);
    EXPECT_FALSE(all.cache.find(other));
}

TEST(AtspiTreeCache, ALaterReadAddsToWhatIsKept) {
    TreeCache cache;
    KeptNode first = node();
    first.description.reset();
    cache.keep(at("/w"), first, cache.mark());
    KeptNode second;
    second.role = 62;
    second.description = "told";
    cache.keep(at("/w"), second, cache.mark());
    const auto kept = cache.find(at("/w"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->name, "name");
    EXPECT_EQ(kept->description, "told");
    EXPECT_TRUE(kept->children);
}

// Children read anew that differ from those kept (Qt tells no deleted
// child): the accessible and what was kept under it go, nothing else.
TEST(AtspiTreeCache, ChildrenReadAnewForgetWhatWasKeptUnder) {
    Kept k;
    const auto since = k.cache.mark();
    k.cache.forgetUnder(at("/panel"));
    EXPECT_EQ(k.left(), (Paths{"/w", "/label"}));
    EXPECT_TRUE(k.cache.changedSince(at("/button"), since));
}

// A tree that names itself among its children is forgotten once, not forever.
TEST(AtspiTreeCache, ACycleOfChildrenIsForgottenInOnePass) {
    TreeCache cache;
    const auto since = cache.mark();
    cache.keep(at("/a"), node({"/b"}), since);
    cache.keep(at("/b"), node({"/a", "/b"}), since);
    cache.heard(app, "/a", "object:state-changed:focused");
    EXPECT_FALSE(cache.find(at("/a")));
    EXPECT_FALSE(cache.find(at("/b")));
}

}  // namespace
}  // namespace ToviPlatform::Linux::Atspi
