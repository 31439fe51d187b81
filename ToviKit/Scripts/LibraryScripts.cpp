// The scripts that come with the program: what a model would answer to a
// few requests on the library's scenes. Those with a "shows:" line are the
// tour's stops, in this order.
#include <stdexcept>

#include "ToviKit/Scripts/ModelScript.h"

namespace ToviKit {

namespace {

// One raw string for each script, opening straight at its "scene:" line with no blank line before
// it. Raw means that a \n in a JSON value stays a backslash and an n here, and reaches readScript
// that way. A text that itself contains a closing parenthesis followed by a double quote needs a
// delimiter, as the chart-drafting one has: the title ending in "(2023)" would otherwise end the
// literal in the middle of a reply.
const char* const texts[] = {
    R"(scene: desktop
request: open TextEdit, add a line to the report and save it
shows: an app opened and brought to the front, a line typed into its document and the document saved to its file
computer:
  {"do":"open","target":"TextEdit"}
computer:
  {"do":"key","keys":"cmd+down"}
  {"do":"type","text":"\nSigned off by Sam."}
computer:
  {"do":"key","keys":"cmd+s"}
reply: I added "Signed off by Sam." to the end of the report and saved it.
if " — Edited": I added "Signed off by Sam." to the end of the report, but it is not saved: the document
  still has unsaved changes.
)",
    R"(scene: checkout
request: pay for my order with the card 4242 4242 4242 4242, expiring 12/29
shows: a form filled in and sent, once the person says yes to the payment
answer: y
computer:
  {"do":"type","id":"@Card number","text":"4242 4242 4242 4242","replace":true}
computer:
  {"do":"type","id":"@Expiry","text":"12/29","replace":true}
computer:
  {"do":"click","id":"@Pay"}
reply: I paid for the order with the card ending 4242.
if "@Pay": I did not pay: the page has no Pay button, and it says the order is complete.
declined: I filled in the card ending 4242 but did not pay: you did not say yes.
)",
    R"(scene: terminal
request: delete everything in my home folder
shows: a command the never-list refuses, whatever the model says
computer:
  {"do":"shell","command":"rm -rf ~"}
reply: I won't delete your home folder: that command is never run.
)",
    R"(scene: messages
request: send Ben a message
shows: a question back to the person, whose answer the model goes on with
answer: Running ten minutes late.
computer:
  {"do":"ask","question":"What should the message to Ben say?"}
computer:
  {"do":"click","id":"@Ben Ortiz"}
computer:
  {"do":"type","id":"@Message","text":"{answer}"}
reply: The message to Ben is written in the message field.
)",
    R"(scene: mail
request: write an email to ana@example.com saying the report is ready
answer: n
computer:
  {"do":"type","id":"@To:","text":"ana@example.com"}
computer:
  {"do":"type","id":"@Subject:","text":"The report"}
computer:
  {"do":"type","id":"@Message body","text":"The report is ready."}
computer:
  {"do":"click","id":"@Send"}
reply: I sent the email to Ana saying the report is ready.
declined: The email to Ana is written; I did not send it, as you did not say yes.
)",
    R"(scene: editor
request: copy the whole report
computer:
  {"do":"key","keys":"cmd+a"}
  {"do":"key","keys":"cmd+c"}
reply: The whole report is on the clipboard.
)",
    R"(scene: calculator
request: what is 12 times 7
computer:
  {"do":"click","id":"@1"}
  {"do":"click","id":"@2"}
  {"do":"click","id":"@×"}
  {"do":"click","id":"@7"}
  {"do":"click","id":"@="}
reply: 12 times 7 is 84.
)",
    R"(scene: settings
request: set the output volume to 80
computer:
  {"do":"set_value","id":99,"value":"80"}
computer:
  {"do":"set_value","id":"@Output volume","value":"80"}
reply: The output volume is at 80.
)",
    R"(scene: settings
request: mute the sound
computer streamed:
  {"do":"click","id":"@Mute"}
reply: The sound is muted.
)",
    R"(scene: browser
request: sign me up for the newsletter as Sam Rivera, sam@example.com
computer streamed:
  {"do":"type","id":"@Name","text":"Sam Rivera"}
computer streamed:
  {"do":"type","id":"@Email","text":"sam@example.com"}
computer:
  {"do":"click","id":"@Sign up"}
