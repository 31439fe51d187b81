// The phone companion's page in a real browser with the whole agent behind
// it: headless Chromium on a phone's 390 by 844, driven through
// chromedriver's WebDriver API (tools/node/browser/browser.mjs), on the
// pairing address of a session over the simulated desktop's checkout. The
// tests skip, saying so, without Chromium and chromedriver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ToviKit/Coordinator/tests/CompanionRound.h"
#include "ToviKit/Scripts/tests/LibraryRequests.h"

namespace ToviKit {
namespace {

using CoordinatorTesting::CompanionRound;
using Json = nlohmann::json;
using ToviTesting::NodeScript;
using ToviTesting::sourcePath;

const std::string& payRequest = Testing::payRequest();
const std::string cardFirst = "Answer the card first. Your request stays here; send it once the card is gone.";

std::string program(const char* variable, const char* standard) {
    const char* given = std::getenv(variable);
    return given && *given ? given : standard;
}

std::optional<std::string> missingBrowser() {
    if (auto why = NodeScript::missing({"companion"})) return why;
    for (const auto& [variable, standard] :
         {std::pair{"TOVI_CHROMIUM", "/usr/bin/chromium"}, std::pair{"TOVI_CHROMEDRIVER", "/usr/bin/chromedriver"}}) {
        if (!std::filesystem::exists(program(variable, standard)))
            return program(variable, standard) + " is missing: scripts/setup installs chromium and chromium-driver";
    }
    return std::nullopt;
}

// Browsers of the driver script, each by name; every wait runs the app's
// main thread and its state test meanwhile, so the phone is kept up to date.
struct Browsers {
    CompanionRound& s;
    NodeScript driver{{.script = sourcePath("tools/node/browser/browser.mjs")}};

    // The command's value; a failure of the test when it failed.
    Json ask(Json command) {
        const std::string op = command["op"];
        const std::size_t from = driver.count();
        EXPECT_TRUE(driver.write(command.dump()));
        std::optional<Json> answer;
        const bool came = s.until([&] {
            answer = driver.waitFor(
                [&](const Json& e) {
                    return (e.value("ev", "") == "did" || e.value("ev", "") == "failed") && e["op"] == op;
                },
                from, std::chrono::seconds(0));
            if (!answer) s.companionTime.advance(Companion::statePeriod + 0.001);
            return answer.has_value();
        });
        if (!came || !answer) {
            ADD_FAILURE() << "the browser did not answer " << command.dump();
            return nullptr;
        }
        if ((*answer)["ev"] != "did") {
            ADD_FAILURE() << op << " failed: " << answer->value("message", "");
            return nullptr;
        }
        return (*answer)["value"];
    }
    void open(const std::string& name, const std::string& url) { ask({{"op", "open"}, {"name", name}, {"url", url}}); }
    Json run(const std::string& name, const std::string& script) {
        return ask({{"op", "run"}, {"name", name}, {"script", script}});
    }
    // The script's value once it is truthy.
    Json waitFor(const std::string& name, const std::string& script, const std::string& what) {
        return ask({{"op", "waitFor"}, {"name", name}, {"script", script}, {"what", what}, {"limit", 30000}});
    }
    void tap(const std::string& name, const std::string& selector, int times = 1, int gap = 0) {
        ask({{"op", "tap"}, {"name", name}, {"selector", selector}, {"times", times}, {"gap", gap}});
    }
    void type(const std::string& name, const std::string& selector, const std::string& text) {
        ask({{"op", "type"}, {"name", name}, {"selector", selector}, {"text", text}});
    }
    // The browsers close and their profiles go before the driver exits.
    ~Browsers() {
        driver.closeInput();
        (void)driver.waitForEnd();
    }

