// Text read and written over AT-SPI in Mousepad (GTK 3), where the toolkit
// counts otherwise than Qt does: its InsertText takes a length in bytes, and
// its text view answers its characters' boxes and hit tests itself.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Linux/AtspiAccessibility.h"
#include "ToviPlatform/Linux/tests/MousepadTest.h"
#include "ToviPlatform/Linux/tests/XStage.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviPlatform::Linux {
namespace {

class MousepadText : public MousepadTest {
protected:
    void SetUp() override {
        MousepadTest::SetUp();
        if (IsSkipped()) return;
        // Its text view, once the bus knows it.
        ASSERT_TRUE(ToviTesting::eventually([&] {
            view = textArea(app);
            return !view.isNull();
        })) << "Mousepad's text view never came on the accessibility bus";
    }
    Element textArea(const Element& root, int depth = 12) {
        auto kids = ax->copyAttributeValue(root, AXAttr::children);
        if (!kids.ok() || !kids.value->as<AttributeValue::Array>()) return {};
        for (const auto& k : *kids.value->as<AttributeValue::Array>()) {
            const Element* e = k.as<Element>();
            if (!e) continue;
            auto role = ax->copyAttributeValue(*e, AXAttr::role);
            if (role.ok() && role.value->as<std::string>() && *role.value->as<std::string>() == AXRoles::textArea)
                return *e;
            if (depth > 1)
                if (Element deeper = textArea(*e, depth - 1); !deeper.isNull()) return deeper;
        }
        return {};
    }
    std::string value() {
        auto v = ax->copyAttributeValue(view, AXAttr::value);
        return v.ok() && v.value->as<std::string>() ? *v.value->as<std::string>() : "<none>";
    }
    TextRange range(std::string_view attribute) {
        auto v = ax->copyAttributeValue(view, attribute);
        return v.ok() && v.value->as<TextRange>() ? *v.value->as<TextRange>() : TextRange{-1, -1};
    }

    Element view;
};

// Plain text goes in by InsertText, other text by the whole content: both
// come out whole, counted in UTF-16 units, the caret after them.
TEST_F(MousepadText, TheSelectedTextIsWrittenWholeInEitherForm) {
    ASSERT_EQ(ax->setAttributeValue(view, AXAttr::value, AttributeValue("alpha beta\ngamma delta")), AXErrors::success);
    EXPECT_EQ(value(), "alpha beta\ngamma delta");
    ASSERT_EQ(ax->setAttributeValue(view, AXAttr::selectedTextRange, AttributeValue(TextRange{6, 4})),
              AXErrors::success);
    EXPECT_EQ(range(AXAttr::selectedTextRange), (TextRange{6, 4}));
    ASSERT_EQ(ax->setAttributeValue(view, AXAttr::selectedText, AttributeValue("bX")), AXErrors::success);
    EXPECT_EQ(value(), "alpha bX\ngamma delta");
    EXPECT_EQ(range(AXAttr::selectedTextRange), (TextRange{8, 0}));
    ASSERT_EQ(ax->setAttributeValue(view, AXAttr::selectedText, AttributeValue("é🙂")), AXErrors::success);
    EXPECT_EQ(value(), "alpha bXé🙂\ngamma delta");
    EXPECT_EQ(range(AXAttr::selectedTextRange), (TextRange{11, 0}));
    EXPECT_EQ(ax->copyAttributeValue(view, AXAttr::numberOfCharacters).value, AttributeValue(std::int64_t{23}));
}

// A short text shows whole: its visible range is all of it.
TEST_F(MousepadText, AShortTextIsVisibleWhole) {
    ASSERT_EQ(ax->setAttributeValue(view, AXAttr::value, AttributeValue("one\ntwo")), AXErrors::success);
    EXPECT_EQ(range(AXAttr::visibleCharacterRange), (TextRange{0, 7}));
}

}  // namespace
}  // namespace ToviPlatform::Linux