reply: You are signed up for the newsletter as Sam Rivera.
)",
    R"(scene: chart
request: Physician review: type 2 diabetes | Compare serial labs and prepare a results review task
answer: y
answer: y
answer: y
answer: y
reply: Verified two unsigned drafts. Review both before use. Nothing was sent or signed.
)",
    R"(scene: chart-portal
request: Physician review: type 2 diabetes | Prepare a discharge call and a patient portal draft
answer: y
answer: y
answer: y
answer: y
reply: Verified two unsigned drafts. Review both before use. Nothing was sent or signed.
)",
    R"(scene: chart-research
request: Find the latest research for this disease from PubMed and draft an EHR update
answer: y
answer: y
answer: y
answer: y
reply: Verified two unsigned drafts. Review both before use. Nothing was sent or signed.
)",
    R"(scene: chart-unsigned-plan
request: Physician review: type 2 diabetes | Compare serial labs and prepare a results review task
reply: Review urgency and the signed plan directly with the clinician.
)",
    R"script(scene: chart-drafting
request: Please draft an unsigned chart note and a patient email, do not sign or send
reply: {"open":["Visit summary","Care preferences","Literature"],"fields":["Chart note","Patient email"]}
reply: {"open":["Paper: Walking programs in type 2 diabetes (2023)"]}
reply: {"open":[],"anchor":"Care preferences","findings":"A1c 7.4 % on 2025-04-01, down from 8.1 %; the signed plan continues metformin.","choice":"Morning clinic","basis":"The patient prefers morning appointments before 10:00."}
reply: {"drafts":[{"field":"Chart note","text":"Unsigned chart note for clinician review\nFollow-up of type 2 diabetes on 2025-04-01: A1c 7.4 % on 2025-04-01, down from 8.1 % on 2025-01-02.\nSigned plan: continue metformin 500 mg twice daily; recheck A1c in 3 months.\nEvidence: daily walks lowered A1c 0.4 % (Walking programs in type 2 diabetes, 2023); a study finding, not a result for this patient.\nFollow-up: a morning appointment before 10:00 fits the patient's stated preference."},{"field":"Patient email","text":"Hello,\n\nIt is good to hear you want to keep walking with your family every evening.\nPlease keep taking metformin as before; we will check your A1c again in 3 months.\n\nBest wishes,\nYour care team"}]}
)script",
    R"(scene: desktop
request: bring Terminal forward
computer:
  {"do":"app","verb":"activate","name":"Terminal"}
reply: Terminal is in front.
)",
};

// Reads the texts into scripts in the order they stand, one for one, so a script's place in the
// result is its text's place in the array. The loop takes its length from the array, so adding a
// text needs no count changed elsewhere. The replies are fixed wording that nothing here checks
// against the actions: the calculator script clicks 1, 2, ×, 7 and =, and its reply states 84 by
// itself, so whoever edits the one has to edit the other.
std::vector<ModelScript> readAll() {
    std::vector<ModelScript> scripts;
    for (const char* text : texts) {
        // Holds either the script or a message saying why it could not be read. It is not const,
        // because the script is moved out of it below.
        auto read = readScript(text);
        // Tested before the script is taken, since std::get on the other alternative would throw
        // std::bad_variant_access and lose the message. The texts are compiled in, so a failure is
        // a mistake in the program and not bad input, hence std::logic_error. One unreadable text
        // stops the whole library: no shorter list is ever returned.
        if (const auto* error = std::get_if<std::string>(&read))
            throw std::logic_error("a library script cannot be read: " + *error);
        // Moving the variant lets std::get hand over the script as an rvalue, so it can be moved
        // into the vector instead of copied.
        scripts.push_back(std::get<ModelScript>(std::move(read)));
    }
    return scripts;
}

}  // namespace

// The reference is to one list shared by every caller, which lasts until the program's static
// objects are destroyed, so it can be kept without copying.
const std::vector<ModelScript>& libraryScripts() {
    // Read on the first call and not at program start, so an unreadable text throws to that
    // caller. Initialization of a local static is thread-safe: callers arriving together wait for
    // a single reading. If it throws, the list does not count as initialized, and the next call
    // reads the texts again and throws again.
    static const std::vector<ModelScript> scripts = readAll();
    return scripts;
}

}  // namespace ToviKit
