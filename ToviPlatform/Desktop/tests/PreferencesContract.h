/*
 * Cases write through one facility and, where storing matters, read back through a second one over
 * the same store. The order is set, synchronize on the writer, then synchronize on the reader;
 * without the first the value need not have left the writer, and without the second the reader may
 * show an older view. SetUp builds a new harness for each case, so expecting a key to be absent
 * relies on the empty store it starts with.
 */
#pragma once
// The preferences domains, as every back-end must keep them. A change is
// its facility's at once and another process's after synchronize.
//
//   INSTANTIATE_TEST_SUITE_P(Sim, PreferencesContract, ::testing::Values(PreferencesHarnessFactory(makeHarness)));
//
// The factory makes a PreferencesHarness over an empty store of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ToviPlatform/Desktop/Preferences.h"

namespace ToviPlatform::Contract {

class PreferencesHarness {
public:
    virtual ~PreferencesHarness() = default;
    // The facility over the harness's store.
    virtual std::shared_ptr<Preferences> preferences() = 0;
    // A second facility over the same store, as another process of the
    // person's would have it.
    virtual std::shared_ptr<Preferences> another() = 0;
    // Optional power: the next write of a value fails as a full disk does.
    virtual bool canFailWrites() { return false; }
    // Does nothing by default, which fits canFailWrites() returning false; a harness that returns
    // true there must override this too, or the failure case sees the write succeed.
    virtual void failNextWrite() {}
};

using PreferencesHarnessFactory = std::function<std::unique_ptr<PreferencesHarness>()>;

class PreferencesContract : public ::testing::TestWithParam<PreferencesHarnessFactory> {
protected:
    void SetUp() override {
        harness = GetParam()();
        prefs = harness->preferences();
    }

    static constexpr std::string_view domain = "org.lanternfly.contract";

    // One value of every property-list type, nested ones included.
    static std::vector<std::pair<std::string, PlistValue>> everyType() {
        // Several values show up a lossy store. -9007199254740993 is -(2^53 + 1), which a double
        // would round to -9007199254740992; 550.0 written as 550 would lose its mark as a real;
        // the data starts with a NUL byte, so without the length 3 the string would be empty.
        return {
            {"text", PlistValue("⌃Space and a \"quote\"")},
            {"empty", PlistValue("")},
            {"integer", PlistValue(std::int64_t{-9007199254740993})},
            {"wholeReal", PlistValue(550.0)},
            {"real", PlistValue(0.1)},
            {"yes", PlistValue(true)},
            {"no", PlistValue(false)},
            {"data", PlistValue(PlistData{std::string("\0\xff\x01", 3)})},
            {"date", PlistValue(Date{1767225600.5})},
            {"list", PlistValue(PlistArray{PlistValue("a"), PlistValue(1), PlistValue(PlistArray{})})},
            {"dict", PlistValue(PlistDict{{"enabled", PlistValue(true)}, {"inner", PlistValue(PlistDict{})}})},
        };
    }

