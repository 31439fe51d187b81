// A Qt tree view's rows as an outline's, against the fixture app's Controls
// scene on an X stage of the test's own: Qt serves the tree as a tree
// table of cells and no row, and the back-end answers its AXRows,
// AXVisibleRows and AXSelectedRows, sets the selection through the Table
// interface, and tells the outline as the focused element while a row of
// it holds the keys. The app's own selection is asked of the app.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Linux/tests/HostHarness.h"

namespace ToviPlatform::Linux {
namespace {

class QtOutlineRows : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto missing = HostHarness::missingPiece()) GTEST_SKIP() << *missing;
        harness_ = std::make_unique<HostHarness>("controls", HostHarness::Unstaged{},
                                                 HostStaging{.waitsForTheApp = true, .pathsChange = true});
        ax_ = &const_cast<Desktop&>(*harness_->desktop()).accessibility();
        app_ = ax_->applicationElement(harness_->appPid());
        files_ = find("files");
        ASSERT_FALSE(files_.isNull());
    }

    AttributeValue::Array list(const Element& e, std::string_view attribute) {
        auto v = ax_->copyAttributeValue(e, attribute);
        if (!v.ok() || !v.value || !v.value->as<AttributeValue::Array>()) return {};
        return *v.value->as<AttributeValue::Array>();
    }
    std::string text(const Element& e, std::string_view attribute) {
        auto v = ax_->copyAttributeValue(e, attribute);
        return v.ok() && v.value && v.value->as<std::string>() ? *v.value->as<std::string>() : "<none>";
    }
    std::vector<std::string> texts(const AttributeValue::Array& elements, std::string_view attribute) {
        std::vector<std::string> out;
        for (const auto& e : elements) out.push_back(text(*e.as<Element>(), attribute));
        return out;
    }
    // The element of the window identified `id`, searched down the children.
    Element find(const std::string& id) {
        std::vector<Element> open;
        for (const auto& w : list(app_, AXAttr::windows)) open.push_back(*w.as<Element>());
        for (std::size_t i = 0; i < open.size() && i < 400; ++i) {
            if (text(open[i], AXAttr::identifier) == id) return open[i];
            for (const auto& k : list(open[i], AXAttr::children)) open.push_back(*k.as<Element>());
        }
        return {};
    }
    std::optional<bool> flag(const Element& e, std::string_view attribute) {
        auto v = ax_->copyAttributeValue(e, attribute);
        if (!v.ok() || !v.value || !v.value->as<bool>()) return std::nullopt;
        return *v.value->as<bool>();
    }
    AXError select(const std::vector<Element>& rows) {
        AttributeValue::Array values;
        for (const auto& r : rows) values.emplace_back(r);
        return ax_->setAttributeValue(files_, AXAttr::selectedRows, AttributeValue(std::move(values)));
    }
    // The rows the app has selected, as it tells them.
    std::string selectedInTheApp() {
        const std::string state = harness_->app().state("files");
        return state.substr(0, state.find(" current "));
    }
    // A person's click in the middle of `e`.
    void click(const Element& e) {
        auto p = ax_->copyAttributeValue(e, AXAttr::position);
        auto s = ax_->copyAttributeValue(e, AXAttr::size);
        ASSERT_TRUE(p.ok() && s.ok() && p.value && s.value && p.value->as<Point>() && s.value->as<Size>());
        const Point at{p.value->as<Point>()->x + s.value->as<Size>()->width / 2,
                       p.value->as<Point>()->y + s.value->as<Size>()->height / 2};
        auto& events = const_cast<Desktop&>(*harness_->desktop()).events();
        for (auto type : {EventType::leftMouseDown, EventType::leftMouseUp}) {
            Event event = makeMouseEvent(nullptr, type, at, MouseButton::left);
            event.setIntegerField(EventField::mouseEventClickState, 1);
            events.post(EventTapLocation::hid, event);
        }
    }

    std::unique_ptr<HostHarness> harness_;
    Accessibility* ax_ = nullptr;
    Element app_, files_;
};

