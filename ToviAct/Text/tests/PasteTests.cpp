// Paste with the person's clipboard kept, on the simulated desktop: after
// any sequence of pastes (overlapping, cancelled, failed, with the person
// copying meanwhile) the clipboard holds what the person last put there,
// every item and type compared.
#include <gtest/gtest.h>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/tests/ActDesk.h"
#include "ToviAct/Text/KeyboardLayout.h"
#include "ToviAct/Text/Paste.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviSim/Library/SceneLibrary.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviAct {
namespace {

using Testing::ActDesk;
namespace P = ToviPlatform;
namespace AX = ToviAX::AX;
using Items = std::vector<P::PasteboardItem>;

// Two items with several types each, so keeping only the text or only the first item would show up
// in a comparison. The byte strings are built with explicit lengths, because the zero byte in the
// first would otherwise cut it short after one byte.
const Items personal{
    P::PasteboardItem{{{"public.utf8-plain-text", "the person's note"},
                       {"public.html", "<b>the person's note</b>"},
                       {"com.example.private", std::string("\x01\x00\x02", 3)}}},
    P::PasteboardItem{{{"public.png", std::string("\x89PNG\r\n\x1a\n", 8)}}},
};

ToviSim::Scene editor(Items clipboard) {
    auto scene = ToviSim::Scene::standard();
    ToviSim::Library::addTextEditor(scene);
    scene.pasteboards[""] = std::move(clipboard);
    return scene;
}

// Reads the clipboard of the desktop currently in place, so a desk must be alive when this is
// called. Data that a type promises but does not deliver becomes "?", which keeps it distinct from
// a type whose data is really empty.
Items clipboardNow() {
    auto board = P::desktop().pasteboards().general();
    Items out;
    for (std::size_t i = 0; i < board->itemCount(); ++i) {
        P::PasteboardItem item;
        for (const auto& type : board->types(i)) item.entries.emplace_back(type, board->data(i, type).value_or("?"));
        out.push_back(std::move(item));
    }
    return out;
}

// Holds an editor desktop whose clipboard starts with the given items, by default the personal
// ones. A setup can be passed in to replace parts of the actuator.
struct PasteDesk {
    ActDesk desk;
    explicit PasteDesk(Items clipboard = personal, MacActuator::Setup setup = {})
        : desk(editor(std::move(clipboard)), std::move(setup)) {}

    [[nodiscard]] P::Element body() const { return desk.sim->axElement("textedit.body"); }
    [[nodiscard]] std::string text() const { return AX::string(body(), P::AXAttr::value).value_or(""); }

