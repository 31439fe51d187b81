#pragma once
// Text editing every desktop back-end must show, as a Mac text field and
// text view edit: the caret and selection read and set through the
// accessibility interface (UTF-16 units), moved by the arrow keys with
// Shift, Option and Command, Delete and forward delete by grapheme cluster,
// select all, copy, cut and paste through the general pasteboard, undo and
// redo, and the Edit menu's items doing the same as their key equivalents.
//
//   INSTANTIATE_TEST_SUITE_P(Sim, TextEditingContract, ::testing::Values(HarnessFactory(makeTextHarness)));
//
// The harness stages one regular app in front ("Notes", bundle id
// "org.lanternfly.notes") with one window titled "Notes" at
// (100, 100, 600, 400) holding
//   - a text view (AXTextArea) identified "body" at (120, 140, 560, 200)
//     with the text "alpha beta\ngamma delta", focused, the caret at its end;
//   - a text field identified "field" at (120, 360, 300, 24), empty;
// and a menu bar whose "Edit" menu holds Undo (⌘Z), Redo (⇧⌘Z), Cut (⌘X),
// Copy (⌘C), Paste (⌘V) and Select All (⌘A), on the US keyboard layout.
// The field's text starts at its left edge, in letters wider than 2 points;
// the text view's first line starts at its left edge, in its top 20 points.
// The general pasteboard starts empty.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Desktop/tests/ContractSuite.h"

namespace ToviPlatform::Contract {

class TextEditingContract : public ContractSuite {
protected:
    // US key codes.
    static constexpr std::uint16_t keyA = 0, keyZ = 6, keyX = 7, keyC = 8, keyV = 9;
    static constexpr std::uint16_t deleteKey = 51, forwardDelete = 117;
    static constexpr std::uint16_t left = 123, right = 124, down = 125, up = 126;

    void SetUp() override {
        ContractSuite::SetUp();
        if (IsSkipped()) return;
        source = desk->events().createEventSource(-1);
        body = find("body");
        field = find("field");
        ASSERT_FALSE(body.isNull());
        ASSERT_FALSE(field.isNull());
    }

    Element find(const std::string& identifier) { return identified(app, identifier); }
    TextRange selection(const Element& e) {
        auto v = ax->copyAttributeValue(e, AXAttr::selectedTextRange);
        if (!v.ok() || !v.value || !v.value->as<TextRange>()) return {-1, -1};
        return *v.value->as<TextRange>();
    }
    void select(const Element& e, TextRange range) {
        ASSERT_EQ(ax->setAttributeValue(e, AXAttr::selectedTextRange, AttributeValue(range)), AXErrors::success);
    }
    void focus(const Element& e) {
        ASSERT_EQ(ax->setAttributeValue(e, AXAttr::focused, AttributeValue(true)), AXErrors::success);
    }
    // A key pressed and released at the HID tap, with the modifiers held.
    void key(std::uint16_t code, std::uint64_t flags = 0) {
        for (bool isDown : {true, false}) {
            Event e = makeKeyboardEvent(&*source, code, isDown);
            e.flags = flags;
            desk->events().post(EventTapLocation::hid, e);
        }
    }
    // `count` clicks at `at`, their click states counting up, at the HID tap.
    void click(Point at, int count) {
        for (int i = 1; i <= count; ++i)
            for (auto type : {EventType::leftMouseDown, EventType::leftMouseUp}) {
                Event e = makeMouseEvent(&*source, type, at, MouseButton::left);
                e.setIntegerField(EventField::mouseEventClickState, i);
                desk->events().post(EventTapLocation::hid, e);
            }
    }
    void type(const std::string& text) {
        Event e = makeKeyboardEvent(&*source, 0, true);
        setUnicodeString(e, text);
        desk->events().post(EventTapLocation::hid, e);
    }
    // The Edit menu's item of that title, its menu opened by pressing "Edit".
    Element editItem(const std::string& title) {
        auto bar = ax->copyAttributeValue(app, AXAttr::menuBar);
        if (!bar.ok() || !bar.value) return {};
        auto items = ax->copyAttributeValue(*bar.value->as<Element>(), AXAttr::children);
        for (const auto& i : *items.value->as<AttributeValue::Array>()) {
            if (text(*i.as<Element>(), AXAttr::title) != "Edit") continue;
            ax->performAction(*i.as<Element>(), AXAction::press);
            auto menus = ax->copyAttributeValue(*i.as<Element>(), AXAttr::children);
            if (!menus.ok() || menus.value->as<AttributeValue::Array>()->empty()) return {};
            auto entries = ax->copyAttributeValue(*menus.value->as<AttributeValue::Array>()->front().as<Element>(),
                                                  AXAttr::children);
            for (const auto& entry : *entries.value->as<AttributeValue::Array>())
                if (text(*entry.as<Element>(), AXAttr::title) == title) return *entry.as<Element>();
        }
        return {};
    }

