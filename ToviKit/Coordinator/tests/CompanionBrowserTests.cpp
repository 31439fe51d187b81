// The phone companion's page in a real browser with the whole agent behind
// it: headless Chromium as a phone (390 by 844, zoomed, small, turned, in
// either look), driven through chromedriver's WebDriver API
// (tools/node/browser/browser.mjs), on the pairing address of a session
// over the simulated desktop's checkout; where a test times taps, on the
// page's own clock, which it moves (companion/tests/manual-time.js). The
// tests skip, saying so, without Chromium and chromedriver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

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
    // A browser on `url`; `options` as the driver's open takes them (size, look, a script before the page's).
    void open(const std::string& name, const std::string& url, Json options = Json::object()) {
        options.update({{"op", "open"}, {"name", name}, {"url", url}});
        ask(options);
    }
    Json run(const std::string& name, const std::string& script, Json args = Json::array()) {
        return ask({{"op", "run"}, {"name", name}, {"script", script}, {"args", args}});
    }
    // The script's value once it is truthy.
    Json waitFor(const std::string& name, const std::string& script, const std::string& what,
                 Json args = Json::array()) {
        return ask(
            {{"op", "waitFor"}, {"name", name}, {"script", script}, {"args", args}, {"what", what}, {"limit", 30000}});
    }
    void tap(const std::string& name, const std::string& selector, int times = 1, int gap = 0) {
        ask({{"op", "tap"}, {"name", name}, {"selector", selector}, {"times", times}, {"gap", gap}});
    }
    void type(const std::string& name, const std::string& selector, const std::string& text) {
        ask({{"op", "type"}, {"name", name}, {"selector", selector}, {"text", text}});
    }
    // The phone turned, zoomed or in the other look (`metrics`: width, height, dark).
    void emulate(const std::string& name, Json metrics) {
        metrics.update({{"op", "emulate"}, {"name", name}});
        ask(metrics);
    }
    Json cdp(const std::string& name, const std::string& command, Json params = Json::object()) {
        return ask({{"op", "cdp"}, {"name", name}, {"cmd", command}, {"params", params}});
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
    void pairPhone(const std::string& link, Json options = Json::object()) {
        open("phone", link, std::move(options));
        waitFor("phone", "return document.body.classList.contains('on')", "the phone to pair");
    }
    [[nodiscard]] std::string text(const std::string& name, const std::string& id) {
        const Json value = run(name, "return document.getElementById('" + id + "').textContent");
        return value.is_string() ? value.get<std::string>() : "";
    }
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
    // Waits until the card's buttons take a tap (its reading time is over and the host said so).
    void cardArmed(const std::string& name) {
        waitFor(name, "return !document.getElementById('card').hidden && !document.getElementById('approve').disabled",
                "the card's buttons to take a tap");
    }
    // Waits until the page has drawn a frame since now: what it was sent is on its screen.
    void nextFrame(const std::string& name) {
        run(name, "window.framed = false; requestAnimationFrame(() => { window.framed = true; }); return true;");
        waitFor(name, "return window.framed", "a frame");
    }
};

// Where each control is, [x, y, width, height] by id.
const std::string controlRects = R"(
  const r = (id) => { const b = document.getElementById(id).getBoundingClientRect(); return [b.x, b.y, b.width, b.height]; };
  return Object.fromEntries(['decline', 'approve', 'prompt', 'send', 'stop'].map((id) => [id, r(id)]));)";

// Every tap the page sees: on the page's clock, and whether Approve and Decline were disabled then.
const std::string watchTaps = R"(
  window.taps = [];
  document.addEventListener('pointerdown', () => window.taps.push({
    at: companionClock.now(),
    disabled: document.getElementById('approve').disabled && document.getElementById('decline').disabled }), true);
  return true;)";

// The card on the page: the page's clock, whether it says it is new, its
// buttons off, the reading time the page gives it, and whether the host
// has said it takes an answer.
const std::string cardOnPage = R"(
  const $ = (id) => document.getElementById(id);
  const state = companionHeard.filter((m) => m.type === 'state').at(-1);
  return { now: companionClock.now(), fresh: !!$('fresh') && !$('fresh').hidden && $('card').classList.contains('fresh'),
           freshText: $('fresh')?.textContent ?? '', off: $('approve').disabled && $('decline').disabled,
           guard: typeof readingTime === 'function' ? readingTime($('question').textContent + '\n' + $('reason').textContent) : 0,
           hostArmed: !!state && companionHeard.some((m) => m.type === 'armed' && m.id === state.id),
           border: getComputedStyle($('card')).borderTopColor, notice: $('notice').textContent,
           top: $('question').getBoundingClientRect().top };)";