    std::unique_ptr<PreferencesHarness> harness;
    std::shared_ptr<Preferences> prefs;
};

TEST_P(PreferencesContract, KeepsEveryTypeAsWritten) {
    for (const auto& [key, value] : everyType()) ASSERT_TRUE(prefs->setValue(key, value, domain)) << key;
    ASSERT_TRUE(prefs->synchronize(domain));
    auto other = harness->another();
    ASSERT_TRUE(other->synchronize(domain));
    // The writer is checked as well as the reader, since its own synchronize must not alter what
    // it holds.
    for (const auto& [key, value] : everyType()) {
        EXPECT_EQ(prefs->copyValue(key, domain), value) << key;
        EXPECT_EQ(other->copyValue(key, domain), value) << key << " in another process";
    }
}

TEST_P(PreferencesContract, AMissingOrRemovedKeyHasNoValue) {
    EXPECT_EQ(prefs->copyValue("never", domain), std::nullopt);
    // Removing a key that was never set succeeds.
    EXPECT_TRUE(prefs->setValue("never", std::nullopt, domain));
    ASSERT_TRUE(prefs->setValue("gone", PlistValue(3), domain));
    // Stays behind to show that removing one key leaves the rest of the domain.
    ASSERT_TRUE(prefs->setValue("kept", PlistValue(4), domain));
    EXPECT_TRUE(prefs->setValue("gone", std::nullopt, domain));
    EXPECT_EQ(prefs->copyValue("gone", domain), std::nullopt);
    ASSERT_TRUE(prefs->synchronize(domain));
    auto other = harness->another();
    ASSERT_TRUE(other->synchronize(domain));
    EXPECT_EQ(other->copyValue("gone", domain), std::nullopt);
    EXPECT_EQ(other->copyValue("kept", domain), PlistValue(4));
}

TEST_P(PreferencesContract, DomainsAreApart) {
    ASSERT_TRUE(prefs->setValue("key", PlistValue("mine"), domain));
    ASSERT_TRUE(prefs->setValue("key", PlistValue("theirs"), PreferencesDomain::dock));
    EXPECT_EQ(prefs->copyValue("key", domain), PlistValue("mine"));
    EXPECT_EQ(prefs->copyValue("key", PreferencesDomain::dock), PlistValue("theirs"));
    // A domain without the key gives nothing, even though two others hold it.
    EXPECT_EQ(prefs->copyValue("key", PreferencesDomain::lanternfly), std::nullopt);
}

TEST_P(PreferencesContract, SynchronizePicksUpWhatAnotherProcessStored) {
    // Made before anything is written, so what it sees later cannot come from a load at its
    // creation.
    auto other = harness->another();
    ASSERT_TRUE(prefs->setValue("mine", PlistValue(1), domain));
    ASSERT_TRUE(prefs->synchronize(domain));
    ASSERT_TRUE(other->synchronize(domain));
    ASSERT_TRUE(other->setValue("theirs", PlistValue(2), domain));
    ASSERT_TRUE(other->synchronize(domain));
    ASSERT_TRUE(prefs->synchronize(domain));
    EXPECT_EQ(prefs->copyValue("theirs", domain), PlistValue(2));
    // A change of ours keeps theirs.
    ASSERT_TRUE(prefs->setValue("mine", PlistValue(3), domain));
    ASSERT_TRUE(prefs->synchronize(domain));
    ASSERT_TRUE(other->synchronize(domain));
    EXPECT_EQ(other->copyValue("mine", domain), PlistValue(3));
    EXPECT_EQ(other->copyValue("theirs", domain), PlistValue(2));
}

TEST_P(PreferencesContract, AFailedWriteSaysSoAndKeepsTheOldValue) {
    if (!harness->canFailWrites()) GTEST_SKIP() << "this back-end cannot make a write fail";
    ASSERT_TRUE(prefs->setValue("key", PlistValue("old"), domain));
    ASSERT_TRUE(prefs->synchronize(domain));
    const auto lost = prefs->lostWrites(domain);
    // The && below stops at a refusal: if setValue returns false, synchronize is not called; if it
    // returns true, synchronize must be the one to return false.
    harness->failNextWrite();
    // Refused at once, or said when it is stored.
    EXPECT_FALSE(prefs->setValue("key", PlistValue("new"), domain) && prefs->synchronize(domain));
    EXPECT_EQ(prefs->copyValue("key", domain), PlistValue("old"));
    // The count may stay as it was, but if it moves it goes up by exactly one, as from 0 to 1.
    if (lost != prefs->lostWrites(domain)) {
        EXPECT_EQ(prefs->lostWrites(domain), lost + 1);
    }
    // The failed value must not linger as a pending write: this call succeeds, and a new facility
    // still reads "old" from the store.
    EXPECT_TRUE(prefs->synchronize(domain)) << "the failure is said once";
    auto other = harness->another();
    ASSERT_TRUE(other->synchronize(domain));
    EXPECT_EQ(other->copyValue("key", domain), PlistValue("old"));
}

}  // namespace ToviPlatform::Contract
