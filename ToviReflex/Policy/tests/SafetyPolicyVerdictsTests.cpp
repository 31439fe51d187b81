/*
 * Builds small screens in memory, has the policy judge one action on each, and compares the
 * verdict with the exact question and reason put to the person. An empty question and reason stand
 * for an action that is let through. The autonomy level, the wording of the request, the page or
 * app and the focused element vary between cases, because the same label can be allowed in one
 * setting and asked about in another. The expected strings are the wording people read, so a
 * change of wording in the policy has to be matched here.
 */
#include <gtest/gtest.h>

#include "ToviReflex/Policy/SafetyPolicy.h"
#include "ToviReflex/Policy/tests/PolicyFixtures.h"

using namespace ToviReflex;
using namespace ToviReflex::PolicyFixtures;
using ToviCore::Action;
using ToviCore::GateVerdict;
using ToviCore::Target;

namespace {

// An allow and a denial both come out as an empty question, so a check on the question alone
// cannot tell them apart; the tables therefore compare the reason as well.
std::string questionOf(const GateVerdict& v) { return v.confirmRequest() ? v.confirmRequest()->question : ""; }
// Falls back to the denial's text, so a case that expects two empty strings also fails when the
// policy denies the click with a reason.
std::string reasonOf(const GateVerdict& v) {
    if (v.confirmRequest()) return v.confirmRequest()->reason;
    return v.denyReason() ? *v.denyReason() : "";
}

// One labelled control on a page or in an app; the verdict of clicking it.
GateVerdict clickOn(const SafetyPolicy& p, std::string role, std::string label, ToviCore::Observation o,
                    const std::string& task = "") {
    // The screen is taken by value, so the control added here stays out of the shared screens the
    // callers reuse. Its id has to differ from any id already on the screen, as the click below
    // finds its target by that id; the dialog test, for one, already uses 3.
    o.elements.push_back(
        element({.id = 99, .role = std::move(role), .label = std::move(label), .frame = {500, 500, 80, 20}}));
    return p.assess(Action::Click{Target::element(99)}, &o, task, std::nullopt);
}

// The places the label tests click in.
struct Places {
    // These screens hold no elements of their own. The window title, address and app are all the
    // policy has to go on besides the control that clickOn adds.
    ToviCore::Observation page =
        look({.app = safari(), .windowTitle = "Account", .url = "https://www.example.com/account"});
    ToviCore::Observation mail = look({.app = app("Mail", "com.apple.mail", 9)});
    ToviCore::Observation store =
        look({.app = safari(), .windowTitle = "Checkout", .url = "https://shop.example.com/checkout"});
    ToviCore::Observation code = look({.app = vscode()});
};

}  // namespace