// What keeps the page from reflowing at the size it has: a part wider than
// the screen, a control not all on it or covered, a line of the view's text
// that cannot be scrolled into sight uncovered.
const std::string reflowFaults = R"(
  const faults = [];
  const vw = innerWidth, vh = innerHeight;
  const page = document.scrollingElement;
  if (page.scrollWidth > vw || page.scrollHeight > vh) faults.push(`the page is ${page.scrollWidth} by ${page.scrollHeight}`);
  const view = document.getElementById('view') ?? page;
  if (view.scrollWidth > view.clientWidth) faults.push(`the view is ${view.scrollWidth} px wide in ${view.clientWidth}`);
  const onTop = (el, x, y) => el.contains(document.elementFromPoint(x, y));
  for (const id of ['decline', 'approve', 'prompt', 'send', 'stop']) {
    const el = document.getElementById(id);
    const r = el.getBoundingClientRect();
    if (r.left < -1 || r.top < -1 || r.right > vw + 1 || r.bottom > vh + 1)
      faults.push(`${id} [${r.left}, ${r.top}, ${r.right}, ${r.bottom}] is not all on the screen`);
    else if (!onTop(el, r.left + r.width / 2, r.top + r.height / 2)) faults.push(`${id} is covered`);
    if (r.width < 44 || r.height < 44) faults.push(`${id} is ${r.width} by ${r.height}`);
  }
  const a = document.getElementById('approve').getBoundingClientRect();
  const d = document.getElementById('decline').getBoundingClientRect();
  const apart = Math.max(a.left - d.right, d.left - a.right, a.top - d.bottom, d.top - a.bottom);
  if (apart < 24) faults.push(`Approve and Decline are ${apart} px apart`);
  for (const id of ['status', 'fresh', 'question', 'reason', 'text', 'notice']) {
    const el = document.getElementById(id);
    if (!el || !el.textContent.trim() || !el.getClientRects().length || getComputedStyle(el).visibility !== 'visible')
      continue;
    const range = document.createRange();
    range.selectNodeContents(el);
    const count = range.getClientRects().length;
    for (let i = 0; i < count; i++) {
      const before = range.getClientRects()[i];
      if (before.width === 0) continue;
      view.scrollTop += before.top - view.getBoundingClientRect().top;
      const line = range.getClientRects()[i];
      const x = Math.min(line.right - 1, line.left + 2), y = (line.top + line.bottom) / 2;
      if (line.left < -1 || line.right > vw + 1 || line.top < -1 || line.bottom > vh + 1 || !onTop(el, x, y))
        faults.push(`line ${i + 1} of ${id} ("${el.textContent.slice(0, 24)}") cannot be read`);
    }
  }
  view.scrollTop = 0;
  return faults;)";

// Every text on the page that shows, with its colour, its ground and their
// contrast (WCAG's ratio); the ground composed from the element's and its
// ancestors' backgrounds, the text faded by any opacity.
const std::string textContrasts = R"(
  const rgba = (c) => { const n = c.match(/[\d.]+/g).map(Number); return [n[0], n[1], n[2], n.length > 3 ? n[3] : 1]; };
  const over = (top, under) => top.slice(0, 3).map((v, i) => v * top[3] + under[i] * (1 - top[3])).concat(1);
  const lum = (c) => { const l = c.slice(0, 3).map((v) => { v /= 255; return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; });
    return 0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2]; };
  const probe = document.createElement('div');
  probe.style.background = 'Canvas';
  document.body.appendChild(probe);
  const canvas = rgba(getComputedStyle(probe).backgroundColor);
  probe.remove();
  const ground = (el) => {
    const layers = [];
    for (let e = el; e; e = e.parentElement) layers.push(rgba(getComputedStyle(e).backgroundColor));
    return layers.reverse().reduce((under, top) => over(top, under), canvas);
  };
  const shown = [];
  for (const el of document.querySelectorAll('body *')) {
    const style = getComputedStyle(el);
    const own = [...el.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim());
    const typed = el.tagName === 'INPUT' && el.value;
    if (!(own || typed) || !el.getClientRects().length || style.visibility !== 'visible') continue;
    let opacity = 1;
    for (let e = el; e; e = e.parentElement) opacity *= Number(getComputedStyle(e).opacity);
    const bg = ground(el);
    const fg = over([...rgba(style.color).slice(0, 3), rgba(style.color)[3] * opacity], bg);
    const [hi, lo] = [lum(fg), lum(bg)].sort((x, y) => y - x);
    shown.push({ text: (typed ? el.value : el.textContent).trim().slice(0, 40), id: el.id, fg: style.color,
                 bg: `rgb(${bg.slice(0, 3).map(Math.round).join(', ')})`, ratio: (hi + 0.05) / (lo + 0.05) });
  }
  return shown;)";

