// The AT-SPI replies read as plain values, whatever shape an app sends, and
// the role table read in the system's words.
#include <atspi/atspi-constants.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <vector>
#include <string>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Linux/AtspiReplies.h"
#include "ToviPlatform/Linux/AtspiRoles.h"

namespace ToviPlatform::Linux::Atspi {
namespace {

// A reply body, owned.
struct Body {
    // The one reference this body holds, which the destructor gives back. A Body is used where it
    // is made and not copied, since a copy would give the same reference back twice.
    GVariant* v;
    // The g_variant_new family returns a floating reference; sinking it makes it this body's own,
    // so no caller unrefs what it passes in.
    explicit Body(GVariant* floating) : v(g_variant_ref_sink(floating)) {}
    ~Body() { g_variant_unref(v); }
};

TEST(AtspiReplies, ExtentsOfAnElementOffTheScreenReadAsNone) {
    // The temporary Body lives to the end of the full expression, so the reply is still there
    // while it is read and compared.
    EXPECT_EQ(readExtents(Body(g_variant_new("((iiii))", 10, 20, 30, 40)).v), (Rect{{10, 20}, {30, 40}}));
    // GTK's answer for an element not on the screen, and a size below zero.
    EXPECT_EQ(readExtents(Body(g_variant_new("((iiii))", INT_MIN, INT_MIN, 0, 0)).v), std::nullopt);
    // The origin is on the screen here, so the size below zero is enough by itself to give none.
    EXPECT_EQ(readExtents(Body(g_variant_new("((iiii))", 0, 0, -1, 5)).v), std::nullopt);
}

// A character's box comes as four integers, not wrapped as a component's
// extents are; one off the screen is none as they are.
TEST(AtspiReplies, ACharactersBoxReadsAsExtentsDo) {
    // "(iiii)" is the four integers themselves; "((iiii))" is a tuple holding such a tuple. The
    // two are different GVariant types, so each reader takes its own shape and refuses the
    // other's.
    EXPECT_EQ(readCharacterExtents(Body(g_variant_new("(iiii)", 10, 20, 7, 14)).v), (Rect{{10, 20}, {7, 14}}));
    EXPECT_EQ(readCharacterExtents(Body(g_variant_new("(iiii)", INT_MIN, INT_MIN, 0, 0)).v), std::nullopt);
    EXPECT_EQ(readCharacterExtents(Body(g_variant_new("((iiii))", 10, 20, 7, 14)).v), std::nullopt);
    EXPECT_EQ(readCharacterExtents(Body(g_variant_new("(iii)", 10, 20, 7)).v), std::nullopt);
    // A null reply reads as none, so a failed call's result can be handed straight to the reader.
    EXPECT_EQ(readCharacterExtents(nullptr), std::nullopt);
}

// The cache's items in both forms toolkits send: the newer with index and
// child count, the older with the children's list; another shape is none.
TEST(AtspiReplies, CacheItemsReadInBothForms) {
    // In GVariant text a bare number is an int32, so the role and the states need their uint32; in
    // an array, marking the first element types them all. The trailing comma makes the body a
    // tuple of one member, the array of items.
    const Body newer(g_variant_new_parsed(
        "([((':1.5', objectpath '/a/1'), (':1.5', objectpath '/r'), (':1.5', objectpath '/a/0'), 2, 0, "
        "['org.a11y.atspi.Accessible', 'org.a11y.atspi.Text'], 'Name', uint32 61, 'Says', [uint32 1024, 1])],)"));
    const auto items = readCacheItems(newer.v);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].object, (ObjectRef{":1.5", "/a/1"}));
    // The parent is the third reference of the item; the second, '/r', is not taken for it.
    EXPECT_EQ(items[0].parent, (ObjectRef{":1.5", "/a/0"}));
    EXPECT_EQ(items[0].index, 2);
    EXPECT_EQ(items[0].childCount, 0);
    // This form tells how many children there are but not which, so the list is absent rather than
    // empty.
    EXPECT_FALSE(items[0].children);
    EXPECT_EQ(items[0].interfaces.size(), 2u);
    EXPECT_EQ(items[0].name, "Name");
    EXPECT_EQ(items[0].description, "Says");
    EXPECT_EQ(items[0].role, 61u);
    // The states' first word is 1024, or 2 to the 10th, which is state 10. The second word's bits
    // count on from 32, so its 1 is state 32.
    EXPECT_TRUE(items[0].states.has(10));
    EXPECT_TRUE(items[0].states.has(32));
    // The children's list stands where the newer form has its two integers. An empty array gives
    // no element to take a type from, so the states are written with theirs, @au.
    const Body older(g_variant_new_parsed(
        "([((':1.5', objectpath '/a/0'), (':1.5', objectpath '/r'), (':1.5', objectpath '/r'), "
        "[(':1.5', objectpath '/a/1'), (':1.5', objectpath '/a/2')], ['org.a11y.atspi.Accessible'], "
        "'Window', uint32 23, '', @au [])],)"));
    const auto old = readCacheItems(older.v);
    ASSERT_EQ(old.size(), 1u);
    ASSERT_TRUE(old[0].children);
    EXPECT_EQ(old[0].children->size(), 2u);
    // The count is the length of the list, two here, and the index is -1 because this form carries
    // none.
    EXPECT_EQ(old[0].childCount, 2);
    EXPECT_EQ(old[0].index, -1);
    EXPECT_EQ(old[0].name, "Window");
    // Qt's empty answer, and another shape.
    EXPECT_TRUE(readCacheItems(Body(g_variant_new_parsed("(@a((so)(so)(so)a(so)assusau) [],)")).v).empty());
    EXPECT_TRUE(readCacheItems(Body(g_variant_new("(s)", "x")).v).empty());
}

