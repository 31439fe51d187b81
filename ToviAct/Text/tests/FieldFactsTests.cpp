// Field facts read from the simulated desktop: a plain field, a secure one
// (never read), the editable element under a target, selections, and where
// the focus is against the field that was meant.
#include <gtest/gtest.h>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Core/tests/ActDesk.h"
#include "ToviAct/Text/FieldFacts.h"
#include "ToviPlatform/Desktop/AXNames.h"

namespace ToviAct {
namespace {

using Testing::ActDesk;
namespace P = ToviPlatform;
namespace AX = ToviAX::AX;

// The group holds the focused name field and the label, while the secure field hangs directly on
// the window. The secure field's frame lies within the group's frame all the same, so being a
// child of the group and lying over it are different things here.
ToviSim::Scene form() {
    auto scene = ToviSim::Scene::standard();
    auto& app = scene.addApp(ToviSim::AppSpec::make("Form", "com.example.form", "form"));
    app.frontmost = true;
    auto& w = app.addWindow(ToviSim::WindowSpec::make("Sign in", P::makeRect(100, 100, 600, 400), "w"));
    auto& group = w.add(ToviSim::NodeSpec::group().withKey("box").withFrame(P::makeRect(110, 130, 400, 200)));
    group.add(ToviSim::NodeSpec::textField("name", "Sam").withFrame(P::makeRect(120, 140, 200, 24)).focusedNode());
    group.add(ToviSim::NodeSpec::staticText("Password").withKey("label").withFrame(P::makeRect(120, 180, 80, 20)));
    w.add(ToviSim::NodeSpec::secureField("secret", "hunter2").withFrame(P::makeRect(120, 210, 200, 24)));
    return scene;
}

TEST(FieldFacts, ReadsAFieldAndNeverASecureOnesValue) {
    ActDesk desk(form());
    const auto name = desk.sim->axElement("name");
    const auto info = FieldFacts::fieldInfo(name);
    EXPECT_EQ(info.role, "AXTextField");
    EXPECT_FALSE(info.secure);
    EXPECT_EQ(info.value, "Sam");
    EXPECT_EQ(info.frame, (ToviCore::Rect{120, 140, 200, 24}));
    EXPECT_FALSE(info.isWeb);
    const auto reading = FieldFacts::reading(name, false);
    EXPECT_EQ(reading.value, "Sam");

    const auto secret = FieldFacts::fieldInfo(desk.sim->axElement("secret"));
    EXPECT_TRUE(secret.secure);
    // The value is absent rather than empty, so a caller can tell a field that was not read from
    // one that has no text.
    EXPECT_EQ(secret.value, std::nullopt);
    // The flag is true here, unlike in the plain field's reading above, and the secure field still
    // yields nothing.
    EXPECT_EQ(FieldFacts::reading(desk.sim->axElement("secret"), true), FieldReading::none());
    // No element is valid input: it gives facts without a role instead of failing.
    EXPECT_EQ(FieldFacts::fieldInfo(std::nullopt).role, std::nullopt);
}

TEST(FieldFacts, EditableAncestorsSameFieldsAndFocus) {
    ActDesk desk(form());
    const auto name = desk.sim->axElement("name");
    // The search starts at the element itself, so an editable field is its own answer. The label
    // below has only the group and the window above it, neither of them editable, and gives
    // nothing.
    EXPECT_EQ(FieldFacts::editableAncestor(name), name);
    EXPECT_EQ(FieldFacts::editableAncestor(desk.sim->axElement("label")), std::nullopt);
    EXPECT_TRUE(FieldFacts::isSame(name, name));
    EXPECT_FALSE(FieldFacts::isSame(name, desk.sim->axElement("secret")));

    const auto focused = FieldFacts::focusedElement(desk.pid("form"));
    // Has to be an ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(focused);
    EXPECT_TRUE(FieldFacts::isSame(*focused, name));
    const auto window = AX::element(name, P::AXAttr::window);
    // The wanted element is the group, not the field that has the focus. The two are therefore not
    // the same element, and the match has to come from the field lying inside the group. The point
    // (150, 150) is within both frames.
    const auto facts = FieldFacts::focusFacts(focused, FocusTarget{.wanted = desk.sim->axElement("box"),
                                                                   .role = "AXGroup",
                                                                   .window = window,
                                                                   .point = ToviCore::Point{150, 150}});
    EXPECT_TRUE(facts.sameWindow);
    EXPECT_TRUE(facts.insideWanted) << "the focused field lies inside the group";
    EXPECT_TRUE(facts.focusedEditable);
    EXPECT_TRUE(facts.wantedAlive);
    // Containment has a direction: the group contains the field, and the reverse must stay false.
    EXPECT_FALSE(facts.focusedContainsWanted);
    EXPECT_TRUE(FocusMatch::accepts(facts));

    (void)AX::set(name, P::AXAttr::selectedTextRange, P::AttributeValue(P::TextRange{0, 3}));
    // The selection starts at 0 and is 3 long, the whole of "Sam". A length of 2 is rejected next,
    // so the selection must match the length exactly and not merely reach it.
    EXPECT_TRUE(FieldFacts::selectionCovers(name, 3));
    EXPECT_FALSE(FieldFacts::selectionCovers(name, 2));
}

}  // namespace
}  // namespace ToviAct
