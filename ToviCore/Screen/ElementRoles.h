#pragma once
// The roles of listed elements (UIElementInfo::role) as the look writes
// them: the accessibility role without its "AX" and in lower case
// ("AXStaticText" is "statictext"), a few read with their subrole or
// description (a secure, switch, search, tab or toggle control), and the
// roles of what is read out of the picture. Each name sits beside the
// system's own in ToviPlatform/Desktop/AXNames.h under the same name; the
// tree reader's tests hold the two together.
#include <string_view>

namespace ToviCore::ElementRoles {

inline constexpr std::string_view window = "window";
inline constexpr std::string_view sheet = "sheet";
inline constexpr std::string_view dialog = "dialog";
inline constexpr std::string_view group = "group";
inline constexpr std::string_view scrollArea = "scrollarea";
inline constexpr std::string_view scrollBar = "scrollbar";
inline constexpr std::string_view valueIndicator = "valueindicator";
inline constexpr std::string_view staticText = "statictext";
inline constexpr std::string_view text = "text";
inline constexpr std::string_view textField = "textfield";
inline constexpr std::string_view textArea = "textarea";
inline constexpr std::string_view comboBox = "combobox";
inline constexpr std::string_view searchField = "searchfield";
inline constexpr std::string_view dateField = "datefield";
inline constexpr std::string_view timeField = "timefield";
inline constexpr std::string_view secureTextField = "securetextfield";
inline constexpr std::string_view button = "button";
inline constexpr std::string_view link = "link";
inline constexpr std::string_view checkBox = "checkbox";
inline constexpr std::string_view radioButton = "radiobutton";
inline constexpr std::string_view popUpButton = "popupbutton";
inline constexpr std::string_view menuButton = "menubutton";
inline constexpr std::string_view slider = "slider";
inline constexpr std::string_view incrementor = "incrementor";
inline constexpr std::string_view stepper = "stepper";
inline constexpr std::string_view disclosureTriangle = "disclosuretriangle";
inline constexpr std::string_view menu = "menu";
inline constexpr std::string_view menuItem = "menuitem";
inline constexpr std::string_view menuBarItem = "menubaritem";
inline constexpr std::string_view tab = "tab";
inline constexpr std::string_view colorWell = "colorwell";
inline constexpr std::string_view dockItem = "dockitem";
inline constexpr std::string_view switchButton = "switch";
inline constexpr std::string_view toggle = "toggle";
inline constexpr std::string_view segment = "segment";
inline constexpr std::string_view image = "image";
inline constexpr std::string_view webArea = "webarea";
inline constexpr std::string_view table = "table";
inline constexpr std::string_view outline = "outline";
inline constexpr std::string_view list = "list";
inline constexpr std::string_view grid = "grid";
inline constexpr std::string_view row = "row";
inline constexpr std::string_view cell = "cell";
inline constexpr std::string_view splitter = "splitter";
inline constexpr std::string_view growArea = "growarea";
inline constexpr std::string_view handle = "handle";
inline constexpr std::string_view heading = "heading";
inline constexpr std::string_view browser = "browser";
inline constexpr std::string_view layoutArea = "layoutarea";
inline constexpr std::string_view unknown = "unknown";

// Read out of the picture: a mark or icon (text and cells take the names
// above).
inline constexpr std::string_view icon = "icon";

}  // namespace ToviCore::ElementRoles
