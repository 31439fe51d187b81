/*
 * Edits text in the library's scenes with keys and clicks from the simulated person, and reads the
 * outcome from the scene's elements, the accessibility tree and the pasteboard. Each test opens a
 * scene first, because the helpers work on the desktop that comes with it. Carets, focus and the
 * frontmost app are set through accessibility, so the keys that follow have a known target. Order
 * matters: the caret or selection left by one key is where the next one acts.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviSim/Facilities/tests/LibraryScene.h"

namespace ToviSim::Library {
namespace {

// The library's apps edit text as the person (or the agent's posted keys) would.
class LibraryTextEditing : public LibraryScene<> {
protected:
    // The key must name an element that holds a string; nothing here stands in for a missing one.
    std::string value(const std::string& key) { return *sim->element(key)->value->as<std::string>(); }
    std::string selected(const std::string& key) {
        auto r = desktop().accessibility().copyAttributeValue(sim->axElement(key), AXAttr::selectedText);
        return r.ok() && r.value && r.value->as<std::string>() ? *r.value->as<std::string>() : "<none>";
    }
    // A range of length 0 is a caret: it selects nothing, so a paste there inserts.
    void caretAt(const std::string& key, std::int64_t at) {
        ASSERT_EQ(desktop().accessibility().setAttributeValue(sim->axElement(key), AXAttr::selectedTextRange,
                                                              AttributeValue(TextRange{at, 0})),
                  AXErrors::success);
    }
    void focus(const std::string& key) {
        ASSERT_EQ(
            desktop().accessibility().setAttributeValue(sim->axElement(key), AXAttr::focused, AttributeValue(true)),
            AXErrors::success);
    }
    void bringForward(const std::string& app) {
        Element element = desktop().accessibility().applicationElement(*sim->pidOf(app));
        ASSERT_EQ(desktop().accessibility().setAttributeValue(element, AXAttr::frontmost, AttributeValue(true)),
                  AXErrors::success);
    }
    void press(std::uint16_t code, std::uint64_t flags = 0) { sim->person().pressKey(code, flags); }

    static constexpr std::uint64_t cmd = EventFlags::command, shift = EventFlags::shift, option = EventFlags::option;
    // Codes stand for keys, not characters, and 0 is a real key, A.
    static constexpr std::uint16_t keyZ = 6, keyC = 8, keyV = 9, keyA = 0, right = 124, down = 125, up = 126;
};

TEST_F(LibraryTextEditing, TextEditCopiesAWordAndPastesItAtTheEndThenUndoes) {
    open("editor");
    const std::string original = value("textedit.body");
    caretAt("textedit.body", 0);
    press(right, option | shift);
    EXPECT_EQ(selected("textedit.body"), "Quarterly");
    press(keyC, cmd);
    EXPECT_EQ(desktop().pasteboards().general()->string(), "Quarterly");
    // Going to the end also drops the selection, so the paste adds to the text and does not
    // replace the first word.
    press(down, cmd);
    press(keyV, cmd);
    EXPECT_EQ(value("textedit.body"), original + "Quarterly");
    press(keyZ, cmd);
    EXPECT_EQ(value("textedit.body"), original);
    press(keyZ, cmd | shift);
    EXPECT_EQ(value("textedit.body"), original + "Quarterly");
}

TEST_F(LibraryTextEditing, TextEditSelectsALineWithATripleClickAndAWordWithADoubleClick) {
    open("editor");
    const Rect body = *sim->element("textedit.body")->frame;
    // The third line (after a blank one), 18 points a line below a 4-point inset.
    sim->person().click({body.minX() + 40, body.minY() + 4 + 18 * 2 + 9}, MouseButton::left, 3);
    EXPECT_EQ(selected("textedit.body"),
              "Revenue grew eight percent over the last quarter. The new store opened on time and the team hired "
              "two people.\n");
    // 8 points of inset and 4.5 letters of 7 points reach the middle of the nine-letter word; 4 +
    // 9 is half way down the first line.
    sim->person().click({body.minX() + 8 + 7 * 4.5, body.minY() + 4 + 9}, MouseButton::left, 2);
    EXPECT_EQ(selected("textedit.body"), "Quarterly");
}

TEST_F(LibraryTextEditing, TheVisibleCharactersAreTheLinesInsideTheWindow) {
    open("editor");
    std::string rows;
    for (int i = 0; i < 60; ++i) rows += "row\n";
    Element body = sim->axElement("textedit.body");
    ASSERT_EQ(desktop().accessibility().setAttributeValue(body, AXAttr::value, AttributeValue(rows)),
              AXErrors::success);
    // 532 / 18 is about 29.6, so the thirtieth line counts though only part of it shows. 29 rows
    // of four characters and the last row's three letters, without its line feed, make 119.
    auto visible = desktop().accessibility().copyAttributeValue(body, AXAttr::visibleCharacterRange);
    ASSERT_TRUE(visible.ok());
    // The window ends 532 points below the text's top: 30 lines of 18 points show.
    EXPECT_EQ(*visible.value->as<TextRange>(), (TextRange{0, 29 * 4 + 3}));
}

TEST_F(LibraryTextEditing, MailCopiesFromTheBodyIntoTheSubject) {
    open("mail");
    focus("mail.body");
    sim->person().type("Lunch on Friday");
    press(up, cmd);
    // This stops after "Lunch", at 5, so the next word step selects from 5 to 8 and takes the
    // space with it.
    press(right, option);
    press(right, option | shift);
    EXPECT_EQ(selected("mail.body"), " on");
    press(keyC, cmd);
    focus("mail.subject");
    press(keyV, cmd);
    press(keyV, cmd);
    EXPECT_EQ(value("mail.subject"), " on on");
    // Each paste is its own undo step: only the second goes.
    press(keyZ, cmd);
    EXPECT_EQ(value("mail.subject"), " on");
    press(keyA, cmd);
    EXPECT_EQ(selected("mail.subject"), " on");
}

TEST_F(LibraryTextEditing, AWordCopiedInTextEditPastesIntoSafarisAddressField) {
    open("desktop");
    bringForward("textedit");
    caretAt("textedit.body", 0);
    press(right, option | shift);
    press(keyC, cmd);
    bringForward("safari");
    focus("safari.address");
    const std::string address = value("safari.address");
    press(keyA, cmd);
    press(keyV, cmd);
    EXPECT_EQ(value("safari.address"), "Quarterly");
    press(keyZ, cmd);
    EXPECT_EQ(value("safari.address"), address);
    EXPECT_EQ(selected("safari.address"), address);  // undo selects what it brought back
}

}  // namespace
}  // namespace ToviSim::Library