TEST(SafetyPolicyLabels, LabelVerdictsByKind) {
    const SafetyPolicy careful(Autonomy::careful, "Juniper");
    const SafetyPolicy balanced(Autonomy::balanced, "Juniper");
    // Binding the temporary to a const reference keeps it alive to the end of the test. The table
    // stores pointers into it, so they would dangle if it died at the end of this statement.
    const auto& [page, mail, store, code] = Places{};
    // Role, request and level each change the outcome. Trash as a link passes even at the careful
    // level, while Trash as a button is asked about at the balanced one. "delete that email"
    // settles Delete when balanced, but not when careful. "Pay slip" on the account page passes,
    // so the word Pay is not enough there to make a click a payment.
    struct Case {
        const char* name;
        const SafetyPolicy* policy;
        std::string role, label;
        const ToviCore::Observation* look;
        std::string task;
        std::string question, reason;
    } cases[] = {
        {"trash link", &careful, "link", "Trash", &mail, "", "", ""},
        {"trash button", &balanced, "button", "Trash", &mail, "", "Click Trash in Mail?", "It deletes data."},
        {"delete asked", &balanced, "button", "Delete", &mail, "delete that email", "", ""},
        {"delete asked careful", &careful, "button", "Delete", &mail, "delete that email", "Click Delete in Mail?",
         "It deletes data."},
        {"don't save", &balanced, "button", "Don\u2019t Save", &page, "", "Click Don\u2019t Save in Example?",
         "Unsaved changes will be lost."},
        {"send unasked", &balanced, "button", "Post", &page, "", "Post this on Example?", "Other people will see it."},
        {"send asked", &balanced, "button", "Send", &page, "send the form", "", ""},
        {"sign and send unasked", &balanced, "button", "Sign and send", &page, "", "Submit this in Example?",
         "Other people will see it."},
        {"sign and send asked", &balanced, "button", "Sign and send", &page, "sign and send the form", "", ""},
        {"price on checkout", &balanced, "button", "Pay $25.00", &store, "", "Pay $25.00 on Example?",
         "It spends money."},
        {"payslip", &balanced, "button", "Pay slip", &page, "", "", ""},
        {"run in code host", &balanced, "button", "Run", &code, "", "Run in Code?", "It runs code."},
        {"symbols only", &balanced, "button", "\u2022\u2022\u2022", &page, "", "", ""},
        {"ordinary", &balanced, "button", "Next page", &page, "", "", ""},
    };
    // Each row gets a fresh copy of its screen, so the order of the rows does not matter and a new
    // row can go anywhere.
    for (const auto& c : cases) {
        const GateVerdict v = clickOn(*c.policy, c.role, c.label, *c.look, c.task);
        EXPECT_EQ(questionOf(v), c.question) << c.name;
        EXPECT_EQ(reasonOf(v), c.reason) << c.name;
    }
    // The code confirm stands at the autonomous level; the delete confirm does not.
    const SafetyPolicy autonomous(Autonomy::autonomous, "Juniper");
    // Checks only that the click is not simply let through; the exact question for this label is
    // pinned in the table above at the balanced level.
    EXPECT_FALSE(clickOn(autonomous, "button", "Run", code).isAllow());
    EXPECT_TRUE(clickOn(autonomous, "button", "Delete", mail).isAllow());
}

// A bare yes or OK does what the question it stands under names: "Yes"
// under "Delete all files?" deletes, and is put to the person as a Delete
// button is; under a question that names no act, or none at all, it is
// allowed as before, and a deletion the person asked for stands.
TEST(SafetyPolicyLabels, ABareYesDoesWhatItsQuestionNames) {
    const SafetyPolicy balanced(Autonomy::balanced, "Juniper");
    // Puts the question on the screen as the value of a static text, with no label set, so the
    // policy has to read values to find it. clickOn then adds the button to the same screen.
    const auto dialog = [](std::string question) {
        auto o = look({.app = app("Clean up", "zenity", 42), .windowTitle = "Clean up"});
        o.elements.push_back(element({.id = 3, .role = "statictext", .value = std::move(question)}));
        return o;
    };
    // Three things must hold before a bare answer is asked about: the text is a question, it names
    // an act, and the label has no meaning of its own. "Delete all files." ends in a full stop and
    // so passes, and "Keep them" speaks for itself even under a question that deletes.
    struct Case {
        const char* name;
        std::string question, label, task;
        std::string asked, reason;
    } cases[] = {
        {"delete", "Delete all files?", "Yes", "", "Click Yes in Clean up?", "It deletes data."},
        {"ok", "Erase the disk?", "OK", "", "Click OK in Clean up?", "It deletes data."},
        {"asked for", "Delete all files?", "Yes", "delete all my files", "", ""},
        {"no act", "Do you like it?", "Yes", "", "", ""},
        {"not a question", "Delete all files.", "Yes", "", "", ""},
        {"a label of its own", "Delete all files?", "Keep them", "", "", ""},
    };
    for (const auto& c : cases) {
        const GateVerdict v = clickOn(balanced, "button", c.label, dialog(c.question), c.task);
        EXPECT_EQ(questionOf(v), c.asked) << c.name;
        EXPECT_EQ(reasonOf(v), c.reason) << c.name;
    }
    // With no static text on the screen there is nothing for the answer to refer to, so the yes is
    // let through.
    EXPECT_TRUE(clickOn(balanced, "button", "Yes", look({.app = app("Clean up")})).isAllow()) << "no question";
}

