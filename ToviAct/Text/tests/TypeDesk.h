#pragma once
// A form of text fields on the simulated desktop for the typing tests: a
// native field that takes accessibility inserts, one that takes them and
// keeps its value, a web field that ignores them, a text area, a combo box,
// a password field, a button, and the launcher's panel that holds the
// keyboard whichever app is in front. The accessibility facility can be
// steered: inserts answered with an error, or applied only once the app
// is asked for its focused element (a field that updates lazily).
#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Core/tests/ActDesk.h"
#include "ToviAct/Core/tests/ForwardingAX.h"
#include "ToviPlatform/Desktop/Accessibility.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviSim/Library/SceneLibrary.h"

namespace ToviAct::Testing {

namespace AX = ToviAX::AX;

// The simulation's accessibility, with writes of "AXSelectedText" steered,
// the focused element reported as another, and fields that show no value.
class SteeredAX : public ForwardingAX {
public:
    using ForwardingAX::ForwardingAX;

    enum class Insert { asIs, errorAfterApplying, errorNotApplied, applyOnFocusRead };
    void steer(const P::Element& element, Insert how) {
        std::lock_guard<std::mutex> guard(lock_);
        steered_[element] = how;
    }
    // Every app's focused element reads as `element` (none: as it is).
    void reportFocus(std::optional<P::Element> element) {
        std::lock_guard<std::mutex> guard(lock_);
        reportedFocus_ = std::move(element);
    }
    // The field's value, length and selection cannot be read.
    void hideValue(const P::Element& element) {
        std::lock_guard<std::mutex> guard(lock_);
        hidden_.push_back(element);
    }
    [[nodiscard]] int focusReads() const {
        std::lock_guard<std::mutex> guard(lock_);
        return focusReads_;
    }
    [[nodiscard]] int inserts() const {
        std::lock_guard<std::mutex> guard(lock_);
        return inserts_;
    }
    P::AXError errorCode = P::AXErrors::cannotComplete;

    P::AXResult<P::AttributeValue> copyAttributeValue(const P::Element& element, std::string_view name) override {
        if (name == P::AXAttr::focusedUIElement) {
            std::vector<std::pair<P::Element, P::AttributeValue>> due;
            {
                std::lock_guard<std::mutex> guard(lock_);
                ++focusReads_;
                due.swap(pending_);
            }
            for (const auto& [field, value] : due)
                (void)inner().setAttributeValue(field, P::AXAttr::selectedText, value);
            if (const auto reported = reportedFocus())
                return P::AXResult<P::AttributeValue>::success(P::AttributeValue(*reported));
        }
        if (isHidden(element, name)) return P::AXResult<P::AttributeValue>::failed(P::AXErrors::noValue);
        return inner().copyAttributeValue(element, name);
    }
    P::AXResult<P::AttributeValue::Array> copyMultipleAttributeValues(const P::Element& element,
                                                                      const std::vector<std::string>& names,
                                                                      bool stopOnError) override {
        auto values = inner().copyMultipleAttributeValues(element, names, stopOnError);
        if (values.value)
            for (std::size_t i = 0; i < names.size() && i < values.value->size(); ++i)
                if (isHidden(element, names[i]))
                    (*values.value)[i] = P::AttributeValue(P::AXErrorValue{P::AXErrors::noValue});
        return values;
    }
    P::AXError setAttributeValue(const P::Element& element, std::string_view name,
                                 const P::AttributeValue& value) override {
        if (name != P::AXAttr::selectedText) return inner().setAttributeValue(element, name, value);
        Insert how = Insert::asIs;
        {
            std::lock_guard<std::mutex> guard(lock_);
            ++inserts_;
            if (auto it = steered_.find(element); it != steered_.end()) how = it->second;
            if (how == Insert::applyOnFocusRead) {
                pending_.emplace_back(element, value);
                return P::AXErrors::success;
            }
        }
        if (how == Insert::errorNotApplied) return errorCode;
        const auto error = inner().setAttributeValue(element, name, value);
        return how == Insert::errorAfterApplying ? errorCode : error;
    }

private:
    [[nodiscard]] std::optional<P::Element> reportedFocus() const {
        std::lock_guard<std::mutex> guard(lock_);
        return reportedFocus_;
    }
    [[nodiscard]] bool isHidden(const P::Element& element, std::string_view name) const {
        if (name != P::AXAttr::value && name != P::AXAttr::numberOfCharacters && name != P::AXAttr::selectedTextRange)
            return false;
        std::lock_guard<std::mutex> guard(lock_);
        return std::find(hidden_.begin(), hidden_.end(), element) != hidden_.end();
    }