    // The paste on a thread of its own, on virtual time; its failure's sentence.
    std::string paste(const std::string& text, std::optional<std::string> before = std::nullopt,
                      std::shared_ptr<ToviCore::CancelToken> token = ToviCore::CancelToken::make()) {
        // The context lives in this frame and the paste borrows it; that holds because
        // onVirtualTime hands back the sentence only once the paste has ended.
        ActContext context(token, std::nullopt);
        return desk.onVirtualTime(
            [&]() -> std::string {
                // Success is the empty string. A refusal gets the prefix "refused: " so that tests
                // can tell it from an ordinary failure, whose message comes back unchanged.
                try {
                    // Without an explicit earlier text, the field is read just before pasting.
                    // Tests pass one that already contains the new words when they want the
                    // restore to run its full wait.
                    desk.actuator->paste(text, EventDestination::hid(), body(), before ? before : this->text(),
                                         context);
                    return "";
                } catch (const PasteRefused& refused) {
                    return "refused: " + refused.message;
                } catch (const ActFailure& failure) {
                    return failure.message;
                }
            },
            0.005);
    }
    // Moves the clock on until the latest paste's restore is done.
    void settle() {
        // There must have been a paste, or there is no restore to wait for. These assertions end
        // only this helper, not the test that called it.
        ASSERT_TRUE(desk.actuator->pasteRestore());
        ASSERT_TRUE(desk.settlePasteRestore());
    }
};

TEST(Paste, TheTextGoesInAndThePersonsClipboardComesBack) {
    PasteDesk d;
    EXPECT_EQ(d.paste(" pasted words"), "");
    EXPECT_NE(d.text().find(" pasted words"), std::string::npos) << d.text();
    // paste returns before the clipboard has been put back, so the comparison has to come after
    // the restore is done.
    d.settle();
    EXPECT_EQ(clipboardNow(), personal);
}

TEST(Paste, OverlappingPastesKeepThePersonsClipboard) {
    PasteDesk d;
    const double before = d.desk.clock.now();
    // Each field reads as if it had shown the text already, so every
    // restore waits its whole 500 ms for the text to land.
    EXPECT_EQ(d.paste(" one", d.text() + " one"), "");
    // Taken now, because the next paste puts its own restore in the place that pasteRestore reads.
    const auto first = d.desk.actuator->pasteRestore();
    EXPECT_EQ(d.paste(" two", d.text() + " two"), "") << "the second finds the first one's text on the clipboard";
    // The clock adds up many steps of 0.005, so the bound sits slightly under 0.3 to allow for
    // rounding.
    EXPECT_GE(d.desk.clock.now() - before, 0.2999) << "pastes are 300 ms apart";
    // Had the first restore finished already, the second paste would have found the person's own
    // items and the test would not cover the overlap. In the overlap it finds " one", which must
    // not be saved as if the person had copied it.
    EXPECT_FALSE(first->isResolved()) << "the pastes overlap";
    EXPECT_EQ(d.paste(" three", d.text() + " three"), "");
    d.settle();
    EXPECT_NE(d.text().find(" one two three"), std::string::npos) << d.text();
    EXPECT_EQ(clipboardNow(), personal);
}

TEST(Paste, WhatThePersonCopiesAfterAPasteIsLeftAlone) {
    PasteDesk d;
    // The field already showed the text once, so the landing wait runs its
    // 500 ms, while the person copies something else.
    const std::string before = d.text() + " word";
    EXPECT_EQ(d.paste(" word", before), "");
    auto board = P::desktop().pasteboards().general();
    (void)board->clearContents();
    (void)board->setString("copied meanwhile");
    // The expected content is captured before the clock moves on. The restore then finds a
    // clipboard that is no longer the one the paste set, and putting the old items back would
    // destroy the newer copy.
    const auto copied = clipboardNow();
    d.settle();
    EXPECT_EQ(clipboardNow(), copied);
}

TEST(Paste, WhatThePersonCopiesBeforeTheNextPasteIsWhatComesBack) {
    PasteDesk d;
    EXPECT_EQ(d.paste(" one"), "");
    // The second paste waits out the spacing; the person copies meanwhile.
    ActContext context(ToviCore::CancelToken::make(), std::nullopt);
    // Started by hand instead of through the helper, because the test has to act while the paste
    // is still waiting.
    auto running = ActDesk::start([&] {
        d.desk.actuator->paste(" two", EventDestination::hid(), std::nullopt, std::nullopt, context);
        return true;
    });
    auto& future = running.result;
    const std::thread::id thread = running.thread;
    // Makes sure the worker is parked on the clock before the clipboard changes; without this the
    // copy could land before the paste had begun its wait.
    ASSERT_TRUE(ToviTesting::eventually(d.desk.clock, [&] { return d.desk.clock.isWaiting(thread); }));
    auto board = P::desktop().pasteboards().general();
    (void)board->clearContents();
    (void)board->setString("copied meanwhile");
    const auto copied = clipboardNow();
    // Only now does time move, 5 ms whenever the worker waits. The paste therefore saves the
    // clipboard after the spacing is over, when it already holds the new copy, and that is what
    // comes back.
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        if (d.desk.clock.isWaiting(thread)) d.desk.clock.advance(0.005);
    EXPECT_TRUE(future.get());
    d.settle();
    EXPECT_EQ(clipboardNow(), copied);
}

TEST(Paste, ACancelledPasteTouchesNothing) {
    PasteDesk d;
    auto token = ToviCore::CancelToken::make();
    // Cancelled before the paste starts, so it must stop before either the clipboard or the event
    // stream is touched.
    token->cancel("person");
    EXPECT_EQ(d.paste(" never", std::nullopt, token), "stopped");
    EXPECT_EQ(clipboardNow(), personal);
    EXPECT_TRUE(d.desk.sim->agentEvents().empty());
    // A cancelled paste after an earlier one still leaves the person's clipboard.
    EXPECT_EQ(d.paste(" one"), "");
    // The restore of " one" may still be pending here. The stopped paste must neither drop it nor
    // save " one" as the person's content.
    EXPECT_EQ(d.paste(" never", std::nullopt, token), "stopped");
    d.settle();
    EXPECT_EQ(clipboardNow(), personal);
}

// A layout that has no V key: planning cmd+v fails after the text is set.
class NoV : public P::KeyboardLayouts {
public:
    std::optional<P::InputSource> currentKeyboardLayoutSource() override { return P::InputSource{.id = "nov"}; }
    std::optional<P::InputSource> currentASCIICapableKeyboardLayoutSource() override { return std::nullopt; }
    std::uint32_t keyboardType() override { return 40; }
    P::KeyTranslation translate(const P::InputSource&, std::uint16_t code, P::KeyAction, std::uint32_t state,
                                std::uint32_t, bool, std::uint32_t& dead, std::size_t) override {
        dead = 0;
        // One typable character is enough to make the table usable, so the look-up for "v" fails
        // instead of falling back to the US table.
        if (code == 0 && state == 0) return {0, u"a"};
        return {0, {}};
    }
    std::optional<std::pair<std::uint16_t, std::uint32_t>> keyFor(std::string_view) override { return std::nullopt; }
    ObserverToken addSourceChangedObserver(std::function<void()>) override { return 1; }
    void removeSourceChangedObserver(ObserverToken) override {}
};

TEST(Paste, AFailedPlanPutsThePersonsClipboardBackAtOnce) {
    ToviCore::ManualClock clock{1};
    // The layout is built and warmed inside the inner scope, while the desktop without a V key is
    // in place. PasteDesk then brings a desktop of its own, and the table built earlier goes with
    // the actuator through the setup.
    std::shared_ptr<KeyboardLayout> layout;
    {
        auto desktop = std::make_shared<P::Desktop>();
        desktop->keyboardLayoutsFacility = std::make_shared<NoV>();
        P::ScopedDesktop scoped(desktop);
        layout = std::make_shared<KeyboardLayout>(KeyboardLayout::Setup{.clock = &clock, .sleeper = &clock});
        layout->warmUp();
    }
    MacActuator::Setup setup;
    setup.keyboardLayout = layout;
    PasteDesk d(personal, std::move(setup));
    EXPECT_EQ(d.paste(" words"), "\u201Cv\u201D cannot be typed on this keyboard layout; use type for text");
    // There is no settle call: after a failed plan the clipboard must be back by the time paste
    // returns.
    EXPECT_EQ(clipboardNow(), personal);
}

TEST(Paste, WhatCannotBeKeptRefusesBeforeAnythingIsTouched) {
    PasteDesk d;
    // The data now arrives too slowly to be copied first, so the paste is refused instead of
    // replacing something it could not put back.
    d.desk.sim->setPasteboardHandOverDelay(std::string(P::generalPasteboardName), 0.3);
    EXPECT_EQ(d.paste(" words"),
              "refused: the clipboard holds a picture that its app hands over slowly, and "
              "typing this text would replace it");
    // The delay is removed before the test reads the clipboard itself.
    d.desk.sim->setPasteboardHandOverDelay(std::string(P::generalPasteboardName), 0);
    EXPECT_EQ(clipboardNow(), personal);
    EXPECT_TRUE(d.desk.sim->agentEvents().empty());

    auto board = P::desktop().pasteboards().general();
    P::Pasteboard& b = *board;
    ToviCore::ManualClock clock{1};
    const ActClock time{clock, clock};
    // With a limit as small as 10 the personal clipboard is too large to keep, and the message
    // rounds that limit down to 0 MB. It speaks of a picture although there is text as well, since
    // the picture takes precedence in the description.
    const auto big = PasteboardKeeper::save(b, 10, 250, time);
    EXPECT_EQ(big.kind, PasteboardKeeper::Keep::Kind::refused);
    EXPECT_EQ(big.message, "the clipboard holds a picture of over 0 MB, and typing this text would replace it");
}

TEST(Paste, ConcealedAndEmptyClipboardsAreClearedNotRestored) {
    // The marker type has empty data; its presence alone makes the item concealed.
    const Items concealed{
        P::PasteboardItem{{{"public.utf8-plain-text", "hunter2"}, {"org.nspasteboard.ConcealedType", ""}}}};
    for (const auto& start : {concealed, Items{}}) {
        PasteDesk d(start);
        EXPECT_EQ(d.paste(" words"), "");
        d.settle();
        // Both starts end with no items at all: the concealed text is not written back, and the
        // pasted words do not stay behind either.
        EXPECT_EQ(clipboardNow(), Items{});
    }
}

TEST(Paste, DescribesWhatTheClipboardHolds) {
    using S = std::set<std::string>;
    // When several types are present the more telling one wins: a file over a picture, and
    // formatted text over plain text. A type that fits no group gets the general wording of the
    // last case.
    EXPECT_EQ(PasteboardKeeper::describe(S{"public.file-url", "public.png"}), "a copied file");
    EXPECT_EQ(PasteboardKeeper::describe(S{"public.tiff"}), "a picture");
    EXPECT_EQ(PasteboardKeeper::describe(S{"public.rtf", "public.utf8-plain-text"}), "formatted text");
    EXPECT_EQ(PasteboardKeeper::describe(S{"public.utf8-plain-text"}), "text");
    EXPECT_EQ(PasteboardKeeper::describe(S{"com.example"}), "something copied from an app");
}

}  // namespace
}  // namespace ToviAct