TEST(AtspiReplies, AReplyOfAnotherShapeReadsAsAbsent) {
    const Body text(g_variant_new("(s)", "OK"));
    EXPECT_EQ(readString(text.v), "OK");
    EXPECT_EQ(readUint(text.v), std::nullopt);
    EXPECT_EQ(readExtents(text.v), std::nullopt);
    // This reader returns a plain list, so a reply of another shape looks the same to its caller
    // as a reply listing no objects.
    EXPECT_TRUE(readObjects(text.v).empty());
    EXPECT_EQ(readStates(text.v), std::nullopt);
    // A string is not parsed into a number, even when its text is one: the variant inside must
    // itself be numeric.
    EXPECT_EQ(readNumberProperty(Body(g_variant_new("(v)", g_variant_new_string("1"))).v), std::nullopt);
    EXPECT_EQ(readNumberProperty(Body(g_variant_new("(v)", g_variant_new_double(2.5))).v), 2.5);
    EXPECT_EQ(readString(nullptr), std::nullopt);
}

TEST(AtspiReplies, TextOfInvalidUtf8ComesOutValid) {
    // Bytes as an app may send them, unchecked: "A", 0xFF, "B", a lone lead byte.
    const std::string bytes(
        "A\xff"
        "B\xc3",
        4);
    // Each of the two bad bytes becomes U+FFFD, three bytes long, and the letters stay: four bytes
    // in, eight out. The literals are split before "B" because a hex escape would take it as one
    // more digit.
    EXPECT_EQ(validUtf8(bytes),
              "A\xef\xbf\xbd"
              "B\xef\xbf\xbd");
    // GVariant stores a string as its bytes and a closing nul, and a tuple of one string is stored
    // just as that string is, so these five bytes are framed as an "(s)" whose text alone is
    // wrong.
    const std::string serialised = bytes + std::string(1, '\0');
    GBytes* raw = g_bytes_new(serialised.data(), serialised.size());
    // FALSE tells GLib that the bytes are not known to be in normal form, so it checks them when
    // they are read. The variant keeps its own reference to them, which lets the next line drop
    // this one.
    const Body untrusted(g_variant_new_from_bytes(G_VARIANT_TYPE("(s)"), raw, FALSE));
    g_bytes_unref(raw);
    const auto read = readString(untrusted.v);
    ASSERT_TRUE(read);
    // Only validity is asked, not which text comes out, as GLib may put another string in place of
    // an invalid one.
    EXPECT_TRUE(g_utf8_validate(read->data(), static_cast<gssize>(read->size()), nullptr));
}

TEST(AtspiReplies, StatesAreTheTwoWordsOfTheSet) {
    const Body both(g_variant_new_parsed("([uint32 4096, 2],)"));
    // 4096 is 2 to the 12th, state 12; the second word's 2 is its bit 1, state 32 + 1 = 33.
    const auto states = readStates(both.v);
    ASSERT_TRUE(states);
    EXPECT_TRUE(states->has(12));
    EXPECT_TRUE(states->has(33));
    EXPECT_FALSE(states->has(11));
    // 64 is past both words and must be answered without shifting a 64-bit value by 64, which C++
    // leaves undefined.
    EXPECT_FALSE(states->has(64));
}

