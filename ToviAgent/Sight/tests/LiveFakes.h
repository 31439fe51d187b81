#pragma once
// A live host for tests: looks of a 400 × 300 picture, white for the first
// two and black from the third on, questions answered with a fixed text (or
// a failure of the model), acts that always go through, on ManualClock.
#include <atomic>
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

// Adds one to the count when it goes out of scope, however the scope is left.
struct CountOnExit {
    std::atomic<int>& n;
    ~CountOnExit() { ++n; }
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