    // The phone's link as the dashboard on this computer shows it.
    std::string phoneLink() {
        open("desk", s.dashboard);
        const Json link =
            waitFor("desk", "const t = document.getElementById('where').textContent; return t.startsWith('http') && t;",
                    "the phone's address on the dashboard");
        EXPECT_EQ(run("desk", "return !!document.querySelector('#code img')"), true) << "the QR code is shown";
        return link.is_string() ? link.get<std::string>() : "";
    }
    // A phone that opened the link and paired.
    void pairPhone(const std::string& link) {
        open("phone", link);
        waitFor("phone", "return document.body.classList.contains('on')", "the phone to pair");
    }
    [[nodiscard]] std::string text(const std::string& name, const std::string& id) {
        const Json value = run(name, "return document.getElementById('" + id + "').textContent");
        return value.is_string() ? value.get<std::string>() : "";
    }
    // Waits until the card's buttons take a tap (the card has been shown half a second).
    // The request typed into the paired phone and sent.
    void askFromThePhone(const std::string& request) {
        type("phone", "#prompt", request);
        tap("phone", "#send");
    }
    // The request sent from the paired phone, and its first card ready for a tap.
    void cardFromThePhone(const std::string& request) {
        askFromThePhone(request);
        cardArmed("phone");
    }
    void cardArmed(const std::string& name) {
        waitFor(name, "return !document.getElementById('card').hidden && !document.getElementById('approve').disabled",
                "the card's buttons to take a tap");
    }
};

// Where each control is, [x, y, width, height] by id.
const std::string controlRects = R"(
  const r = (id) => { const b = document.getElementById(id).getBoundingClientRect(); return [b.x, b.y, b.width, b.height]; };
  return Object.fromEntries(['decline', 'approve', 'prompt', 'send', 'stop'].map((id) => [id, r(id)]));)";

// Every tap the page sees: how long after the card's question last changed,
// and whether Approve and Decline were disabled then.
const std::string watchTaps = R"(
  window.taps = [];
  const question = document.getElementById('question');
  let changed = performance.now();
  new MutationObserver(() => { changed = performance.now(); })
    .observe(question, { childList: true, characterData: true, subtree: true });
  document.addEventListener('pointerdown', () => window.taps.push({
    age: performance.now() - changed,
    disabled: document.getElementById('approve').disabled && document.getElementById('decline').disabled }), true);
  return true;)";

// The card the app holds now, if any.
std::optional<ToviUI::UIConfirm> appCard(CompanionRound& s) {
    const auto& pending = s.round->coordinator->cards()->pendingConfirm();
    return pending ? std::optional(pending->card) : std::nullopt;
}

// Each test: the checkout scene's request with its sharing session open,
// once the browser and its driver are there.
class CompanionBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = missingBrowser()) GTEST_SKIP() << *why;
        round_.emplace("checkout", payRequest);
        ASSERT_TRUE(round_->round);
        round_->openSession();
    }
    std::optional<CompanionRound> round_;
};