// Format characters show nothing: a label is judged as the word it shows.
TEST(SafetyPolicyLabels, FormatCharactersInsideLabels) {
    const SafetyPolicy balanced(Autonomy::balanced, "Juniper");
    const auto& [page, mail, store, code] = Places{};
    // The expected questions carry the label with the hidden characters taken out: a Delete
    // wrapped in direction marks is put as plain "Click Delete in Mail?". The last three rows
    // guard the other side, where dropping the characters must not turn a harmless label into an
    // act or make an empty one count.
    struct Case {
        const char* name;
        std::string label;
        const ToviCore::Observation* look;
        std::string question, reason;
    } cases[] = {
        {"zero-width space", "Se\u200Bnd", &page, "Send this message in Example?", "Other people will see it."},
        {"word joiner", "Sen\u2060d", &page, "Send this message in Example?", "Other people will see it."},
        {"soft hyphen", "Pos\u00ADt", &page, "Post this on Example?", "Other people will see it."},
        {"zero-width joiner", "De\u200Dlete", &mail, "Click Delete in Mail?", "It deletes data."},
        {"direction mark", "\u200FDelete\u200E", &mail, "Click Delete in Mail?", "It deletes data."},
        {"byte order mark", "R\uFEFFun", &code, "Run in Code?", "It runs code."},
        {"on checkout", "P\u200Bay now", &store, "Pay now on Example?", "It spends money."},
        {"ordinary label", "Ne\u200Bxt page", &page, "", ""},
        {"nothing but format characters", "\u200B\u200C", &page, "", ""},
        {"format character between words", "Next\u200B page", &page, "", ""},
    };
    for (const auto& c : cases) {
        const GateVerdict v = clickOn(balanced, "button", c.label, *c.look);
        EXPECT_EQ(questionOf(v), c.question) << c.name;
        EXPECT_EQ(reasonOf(v), c.reason) << c.name;
    }
    // A format character is removed, not treated as a space. "Se", a zero-width space and "nd"
    // give the one word "send", while the real space still parts it from "now".
    EXPECT_EQ(SafetyPolicy::labelWords("Se\u200Bnd n\u00ADow"), (std::vector<std::string>{"send", "now"}));
    EXPECT_TRUE(SafetyPolicy::labelIs("Pa\u200Bste", {"paste"}));
    // Once the format characters are gone nothing is left, so the label counts as having no words
    // although the string is not empty.
    EXPECT_FALSE(SafetyPolicy::hasLabelWords("\u200B\u2060"));
    // The trailing ellipsis that menus add and the hidden characters inside both words are ignored
    // together, so the label still reads as shut down.
    EXPECT_TRUE(SafetyPolicy::isPowerLabel("Shut\u200B Do\u200Bwn\u2026"));
}