TEST(AtspiRoles, EveryRowIsOneRoleInTheSystemsWords) {
    std::set<std::uint32_t> seen;
    for (const RoleRow& row : roleRows()) {
        // insert's second is false when the role is already in the set, which is how a duplicate
        // row shows.
        EXPECT_TRUE(seen.insert(row.atspi).second) << "two rows for role " << row.atspi;
        EXPECT_EQ(row.role.substr(0, 2), "AX") << row.atspi;
        EXPECT_TRUE(row.subrole.empty() || row.subrole.substr(0, 2) == "AX") << row.atspi;
    }
    // What no row names falls back to a word the system has.
    EXPECT_EQ(roleRow(9999).role, AXRoles::unknown);
}

TEST(AtspiRoles, AMenuBarsItemIsTheBarsWhateverTheToolkitCallsIt) {
    struct Case {
        std::uint32_t role;
        // No value stands for a parent whose role is not known; a menu item then stays a plain
        // menu item.
        std::optional<std::uint32_t> parent;
        std::string_view ax;
    };
    const Case cases[] = {
        {ATSPI_ROLE_MENU, ATSPI_ROLE_MENU_BAR, AXRoles::menuBarItem},       // GTK
        {ATSPI_ROLE_MENU_ITEM, ATSPI_ROLE_MENU_BAR, AXRoles::menuBarItem},  // Qt
        {ATSPI_ROLE_MENU, ATSPI_ROLE_MENU, AXRoles::menu},
        {ATSPI_ROLE_MENU_ITEM, ATSPI_ROLE_MENU, AXRoles::menuItem},
        {ATSPI_ROLE_MENU_ITEM, std::nullopt, AXRoles::menuItem},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(roleRow(c.role, c.parent).role, c.ax) << c.role;
        // Each role in the table reads differently under some parent, so readsParentRole has to
        // say that the parent is worth asking for.
        EXPECT_TRUE(readsParentRole(c.role)) << c.role;
    }
    EXPECT_FALSE(readsParentRole(ATSPI_ROLE_PUSH_BUTTON));
}

TEST(AtspiRoles, ATreesCellIsItsRow) {
    struct Case {
        std::optional<std::uint32_t> parent;
        std::string_view ax;
    };
    for (const Case& c : {Case{ATSPI_ROLE_TREE_TABLE, AXRoles::row},  // Qt's tree view
                          Case{ATSPI_ROLE_TREE, AXRoles::row}, Case{ATSPI_ROLE_TABLE, AXRoles::cell},
                          Case{std::nullopt, AXRoles::cell}}) {
        const RoleRow& row = roleRow(ATSPI_ROLE_TABLE_CELL, c.parent);
        EXPECT_EQ(row.role, c.ax) << c.parent.value_or(0);
        // Only a cell that became a row is checked further; a table's cell keeps its role, and its
        // subrole and title are not tested here.
        if (c.ax == AXRoles::row) {
            EXPECT_EQ(row.subrole, AXSubroles::outlineRow);
            EXPECT_EQ(row.title, TitleFrom::name) << "titled by its item's text";
        }
    }
    EXPECT_TRUE(readsParentRole(ATSPI_ROLE_TABLE_CELL));
}

TEST(AtspiRoles, AContainerOfRadioButtonsAloneIsARadioGroup) {
    const std::uint32_t radio = ATSPI_ROLE_RADIO_BUTTON;
    for (const std::uint32_t container : {ATSPI_ROLE_PANEL /* Qt's group box */, ATSPI_ROLE_FILLER /* GTK's box */}) {
        EXPECT_TRUE(readsChildRoles(container));
        const std::vector<std::uint32_t> radios{radio, radio}, form{radio, ATSPI_ROLE_PUSH_BUTTON};
        EXPECT_EQ(roleRow(container, {.childRoles = radios}).role, AXRoles::radioGroup);
        EXPECT_EQ(roleRow(container, {.childRoles = form}).role, AXRoles::group) << "a form";
        // "All children are radio buttons" holds trivially for no children, so the empty container
        // needs its own case to stay a group. The type is spelt out because roleRow's second
        // argument can also be an optional parent role.
        EXPECT_EQ(roleRow(container, Surroundings{}).role, AXRoles::group) << "nothing in it";
    }
    // A container of a kind of its own stays what it is.
    const std::vector<std::uint32_t> one{radio};
    // Its children are all radio buttons too, yet only the generic containers above turn into a
    // radio group.
    EXPECT_EQ(roleRow(ATSPI_ROLE_LIST, {.childRoles = one}).role, AXRoles::list);
    EXPECT_FALSE(readsChildRoles(ATSPI_ROLE_PUSH_BUTTON));
}

