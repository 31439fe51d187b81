/*
 * Supplies the attribute names for batched node reads, with and without the child list, each built
 * once on first use and then shared by reference.
 */
#include "ToviSense/Tree/LiveAXSource.h"

namespace ToviSense::LiveAttributes {

const std::vector<std::string>& withChildren() {
    // Position is the contract: nodeOf takes the role from slot 0, the frame from slots 7 and 8
    // and the children from slot 17, so a name inserted or moved here must be matched there.
    static const std::vector<std::string> names{"AXRole",
                                                "AXSubrole",
                                                "AXTitle",
                                                "AXDescription",
                                                "AXValue",
                                                "AXPlaceholderValue",
                                                "AXHelp",
                                                "AXPosition",
                                                "AXSize",
                                                "AXEnabled",
                                                "AXFocused",
                                                "AXIdentifier",
                                                "AXRoleDescription",
                                                "AXTitleUIElement",
                                                "AXSelected",
                                                "AXDisclosing",
                                                "AXDisclosureLevel",
                                                "AXChildren"};
    return names;
}

const std::vector<std::string>& attributesNoChildren() {
    // Dropping the last of 18 names leaves slots 0 to 16 unchanged, which holds only while
    // "AXChildren" stays last.
    static const std::vector<std::string> names(withChildren().begin(), withChildren().end() - 1);
    return names;
}

}  // namespace ToviSense::LiveAttributes