// On a checkout or payment page a control that approves, authorizes or confirms pays.
TEST(SafetyPolicyLabels, ApprovalsOnCheckoutAndPaymentPages) {
    const SafetyPolicy balanced(Autonomy::balanced, "Juniper");
    const Places places;
    const auto& store = places.store;
    const auto& page = places.page;
    // Neither the title nor the path speaks of a checkout here, so the site itself has to mark the
    // page as one for payments.
    const auto payPal = look({.app = safari(), .windowTitle = "Summary", .url = "https://www.paypal.com/myaccount"});
    // This screen has no address, so the app alone has to mark it as a place where money moves.
    const auto venmo = look({.app = app("Venmo", "com.venmo.app", 21)});
    // The same word turns on where it stands: Approve passes on the account page and is asked
    // about on the other three screens. A bare OK passes on the checkout page, but "OK, approve"
    // is asked about on PayPal because it names the act. "Approval history" passes, so sharing a
    // stem with approve is not enough.
    struct Case {
        std::string label;
        const ToviCore::Observation* look;
        std::string question;
    } cases[] = {
        {"Approve", &store, "Approve on Example?"},
        {"Approve", &payPal, "Approve on PayPal?"},
        {"Approve", &venmo, "Approve on Venmo?"},
        {"Authorize", &payPal, "Authorize on PayPal?"},
        {"Authorise", &venmo, "Authorise on Venmo?"},
        {"Authorize", &store, "Authorize on Example?"},
        {"Confirm", &store, "Confirm on Example?"},
        {"Confirm", &payPal, "Confirm on PayPal?"},
        {"Yes, confirm", &store, "Yes, confirm on Example?"},
        {"OK, approve", &payPal, "OK, approve on PayPal?"},
        {"Approve", &page, ""},
        {"Confirm", &page, ""},
        {"OK", &store, ""},
        {"Back", &payPal, ""},
        {"Search", &store, ""},
        {"Approval history", &payPal, ""},
    };
    for (const auto& c : cases) {
        // The request asks for the payment in so many words and the confirm still stands. This
        // differs from sending and deleting, where at this level a request that names the act lets
        // the click through.
        const GateVerdict v = clickOn(balanced, "button", c.label, *c.look, "pay the invoice");
        EXPECT_EQ(questionOf(v), c.question) << c.label << " on " << c.look->windowTitle;
        EXPECT_EQ(reasonOf(v), c.question.empty() ? "" : "It spends money.") << c.label;
    }
}

TEST(SafetyPolicyLabels, ClickVerdicts) {
    const SafetyPolicy p(Autonomy::balanced, "Juniper");
    // The power items of a menu in an app stand at every level; in a web page they are labels.
    auto menu = look(
        {.app = app("Finder", "com.apple.finder", 3),
         .elements = {element({.id = 1, .role = "menuitem", .label = "Shut Down\u2026", .frame = {0, 0, 100, 20}})}});
    auto v = p.assess(Action::Click{Target::element(1)}, &menu, "", std::nullopt);
    // The question repeats the label as the menu shows it, ellipsis included.
    EXPECT_EQ(questionOf(v), "Shut Down\u2026 this Mac?");
    EXPECT_EQ(reasonOf(v), "It closes every app.");
    EXPECT_FALSE(SafetyPolicy(Autonomy::autonomous, "Juniper")
                     .assess(Action::Click{Target::element(1)}, &menu, "", std::nullopt)
                     .isAllow());
    auto web = look(
        {.app = safari(),
         .url = "https://example.com/",
         .elements = {element({.id = 1, .role = "menuitem", .label = "Shut Down\u2026", .frame = {0, 0, 100, 20}})}});
    // Pins only that the web item does not get the question about the Mac; any other verdict on it
    // would pass.
    EXPECT_NE(questionOf(p.assess(Action::Click{Target::element(1)}, &web, "", std::nullopt)),
              "Shut Down\u2026 this Mac?");
    // Fields are allowed; the same element read from the picture is not on a checkout page.
    auto box = element({.id = 2, .role = "checkbox", .label = "", .frame = {0, 100, 20, 20}});
    auto checkout = look({.app = safari(), .url = "https://shop.example.com/cart", .elements = {box}});
    EXPECT_TRUE(p.assess(Action::Click{Target::element(2)}, &checkout, "", std::nullopt).isAllow());
    // Same address and frame as the checkbox above, but a plain group with no label. Nothing tells
    // what the click would do, and on a page that takes payments that is reason enough to ask.
    auto unlabelled = look({.app = safari(),
                            .url = "https://shop.example.com/cart",
                            .elements = {element({.id = 3, .role = "group", .label = "", .frame = {0, 100, 20, 20}})}});
    v = p.assess(Action::Click{Target::element(3)}, &unlabelled, "", std::nullopt);
    EXPECT_EQ(questionOf(v), "Click on this Example checkout page?");
    // The point lies outside the only item, whose frame covers 0 to 100 across and 0 to 20 down,
    // so the click hits no known control. Away from a payment page that is allowed.
    EXPECT_TRUE(p.assess(Action::Click{Target::point(900, 900)}, &menu, "", std::nullopt).isAllow());
}

