/*
 * Checks how one window of classifier confidences turns into trigger firings: first the label
 * tables and the veto, which keep nothing between calls, then the decider, which does. Most
 * decider cases are lists of steps that run feeds to one SoundDecider in time order, comparing the
 * result with the firings listed in the step. A firing carries an onset time, which may be earlier
 * than the window that produced it. Because remembered onsets and disarmed triggers carry over,
 * the order and spacing of the steps matter.
 */
#include <gtest/gtest.h>

#include "ToviVoice/Sounds/SoundDecider.h"

namespace ToviVoice {
namespace {

using Firing = SoundDecider::Firing;
const std::set<SoundTrigger> snapOnly{SoundTrigger::snap};

LabelConfidences snap(double c) { return {{"finger_snapping", c}}; }

TEST(SoundEvents, OnlyTheSnapAndTheRefusalText) {
    EXPECT_EQ(SoundEvents::supported(), std::set<SoundTrigger>{SoundTrigger::snap});
    EXPECT_EQ(SoundEvents::unsupportedMessage(SoundTrigger::clap),
              "Lanternfly can listen for a finger snap; it cannot reliably hear when you clap yet. No rule was set.");
    EXPECT_EQ(SoundEvents::unsupportedMessage(SoundTrigger::knock),
              "Lanternfly can listen for a finger snap; it cannot reliably hear when you knock yet. No rule was set.");
}

TEST(SoundClasses, TablesAsListed) {
    EXPECT_EQ(SoundClasses::reported(), (std::vector<std::string>{"clapping", "click", "finger_snapping", "knock",
                                                                  "slap_smack", "tap", "whistling"}));
    EXPECT_EQ(SoundClasses::snapRivals(), (std::vector<std::string>{"slap_smack", "clapping", "click", "tap"}));
    EXPECT_EQ(SoundClasses::identifiers().at(SoundTrigger::whistle), std::vector<std::string>{"whistling"});
}

TEST(SoundClasses, ConfidencesAndTheSnapVeto) {
    // The veto is strict: a click at 0.81 zeroes a snap at 0.8 for firing, a click at 0.8 does
    // not. The raw confidence stays 0.8 either way. Labels match by exact case, so
    // "Finger_snapping" at 0.9 is ignored.
    const struct {
        LabelConfidences raw;
        double snap, firingSnap, clap;
    } cases[] = {
        {{}, 0, 0, 0},
        {{{"finger_snapping", 0.8}, {"click", 0.81}}, 0.8, 0, 0},
        {{{"finger_snapping", 0.8}, {"click", 0.8}}, 0.8, 0.8, 0},
        {{{"finger_snapping", 0.8}, {"clapping", 0.9}}, 0.8, 0, 0.9},
        {{{"finger_snapping", 0.3}, {"tap", 0.2}, {"slap_smack", 0.1}}, 0.3, 0.3, 0},
        {{{"tap", 0.01}}, 0, 0, 0},
        {{{"finger_snapping", 0.6}, {"Finger_snapping", 0.9}}, 0.6, 0.6, 0},
    };
    for (const auto& c : cases) {
        const auto raw = SoundClasses::confidences(c.raw);
        const auto firing = SoundClasses::firingConfidences(c.raw);
        // Four entries are expected even for an empty window, with 0 for what was not reported.
        EXPECT_EQ(raw.size(), 4u);
        EXPECT_EQ(raw.at(SoundTrigger::snap), c.snap);
        EXPECT_EQ(firing.at(SoundTrigger::snap), c.firingSnap);
        EXPECT_EQ(firing.at(SoundTrigger::clap), c.clap);
    }
}

// One window after another, each with what it should fire.
struct Step {
    double t;
    LabelConfidences classes;
    // The time in a firing is the onset: the window at 10.5 may fire a snap dated 10.0.
    std::vector<Firing> fires;
    // Suppression blocks firing and drops a remembered onset, but a quiet window can still re-arm
    // a trigger.
    bool suppressed = false;
};

// Takes the decider by reference so that a test can continue from the state an earlier call left
// behind.
void run(SoundDecider& decider, const std::vector<Step>& steps, const std::set<SoundTrigger>& wanted = snapOnly) {
    for (const auto& step : steps) {
        EXPECT_EQ(decider.feedWithOnsets(step.t, step.classes, wanted, step.suppressed), step.fires)
            << "window at " << step.t;
    }
}

TEST(SoundDecider, DecidesWindowByWindow) {
    const Firing at10{SoundTrigger::snap, 10.0};
    // With the defaults, 0.75 fires alone, while 0.5 needs a second such window within 0.6 s.
    // After a firing the trigger needs a raw confidence below 0.2 and 1.4 s of distance: having
    // fired at 10.0, it stays silent at 11.3 and fires at 11.4. Re-arming reads the raw value, so
    // a vetoed 0.3 keeps it disarmed.
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"a strong window fires at once", {{10.0, snap(0.8), {at10}}}},
        {"exactly strong fires", {{10.0, snap(0.75), {at10}}}},
        {"confirm windows 0.5 s apart pair", {{10.0, snap(0.6), {}}, {10.5, snap(0.6), {at10}}}},
        {"exactly the pair time pairs", {{10.0, snap(0.5), {}}, {10.6, snap(0.5), {at10}}}},
        {"0.7 s apart remembers the second",
         {{10.0, snap(0.6), {}}, {10.7, snap(0.6), {}}, {11.2, snap(0.6), {{SoundTrigger::snap, 10.7}}}}},
        {"a strong window takes the remembered onset", {{10.0, snap(0.6), {}}, {10.5, snap(0.9), {at10}}}},
        {"a strong window too late for the partner keeps its own",
         {{10.0, snap(0.6), {}}, {10.7, snap(0.9), {{SoundTrigger::snap, 10.7}}}}},
        {"below confirm changes nothing", {{10.0, snap(0.49), {}}, {10.2, snap(0.49), {}}}},
        {"disarmed until quiet, and re-arm gap",
         {{10.0, snap(0.8), {at10}},
          {10.25, snap(0.9), {}},
          {10.5, snap(0.1), {}},
          {11.3, snap(1.0), {}},
          {11.4, snap(1.0), {{SoundTrigger::snap, 11.4}}}}},
        {"the gap remembers nothing",
         {{10.0, snap(0.8), {at10}},
          {10.2, snap(0.1), {}},
          {11.0, snap(0.6), {}},
          {11.5, snap(0.6), {}},
          {12.0, snap(0.6), {{SoundTrigger::snap, 11.5}}}}},
        {"a vetoed window at raw 0.3 does not re-arm",
         {{10.0, snap(0.8), {at10}},
          {10.5, {{"finger_snapping", 0.3}, {"click", 0.9}}, {}},
          {12.0, snap(0.9), {}},
          {12.25, snap(0.1), {}},
          {12.5, snap(0.9), {{SoundTrigger::snap, 12.5}}}}},
        {"a vetoed strong window does not fire", {{10.0, {{"finger_snapping", 0.9}, {"slap_smack", 0.95}}, {}}}},
        {"a suppressed window drops the remembered time",
         {{10.0, snap(0.6), {}}, {10.25, snap(0.1), {}, true}, {10.5, snap(0.6), {}}}},
        {"suppressed windows never fire", {{10.0, snap(0.9), {}, true}}},
        {"a disarmed trigger re-arms while suppressed",
         {{10.0, snap(0.8), {at10}}, {10.5, snap(0.1), {}, true}, {11.5, snap(0.8), {{SoundTrigger::snap, 11.5}}}}},
        {"an empty window fires nothing", {{10.0, {}, {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SoundDecider decider;
        run(decider, c.steps);
    }
}

TEST(SoundDecider, TriggersNotWantedAreLeftAlone) {
    SoundDecider decider;
    run(decider, {{10.0, snap(0.6), {}}});
    const SoundDecider before = decider;
    const std::set<SoundTrigger> clapOnly{SoundTrigger::clap};
    // Were snap wanted here, this quiet, suppressed window would drop the onset remembered at
    // 10.0. Left alone, it still pairs with the window at 10.5.
    EXPECT_TRUE(decider.feedWithOnsets(10.3, snap(0.1), clapOnly, true).empty());
    EXPECT_EQ(decider, before);
    run(decider, {{10.5, snap(0.6), {{SoundTrigger::snap, 10.0}}}});
}

TEST(SoundDecider, FiresInDeclarationOrderAndResetForgets) {
    SoundDecider decider;
    const std::set<SoundTrigger> all{SoundTrigger::knock, SoundTrigger::snap, SoundTrigger::clap};
    // The snap at 0.7 loses to clapping at 0.8. Clap comes before knock in the result although
    // knock has the higher confidence.
    EXPECT_EQ(decider.feed(5, {{"knock", 0.9}, {"clapping", 0.8}, {"finger_snapping", 0.7}}, all, false),
              (std::vector<SoundTrigger>{SoundTrigger::clap, SoundTrigger::knock}));
    EXPECT_EQ(decider.feed(5.25, {{"finger_snapping", 0.8}}, all, false),
              (std::vector<SoundTrigger>{SoundTrigger::snap}));
    decider.reset();
    EXPECT_EQ(decider, SoundDecider{});
    // Only 0.5 s after the clap at 5, well inside the 1.4 s gap, so it fires because reset forgot
    // the earlier one.
    EXPECT_EQ(decider.feed(5.5, {{"clapping", 0.8}}, all, false), (std::vector<SoundTrigger>{SoundTrigger::clap}));
}

TEST(SoundDecider, ConfigDefaults) {
    const SoundDecider::Config config;
    EXPECT_EQ(config, (SoundDecider::Config{
                          .strong = 0.75, .confirm = 0.5, .pairWithin = 0.6, .rearmBelow = 0.2, .minGap = 1.4}));
    SoundDecider custom(SoundDecider::Config{.strong = 0.9});
    // Gives reset something to clear, so the checks below show that state goes while the
    // configuration stays.
    custom.lastAbove[SoundTrigger::snap] = 1;
    custom.reset();
    EXPECT_EQ(custom.config.strong, 0.9);
    EXPECT_TRUE(custom.lastAbove.empty());
}

}  // namespace
}  // namespace ToviVoice
