#pragma once
// An accessibility facility that hands every call to another one: the base
// of the tests' steered and watching facilities, which override only the
// calls they change.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ToviPlatform/Desktop/Accessibility.h"

namespace ToviAct::Testing {

class ForwardingAX : public ToviPlatform::Accessibility {
public:
    using Element = ToviPlatform::Element;
    using AttributeValue = ToviPlatform::AttributeValue;
    using AXError = ToviPlatform::AXError;
    template <class T>
    using AXResult = ToviPlatform::AXResult<T>;

    explicit ForwardingAX(std::shared_ptr<ToviPlatform::Accessibility> inner) : inner_(std::move(inner)) {}

    bool isProcessTrusted() override { return inner_->isProcessTrusted(); }
    bool isProcessTrustedWithOptions(bool prompt) override { return inner_->isProcessTrustedWithOptions(prompt); }
    Element applicationElement(ToviPlatform::pid_t32 pid) override { return inner_->applicationElement(pid); }
    Element systemWideElement() override { return inner_->systemWideElement(); }
    AXError setMessagingTimeout(const Element& element, float seconds) override {
        return inner_->setMessagingTimeout(element, seconds);
    }
    AXResult<AttributeValue> copyAttributeValue(const Element& element, std::string_view attribute) override {
        return inner_->copyAttributeValue(element, attribute);
    }
    AXResult<AttributeValue::Array> copyMultipleAttributeValues(const Element& element,
                                                                const std::vector<std::string>& names,
                                                                bool stopOnError) override {
        return inner_->copyMultipleAttributeValues(element, names, stopOnError);
    }
    AXResult<std::vector<std::string>> copyAttributeNames(const Element& element) override {
        return inner_->copyAttributeNames(element);
    }
    AXResult<std::vector<std::string>> copyActionNames(const Element& element) override {
        return inner_->copyActionNames(element);
    }
    AXResult<bool> isAttributeSettable(const Element& element, std::string_view attribute) override {
        return inner_->isAttributeSettable(element, attribute);
    }
    AXError setAttributeValue(const Element& element, std::string_view attribute,
                              const AttributeValue& value) override {
        return inner_->setAttributeValue(element, attribute, value);
    }
    AXError performAction(const Element& element, std::string_view action) override {
        return inner_->performAction(element, action);
    }
    AXResult<Element> copyElementAtPosition(const Element& application, float x, float y) override {
        return inner_->copyElementAtPosition(application, x, y);
    }
    AXResult<ToviPlatform::pid_t32> pid(const Element& element) override { return inner_->pid(element); }
    bool hasGetWindow() override { return inner_->hasGetWindow(); }
    AXResult<std::uint32_t> getWindow(const Element& window) override { return inner_->getWindow(window); }
    AXResult<std::shared_ptr<ToviPlatform::AXObserver>> createObserver(
        ToviPlatform::pid_t32 pid, ToviPlatform::AXObserver::Callback callback) override {
        return inner_->createObserver(pid, std::move(callback));
    }

protected:
    [[nodiscard]] ToviPlatform::Accessibility& inner() { return *inner_; }

private:
    std::shared_ptr<ToviPlatform::Accessibility> inner_;
};

}  // namespace ToviAct::Testing