TEST_F(QtOutlineRows, TheRowsAreTheTreesItemsAsTheyShow) {
    EXPECT_EQ(text(files_, AXAttr::role), AXRoles::outline);
    const auto rows = list(files_, AXAttr::rows);
    EXPECT_EQ(texts(rows, AXAttr::title), (std::vector<std::string>{"Folder", "Leaf"})) << "Inner folded away";
    EXPECT_EQ(texts(rows, AXAttr::role), (std::vector<std::string>{"AXRow", "AXRow"}));
    EXPECT_EQ(texts(rows, AXAttr::subrole), (std::vector<std::string>{"AXOutlineRow", "AXOutlineRow"}));
    EXPECT_EQ(texts(rows, AXAttr::identifier), (std::vector<std::string>{"folder", "leaf"}));
    for (const auto& r : rows) {
        auto parent = ax_->copyAttributeValue(*r.as<Element>(), AXAttr::parent);
        ASSERT_TRUE(parent.ok());
        EXPECT_EQ(*parent.value->as<Element>(), files_);
    }
    EXPECT_EQ(texts(list(files_, AXAttr::visibleRows), AXAttr::title), (std::vector<std::string>{"Folder", "Leaf"}));
    EXPECT_EQ(flag(*rows[0].as<Element>(), AXAttr::disclosing), false);
    EXPECT_EQ(ax_->copyAttributeValue(*rows[0].as<Element>(), AXAttr::disclosureLevel).error, AXErrors::noValue)
        << "Qt tells no level of a tree's rows";
    EXPECT_TRUE(list(files_, AXAttr::selectedRows).empty());
    const auto names = ax_->copyAttributeNames(files_);
    ASSERT_TRUE(names.ok());
    for (auto a : {AXAttr::rows, AXAttr::visibleRows, AXAttr::selectedRows})
        EXPECT_NE(std::find(names.value->begin(), names.value->end(), a), names.value->end()) << a;
}

TEST_F(QtOutlineRows, SelectedRowsAreSetThroughTheTableAndReadBack) {
    auto settable = ax_->isAttributeSettable(files_, AXAttr::selectedRows);
    ASSERT_TRUE(settable.ok());
    EXPECT_TRUE(*settable.value);
    const auto rows = list(files_, AXAttr::rows);
    ASSERT_EQ(rows.size(), 2u);
    const Element folder = *rows[0].as<Element>(), leaf = *rows[1].as<Element>();
    ASSERT_EQ(select({leaf}), AXErrors::success);
    EXPECT_EQ(texts(list(files_, AXAttr::selectedRows), AXAttr::identifier), std::vector<std::string>{"leaf"});
    EXPECT_EQ(flag(leaf, AXAttr::selected), true);
    EXPECT_EQ(flag(folder, AXAttr::selected), false);
    EXPECT_EQ(selectedInTheApp(), "Leaf");
    ASSERT_EQ(select({folder}), AXErrors::success);
    EXPECT_EQ(selectedInTheApp(), "Folder");
    // Qt keeps the last row of its single selection; what is not a row is refused.
    EXPECT_EQ(select({}), AXErrors::cannotComplete);
    EXPECT_EQ(select({files_}), AXErrors::illegalArgument);
    EXPECT_EQ(select({find("help")}), AXErrors::illegalArgument);
    EXPECT_EQ(selectedInTheApp(), "Folder");
    // A row's own AXSelected goes through its outline's table too.
    ASSERT_EQ(ax_->setAttributeValue(leaf, AXAttr::selected, AttributeValue(true)), AXErrors::success);
    EXPECT_EQ(selectedInTheApp(), "Leaf");
}

TEST_F(QtOutlineRows, ARowHoldingTheKeysTellsItsOutlineAsTheFocusedElement) {
    const auto rows = list(files_, AXAttr::rows);
    ASSERT_EQ(rows.size(), 2u);
    click(*rows[0].as<Element>());  // the person gives the outline the keyboard
    ASSERT_EQ(harness_->app().state("files"), "Folder current Folder");
    // A key moves the row, and Qt tells its cell focused.
    auto& events = const_cast<Desktop&>(*harness_->desktop()).events();
    for (bool down : {true, false}) events.post(EventTapLocation::hid, makeKeyboardEvent(nullptr, 125, down));
    ASSERT_EQ(harness_->app().state("files"), "Leaf current Leaf");
    auto focused = ax_->copyAttributeValue(app_, AXAttr::focusedUIElement);
    ASSERT_TRUE(focused.ok());
    EXPECT_EQ(*focused.value->as<Element>(), files_);
    EXPECT_EQ(flag(*list(files_, AXAttr::rows)[1].as<Element>(), AXAttr::focused), true) << "Qt's cell says so";
}

}  // namespace
}  // namespace ToviPlatform::Linux