// Pairing from the dashboard, the page's targets, the masked card number,
// a double tap on every card before Pay, and Pay declined: each tap answers
// the card it was meant for, nothing is paid, and the phone is told so.
TEST_F(CompanionBrowser, EveryCardTakesOnlyTheTapMeantForItAndPayIsDeclined) {
    CompanionRound& s = *round_;
    Browsers b{s};
    b.pairPhone(b.phoneLink());
    EXPECT_EQ(b.text("phone", "connection"), "Connected");
    EXPECT_EQ(b.run("phone", "return document.documentElement.lang"), "en");
    EXPECT_EQ(b.run("phone", "return document.getElementById('status').getAttribute('aria-live')"), "polite");
    EXPECT_EQ(b.run("phone", "return document.querySelector('label[for=prompt]').textContent"), "Ask Lanternfly");
    const Json before = b.run("phone", controlRects);
    b.run("phone", watchTaps);

    b.askFromThePhone(payRequest);
    int approved = 0;
    bool declined = false;
    bool measured = false;
    std::string shown;
    for (int cards = 0; cards < 8 && !declined; ++cards) {
        ASSERT_TRUE(s.until([&] {
            const auto card = appCard(s);
            return (card && card->id != shown) || s.round->returned.has_value();
        }));
        if (s.round->returned) break;
        const auto card = *appCard(s);
        shown = card.id;
        const bool pay = card.question.find("Pay") != std::string::npos;
        // A tap as soon as the card is on the phone is not taken (on Pay,
        // a Decline, so that a machine too slow to tap within the half
        // second declines rather than pays).
        b.waitFor("phone",
                  "return !document.getElementById('card').hidden && "
                  "document.getElementById('question').textContent === " +
                      Json(CompanionSide::phoneSafe(card.question, {})).dump(),
                  "the card on the phone");
        b.tap("phone", pay ? "#decline" : "#approve");
        const Json early = b.run("phone", "return window.taps.at(-1)");
        const bool soon = early.is_object() && early["age"].get<double>() < 450;
        if (soon) {
            EXPECT_EQ(early["disabled"], true) << "a card's buttons are off in its first half second";
        }
        b.cardArmed("phone");
        if (soon) {
            EXPECT_TRUE(appCard(s) && appCard(s)->id == card.id)
                << "card " << cards << " took no tap in its first half second";
        }
        if (!appCard(s) || appCard(s)->id != card.id) {
            // Tapped after its half second on a slow machine: taken.
            approved += !pay;
            declined = pay;
            continue;
        }
        // The page held the second tap itself: the host never had to refuse one.
        EXPECT_EQ(b.text("phone", "notice").find("Nothing was approved"), std::string::npos)
            << b.text("phone", "notice");
        const std::string onPhone = b.text("phone", "card");
        EXPECT_EQ(onPhone.find("4242 4242"), std::string::npos) << onPhone;
        if ((card.question + card.reason).find("4242 4242") != std::string::npos) {
            EXPECT_NE(onPhone.find("\u2022\u2022\u2022\u2022 4242"), std::string::npos) << onPhone;
        }
        if (!measured) {
            measured = true;
            const Json during = b.run("phone", controlRects);
            EXPECT_EQ(during, before) << "nothing under the thumb moves when a card comes";
            for (const auto& [id, rect] : during.items()) {
                EXPECT_GE(rect[2].get<double>(), 44) << id;
                EXPECT_GE(rect[3].get<double>(), 44) << id;
            }
            const double gap = during["approve"][0].get<double>() -
                               (during["decline"][0].get<double>() + during["decline"][2].get<double>());
            EXPECT_GE(gap, 24) << "Approve and Decline are apart";
        }
        if (pay) {
            b.tap("phone", "#decline");
            declined = true;
        } else {
            // Two taps 250 ms apart: the second lands as the next card comes.
            b.tap("phone", "#approve", 2, 250);
            ++approved;
        }
    }
    ASSERT_TRUE(declined) << "the Pay card reached the phone";
    ASSERT_GT(approved, 0);
    const auto record = s.round->taskReturned();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, ToviAgent::TaskState::done) << "a declined step is no stop";
    int confirmed = 0;
    for (const auto& step : record->steps) confirmed += step.gate == "confirmed";
    EXPECT_EQ(confirmed, approved) << "each double tap approved one card";
    const auto page = s.round->sim.element("safari.page");
    ASSERT_TRUE(page);
    EXPECT_NE(page->url.value_or(""), "https://shop.example.com/order/complete") << "nothing was paid";
    b.waitFor("phone", "return document.getElementById('card').hidden", "the card to go");
    EXPECT_EQ(b.run("phone", controlRects), before) << "nothing under the thumb moves when the card goes";
    b.waitFor("phone", "return document.getElementById('text').textContent.includes('did not pay')",
              "the phone to be told nothing was paid");
}

