#pragma once
// The behaviour every speech recognition back-end must show, as one
// parameterised suite. A back-end's tests include this header once and
// instantiate it with a factory of its harness:
//
//   INSTANTIATE_TEST_SUITE_P(Sim, SpeechContract, ::testing::Values(SpeechHarnessFactory(makeSim)));
//
// Results come on the back-end's own thread: the cases wait on
// conditions, bounded. What a request heard is settled by a later request
// of the same recogniser reaching its final.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/SpeechRecognition.h"

namespace ToviPlatform::Contract {

class SpeechHarness {
public:
    virtual ~SpeechHarness() = default;
    // Why this back-end cannot run here; none when it can.
    virtual std::optional<std::string> missing() { return std::nullopt; }
    virtual std::shared_ptr<SpeechRecognition> recognition() = 0;
};

using SpeechHarnessFactory = std::function<std::unique_ptr<SpeechHarness>()>;

// What one request told, in order.
class SpeechRecorder {
public:
    SpeechRequest request() {
        return {.onResult =
                    [this](const SpeechResult& result) {
                        std::lock_guard guard(lock_);
                        results_.push_back(result);
                        changed_.notify_all();
                    },
                .onError =
                    [this](const std::string& why) {
                        std::lock_guard guard(lock_);
                        errors_.push_back(why);
                        changed_.notify_all();
                    },
                .onHeard =
                    [this](std::size_t frames) {
                        std::lock_guard guard(lock_);
                        heard_.push_back({.frames = frames, .afterEnd = endedLocked()});
                    }};
    }
    // Until its end (a final or an error) is told; false after the guard.
    bool waitEnd() {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(60), [&] { return endedLocked(); });
    }
    std::vector<SpeechResult> results() const {
        std::lock_guard guard(lock_);
        return results_;
    }
    std::vector<std::string> errors() const {
        std::lock_guard guard(lock_);
        return errors_;
    }
    // What it said it had heard, in order.
    struct Heard {
        std::size_t frames = 0;
        bool afterEnd = false;  // told after its final or error
    };
    std::vector<Heard> heard() const {
        std::lock_guard guard(lock_);
        return heard_;
    }

private:
    bool endedLocked() const { return !errors_.empty() || (!results_.empty() && results_.back().isFinal); }
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<SpeechResult> results_;
    std::vector<std::string> errors_;
    std::vector<Heard> heard_;
};

class SpeechContract : public ::testing::TestWithParam<SpeechHarnessFactory> {
protected:
    void SetUp() override {
        harness_ = GetParam()();
        if (auto why = harness_->missing()) GTEST_SKIP() << *why;
        recognizer_ = harness_->recognition()->recognizer("en-US");
        ASSERT_NE(recognizer_, nullptr);
    }
    // A second of silence.
    static std::vector<std::int16_t> silence() { return std::vector<std::int16_t>(16000, 0); }
    // A request given a second of silence and heard to its end.
    std::unique_ptr<SpeechTask> heardSilence(SpeechRecorder& heard) {
        auto task = recognizer_->start(heard.request());
        const auto quiet = silence();
        task->append(quiet.data(), quiet.size());
        task->endAudio();
        EXPECT_TRUE(heard.waitEnd());
        return task;
    }
    // A later request ended and heard to its final: what came before has been told.
    void settle() {
        SpeechRecorder later;
        auto task = recognizer_->start(later.request());
        task->endAudio();
        ASSERT_TRUE(later.waitEnd());
    }
    std::unique_ptr<SpeechHarness> harness_;
    std::shared_ptr<SpeechRecognizer> recognizer_;
};

TEST_P(SpeechContract, ServesUSEnglishOnTheDeviceAndNoUnknownLocale) {
    EXPECT_EQ(recognizer_->localeIdentifier(), "en-US");
    EXPECT_TRUE(recognizer_->supportsOnDeviceRecognition());
    EXPECT_EQ(harness_->recognition()->recognizer("xx-XX"), nullptr);
}

TEST_P(SpeechContract, SilenceEndsInOneEmptyFinalAndNothingAfterIt) {
    SpeechRecorder heard;
    auto task = heardSilence(heard);
    const auto quiet = silence();
    task->append(quiet.data(), quiet.size());  // after the end: dropped
    task->endAudio();
    settle();
    const auto results = heard.results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (SpeechResult{.text = "", .isFinal = true}));
    EXPECT_TRUE(heard.errors().empty());
}

TEST_P(SpeechContract, WhatARequestHeardIsToldAsItGoesAndAllOfItBeforeItsFinal) {
    SpeechRecorder heard;
    const auto task = heardSilence(heard);
    const auto told = heard.heard();
    if (!recognizer_->tellsHeard()) {
        EXPECT_TRUE(told.empty()) << "a recogniser that keeps up tells nothing";
        return;
    }
    ASSERT_FALSE(told.empty());
    for (std::size_t i = 0; i < told.size(); ++i) {
        EXPECT_FALSE(told[i].afterEnd) << i;
        if (i > 0) {
            EXPECT_GE(told[i].frames, told[i - 1].frames) << i;
        }
    }
    EXPECT_EQ(told.back().frames, silence().size());
}

TEST_P(SpeechContract, ACancelledRequestTellsNothing) {
    SpeechRecorder heard;
    auto task = recognizer_->start(heard.request());
    const auto quiet = silence();
    task->append(quiet.data(), quiet.size());
    task->cancel();
    task->endAudio();
    settle();
    EXPECT_TRUE(heard.results().empty());
    EXPECT_TRUE(heard.errors().empty());
}

TEST_P(SpeechContract, ACallbackMayCancelAndDropItsOwnTask) {
    std::mutex lock;
    std::condition_variable changed;
    std::unique_ptr<SpeechTask> task;
    bool told = false;
    auto request = SpeechRecorder().request();
    request.onResult = [&](const SpeechResult&) {
        std::unique_ptr<SpeechTask> mine;
        {
            std::lock_guard guard(lock);
            mine = std::move(task);
        }
        if (mine) mine->cancel();
        mine.reset();  // dropped from inside its own callback
        std::lock_guard guard(lock);
        told = true;
        changed.notify_all();
    };
    {
        std::lock_guard guard(lock);
        task = recognizer_->start(std::move(request));
        task->endAudio();
    }
    std::unique_lock guard(lock);
    EXPECT_TRUE(changed.wait_for(guard, std::chrono::seconds(60), [&] { return told; }));
}

TEST_P(SpeechContract, ATaskOutlivingItsRecognizerIsSafeToUse) {
    SpeechRecorder heard;
    auto task = recognizer_->start(heard.request());
    recognizer_.reset();
    const auto quiet = silence();
    task->append(quiet.data(), quiet.size());
    task->endAudio();
    task->cancel();
    task.reset();
    EXPECT_TRUE(heard.errors().empty());
}

}  // namespace ToviPlatform::Contract