// The card the app holds now, if any.
std::optional<ToviUI::UIConfirm> appCard(CompanionRound& s) {
    const auto& pending = s.round->coordinator->cards()->pendingConfirm();
    return pending ? std::optional(pending->card) : std::nullopt;
}

// The card's question as the phone shows it.
std::string onPhone(const ToviUI::UIConfirm& card) { return CompanionSide::phoneSafe(card.question, {}); }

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
    // The page's clock stands still until a test moves it, and what its
    // socket hears is kept (companion/tests/manual-time.js, page-probe.js).
    static Json probed() {
        return {{"before", Json::array({sourcePath("companion/tests/manual-time.js").string(),
                                        sourcePath("companion/tests/page-probe.js").string()})}};
    }
    std::optional<CompanionRound> round_;
};

// The app's card `card` on the phone, drawn; its state on the page.
Json drawnCard(Browsers& b, const ToviUI::UIConfirm& card) {
    b.waitFor("phone",
              "const st = companionHeard.filter((m) => m.type === 'state').at(-1); "
              "return st && st.id === arguments[0] && !document.getElementById('card').hidden && "
              "document.getElementById('question').textContent === arguments[1]",
              "the card on the phone", Json::array({card.id, onPhone(card)}));
    b.nextFrame("phone");
    return b.run("phone", cardOnPage);
}

// Moves the page's clock to `at` ms; the card's state on the page then.
Json pageAt(Browsers& b, double at) {
    const Json now = b.run("phone", "return companionClock.now()");
    b.run("phone", "return companionClock.advance(arguments[0])", Json::array({at - now.get<double>()}));
    return b.run("phone", cardOnPage);
}

// The card drawn at `drawn` on the page's clock takes no tap one ms before
// its reading time is over, even once the host has said it may; at that
// time it does, and it no longer says it is new, its words where they were.
void armOnThePage(Browsers& b, const Json& card, double drawn) {
    const double guard = card["guard"].get<double>();
    EXPECT_GE(guard, 1000) << "a card is read for at least a second";
    b.waitFor("phone",
              "const m = companionHeard; const st = m.filter((x) => x.type === 'state').at(-1); "
              "return m.some((x) => x.type === 'armed' && x.id === st.id)",
              "the host to say the card takes an answer");
    const Json before = pageAt(b, drawn + guard - 1);
    EXPECT_EQ(before["off"], true) << "one ms before its reading time is over";
    EXPECT_EQ(before["fresh"], true);
    const Json after = pageAt(b, drawn + guard);
    EXPECT_EQ(after["off"], false) << "once its reading time is over";
    EXPECT_EQ(after["fresh"], false);
    EXPECT_NE(after["border"], before["border"]) << "a new card's frame is of a colour of its own";
    EXPECT_EQ(after["top"], before["top"]) << "the card's words stay where they are as it starts taking a tap";
}

// The page's accessibility tree, as a screen reader gets it.
Json accessibilityTree(Browsers& b) {
    b.cdp("phone", "Accessibility.enable");
    const Json tree = b.cdp("phone", "Accessibility.getFullAXTree");
    return tree.is_object() ? tree.value("nodes", Json::array()) : Json::array();
}

// The live regions' DOM nodes: where a change is read out.
std::set<int> liveRegions(const Json& nodes) {
    std::set<int> live;
    for (const auto& node : nodes)
        for (const auto& property : node.value("properties", Json::array()))
            if (property.value("name", "") == "live" && property["value"].value("value", "") != "off")
                live.insert(node.value("backendDOMNodeId", -1));
    return live;
}
std::set<int> liveRegions(Browsers& b) { return liveRegions(accessibilityTree(b)); }

// Whether the heading `question` lies in a live region that was there before
// it came (a region made with its content is not read out).
bool announced(Browsers& b, const std::string& question, const std::set<int>& before) {
    const Json nodes = accessibilityTree(b);
    const std::set<int> live = liveRegions(nodes);
    std::map<std::string, const Json*> byID;
    for (const auto& node : nodes) byID[node.value("nodeId", "")] = &node;
    for (const auto& node : nodes) {
        if (node["role"].value("value", "") != "heading" || node["name"].value("value", "") != question) continue;
        for (const Json* at = &node; at;) {
            const int dom = at->value("backendDOMNodeId", -1);
            if (live.count(dom) && before.count(dom)) return true;
            const auto parent = byID.find(at->value("parentId", ""));
            at = parent == byID.end() ? nullptr : parent->second;
        }
    }
    return false;
}

