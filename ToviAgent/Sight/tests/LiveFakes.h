#pragma once
// A live host for tests: looks of a 400 × 300 picture, white for the first
// two and black from the third on, questions answered with a fixed text (or
// a failure of the model), acts that always go through, on ManualClock.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ToviAgent/Sight/LiveHost.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/Pictures/JpegCodec.h"

namespace ToviAgent::LiveFakes {

using ToviPlatform::Colour;
using ToviPlatform::Picture;

inline std::string jpegOf(const Picture& p) { return *ToviPlatform::Jpeg::encode(p, 0.9); }

inline Picture decode(const std::string& jpeg) { return std::get<Picture>(ToviPlatform::Jpeg::decode(jpeg)); }

// A live loop's sleeper on `clock` that counts the answers handed to the
// loop: each asker notifies once its answer is in. A driver that moves the
// clock only while every look is answered then never moves it while an
// answer is still on its way (counted as the ask returned, it could be).
class AnswerCount final : public ToviCore::Sleeper {
public:
    explicit AnswerCount(ToviCore::ManualClock& clock) : clock_(clock) {}
    bool sleep(double seconds, const ToviCore::CancelToken* token = nullptr) override {
        return clock_.sleep(seconds, token);
    }
    bool waitFor(std::function<bool()> condition, double deadline,
                 const ToviCore::CancelToken* token = nullptr) override {
        return clock_.waitFor(std::move(condition), deadline, token);
    }
    void notify() override {
        ++answered;
        clock_.notify();
    }
    std::atomic<int> answered{0};

private:
    ToviCore::ManualClock& clock_;
};

struct FakeHost {
    ToviCore::ManualClock clock{100};
    std::shared_ptr<ToviCore::CancelToken> token = ToviCore::CancelToken::make();
    std::atomic<int> looks{0};
    std::atomic<int> asked{0};
    std::string answer = R"({"shown":true,"x1":0,"y1":0,"x2":500,"y2":500})";
    bool fails = false;

    LiveHost host() {
        return {
            .look = [this]() -> std::optional<ToviCore::Observation> {
                ToviCore::Observation o;
                o.id = std::uint64_t(++looks);
                Picture p(400, 300, o.id >= 3 ? Colour::black() : Colour::white());
                o.screenshot = ToviCore::Screenshot{jpegOf(p), 400, 300};
                return o;
            },
            .ask = [this](const std::string&, const std::string&, const std::string&,
                          const std::shared_ptr<ToviCore::CancelToken>&) -> std::string {
                ++asked;
                if (fails) throw ToviCore::LLMError(ToviCore::LLMError::Kind::network, "no route");
                return answer;
            },
            .act = [](const std::optional<ToviCore::Point>&, const ToviCore::Observation&) { return LiveAct::ok(); },
            .cancel = token,
            .clock = &clock,
            .sleeper = &clock};
    }
};

}  // namespace ToviAgent::LiveFakes
