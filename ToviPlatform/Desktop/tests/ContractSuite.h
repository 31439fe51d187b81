#pragma once
// What every contract suite starts from: the harness's desktop and app, and
// reads of attributes that answer a stand-in when a value is missing, so a
// failing back-end fails the assertion rather than the test's own code.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Desktop/tests/ContractHarness.h"

namespace ToviPlatform::Contract {

// `Harness` is the harness interface of the suite (ContractHarness or one
// that adds to it).
template <class Harness = ContractHarness>
class BasicContractSuite : public ::testing::TestWithParam<std::function<std::unique_ptr<Harness>()>> {
protected:
    void SetUp() override {
        harness = this->GetParam()();
        if (auto why = harness->missing()) GTEST_SKIP() << *why;
        // The test's own name, without its parameter's number.
        std::string_view test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        test = test.substr(0, test.find('/'));
        if (auto why = harness->cannotStage(test)) GTEST_SKIP() << *why;
        desk = harness->desktop();
        ax = &desk->accessibility();
        app = ax->applicationElement(harness->appPid());
    }

    // An element-valued attribute (null when missing).
    Element element(const Element& e, std::string_view attribute) {
        auto v = ax->copyAttributeValue(e, attribute);
        if (!v.ok() || !v.value || !v.value->as<Element>()) return {};
        return *v.value->as<Element>();
    }
    // A text-valued attribute ("<none>" when missing).
    std::string text(const Element& e, std::string_view attribute = AXAttr::value) {
        auto v = ax->copyAttributeValue(e, attribute);
        if (!v.ok() || !v.value || !v.value->as<std::string>()) return "<none>";
        return *v.value->as<std::string>();
    }
    // A list-valued attribute (empty when missing).
    AttributeValue::Array list(const Element& e, std::string_view attribute) {
        auto v = ax->copyAttributeValue(e, attribute);
        if (!v.ok() || !v.value || !v.value->as<AttributeValue::Array>()) return {};
        return *v.value->as<AttributeValue::Array>();
    }
    // A flag-valued attribute (none when missing).
    std::optional<bool> flag(const Element& e, std::string_view attribute) {
        auto v = ax->copyAttributeValue(e, attribute);
        if (!v.ok() || !v.value || !v.value->as<bool>()) return std::nullopt;
        return *v.value->as<bool>();
    }
    // The first element under `root` (depth first, `depth` levels at most) whose `attribute` reads `value`.
    Element find(const Element& root, std::string_view attribute, const std::string& value, int depth = 3) {
        for (const AttributeValue& k : list(root, AXAttr::children)) {
            const Element* e = k.as<Element>();
            if (!e) continue;
            if (text(*e, attribute) == value) return *e;
            if (depth > 1)
                if (Element deeper = find(*e, attribute, value, depth - 1); !deeper.isNull()) return deeper;
        }
        return {};
    }
    // The element below `root` identified `identifier`, depth first (null: none).
    Element identified(const Element& root, const std::string& identifier) {
        for (const AttributeValue& k : list(root, AXAttr::children)) {
            const Element* e = k.as<Element>();
            if (!e) continue;
            if (text(*e, AXAttr::identifier) == identifier) return *e;
            if (Element deeper = identified(*e, identifier); !deeper.isNull()) return deeper;
        }
        return {};
    }

    std::unique_ptr<Harness> harness;
    std::shared_ptr<const Desktop> desk;
    Accessibility* ax = nullptr;
    Element app;
};

using ContractSuite = BasicContractSuite<>;

}  // namespace ToviPlatform::Contract
