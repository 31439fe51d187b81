#pragma once
// An in-memory accessibility interface for the live-source and reader
// tests: elements are numbers with attribute tables; a hung application
// answers every request with a time-out after using it up on the clock.
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ToviCore/Runtime/Clock.h"
#include "ToviSense/Tree/AXPort.h"

namespace ToviSense::TreeTests {

using Obj = AXObject<int>;

class FakeAX : public AXPort<int> {
public:
    explicit FakeAX(ToviCore::ManualClock& c) : clock(c) {}

    ToviCore::ManualClock& clock;
    std::map<int, std::map<std::string, Obj>> attrs;
    std::map<std::int32_t, int> apps;        // pid -> application element
    std::map<int, std::uint32_t> windowIDs;  // window element -> number
    std::set<std::int32_t> hung;             // pids that never answer
    std::map<int, std::int32_t> owner;       // element -> pid
    double cost = 0.0001;                    // seconds per answered request
    std::vector<float> timeouts;             // per request, in order
    int requests = 0;
    int manyRequests = 0;  // of them, those for several elements
    int nextElement = 1000;

    int application(std::int32_t pid, float) override {
        auto found = apps.find(pid);
        if (found != apps.end()) return found->second;
        const int e = nextElement++;
        apps[pid] = e;
        owner[e] = pid;
        attrs[e]["AXRole"] = Obj::ofText("AXApplication");
        return e;
    }
    void setTimeout(const int&, float seconds) override { timeouts.push_back(seconds); }
    AXBatch<int> copyMultiple(const int& element, const std::vector<std::string>& names) override {
        ++requests;
        auto who = owner.find(element);
        if (who != owner.end() && hung.count(who->second)) {
            clock.advance(timeouts.empty() ? 0.25 : timeouts.back());
            return AXBatch<int>{kAXErrorCannotComplete, std::nullopt};
        }
        clock.advance(cost);
        return answer(element, names);
    }
    // One request for all: one cost, or one time-out when any of their apps hangs.
    std::vector<AXBatch<int>> copyMany(const std::vector<int>& elements,
                                       const std::vector<std::string>& names) override {
        ++requests;
        ++manyRequests;
        bool anyHung = false;
        for (int e : elements)
            if (auto who = owner.find(e); who != owner.end() && hung.count(who->second)) anyHung = true;
        clock.advance(anyHung ? (timeouts.empty() ? 0.25 : timeouts.back()) : cost);
        std::vector<AXBatch<int>> out;
        for (int e : elements) {
            auto who = owner.find(e);
            if (who != owner.end() && hung.count(who->second))
                out.push_back(AXBatch<int>{kAXErrorCannotComplete, std::nullopt});
            else
                out.push_back(answer(e, names));
        }
        return out;
    }
    AXBatch<int> answer(int element, const std::vector<std::string>& names) const {
        auto found = attrs.find(element);
        if (found == attrs.end()) return AXBatch<int>{-25202, std::nullopt};
        std::vector<AXSlot<int>> slots;
        for (const auto& name : names) {
            auto a = found->second.find(name);
            if (a == found->second.end())
                slots.emplace_back();
            else
                slots.emplace_back(a->second);
        }
        return AXBatch<int>{0, std::move(slots)};
    }
    bool equal(const int& a, const int& b) const override { return a == b; }
    std::size_t hash(const int& e) const override { return static_cast<std::size_t>(e) % 7; }
    std::optional<std::uint32_t> windowID(const int& w) override {
        auto found = windowIDs.find(w);
        if (found == windowIDs.end()) return std::nullopt;
        return found->second;
    }

    // Building.
    int make(std::int32_t pid, const std::string& role, std::optional<ToviCore::Rect> frame = std::nullopt,
             const std::string& title = {}) {
        const int e = nextElement++;
        owner[e] = pid;
        attrs[e]["AXRole"] = Obj::ofText(role);
        if (!title.empty()) attrs[e]["AXTitle"] = Obj::ofText(title);
        if (frame) {
            attrs[e]["AXPosition"] = Obj::ofPoint(frame->x, frame->y);
            attrs[e]["AXSize"] = Obj::ofSize(frame->w, frame->h);
        }
        return e;
    }
    void addChild(int parent, int child) {
        auto& list = attrs[parent]["AXChildren"];
        list.kind = Obj::Kind::array;
        list.items.push_back(Obj::ofElement(child));
        attrs[child]["AXParent"] = Obj::ofElement(parent);
    }
    int child(int parent, const std::string& role, std::optional<ToviCore::Rect> frame = std::nullopt,
              const std::string& title = {}) {
        const int e = make(owner[parent], role, frame, title);
        addChild(parent, e);
        return e;
    }
    void set(int e, const std::string& name, Obj value) { attrs[e][name] = std::move(value); }
    void setList(int e, const std::string& name, const std::vector<int>& list) {
        attrs[e][name] = Obj::ofElements(list);
    }
};

}  // namespace ToviSense::TreeTests