    mutable std::mutex lock_;
    std::unordered_map<P::Element, Insert, P::ElementHash> steered_;
    std::vector<std::pair<P::Element, P::AttributeValue>> pending_;
    std::optional<P::Element> reportedFocus_;
    std::vector<P::Element> hidden_;
    int focusReads_ = 0;
    int inserts_ = 0;
};

// The form's app in front, the focus in `focused` (none: nothing focused).
inline ToviSim::Scene formScene(const std::optional<std::string>& focused = "form.native", bool launcherShown = false) {
    using ToviSim::NodeSpec;
    auto scene = ToviSim::Scene::standard();
    auto& app = scene.addApp(ToviSim::AppSpec::make("Forms", "com.example.forms", "forms"));
    app.frontmost = true;
    // Each item runs its command in the text input that has the keyboard.
    auto& edit = app.menu("Edit");
    edit.add(NodeSpec::menuItem("Paste", "v").on("press", ToviSim::Effect::edit("paste")));
    edit.add(NodeSpec::menuItem("Select All", "a").on("press", ToviSim::Effect::edit("selectAll")));
    auto& w = app.addWindow(ToviSim::WindowSpec::make("Order", P::makeRect(100, 100, 700, 500), "form"));
    const auto add = [&](NodeSpec node) {
        if (focused && node.key == *focused) node = node.focusedNode();
        w.add(std::move(node));
    };
    add(NodeSpec::textField("form.native", "Hello").withTitle("Name").withFrame(P::makeRect(120, 150, 300, 24)));
    auto stubborn = NodeSpec::textField("form.stubborn", "fixed").withTitle("Code");
    stubborn.ignoresInserts = true;
    add(stubborn.withFrame(P::makeRect(120, 190, 300, 24)));
    auto web = NodeSpec::textField("form.web", "").withTitle("Email");
    web.ignoresInserts = true;
    web.attributes["AXDOMIdentifier"] = P::AttributeValue(std::string("email"));
    add(web.withFrame(P::makeRect(120, 230, 300, 24)));
    add(NodeSpec::textArea("form.notes", "").withTitle("Notes").withFrame(P::makeRect(120, 270, 400, 120)));
    add(NodeSpec::secureField("form.secret", "hunter2")
            .withTitle("Password")
            .withFrame(P::makeRect(120, 400, 300, 24)));
    add(NodeSpec::button("Send").withKey("form.send").withFrame(P::makeRect(120, 440, 80, 28)));
    if (launcherShown) {
        auto& launcher = ToviSim::Library::addLauncher(scene);
        (void)launcher;
    }
    return scene;
}

struct TypeDesk {
    ActDesk desk;
    std::shared_ptr<SteeredAX> steered;
    std::unique_ptr<P::ScopedDesktop> scoped;

    explicit TypeDesk(const ToviSim::Scene& scene, MacActuator::Setup setup = {}) : desk(scene, std::move(setup)) {
        auto desktop = std::make_shared<P::Desktop>(P::desktop());
        steered = std::make_shared<SteeredAX>(desktop->accessibilityFacility);
        desktop->accessibilityFacility = steered;
        scoped = std::make_unique<P::ScopedDesktop>(desktop);
    }
    // A paste's restore reads the steered facility after the verb returned:
    // it ends before that goes.
    ~TypeDesk() {
        (void)desk.settlePasteRestore();
        scoped.reset();
    }

    [[nodiscard]] P::Element element(const std::string& key) const { return desk.sim->axElement(key); }
    // What the field holds in the simulated world, whatever accessibility says.
    [[nodiscard]] std::string text(const std::string& key) const {
        const auto state = desk.sim->element(key);
        const auto* value = state && state->value ? state->value->as<std::string>() : nullptr;
        return value ? *value : "";
    }
    [[nodiscard]] std::vector<ToviSim::PostedEvent> keyEvents() const {
        std::vector<ToviSim::PostedEvent> out;
        for (const auto& e : desk.sim->agentEvents())
            if (e.event.isKeyboard()) out.push_back(e);
        return out;
    }
};

}  // namespace ToviAct::Testing