    Element body, field;
    std::optional<EventSource> source;
};

TEST_P(TextEditingContract, TheSelectionReadsAndSetsInUtf16Units) {
    EXPECT_EQ(ax->copyAttributeValue(body, AXAttr::numberOfCharacters).value->number(), 22);
    EXPECT_EQ(selection(body), (TextRange{22, 0}));
    EXPECT_TRUE(*ax->isAttributeSettable(body, AXAttr::selectedTextRange).value);
    EXPECT_TRUE(*ax->isAttributeSettable(body, AXAttr::selectedText).value);
    auto visible = ax->copyAttributeValue(body, AXAttr::visibleCharacterRange);
    ASSERT_TRUE(visible.ok());
    EXPECT_EQ(*visible.value->as<TextRange>(), (TextRange{0, 22}));  // all of a short text shows

    select(body, {6, 4});
    EXPECT_EQ(text(body, AXAttr::selectedText), "beta");
    // Writing the selected text replaces the selection and leaves the caret after it.
    ASSERT_EQ(ax->setAttributeValue(body, AXAttr::selectedText, AttributeValue("b🙂")), AXErrors::success);
    EXPECT_EQ(text(body), "alpha b🙂\ngamma delta");
    EXPECT_EQ(selection(body), (TextRange{9, 0}));  // the emoji counts two units
    EXPECT_EQ(ax->copyAttributeValue(body, AXAttr::numberOfCharacters).value->number(), 21);
}

TEST_P(TextEditingContract, ArrowsMoveTheCaretAndShiftArrowsSelect) {
    struct Step {
        std::uint16_t code;
        std::uint64_t flags;
        TextRange after;
    };
    select(body, {0, 0});
    const std::uint64_t shift = EventFlags::shift, option = EventFlags::option, cmd = EventFlags::command;
    for (const Step& s : std::initializer_list<Step>{
             {right, 0, {1, 0}},
             {right, shift, {1, 1}},
             {right, shift, {1, 2}},
             {left, 0, {1, 0}},                // ← puts the caret at the selection's start
             {right, option, {5, 0}},          // to the end of "alpha"
             {right, option | shift, {5, 5}},  // " beta" selected word-wise
             {left, option | shift, {5, 1}},   // back to the start of "beta": " " stays
             {down, 0, {17, 0}},               // the next line, same column
             {right, cmd, {22, 0}},            // the line's end
             {left, cmd | shift, {11, 11}},    // to the line's start, selecting
             {up, cmd, {0, 0}},                // the document's start
             {down, cmd | shift, {0, 22}},     // to its end, selecting
             {left, option, {0, 0}},           // from the selection's start
             {left, 0, {0, 0}},                // nothing before the start
         }) {
        key(s.code, s.flags);
        EXPECT_EQ(selection(body), s.after) << "key " << s.code << " flags " << s.flags;
    }
    EXPECT_EQ(text(body), "alpha beta\ngamma delta");  // moving changes nothing

    // In a one-line field ↑ and ↓ go to its start and end.
    focus(field);
    type("one two");
    key(up);
    EXPECT_EQ(selection(field), (TextRange{0, 0}));
    key(down, shift);
    EXPECT_EQ(selection(field), (TextRange{0, 7}));
}

TEST_P(TextEditingContract, DeleteAndForwardDeleteTakeWholeClusters) {
    focus(field);
    type("ae\u0301🇫🇷z");  // a, e + combining acute, a flag (two regional indicators), z
    ASSERT_EQ(selection(field), (TextRange{8, 0}));
    key(left);
    key(left);  // before the flag
    EXPECT_EQ(selection(field), (TextRange{3, 0}));
    key(forwardDelete);
    EXPECT_EQ(text(field), "ae\u0301z");
    key(deleteKey);
    EXPECT_EQ(text(field), "az");
    EXPECT_EQ(selection(field), (TextRange{1, 0}));
    type(" word next");
    key(deleteKey, EventFlags::option);  // a word back
    EXPECT_EQ(text(field), "a word z");
    key(deleteKey, EventFlags::command);  // to the line's start
    EXPECT_EQ(text(field), "z");
    select(field, {0, 1});
    key(deleteKey);  // a selection goes at once
    EXPECT_EQ(text(field), "");
}

TEST_P(TextEditingContract, CopyCutAndPasteGoThroughTheGeneralPasteboard) {
    auto board = desk->pasteboards().general();
    select(body, {6, 4});
    const auto before = board->changeCount();
    key(keyC, EventFlags::command);
    EXPECT_GT(board->changeCount(), before);
    EXPECT_EQ(board->string(), "beta");
    EXPECT_EQ(board->types(0), (std::vector<std::string>{std::string(PasteboardType::string)}));

    focus(field);
    key(keyV, EventFlags::command);
    key(keyV, EventFlags::command);
    EXPECT_EQ(text(field), "betabeta");

    // What a paste of the agent's puts there: the text and the transient marker.
    board->clearContents();
    ASSERT_TRUE(board->setString("typed"));
    ASSERT_TRUE(board->setData(PasteboardType::transient, ""));
    key(keyA, EventFlags::command);
    EXPECT_EQ(selection(field), (TextRange{0, 8}));
    key(keyV, EventFlags::command);
    EXPECT_EQ(text(field), "typed");
    EXPECT_EQ(selection(field), (TextRange{5, 0}));

    select(field, {0, 2});
    key(keyX, EventFlags::command);
    EXPECT_EQ(text(field), "ped");
    EXPECT_EQ(board->string(), "ty");
    // Nothing selected: copy leaves the pasteboard alone.
    const auto count = board->changeCount();
    key(keyC, EventFlags::command);
    EXPECT_EQ(board->changeCount(), count);
}

TEST_P(TextEditingContract, UndoTakesBackTypingAsOneAndRedoPutsItBack) {
    type("!");
    type("?");
    key(deleteKey);
    type(" end");
    EXPECT_EQ(text(body), "alpha beta\ngamma delta! end");
    key(keyZ, EventFlags::command);  // the typing after the delete
    EXPECT_EQ(text(body), "alpha beta\ngamma delta!");
    key(keyZ, EventFlags::command);  // the delete
    EXPECT_EQ(text(body), "alpha beta\ngamma delta!?");
    key(keyZ, EventFlags::command);  // the first typing, both characters
    EXPECT_EQ(text(body), "alpha beta\ngamma delta");
    EXPECT_EQ(selection(body), (TextRange{22, 0}));
    key(keyZ, EventFlags::command);  // nothing more to undo
    EXPECT_EQ(text(body), "alpha beta\ngamma delta");
    key(keyZ, EventFlags::command | EventFlags::shift);
    EXPECT_EQ(text(body), "alpha beta\ngamma delta!?");
    key(keyZ, EventFlags::command | EventFlags::shift);
    key(keyZ, EventFlags::command | EventFlags::shift);
    EXPECT_EQ(text(body), "alpha beta\ngamma delta! end");

    // A cut undoes, and the text comes back selected.
    select(body, {0, 6});
    key(keyX, EventFlags::command);
    EXPECT_EQ(text(body), "beta\ngamma delta! end");
    key(keyZ, EventFlags::command);
    EXPECT_EQ(text(body), "alpha beta\ngamma delta! end");
    EXPECT_EQ(selection(body), (TextRange{0, 6}));
}

TEST_P(TextEditingContract, ADoubleClickSelectsAWordAndATripleClickTheLine) {
    focus(field);
    type("hello");
    click({130, 372}, 2);  // over the first letters
    EXPECT_EQ(selection(field), (TextRange{0, 5}));
    type("hello there");
    click({130, 372}, 3);
    EXPECT_EQ(text(field, AXAttr::selectedText), "hello there");
}

TEST_P(TextEditingContract, ALineBreakInTypedTextIsTheReturnKey) {
    // In the text view Return starts a new line; in the field it takes no text.
    type("\nthree\r\nfour");
    EXPECT_EQ(text(body), "alpha beta\ngamma delta\nthree\nfour");
    EXPECT_EQ(selection(body), (TextRange{33, 0}));
    focus(field);
    type("one\ntwo");
    EXPECT_EQ(text(field), "onetwo");
    EXPECT_EQ(selection(field), (TextRange{6, 0}));
}

TEST_P(TextEditingContract, AClickPutsTheCaretUnderThePointer) {
    focus(field);
    type("hello there");
    click({121, 372}, 1);  // before the first letter
    EXPECT_EQ(selection(field), (TextRange{0, 0}));
    click({415, 372}, 1);  // past the last
    EXPECT_EQ(selection(field), (TextRange{11, 0}));
    click({150, 372}, 1);  // among the letters
    const TextRange inside = selection(field);
    EXPECT_GT(inside.location, 0);
    EXPECT_LT(inside.location, 11);
    EXPECT_EQ(inside.length, 0);
    type("_");
    std::string typed = "hello there";
    typed.insert(static_cast<std::size_t>(inside.location), "_");
    EXPECT_EQ(text(field), typed) << "typing goes where the click put the caret";

    // In the text view: its first line's start and end.
    click({121, 150}, 1);
    EXPECT_EQ(text(find("body"), AXAttr::role), AXRoles::textArea);
    EXPECT_EQ(selection(body), (TextRange{0, 0}));
    click({670, 150}, 1);
    EXPECT_EQ(selection(body), (TextRange{10, 0}));
}

TEST_P(TextEditingContract, TheEditMenusItemsDoWhatTheirKeysDo) {
    Element selectAll = editItem("Select All");
    ASSERT_FALSE(selectAll.isNull());
    EXPECT_EQ(text(selectAll, AXAttr::menuItemCmdChar), "A");
    ASSERT_EQ(ax->performAction(selectAll, AXAction::press), AXErrors::success);
    EXPECT_EQ(selection(body), (TextRange{0, 22}));
    ASSERT_EQ(ax->performAction(editItem("Copy"), AXAction::press), AXErrors::success);
    EXPECT_EQ(desk->pasteboards().general()->string(), "alpha beta\ngamma delta");
    focus(field);
    ASSERT_EQ(ax->performAction(editItem("Paste"), AXAction::press), AXErrors::success);
    EXPECT_EQ(text(field), "alpha beta\ngamma delta");
    ASSERT_EQ(ax->performAction(editItem("Undo"), AXAction::press), AXErrors::success);
    EXPECT_EQ(text(field), "");
    ASSERT_EQ(ax->performAction(editItem("Redo"), AXAction::press), AXErrors::success);
    EXPECT_EQ(text(field), "alpha beta\ngamma delta");
}

}  // namespace ToviPlatform::Contract