TEST(AtspiRoles, APopUpsOptionsAreItsMenuWhateverTheToolkitServes) {
    const std::vector<std::uint32_t> listAndField{ATSPI_ROLE_LIST, ATSPI_ROLE_TEXT}, list{ATSPI_ROLE_LIST};
    struct Case {
        std::uint32_t role;
        Surroundings around;
        std::string_view ax;
    };
    // A combo box is a pop-up button unless it is editable, told by the flag or by a text field
    // among its children: list and text give comboBox, a list alone popUpButton.
    const Case cases[] = {
        {ATSPI_ROLE_COMBO_BOX, {}, AXRoles::popUpButton},
        {ATSPI_ROLE_COMBO_BOX, {.editable = true}, AXRoles::comboBox},
        {ATSPI_ROLE_COMBO_BOX, {.childRoles = listAndField}, AXRoles::comboBox},  // Qt's editable one
        {ATSPI_ROLE_COMBO_BOX, {.childRoles = list}, AXRoles::popUpButton},
        {ATSPI_ROLE_LIST, {.inPopUpMenu = true}, AXRoles::menu},                 // Qt's list of options
        {ATSPI_ROLE_LIST_ITEM, {.inPopUpMenu = true}, AXRoles::menuItem},        // and an option
        {ATSPI_ROLE_MENU, {.parentRole = ATSPI_ROLE_COMBO_BOX}, AXRoles::menu},  // GTK's and Chromium's
        {ATSPI_ROLE_LIST, Surroundings{}, AXRoles::list},                        // a list of its own
        {ATSPI_ROLE_LIST_ITEM, {}, AXRoles::staticText},
    };
    for (const Case& c : cases) EXPECT_EQ(roleRow(c.role, c.around).role, c.ax) << c.role;
    EXPECT_EQ(roleRow(ATSPI_ROLE_LIST_ITEM, {.inPopUpMenu = true}).title, TitleFrom::name) << "an option's title";
    EXPECT_TRUE(isPopUpsOptions(ATSPI_ROLE_LIST));
    EXPECT_TRUE(isPopUpsOptions(ATSPI_ROLE_MENU));
    EXPECT_FALSE(isPopUpsOptions(ATSPI_ROLE_TEXT)) << "an editable box's field";
    // Needed for the case above where only the text child tells that the box is editable.
    EXPECT_TRUE(readsChildRoles(ATSPI_ROLE_COMBO_BOX));
}

TEST(AtspiRoles, AToolTipIsAHelpTagThoughItIsAWindowOfItsOwn) {
    EXPECT_EQ(roleRow(ATSPI_ROLE_TOOL_TIP).role, AXRoles::helpTag);
    EXPECT_TRUE(standsAloneAsItself(ATSPI_ROLE_TOOL_TIP));
    EXPECT_FALSE(standsAloneAsItself(ATSPI_ROLE_FILLER)) << "Qt's window of plain widgets";
    EXPECT_FALSE(standsAloneAsItself(ATSPI_ROLE_PANEL));
}

TEST(AtspiRoles, ActionsAndEventsMapBothWays) {
    // Every toolkit name offered for an action must map back to some action; which one is not
    // compared here, only for "click" below.
    for (const auto action : {AXAction::press, AXAction::showMenu, AXAction::increment, AXAction::decrement})
        for (const auto toolkit : toolkitActions(action)) EXPECT_TRUE(axActionOf(toolkit)) << toolkit;
    EXPECT_EQ(axActionOf("click"), AXAction::press);
    // The second argument is the event's detail: 1 for a state gained, 0 for one lost. Only the
    // gain is a focus change, so moving the focus is not told twice.
    EXPECT_EQ(notificationOf("object:state-changed:focused", 1, false), AXNotification::focusedUIElementChanged);
    EXPECT_EQ(notificationOf("object:state-changed:focused", 0, false), std::nullopt) << "focus lost";
    // The same event gives two notifications: the last argument decides whether a changed name
    // counts as the element's value or as its title.
    EXPECT_EQ(notificationOf("object:property-change:accessible-name", 0, true), AXNotification::valueChanged);
    EXPECT_EQ(notificationOf("object:property-change:accessible-name", 0, false), AXNotification::titleChanged);
    EXPECT_EQ(notificationOf("window:create", 0, false), AXNotification::windowCreated);
    // A notification with no counterpart gives an empty list, not a failure.
    EXPECT_TRUE(eventsFor("AXNoSuchNotification").empty());
}

}  // namespace
}  // namespace ToviPlatform::Linux::Atspi
