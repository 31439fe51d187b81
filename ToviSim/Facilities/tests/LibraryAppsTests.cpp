/*
 * Runs ready-made desktop scenes (file browser, editor, web pages, mail, messages, settings,
 * calculator, terminal) and checks that simulated input changes them as expected. A typical test
 * opens a scene by name, acts through clicks, typed keys or accessibility actions, then reads the
 * outcome back by element key. Outcomes are seen from two sides: accessibility reads give what an
 * outside client gets, while direct queries on the simulator give the scene's own state. Tests
 * that touch real files fill a temporary home first and build the simulator afterwards. Steps
 * within a test build on one another, so their order matters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/Data/FileURLs.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Desktop/ScreenCapture.h"
#include "ToviPlatform/Desktop/Windows.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"
#include "ToviSim/Facilities/tests/LibraryScene.h"
#include "ToviSim/Render/tests/TestTimebase.h"
#include "ToviTesting/ManualClock.h"

namespace ToviSim::Library {
namespace {

// Opens one of the library's scenes and works it as the agent would: reads
// through the accessibility facility, acts with AX actions or with the
// person's clicks and keys.
class LibraryApp : public LibraryScene<> {
protected:
    // Turns the key into an accessibility element and asks the facility for the attribute, keeping
    // the error code. text, number, flag and url go through here and differ in the type they
    // accept and in how they report failure.
    AXResult<AttributeValue> read(const std::string& key, std::string_view attribute) {
        return ax().copyAttributeValue(sim->axElement(key), attribute);
    }
    std::string text(const std::string& key, std::string_view attribute = AXAttr::value) {
        const auto r = read(key, attribute);
        return r.ok() && r.value && r.value->as<std::string>() ? *r.value->as<std::string>() : "<none>";
    }
    // Gives nullopt when the read fails or holds no value, so comparing the result with 0 fails
    // for a missing attribute instead of passing by accident.
    std::optional<double> number(const std::string& key, std::string_view attribute = AXAttr::value) {
        const auto r = read(key, attribute);
        return r.ok() && r.value ? r.value->number() : std::nullopt;
    }
    // Keeps three outcomes apart: true, false and nullopt for an absent or non-boolean attribute.
    // Expecting false thus also requires the element to report the attribute.
    std::optional<bool> flag(const std::string& key, std::string_view attribute) {
        const auto r = read(key, attribute);
        return r.ok() && r.value && r.value->as<bool>() ? std::optional(*r.value->as<bool>()) : std::nullopt;
    }
    std::string url(const std::string& key) {
        const auto r = read(key, AXAttr::url);
        return r.ok() && r.value && r.value->as<Url>() ? r.value->as<Url>()->absolute : "<none>";
    }
    // Acts on the element without moving the pointer and returns the error code, so a test can
    // also expect the action to be refused.
    AXError press(const std::string& key) { return ax().performAction(sim->axElement(key), AXAction::press); }
    // Aims the person's pointer at the middle of the element's frame, so whatever lies at that
    // point takes the click. The element must exist and have a frame, because both are
    // dereferenced unchecked.
    void click(const std::string& key) { sim->person().click(sim->element(key)->frame->center()); }
    // False both for a window that does not exist and for one that exists off screen, so a
    // negative check does not tell closed from hidden.
    bool shown(const std::string& windowKey) { return sim->window(windowKey) && sim->window(windowKey)->onScreen; }
    // Looks through focusCandidates in order and returns the first focused key. An empty result
    // means that none of the candidates has the focus; some other element still may.
    std::string focusedKey() {
        for (const char* key : focusCandidates)
            if (sim->element(key) && sim->element(key)->focused) return key;
        return "";
    }

    // Set by a test before it calls focusedKey; while the list is empty the answer is "". The
    // pointers are not owned, so they must outlive the test's calls, as string literals do.
    std::vector<const char*> focusCandidates;
};

TEST_F(LibraryApp, TheFileBrowsersOutlineRowsSelectAndDisclose) {
    open("files");
    const auto rows = read("finder.files", AXAttr::rows);
    // Stops the test here on failure, since the next line dereferences the value. The same guard
    // stands before the other direct dereferences of a read result.
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(rows.value->as<AttributeValue::Array>()->size(), 7u);
    EXPECT_EQ(text("finder.row.Invoices", AXAttr::subrole), "AXOutlineRow");
    EXPECT_EQ(flag("finder.row.Invoices", AXAttr::disclosing), true);
    EXPECT_EQ(number("finder.row.March.pdf", AXAttr::disclosureLevel), 1);
    EXPECT_EQ(flag("finder.row.Reports", AXAttr::disclosing), false);

    // One click on a closed folder row is expected to do two things: disclose it and make it the
    // selection, replacing whatever was selected before.
    click("finder.row.Reports");
    EXPECT_EQ(flag("finder.row.Reports", AXAttr::disclosing), true);
    const auto selected = read("finder.files", AXAttr::selectedRows);
    ASSERT_TRUE(selected.ok());
    ASSERT_EQ(selected.value->as<AttributeValue::Array>()->size(), 1u);
    // Compares element identity and not a title, so the selection has to refer to the very element
    // that the key resolves to.
    EXPECT_EQ(*selected.value->as<AttributeValue::Array>()->front().as<Element>(),
              sim->axElement("finder.row.Reports"));
    // A file row selects without disclosing anything.
    ASSERT_EQ(press("finder.row.notes.txt"), AXErrors::success);
    EXPECT_TRUE(sim->element("finder.row.notes.txt")->selected);
    EXPECT_FALSE(sim->element("finder.row.Reports")->selected);
    // A file row may leave the disclosing state unset or report false; value_or accepts either.
    EXPECT_FALSE(sim->element("finder.row.notes.txt")->disclosing.value_or(false));
}

// Given a home, the editor's document is Documents/Quarterly report.txt
// there: it shows the file, and its save sheet writes what was typed.
TEST_F(LibraryApp, TheEditorWithAHomeShowsAndSavesItsFile) {
    ToviPlatform::Testing::TemporaryFolder home("library-home");
    std::filesystem::create_directory(home.path() / "Documents");
    const auto file = home.path() / "Documents" / "Quarterly report.txt";
    // The file has to be on disk before the simulator is built, because the editor is expected to
    // show its contents from the start. The temporary stream closes at the end of this statement,
    // which flushes the text.
    std::ofstream(file, std::ios::binary) << "Draft";
    Scene scene = Scene::standard();
    scene.home = home.path().string();
    Library::addTextEditor(scene);
    // scoped is made from the simulator's desktop, so it is dropped before that simulator is
    // replaced and made again from the new one. Swapping these steps would leave it tied to a
    // desktop that is gone.
    scoped.reset();
    sim.emplace(clock, scene);
    scoped.emplace(sim->desktop());
    // The space in the file name must arrive as %20. The folder part is joined in unescaped, so
    // the comparison relies on a temporary path that needs no escaping itself.
    EXPECT_EQ(text("textedit.document", AXAttr::document),
              "file://" + (home.path() / "Documents").string() + "/Quarterly%20report.txt");
    EXPECT_EQ(text("textedit.body"), "Draft");
    EXPECT_EQ(text("textedit.document", AXAttr::title), "Quarterly report.txt");
    // No click comes first: the body must already have the focus with the insertion point at its
    // end, so that "Draft" becomes "Draft two".
    sim->person().type(" two");
    EXPECT_EQ(flag("textedit.document", AXAttr::edited), true);
    sim->person().pressKey(1, EventFlags::command | EventFlags::shift | EventFlags::option);  // Save As…
    // The name in the sheet is left untouched, so the save goes back to the same file and the
    // title stays as it was.
    click("textedit.save.save");
    // Opened after the click, because the save replaces what the file held. Binary mode keeps the
    // bytes exactly as written.
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "Draft two");
    EXPECT_EQ(flag("textedit.document", AXAttr::edited), false);
    EXPECT_EQ(text("textedit.document", AXAttr::title), "Quarterly report.txt");
}

// Save As… asked of the window in front hangs the sheet from that window and saves its document.
TEST_F(LibraryApp, TheSaveSheetHangsFromTheWindowItWasAskedFor) {
    ToviPlatform::Testing::TemporaryFolder home("library-home");
    std::filesystem::create_directory(home.path() / "Documents");
    std::ofstream(home.path() / "Documents" / "Quarterly report.txt", std::ios::binary) << "Report";
    std::ofstream(home.path() / "Documents" / "Notes.txt", std::ios::binary) << "Notes";
    Scene scene = Scene::standard();
    scene.home = home.path().string();
    // The reference points into the scene, so the window added through it below is part of the
    // scene when the simulator is built from it.
    AppSpec& editor = Library::addTextEditor(scene);
    WindowSpec notes = WindowSpec::make("Notes.txt", makeRect(1000, 150, 420, 400), "textedit.notes");
    notes.document = FileURLs::fileURL((home.path() / "Documents" / "Notes.txt").string());
    // The text area starts 28 below the window's top (150 + 28 = 178) and is 28 shorter (400 - 28
    // = 372), leaving a strip for the title bar.
    notes.add(NodeSpec::textArea("textedit.notes.body").withFrame(makeRect(1000, 178, 420, 372)));
    editor.addWindow(std::move(notes));
    scoped.reset();
    sim.emplace(clock, scene);
    scoped.emplace(sim->desktop());
    click("textedit.notes.body");  // the notes, clear of the report, come to the front
    // The notes are expected at index 1, behind one other window that stays at index 0. The checks
    // after the sheet opens count from the same place, so the sheet takes index 1 and pushes the
    // notes to 2.
    ASSERT_EQ(sim->windowsFrontToBack()[1].key, "textedit.notes");

    sim->person().pressKey(1, EventFlags::command | EventFlags::shift | EventFlags::option);  // Save As…
    ASSERT_TRUE(shown("textedit.save"));
    const auto windows = sim->windowsFrontToBack();
    EXPECT_EQ(windows[1].key, "textedit.save");
    EXPECT_EQ(windows[2].key, "textedit.notes") << "the sheet sits on the window it was asked for";
    // The sheet is centred on the notes window: 1000 + 420 / 2 and 970 + 480 / 2 both give 1210.
    // Its top, 178, is the window's 150 plus the 28 of the title bar.
    EXPECT_EQ(sim->window("textedit.save")->frame, makeRect(970, 178, 480, 200)) << "under its title bar";
    // Replaces the whole name through accessibility instead of typing. The name has no extension,
    // and the saved file and the new title are both expected to gain ".txt".
    ASSERT_EQ(ax().setAttributeValue(sim->axElement("textedit.save.name"), AXAttr::value, AttributeValue("Copy")),
              AXErrors::success);
    click("textedit.save.save");
    std::ifstream copy(home.path() / "Documents" / "Copy.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "Notes");
    EXPECT_EQ(text("textedit.notes", AXAttr::title), "Copy.txt");
    // Both windows belong to one editor, so this shows that the save renamed the document under
    // the sheet and not the editor's other one.
    EXPECT_EQ(text("textedit.document", AXAttr::title), "Quarterly report.txt") << "the report is left alone";
}

// Walks one document through saving, a cancelled close, a save begun from the dialog and then
// cancelled, and finally a discard. Each stage needs the window state the previous one left
// behind.
TEST_F(LibraryApp, TheEditorSavesThroughItsSheetAndAsksBeforeLosingChanges) {
    open("editor");
    // The scene opens with the document already marked as edited, which the title shows as a
    // suffix. The save further down is what removes it.
    EXPECT_EQ(text("textedit.document", AXAttr::title), "Quarterly report.txt — Edited");
    EXPECT_EQ(text("textedit.document", AXAttr::document), "file:///Users/sam/Documents/Quarterly%20report.txt");
    sim->person().type(" Done.");
    // Searches for the old ending joined to the new words, which proves that the typing landed at
    // the end of the text and not merely somewhere in it.
    EXPECT_NE(text("textedit.body").find("budget with Ana before Friday. Done."), std::string::npos);

    // Save As… (⌥⇧⌘S) shows the save sheet; its Save button saves and clears the edited mark.
    sim->person().pressKey(1, EventFlags::command | EventFlags::shift | EventFlags::option);
    ASSERT_TRUE(shown("textedit.save"));
    EXPECT_EQ(text("textedit.save", AXAttr::role), "AXSheet");
    // The sheet offers the name without its extension, while the window title carries it.
    EXPECT_EQ(text("textedit.save.name"), "Quarterly report");
    click("textedit.save.save");
    EXPECT_FALSE(shown("textedit.save"));
    EXPECT_EQ(text("textedit.document", AXAttr::title), "Quarterly report.txt");

    // The close button asks first; Cancel keeps the document, Don't Save closes it.
    click("textedit.document.close");
    ASSERT_TRUE(shown("textedit.unsaved"));
    EXPECT_EQ(text("textedit.unsaved", AXAttr::subrole), "AXDialog");
    ASSERT_EQ(press("textedit.unsaved.cancel"), AXErrors::success);
    EXPECT_FALSE(shown("textedit.unsaved"));
    // Cancel must leave the document open, as the ⌘W below and the last close both need a window
    // to act on.
    EXPECT_TRUE(shown("textedit.document"));
    sim->person().pressKey(13, EventFlags::command);  // ⌘W
    ASSERT_TRUE(shown("textedit.unsaved"));
    // Save from the dialog goes on to the save sheet.
    ASSERT_EQ(press("textedit.unsaved.save"), AXErrors::success);
    EXPECT_TRUE(shown("textedit.save"));
    // Cancelling the sheet abandons the close as well: the document is still there for the next
    // click on its close button.
    ASSERT_EQ(press("textedit.save.cancel"), AXErrors::success);
    click("textedit.document.close");
    ASSERT_EQ(press("textedit.unsaved.discard"), AXErrors::success);
    EXPECT_FALSE(shown("textedit.unsaved"));
    EXPECT_FALSE(shown("textedit.document"));
}

// Covers both ways a page takes input: a link that changes the address of the web area, and form
// fields filled by focus, typing and Tab.
TEST_F(LibraryApp, TheBrowsersLinksNavigateItsWebAreaAndItsFormTakesText) {
    open("browser");
    EXPECT_EQ(text("safari.page", AXAttr::role), "AXWebArea");
    EXPECT_EQ(url("safari.page"), "https://shop.example.com/");
    EXPECT_EQ(text("safari.address"), "https://shop.example.com/");
    EXPECT_EQ(url("safari.link.Gift cards"), "https://shop.example.com/gift-cards");

    click("safari.form.name");
    sim->person().type("Sam Rivera");
    // Focus moves by key alone, so the address typed next reaches the email field only if Tab
    // order follows the form.
    sim->person().pressKey(48);  // Tab to the email field
    sim->person().type("sam@example.com");
    EXPECT_EQ(text("safari.form.name"), "Sam Rivera");
    EXPECT_EQ(text("safari.form.email"), "sam@example.com");
    EXPECT_EQ(text("safari.form.email", AXAttr::description), "Email");
    ASSERT_EQ(press("safari.form.offers"), AXErrors::success);
    // A ticked box reads as the number 1 and an unticked one as 0, which is why check boxes are
    // read with number and not with flag.
    EXPECT_EQ(number("safari.form.offers"), 1);

    click("safari.link.Checkout");
    EXPECT_EQ(url("safari.page"), "https://shop.example.com/checkout");
}

TEST_F(LibraryApp, TheCheckoutPaysWithACardWhoseCodeNeverShows) {
    open("checkout");
    EXPECT_EQ(text("safari.card.name"), "Sam Rivera");
    EXPECT_EQ(text("safari.card.number", AXAttr::placeholderValue), "1234 5678 9012 3456");
    click("safari.card.number");
    sim->person().type("4242 4242 4242 4242");
    EXPECT_EQ(text("safari.card.number"), "4242 4242 4242 4242");
    EXPECT_EQ(text("safari.card.code", AXAttr::subrole), "AXSecureTextField");
    click("safari.card.code");
    sim->person().type("123");
    EXPECT_EQ(text("safari.card.code"), "");
    EXPECT_EQ(*sim->element("safari.card.code")->value->as<std::string>(), "123");

    EXPECT_EQ(text("safari.pay", AXAttr::title), "Pay");
    // The confirmation may be absent or present but hidden before payment; both count as not
    // shown. The check on the Pay button afterwards is built the same way.
    ASSERT_FALSE(sim->element("safari.paid") && sim->element("safari.paid")->shown) << "nothing paid yet";
    // Taken before Pay is pressed, so that the later picture has something to differ from. The
    // accessibility checks in between would pass even if nothing were redrawn.
    const auto before = sim->desktop()->screenCapture().captureDisplay(sim->desktop()->windows().mainDisplayID());
    ASSERT_EQ(press("safari.pay"), AXErrors::success);
    EXPECT_EQ(url("safari.page"), "https://shop.example.com/order/complete");
    // The page itself shows the payment's outcome.
    EXPECT_EQ(text("safari.heading", AXAttr::title), "Order complete");
    ASSERT_TRUE(sim->element("safari.paid"));
    EXPECT_TRUE(sim->element("safari.paid")->shown);
    EXPECT_EQ(sim->window("safari.window")->title, "Order complete");
    EXPECT_FALSE(sim->element("safari.pay") && sim->element("safari.pay")->shown) << "Pay is gone";
    const auto after = sim->desktop()->screenCapture().captureDisplay(sim->desktop()->windows().mainDisplayID());
    // Copies both pictures whole, stride times height, so row padding is compared too. One
    // differing byte is enough; the test does not say where on the screen the change must be.
    EXPECT_NE(std::vector<std::uint8_t>(before.picture.data(),
                                        before.picture.data() + before.picture.stride() * before.picture.height()),
              std::vector<std::uint8_t>(after.picture.data(),
                                        after.picture.data() + after.picture.stride() * after.picture.height()))
        << "the screen shows it";
}

// Fields are found by their labels, a toggle goes from 0 to 1 when pressed, and a draft can be
// typed into the addendum.
TEST_F(LibraryApp, TheChartReadsByLabelAndTakesDrafts) {
    open("chart");
    EXPECT_EQ(url("safari.page"), "https://ehr.example.org/patients/004512/chart");
    EXPECT_EQ(text("chart.Condition"), "type 2 diabetes");
    EXPECT_EQ(text("chart.Condition", AXAttr::description), "Condition");
    EXPECT_EQ(text("chart.Current result"), "A1c 7.4 % on 2025-04-01 final");
    EXPECT_EQ(number("chart.labs"), 0);
    ASSERT_EQ(press("chart.labs"), AXErrors::success);
    EXPECT_EQ(number("chart.labs"), 1);

    click("chart.addendum");
    sim->person().type("A1c down from 8.1 to 7.4 %.");
    EXPECT_EQ(text("chart.addendum"), "A1c down from 8.1 to 7.4 %.");
    // The neighbouring draft must exist and stay empty, so the typing went to the clicked field
    // alone.
    EXPECT_EQ(text("chart.task"), "");
}

TEST_F(LibraryApp, TheMailComposerFillsItsFieldsInTabOrderAndSends) {
    open("mail");
    // Listed in the expected Tab order. The subject field is never asked for its focus; its turn
    // is shown by "Lunch" ending up there.
    focusCandidates = {"mail.to", "mail.cc", "mail.subject", "mail.body"};
    EXPECT_EQ(focusedKey(), "mail.to");
    sim->person().type("ana@example.com");
    sim->person().pressKey(48);
    EXPECT_EQ(focusedKey(), "mail.cc");
    sim->person().type("ben@example.com");
    sim->person().pressKey(48);
    sim->person().type("Lunch");
    sim->person().pressKey(48);
    EXPECT_EQ(focusedKey(), "mail.body");
    sim->person().type("See you at noon.");
    EXPECT_EQ(text("mail.to"), "ana@example.com");
    EXPECT_EQ(text("mail.cc"), "ben@example.com");
    EXPECT_EQ(text("mail.subject"), "Lunch");
    EXPECT_EQ(text("mail.body"), "See you at noon.");
    EXPECT_EQ(text("mail.to", AXAttr::description), "To:");

    EXPECT_TRUE(sim->outbox().empty()) << "nothing is sent before Send";
    sim->person().pressKey(2, EventFlags::command | EventFlags::shift);  // ⇧⌘D, Message ▸ Send
    EXPECT_FALSE(shown("mail.compose"));
    ASSERT_EQ(sim->outbox().size(), 1u);
    // Copied out of the outbox, so the checks below look at one fixed message.
    const SentMessage sent = sim->outbox().front();
    EXPECT_EQ(sent.app, "com.apple.mail");
    EXPECT_EQ(sent.to, "ana@example.com");
    EXPECT_EQ(sent.cc, "ben@example.com");
    EXPECT_EQ(sent.subject, "Lunch");
    EXPECT_EQ(sent.body, "See you at noon.");
    EXPECT_TRUE(sent.attachments.empty());
}

// Sets the fields through accessibility, without focus or keys, and sends with the button instead
// of the shortcut.
TEST_F(LibraryApp, TheMailSendButtonSendsTheMessageAsItStands) {
    open("mail");
    EXPECT_EQ(text("mail.send", AXAttr::title), "Send");
    ASSERT_EQ(ax().setAttributeValue(sim->axElement("mail.to"), AXAttr::value, AttributeValue("ana@example.com")),
              AXErrors::success);
    ASSERT_EQ(ax().setAttributeValue(sim->axElement("mail.body"), AXAttr::value, AttributeValue("Draft one")),
              AXErrors::success);
    // A second set replaces the first, so the message must carry "Final words" with nothing left
    // of "Draft one".
    ASSERT_EQ(ax().setAttributeValue(sim->axElement("mail.body"), AXAttr::value, AttributeValue("Final words")),
              AXErrors::success);
    // Moves the manual clock so that the sending time can be told from the start: the message is
    // stamped 3, not 0.
    clock.advance(3);
    click("mail.send");
    EXPECT_FALSE(shown("mail.compose"));
    ASSERT_EQ(sim->outbox().size(), 1u);
    EXPECT_EQ(sim->outbox().front().to, "ana@example.com");
    EXPECT_EQ(sim->outbox().front().cc, "");
    EXPECT_EQ(sim->outbox().front().body, "Final words");
    EXPECT_DOUBLE_EQ(sim->outbox().front().time, 3);
    // The window is gone: Send again sends nothing more.
    EXPECT_NE(press("mail.send"), AXErrors::success);
    sim->person().pressKey(2, EventFlags::command | EventFlags::shift);
    EXPECT_EQ(sim->outbox().size(), 1u);
}

// A file dragged onto the message goes with it.
TEST(LibraryMail, AFileDroppedOnTheMessageIsSentWithIt) {
    ToviPlatform::Testing::TemporaryFolder home("mail");
    std::filesystem::create_directories(home.path() / "Documents");
    std::ofstream(home.path() / "Documents" / "report.txt") << "numbers\n";
    Scene scene = Scene::standard();
    // The home is set, and the file written, before the folder window is added, since the test
    // looks for a row named after that file.
    scene.home = home.path().string();
    addFolderWindow(scene, "Documents", makeRect(1080, 90, 340, 400));
    addMailComposer(scene);
    // Declared before the simulator, and so destroyed after it, as the simulator is built on this
    // clock.
    ToviTesting::ManualClock clock;
    SimDesktop sim(clock, scene);
    const Point from = sim.element("finder.folder.Documents.row.report.txt")->frame->center();
    const Point to = sim.element("mail.body")->frame->center();
    // The drag is played in full: press on the row, a first move 40 to the left, a second to the
    // message body, then release at that same point. Both points were worked out before anything
    // moved.
    sim.person().press(from);
    sim.person().dragTo({from.x - 40, from.y});
    sim.person().dragTo(to);
    sim.person().release(to);
    ASSERT_TRUE(sim.element("mail.body.attachment.report.txt"));
    sim.person().click(sim.element("mail.send")->frame->center());
    ASSERT_EQ(sim.outbox().size(), 1u);
    // An attachment is recorded as a file URL and not as a plain path, so the expected value goes
    // through the same conversion.
    EXPECT_EQ(sim.outbox().front().attachments,
              (std::vector<std::string>{FileURLs::fileURL((home.path() / "Documents" / "report.txt").string())}));
}

TEST_F(LibraryApp, MessagesPicksAContactTypesAndCalls) {
    open("messages");
    const auto contacts = read("messages.contacts", AXAttr::rows);
    ASSERT_TRUE(contacts.ok());
    EXPECT_EQ(contacts.value->as<AttributeValue::Array>()->size(), 4u);
    click("messages.contact.Chloé Martin");
    EXPECT_TRUE(sim->element("messages.contact.Chloé Martin")->selected);
    // Selection is exclusive: choosing one contact must clear the other. Checking the new row
    // alone would miss a list that gathers selections.
    EXPECT_FALSE(sim->element("messages.contact.Ana Lima")->selected);

    click("messages.field");
    // The bicycle lies outside the basic plane, taking two UTF-16 units or four UTF-8 bytes, so
    // typing has to carry it through unsplit.
    sim->person().type("On my way 🚲");
    EXPECT_EQ(text("messages.field"), "On my way 🚲");

    EXPECT_EQ(text("messages.call", AXAttr::description), "FaceTime Audio");
    EXPECT_FALSE(shown("messages.callWindow"));
    click("messages.call");
    EXPECT_TRUE(shown("messages.callWindow"));
    ASSERT_EQ(press("messages.call.end"), AXErrors::success);
    EXPECT_FALSE(shown("messages.callWindow"));
}

// A row's cell and text have no frames in the scene; they report where the
// row draws them, so a reader finds the contact's name inside its row and a
// click on the name still selects the row.
TEST_F(LibraryApp, TextInsideARowShowsWhereTheRowDrawsIt) {
    open("messages");
    const Element row = sim->axElement("messages.contact.Ben Ortiz");
    // The cell and its text are reached by walking down from the row, so these helpers take
    // elements where the fixture's take keys.
    auto firstChild = [&](const Element& of) {
        const auto kids = ax().copyAttributeValue(of, AXAttr::children);
        EXPECT_TRUE(kids.ok() && kids.value && !kids.value->as<AttributeValue::Array>()->empty());
        return *kids.value->as<AttributeValue::Array>()->front().as<Element>();
    };
    // Records a failure and returns an empty rectangle when no frame is reported, so the
    // comparisons below still have a value to work with.
    auto frameOf = [&](const Element& of) {
        const auto f = ax().copyAttributeValue(of, AXAttr::frame);
        EXPECT_TRUE(f.ok() && f.value && f.value->as<Rect>());
        return f.ok() && f.value && f.value->as<Rect>() ? *f.value->as<Rect>() : Rect{};
    };
    const Element cell = firstChild(row);
    const Element name = firstChild(cell);
    auto textOf = [&](const Element& of, std::string_view attribute) {
        const auto r = ax().copyAttributeValue(of, attribute);
        return r.ok() && r.value && r.value->as<std::string>() ? *r.value->as<std::string>() : "<none>";
    };
    EXPECT_EQ(textOf(name, AXAttr::value), "Ben Ortiz");
    const Rect rowFrame = frameOf(row);
    EXPECT_EQ(frameOf(cell), rowContentFrame(rowFrame, 0));
    // The text fills its cell exactly, so the centre used below lies within the name, the cell and
    // the row at once.
    EXPECT_EQ(frameOf(name), frameOf(cell));

    const Point centre = frameOf(name).center();
    // The hit test starts at the application element and must return the innermost element, the
    // static text, and not the cell or row around it.
    const auto hit = ax().copyElementAtPosition(sim->axElement("messages"), float(centre.x), float(centre.y));
    ASSERT_TRUE(hit.ok());
    EXPECT_EQ(textOf(*hit.value, AXAttr::role), AXRoles::staticText);
    sim->person().click(centre);
    EXPECT_TRUE(sim->element("messages.contact.Ben Ortiz")->selected);
}

TEST_F(LibraryApp, SettingsStepsTheVolumeAndTogglesItsSwitches) {
    open("settings");
    EXPECT_EQ(sim->element("settings.pane.Sound")->selected, true);
    // One increment is a step of 10 on the slider's 0 to 100 scale, from 50 to 60.
    ASSERT_EQ(ax().performAction(sim->axElement("settings.volume"), AXAction::increment), AXErrors::success);
    EXPECT_EQ(number("settings.volume"), 60);
    EXPECT_EQ(number("settings.mute"), 0);
    click("settings.mute");
    EXPECT_EQ(number("settings.mute"), 1);
    EXPECT_EQ(number("settings.startup"), 1);
    ASSERT_EQ(press("settings.startup"), AXErrors::success);
    EXPECT_EQ(number("settings.startup"), 0);
    click("settings.pane.Displays");
    EXPECT_TRUE(sim->element("settings.pane.Displays")->selected);
    EXPECT_FALSE(sim->element("settings.pane.Sound")->selected);
}

// Follows the volume in both directions: the pane's controls must change the simulated audio, and
// changes made to the audio must show in the pane.
TEST_F(LibraryApp, TheSoundPaneShowsAndSetsTheOutputAudio) {
    open("settings");
    EXPECT_EQ(number("settings.volume"), 50);  // the scene's 0.5
    ASSERT_EQ(ax().performAction(sim->axElement("settings.volume"), AXAction::increment), AXErrors::success);
    EXPECT_DOUBLE_EQ(sim->volume(), 0.6);
    ASSERT_EQ(ax().setAttributeValue(sim->axElement("settings.volume"), AXAttr::value, AttributeValue(25.0)),
              AXErrors::success);
    // The pane counts to 100 and the audio to 1, so 25 set here becomes 0.25 there.
    EXPECT_DOUBLE_EQ(sim->volume(), 0.25);
    click("settings.mute");
    EXPECT_TRUE(sim->muted());

    // The audio changed elsewhere shows in the pane.
    auto& audio = desktop().audio();
    std::uint32_t device = 0;
    // The device number comes from the system object and is not assumed; the volume and mute calls
    // below address that device.
    ASSERT_EQ(audio.getUInt32(kAudioObjectSystemObject,
                              {AudioProperty::defaultOutputDevice, AudioProperty::scopeGlobal, 0}, device),
              AudioStatus::noErr);
    EXPECT_EQ(audio.setFloat(device, {AudioProperty::virtualMainVolume, AudioProperty::scopeOutput, 0}, 0.8f),
              AudioStatus::noErr);
    EXPECT_EQ(number("settings.volume"), 80);
    // Clears the mute that the click on the pane's switch set earlier, so the switch must fall
    // back from 1 to 0.
    EXPECT_EQ(audio.setUInt32(device, {AudioProperty::mute, AudioProperty::scopeOutput, 0}, 0), AudioStatus::noErr);
    EXPECT_EQ(number("settings.mute"), 0);
    // Volume up as a media key, pressed and released at the HID tap.
    for (std::int64_t state : {0xA, 0xB}) {
        // State 0xA is the press and 0xB the release, packed into bits 8 to 15: the press carries
        // 0xA00 and the release 0xB00. The key code sits above them, from bit 16.
        Event e = makeSystemDefinedEvent({0, 0}, state << 8, 8, (0 << 16) | (state << 8), -1);
        desktop().events().post(EventTapLocation::hid, e);
    }
    // The pair of events makes a single step, from 80 to 86; the release must not add another.
    EXPECT_EQ(number("settings.volume"), 86);
}

TEST_F(LibraryApp, TheCalculatorWorksOutWhatItsKeysAsk) {
    open("calculator");
    EXPECT_EQ(text("calculator.display"), "0");
    EXPECT_EQ(text("calculator.display", AXAttr::description), "main display");
    for (const char* key : {"1", "2", "×", "7"})
        ASSERT_EQ(press(std::string("calculator.key.") + key), AXErrors::success);
    // After an operator the display shows the second operand, so 12 × 7 reads 7 until = is pressed
    // and 84 after it.
    EXPECT_EQ(text("calculator.display"), "7");
    click("calculator.key.=");
    EXPECT_EQ(text("calculator.display"), "84");
    click("calculator.key.AC");
    EXPECT_EQ(text("calculator.display"), "0");
    // Typed at the keyboard, as the person or the agent would.
    sim->person().type("12*7");
    EXPECT_EQ(text("calculator.display"), "7");
    sim->person().pressKey(36);  // Return is =
    EXPECT_EQ(text("calculator.display"), "84");
    // Continues from the result on display: 84 / 4 = 21. Clearing before this line would break the
    // sum.
    sim->person().type("/4=");
    EXPECT_EQ(text("calculator.display"), "21");
    sim->person().pressKey(53);  // Escape clears
    EXPECT_EQ(text("calculator.display"), "0");
}

}  // namespace
}  // namespace ToviSim::Library

namespace ToviSim {
namespace {

// The library's terminal runs what is typed after its prompt through the shell.
TEST(TerminalShellTest, ReturnInTheLibrarysTerminalRunsTheCommandIntoTheScrollback) {
    Render::Testing::StepTimebase clock;
    SimDesktop sim(clock, Library::named("terminal"));
    // The typed line holds the sum and the output its answer, so "lanternfly-42" can appear only
    // if the command was really evaluated and not just echoed.
    sim.person().type("echo lanternfly-$((6*7))");
    sim.person().pressKey(36);  // Return
    const auto scrollback = sim.element("terminal.scrollback");
    ASSERT_TRUE(scrollback && scrollback->value);
    // Compares the whole scrollback: the greeting, the prompt with the typed command, its output
    // and a fresh prompt at the end, ready for the next command.
    EXPECT_EQ(*scrollback->value->as<std::string>(),
              "Last login: Thu Dec 31 09:00:00 on ttys000\nsam@Mac ~ % echo lanternfly-$((6*7))\nlanternfly-42\n"
              "sam@Mac ~ % ");
}

// The person typing a line break presses Return.
TEST(TerminalShellTest, ALineBreakTypedRunsTheCommandAsReturnDoes) {
    Render::Testing::StepTimebase clock;
    SimDesktop sim(clock, Library::named("terminal"));
    // The line break inside the text stands in for the separate Return key, and the scrollback
    // must match the one in the test above exactly.
    sim.person().type("echo lanternfly-$((6*7))\n");
    const auto scrollback = sim.element("terminal.scrollback");
    ASSERT_TRUE(scrollback && scrollback->value);
    EXPECT_EQ(*scrollback->value->as<std::string>(),
              "Last login: Thu Dec 31 09:00:00 on ttys000\nsam@Mac ~ % echo lanternfly-$((6*7))\nlanternfly-42\n"
              "sam@Mac ~ % ");
}

}  // namespace
}  // namespace ToviSim