// The paired phone's Stop with nothing running says so; during a task it
// stops the task, and the phone says so.
TEST_F(CompanionBrowser, StopFromThePhoneShowsTheTaskStoppedAndSaysWhenNothingRan) {
    CompanionRound& s = *round_;
    Browsers b{s};
    const std::string nothingRan =
        "return document.getElementById('notice').textContent === "
        "'Nothing was running, so there was nothing to stop.'";
    b.pairPhone(b.phoneLink());
    b.tap("phone", "#stop");
    b.waitFor("phone", nothingRan, "the phone to say nothing was running");
    b.cardFromThePhone(payRequest);
    b.tap("phone", "#stop");
    const auto record = s.round->taskReturned();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, ToviAgent::TaskState::stopped);
    b.waitFor("phone",
              "return document.getElementById('status').textContent.startsWith('Stopped') && "
              "document.getElementById('text').textContent === 'The task stopped.' && "
              "document.getElementById('card').hidden",
              "the phone to show the task stopped");
    EXPECT_EQ(b.text("phone", "notice").find("Nothing was running"), std::string::npos)
        << "a stop that stopped something claims nothing idle";
    b.tap("phone", "#stop");
    b.waitFor("phone", nothingRan, "the phone to say nothing was running once the task had stopped");
}

// A prompt while a card is open is refused on the phone, its text kept;
// ending the session then tells the phone the card's step was not done.
TEST_F(CompanionBrowser, APromptDuringACardIsKeptAndEndingTheSessionSaysTheStepWasNotDone) {
    CompanionRound& s = *round_;
    Browsers b{s};
    b.pairPhone(b.phoneLink());
    b.cardFromThePhone(payRequest);
    const auto card = appCard(s);
    ASSERT_TRUE(card);
    b.askFromThePhone("open mail");
    b.waitFor("phone", "return document.getElementById('notice').textContent === " + Json(cardFirst).dump(),
              "the phone to refuse the prompt");
    EXPECT_EQ(b.run("phone", "return document.getElementById('prompt').value"), "open mail") << "the text stays";
    EXPECT_EQ(appCard(s)->id, card->id) << "the card is still open";
    EXPECT_TRUE(s.round->coordinator->events().book().pendingOrigins.empty()) << "nothing was queued";

    s.round->coordinator->companionSide().toggle();
    b.waitFor("phone",
              "return document.getElementById('status').textContent === 'The session was ended on the computer.' && "
              "document.getElementById('text').textContent === 'The step on the card was not done.' && "
              "document.getElementById('card').hidden",
              "the phone to be told the session ended");
    EXPECT_EQ(b.run("phone",
                    "return ['approve', 'decline', 'send', 'stop'].every((id) => "
                    "document.getElementById(id).disabled)"),
              true)
        << "no control looks live";
    EXPECT_EQ(b.text("phone", "connection"), "Not connected");
    EXPECT_EQ(b.run("phone", "return document.getElementById('prompt').value"), "open mail");
    const auto record = s.round->taskReturned();
    ASSERT_TRUE(record);
    EXPECT_NE(record->state, ToviAgent::TaskState::done);
}

// A mistyped address and a second browser are each told what is true; a
// reload ends the pairing, on the phone and on the computer.
TEST_F(CompanionBrowser, OnlyTheSessionsAddressPairsOnceAndAReloadEndsIt) {
    CompanionRound& s = *round_;
    Browsers b{s};
    const std::string link = b.phoneLink();
    ASSERT_FALSE(link.empty());
    std::string mistyped = link;
    mistyped.back() = mistyped.back() == 'A' ? 'B' : 'A';
    b.open("typo", mistyped);
    b.waitFor("typo",
              "return document.getElementById('status').textContent === \"This is not this session's address. Scan "
              "the code on the computer again, or type the address it shows.\"",
              "the mistyped address to be told");

    b.pairPhone(link);
    b.open("second", link);
    b.waitFor("second",
              "return document.getElementById('status').textContent === 'This session already has its phone. Only "
              "that phone can follow it.'",
              "the second browser to be told");
    EXPECT_EQ(b.text("phone", "connection"), "Connected") << "the first phone keeps the session";

    b.ask({{"op", "reload"}, {"name", "phone"}});
    b.waitFor(
        "phone",
        "return document.getElementById('status').textContent.startsWith('Reloading this page ended its pairing.')",
        "the reloaded page to say so");
    ASSERT_TRUE(s.until([&] {
        return s.round->model->notice() ==
               "The phone left the session. To pair a phone again, end the session and open a new one.";
    })) << "the computer shows that the phone left";
}

}  // namespace
}  // namespace ToviKit