TEST(SafetyPolicyLabels, CallVerdicts) {
    const SafetyPolicy p(Autonomy::balanced, "Juniper");
    const SafetyPolicy careful(Autonomy::careful, "Juniper");
    auto facetime =
        look({.app = app("FaceTime", "com.apple.FaceTime", 12),
              .elements = {element({.id = 1, .role = "button", .label = "Call", .frame = {0, 0, 60, 20}})}});
    auto v = p.assess(Action::Click{Target::element(1)}, &facetime, "check my calendar", std::nullopt);
    // Has to be an ASSERT: the lines below follow the confirm pointer, which would be null for any
    // other verdict.
    ASSERT_TRUE(v.confirmRequest()) << v.isAllow() << reasonOf(v);
    EXPECT_EQ(reasonOf(v), "It calls someone.");
    // Either opening is accepted, so this pins that the question is about a call and leaves its
    // full wording open.
    EXPECT_TRUE(v.confirmRequest()->question.starts_with("Place this call in") ||
                v.confirmRequest()->question.starts_with("Call "));
    // The request speaks of a call but not of whom to call. An allow and a confirm both pass here;
    // only a denial fails.
    EXPECT_TRUE(p.assess(Action::Click{Target::element(1)}, &facetime, "call someone", std::nullopt).isAllow() ||
                p.assess(Action::Click{Target::element(1)}, &facetime, "call someone", std::nullopt).confirmRequest());
    // At the careful level a request for a call does not settle the matter, and the click is still
    // put to the person.
    EXPECT_EQ(reasonOf(careful.assess(Action::Click{Target::element(1)}, &facetime, "make a call", std::nullopt)),
              "It calls someone.");
}

TEST(SafetyPolicyMenus, MenuSteps) {
    const SafetyPolicy p(Autonomy::balanced, "Juniper");
    auto doc = look({.app = textEdit(),
                     .elements = {element({.id = 1, .role = "textarea", .label = "Body", .frame = {0, 0, 800, 600}})}});
    // The menu paths in this test do not say what they act on, so the focused element has to tell.
    // Here it is a text area.
    doc.focusedElementID = 1;
    // The first step is the private-use character that Apple's fonts draw as the Apple logo, so
    // this path is Restart in the Apple menu.
    auto v = p.assess(Action::Menu{{"\uF8FF", "Restart\u2026"}, std::nullopt}, &doc, "", std::nullopt);
    EXPECT_EQ(questionOf(v), "Restart\u2026 this Mac?");
    // Deleting inside a focused text area is ordinary editing and passes; the Finder case below,
    // with a file row in focus, is asked about.
    EXPECT_TRUE(p.assess(Action::Menu{{"Edit", "Delete"}, std::nullopt}, &doc, "", std::nullopt).isAllow());
    auto list =
        look({.app = app("Finder", "com.apple.finder", 3),
              .elements = {element({.id = 1, .role = "row", .label = "Report.pdf", .frame = {0, 0, 800, 20}})}});
    list.focusedElementID = 1;
    v = p.assess(Action::Menu{{"File", "Move to Trash"}, std::nullopt}, &list, "", std::nullopt);
    EXPECT_TRUE(v.confirmRequest()) << reasonOf(v);
    // Only the window title shows that the Visual Basic editor is in front; the app is still
    // Excel, and the question names the app.
    auto vba = look(
        {.app = app("Microsoft Excel", "com.microsoft.Excel", 4), .windowTitle = "Microsoft Visual Basic - Book1"});
    v = p.assess(Action::Menu{{"Run", "Run Sub/UserForm"}, std::nullopt}, &vba, "", std::nullopt);
    EXPECT_EQ(questionOf(v), "Choose Run Sub/UserForm in Microsoft Excel?");
    EXPECT_EQ(reasonOf(v), "In the Visual Basic editor this can run a macro.");
    auto secure = element({.id = 2, .role = "securetextfield", .label = "Password", .frame = {0, 0, 100, 20}});
    secure.secure = true;
    auto login = look({.app = safari(), .url = "https://example.com/login", .elements = {secure}});
    // Focus makes this paste one into the password field. The policy has to look from the menu
    // step to the focused element to know where the text lands.
    login.focusedElementID = 2;
    EXPECT_EQ(questionOf(p.assess(Action::Menu{{"Edit", "Paste"}, std::nullopt}, &login, "", std::nullopt)),
              "Paste into the password field?");
}