// Pairing from the dashboard, the page's targets, the masked card number;
// on every card a tap the moment it is drawn and, on each card that
// replaced one, re-taps 0.62 s and 0.85 s after the tap that answered the
// last (as a person taps again when the first seems to have done little),
// all on the page's own clock; then Pay declined. Each card says that it is
// new and is read out when it comes; each tap answers the card it was meant
// for; nothing is paid, and the phone never shows the step before the
// declined card again.
TEST_F(CompanionBrowser, EveryCardTakesOnlyTheTapMeantForItAndPayIsDeclined) {
    CompanionRound& s = *round_;
    Browsers b{s};
    b.pairPhone(b.phoneLink(), probed());
    EXPECT_EQ(b.text("phone", "connection"), "Connected");
    EXPECT_EQ(b.run("phone", "return document.documentElement.lang"), "en");
    EXPECT_EQ(b.run("phone", "return document.getElementById('status').getAttribute('aria-live')"), "polite");
    EXPECT_EQ(b.run("phone", "return document.querySelector('label[for=prompt]').textContent"), "Ask Lanternfly");
    const Json before = b.run("phone", controlRects);
    b.run("phone", watchTaps);
    const Json liveBefore = liveRegions(b);

    b.askFromThePhone(payRequest);
    int approved = 0;
    bool declined = false;
    bool measured = false;
    std::optional<double> answeredAt;
    std::string shown;
    std::string stepBeforePay;
    for (int cards = 0; cards < 8 && !declined; ++cards) {
        ASSERT_TRUE(s.until([&] {
            const auto card = appCard(s);
            return (card && card->id != shown) || s.round->returned.has_value();
        }));
        if (s.round->returned) break;
        const auto card = *appCard(s);
        shown = card.id;
        const bool pay = card.question.find("Pay") != std::string::npos;
        const Json drawn = drawnCard(b, card);
        const double drawnAt = drawn["now"].get<double>();
        EXPECT_EQ(drawn["fresh"], true) << "card " << cards << " says that it is new";
        EXPECT_EQ(drawn["freshText"], "New card: read it first.");
        EXPECT_EQ(drawn["notice"], "") << "what was said of the card before is not of this one";
        EXPECT_TRUE(announced(b, onPhone(card), liveBefore)) << "card " << cards << " is read out when it comes";

        // Taps that must not answer it: at once, and, when it replaced a
        // card, 0.62 s and 0.85 s after the tap that answered that one.
        std::vector<double> early{drawnAt};
        if (answeredAt) early = {*answeredAt + 620, *answeredAt + 850};
        for (const double at : early) {
            const Json page = pageAt(b, at);
            EXPECT_EQ(page["off"], true) << at - drawnAt << " ms after card " << cards << " was drawn";
            EXPECT_EQ(page["fresh"], true);
            b.tap("phone", "#approve");
            const Json tap = b.run("phone", "return window.taps.at(-1)");
            EXPECT_EQ(tap["at"], at);
            EXPECT_EQ(tap["disabled"], true);
        }
        b.nextFrame("phone");
        EXPECT_TRUE(appCard(s) && appCard(s)->id == card.id) << "card " << cards << " took no early tap";
        EXPECT_EQ(b.text("phone", "notice"), "") << "the page held the early taps itself";

        armOnThePage(b, drawn, drawnAt);
        const std::string onScreen = b.text("phone", "card");
        EXPECT_EQ(onScreen.find("4242 4242"), std::string::npos) << onScreen;
        if ((card.question + card.reason).find("4242 4242") != std::string::npos) {
            EXPECT_NE(onScreen.find("\u2022\u2022\u2022\u2022 4242"), std::string::npos) << onScreen;
        }
        if (!measured) {
            measured = true;
            const Json during = b.run("phone", controlRects);
            EXPECT_EQ(during, before) << "nothing under the thumb moves when a card comes";
        }
        answeredAt = b.run("phone", "return companionClock.now()").get<double>();
        if (pay) {
            stepBeforePay = s.round->coordinator->events().book().currentStepSummary;
            b.run("phone", R"(window.texts = []; const t = document.getElementById('text');
              new MutationObserver(() => window.texts.push(t.textContent)).observe(t, { childList: true, characterData: true, subtree: true });
              return true;)");
            b.tap("phone", "#decline");
            declined = true;
        } else {
            b.tap("phone", "#approve");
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
    EXPECT_EQ(confirmed, approved) << "each card took the one tap meant for it";
    const auto page = s.round->sim.element("safari.page");
    ASSERT_TRUE(page);
    EXPECT_NE(page->url.value_or(""), "https://shop.example.com/order/complete") << "nothing was paid";
    b.waitFor("phone", "return document.getElementById('card').hidden", "the card to go");
    EXPECT_EQ(b.run("phone", controlRects), before) << "nothing under the thumb moves when the card goes";
    b.waitFor("phone", "return document.getElementById('text').textContent.includes('did not pay')",
              "the phone to be told nothing was paid");
    ASSERT_FALSE(stepBeforePay.empty());
    for (const auto& text : b.run("phone", "return window.texts")) {
        EXPECT_NE(text, stepBeforePay) << "the step before the declined card came back";
    }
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

// Sizes of a phone: 390 by 844 at 100 %, 130 %, 150 % and 200 % zoom (195
// px wide), a small one, and both turned.
const struct {
    int width;
    int height;
} phoneSizes[] = {{390, 844}, {300, 649}, {260, 563}, {195, 422}, {320, 568}, {844, 390}, {667, 375}};

// At each size of a phone and in each look the page reflows (reflowFaults)
// and every text is at least 4.5:1 on its ground.
void reflowsAndReads(Browsers& b, const std::string& when) {
    for (const bool dark : {false, true}) {
        b.emulate("phone", {{"width", 390}, {"height", 844}, {"dark", dark}});
        const Json texts = b.run("phone", textContrasts);
        ASSERT_TRUE(texts.is_array());
        EXPECT_GE(texts.size(), 8u) << "the texts were found";
        for (const auto& t : texts) {
            EXPECT_GE(t["ratio"].get<double>(), 4.5)
                << when << (dark ? ", dark" : ", light") << ": \"" << t["text"].get<std::string>() << "\" (#"
                << t["id"].get<std::string>() << ") " << t["fg"].get<std::string>() << " on "
                << t["bg"].get<std::string>();
        }
        for (const auto& size : phoneSizes) {
            b.emulate("phone", {{"width", size.width}, {"height", size.height}});
            const Json faults = b.run("phone", reflowFaults);
            EXPECT_EQ(faults, Json::array())
                << when << (dark ? ", dark" : ", light") << ", at " << size.width << " by " << size.height;
        }
    }
    b.emulate("phone", {{"width", 390}, {"height", 844}, {"dark", false}});
}

// The Pay card, the longest, as it comes, once it takes a tap and with a
// notice under it: at every width from 195 px and turned the page reflows
// with every answer on the screen and every line readable, and every text
// is at least 4.5:1 in both looks. Then Pay is declined.
TEST_F(CompanionBrowser, ThePageReflowsAtEverySizeAndEveryTextReadsInBothLooks) {
    CompanionRound& s = *round_;
    Browsers b{s};
    b.pairPhone(b.phoneLink(), probed());
    b.askFromThePhone(payRequest);
    std::string shown;
    Json drawn;
    for (int cards = 0;; ++cards) {
        ASSERT_LT(cards, 8) << "the Pay card reached the phone";
        ASSERT_TRUE(s.until([&] {
            const auto card = appCard(s);
            return (card && card->id != shown) || s.round->returned.has_value();
        }));
        ASSERT_FALSE(s.round->returned);
        const auto card = *appCard(s);
        shown = card.id;
        drawn = drawnCard(b, card);
        if (card.question.find("Pay") != std::string::npos) break;
        (void)pageAt(b, drawn["now"].get<double>() + drawn["guard"].get<double>());
        b.cardArmed("phone");
        b.tap("phone", "#approve");
    }
    reflowsAndReads(b, "the Pay card as it comes");
    (void)pageAt(b, drawn["now"].get<double>() + drawn["guard"].get<double>());
    b.cardArmed("phone");
    reflowsAndReads(b, "the Pay card taking a tap");
    b.askFromThePhone("open mail");
    b.waitFor("phone", "return document.getElementById('notice').textContent === " + Json(cardFirst).dump(),
              "the phone to refuse the prompt");
    reflowsAndReads(b, "with a notice");
    b.tap("phone", "#decline");
    const auto record = s.round->taskReturned();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, ToviAgent::TaskState::done);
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