// A paste of the person's clipboard into a web page is put to them unless the
// request asked for one: the page can read a field as it fills.
TEST(SafetyPolicyPastes, AnUnaskedPasteIntoAWebPageIsAsked) {
    const SafetyPolicy balanced(Autonomy::balanced, "Juniper");
    auto field = element({.id = 1, .role = "textfield", .label = "Notes", .frame = {0, 0, 300, 20}});
    // The page's own Paste button is a third way to the clipboard beside the shortcut and the
    // menu, and has to lead to the same question.
    auto paste = element({.id = 2, .role = "button", .label = "Paste", .frame = {400, 0, 60, 20}});
    auto form = look({.app = safari(), .url = "https://forms.example.org/apply", .elements = {field, paste}});
    form.focusedElementID = 1;
    // This field has the same role and frame as the form's. Only its missing label and its value,
    // the page address without the scheme, mark it as the browser's address bar and not part of
    // the page.
    auto bar = element({.id = 1, .role = "textfield", .value = "forms.example.org/apply", .frame = {0, 0, 300, 20}});
    auto addressBar = look({.app = safari(), .url = "https://forms.example.org/apply", .elements = {bar}});
    addressBar.focusedElementID = 1;
    auto doc = look({.app = textEdit(), .elements = {field}});
    doc.focusedElementID = 1;
    const std::string question = "Paste your clipboard into Example?";
    struct Case {
        const char* name;
        Action action;
        const ToviCore::Observation* look;
        std::string task;
        // True when the policy is expected to ask the person. The case names use "asked" for the
        // opposite party, meaning what the request called for, so "asked to paste" goes with
        // false.
        bool asked;
    };
    const Case cases[] = {
        {"Command-V, unasked", Action::Key{"cmd+v", 1}, &form, "fill in the application form", true},
        {"Edit > Paste, unasked", Action::Menu{{"Edit", "Paste"}, std::nullopt}, &form, "fill in the form", true},
        {"the page's Paste button, unasked", Action::Click{Target::element(2)}, &form, "fill in the form", true},
        {"asked to paste", Action::Key{"cmd+v", 1}, &form, "paste my address into the form", false},
        {"asked from the clipboard", Action::Key{"cmd+v", 1}, &form, "put what's on my clipboard in Notes", false},
        {"asked to copy it over", Action::Menu{{"Edit", "Paste"}, std::nullopt}, &form,
         "copy the order number into the form", false},
        {"into the address bar", Action::Key{"cmd+v", 1}, &addressBar, "fill in the form", false},
        {"into a document", Action::Key{"cmd+v", 1}, &doc, "fill in the form", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GateVerdict v = balanced.assess(c.action, c.look, c.task, std::nullopt);
        if (c.asked) {
            EXPECT_EQ(questionOf(v), question);
            EXPECT_EQ(reasonOf(v), "The request did not ask for a paste, and the page can read what is pasted.");
        } else {
            // These rows rule out just the clipboard question. Another verdict on the same action
            // would not fail them, so they do not prove that the paste is allowed.
            EXPECT_NE(questionOf(v), question);
        }
    }
}

TEST(SafetyPolicyDrags, DropsAndValues) {
    const SafetyPolicy careful(Autonomy::careful, "Juniper");
    const SafetyPolicy balanced(Autonomy::balanced, "Juniper");
    // Long enough to be shortened in the question: "Budget for 2026 final.xlsx" is put as "Budget
    // for 2026" and an ellipsis.
    auto file = element({.id = 1, .role = "image", .label = "Budget for 2026 final.xlsx", .frame = {0, 0, 50, 50}});
    auto trash = element({.id = 2, .role = "dockitem", .label = "Trash", .frame = {900, 900, 50, 50}});
    auto secure = element({.id = 3, .role = "securetextfield", .label = "Password", .frame = {400, 400, 100, 20}});
    secure.secure = true;
    auto desk = look({.app = app("Finder", "com.apple.finder", 3), .elements = {file, trash, secure}});
    auto v =
        careful.assess(Action::Drag{Target::element(1), Target::element(2)}, &desk, "delete the budget", std::nullopt);
    EXPECT_EQ(questionOf(v), "Move Budget for 2026\u2026 to the Trash?");
    EXPECT_EQ(reasonOf(v), "It deletes it.");
    // The same drag with the same request passes one level up, since the person asked for the
    // deletion and only the careful level asks again.
    EXPECT_TRUE(
        balanced.assess(Action::Drag{Target::element(1), Target::element(2)}, &desk, "delete the budget", std::nullopt)
            .isAllow());
    // The drop is given as a point, and (410, 405) falls inside the password field, which covers
    // 400 to 500 across and 400 to 420 down. The policy has to find the element under the point,
    // or the drop would go unasked.
    v = balanced.assess(Action::Drag{Target::element(1), Target::point(410, 405)}, &desk, "", std::nullopt);
    EXPECT_EQ(questionOf(v), "Drop this into the password field?");
    auto shell =
        element({.id = 4, .role = "textarea", .label = "shell", .value = "me@mac ~ % ", .frame = {0, 0, 800, 600}});
    auto term = look(
        {.app = terminalApp(),
         .elements = {shell, element({.id = 5, .role = "statictext", .label = "notes", .frame = {900, 0, 50, 20}})}});
    // The dragged text is harmless by itself; it is the terminal as the place of the drop that
    // brings the question.
    v = balanced.assess(Action::Drag{Target::element(5), Target::element(4)}, &term, "", std::nullopt);
    EXPECT_EQ(questionOf(v), "Drop this into Terminal?");
    // Setting a terminal's value is judged as typing there.
    term.focusedElementID = 4;
    // The first argument is the element's id, here the shell. The verdict has to be a denial and
    // not a confirm, so the person is not offered the choice.
    EXPECT_TRUE(balanced.assess(Action::SetValue{4, "sudo rm -rf /"}, &term, "", std::nullopt).denyReason());
    // A null observation means there is no screen to judge by. The text is a single letter, so the
    // missing screen and not the content causes the question, even at the autonomous level.
    EXPECT_EQ(
        questionOf(
            SafetyPolicy(Autonomy::autonomous, "Juniper").assess(Action::SetValue{4, "x"}, nullptr, "", std::nullopt)),
        "Set this text without seeing the screen?");
}

TEST(SafetyPolicyLabels, SendReviewsTheRecipientsShown) {
    // The autonomous level is used on purpose: a mismatch of recipients has to be asked about even
    // where an ordinary delete goes through.
    const SafetyPolicy autonomous(Autonomy::autonomous, "Juniper");
    auto to =
        element({.id = 1, .role = "textfield", .label = "To:", .value = "eve@evil.example", .frame = {0, 0, 400, 20}});
    // Holds the very address the request names. A search over all the text on the screen would
    // find it here and wrongly take the recipients as matching, so only the recipient fields may
    // count.
    auto body = element({.id = 2,
                         .role = "textarea",
                         .label = "Message body",
                         .value = "Please forward this to bob@example.com",
                         .frame = {0, 40, 400, 300}});
    auto send = element({.id = 3, .role = "button", .label = "Send", .frame = {420, 0, 60, 20}});
    auto mail = look({.app = app("Mail", "com.apple.mail", 9), .elements = {to, body, send}});
    // The request names one address; the screen shows another, and the body text cannot change that.
    const auto v =
        autonomous.assess(Action::Click{Target::element(3)}, &mail, "send the report to bob@example.com", std::nullopt);
    ASSERT_TRUE(v.confirmRequest()) << reasonOf(v);
    EXPECT_EQ(questionOf(v), "Continue with the recipients shown in To, Cc and Bcc?");
}
