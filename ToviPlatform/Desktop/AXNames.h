/*
 * Gives names to the macOS accessibility strings, grouped by where a word is used: attribute,
 * action, notification, role, subrole or orientation value. A caller typically asks an element for
 * an attribute from AXAttr, such as its role, and compares the answer with a word from the
 * matching group. The groups are separate namespaces because some words occur in more than one of
 * them. All constants share the type std::string_view, so the compiler accepts a word from the
 * wrong group and only the text decides a match.
 */
#pragma once
// The accessibility vocabulary, as the system spells it. Callers compare
// against these words, so they are data, never re-spelt.
#include <string_view>

namespace ToviPlatform {

// Attribute names.
namespace AXAttr {
// Each constant is a view over a whole string literal, so it stays valid for the entire run and is
// ready before any run-time initialisation. inline gives all including sources one shared
// definition. Because the literals end in a NUL, data() can be handed to a call that expects a C
// string, which does not hold for string views in general.
inline constexpr std::string_view role = "AXRole";
// Refines the role, and many elements have none, so a missing answer is normal.
inline constexpr std::string_view subrole = "AXSubrole";
// Text for people, in the user's language. Decisions belong on the role and subrole, whose words
// do not change with the locale.
inline constexpr std::string_view roleDescription = "AXRoleDescription";
inline constexpr std::string_view title = "AXTitle";
// A spoken label for elements that show no title, such as an icon button, so a name lookup usually
// has to consider both this and the title.
inline constexpr std::string_view description = "AXDescription";
// The type of the answer depends on the element: a text field gives a string, a slider a number.
// Check the type before converting.
inline constexpr std::string_view value = "AXValue";
inline constexpr std::string_view valueDescription = "AXValueDescription";
inline constexpr std::string_view placeholderValue = "AXPlaceholderValue";
inline constexpr std::string_view help = "AXHelp";
// Position and size arrive as wrapped point and size structures, not as plain numbers. The origin
// is the top left corner of the main display with y growing downwards, the reverse of AppKit's
// screen coordinates.
inline constexpr std::string_view position = "AXPosition";
inline constexpr std::string_view size = "AXSize";
inline constexpr std::string_view frame = "AXFrame";
inline constexpr std::string_view enabled = "AXEnabled";
inline constexpr std::string_view focused = "AXFocused";
inline constexpr std::string_view identifier = "AXIdentifier";
// Answers with another element that acts as the label, not with text; the text has to be read from
// that element in turn.
inline constexpr std::string_view titleUIElement = "AXTitleUIElement";
inline constexpr std::string_view selected = "AXSelected";
inline constexpr std::string_view disclosing = "AXDisclosing";
// Counts from 0 for the outermost rows of an outline.
inline constexpr std::string_view disclosureLevel = "AXDisclosureLevel";
inline constexpr std::string_view children = "AXChildren";
inline constexpr std::string_view visibleChildren = "AXVisibleChildren";
inline constexpr std::string_view visibleRows = "AXVisibleRows";
inline constexpr std::string_view rows = "AXRows";
inline constexpr std::string_view selectedRows = "AXSelectedRows";
inline constexpr std::string_view selectedChildren = "AXSelectedChildren";
inline constexpr std::string_view columns = "AXColumns";
inline constexpr std::string_view header = "AXHeader";
inline constexpr std::string_view parent = "AXParent";
// Spelt the same as AXRoles::window, but here it asks an element for the window that contains it.
inline constexpr std::string_view window = "AXWindow";
inline constexpr std::string_view topLevelUIElement = "AXTopLevelUIElement";
inline constexpr std::string_view windows = "AXWindows";
// Asked of an application and answered with a window element; main, further down, is the flag on
// the window itself.
inline constexpr std::string_view mainWindow = "AXMainWindow";
inline constexpr std::string_view focusedWindow = "AXFocusedWindow";
inline constexpr std::string_view focusedUIElement = "AXFocusedUIElement";
// Asked of the system-wide element, whereas the focused window is a question for one application.
inline constexpr std::string_view focusedApplication = "AXFocusedApplication";
inline constexpr std::string_view frontmost = "AXFrontmost";
inline constexpr std::string_view hidden = "AXHidden";
inline constexpr std::string_view main = "AXMain";
inline constexpr std::string_view minimized = "AXMinimized";
inline constexpr std::string_view modal = "AXModal";
inline constexpr std::string_view menuBar = "AXMenuBar";
// The status items on the right of the menu bar, which an application exposes apart from its
// ordinary menus.
inline constexpr std::string_view extrasMenuBar = "AXExtrasMenuBar";
inline constexpr std::string_view selectedText = "AXSelectedText";
// A location and a length, wrapped like position and size. A length of 0 is a bare insertion
// point, not a missing selection.
inline constexpr std::string_view selectedTextRange = "AXSelectedTextRange";
// The plural form covers selections made of several separate pieces.
inline constexpr std::string_view selectedTextRanges = "AXSelectedTextRanges";
inline constexpr std::string_view numberOfCharacters = "AXNumberOfCharacters";
inline constexpr std::string_view visibleCharacterRange = "AXVisibleCharacterRange";
inline constexpr std::string_view insertionPointLineNumber = "AXInsertionPointLineNumber";
// Acronyms keep their capitals in the system's word, here and in AXDOMIdentifier, so a word cannot
// be built by capitalising the constant's name.
inline constexpr std::string_view url = "AXURL";
inline constexpr std::string_view document = "AXDocument";
inline constexpr std::string_view expanded = "AXExpanded";
inline constexpr std::string_view edited = "AXEdited";
inline constexpr std::string_view minValue = "AXMinValue";
inline constexpr std::string_view maxValue = "AXMaxValue";
inline constexpr std::string_view contents = "AXContents";
inline constexpr std::string_view tabs = "AXTabs";
// The window's button attributes answer with the button element. For close, zoom, minimize and
// full screen, the same word also appears in AXSubroles, where it identifies the button once
// found.
inline constexpr std::string_view closeButton = "AXCloseButton";
inline constexpr std::string_view zoomButton = "AXZoomButton";
inline constexpr std::string_view minimizeButton = "AXMinimizeButton";
inline constexpr std::string_view fullScreenButton = "AXFullScreenButton";
// A flag for the state of the window, not to be confused with the button just above.
inline constexpr std::string_view fullScreen = "AXFullScreen";
inline constexpr std::string_view verticalScrollBar = "AXVerticalScrollBar";
inline constexpr std::string_view horizontalScrollBar = "AXHorizontalScrollBar";
inline constexpr std::string_view index = "AXIndex";
inline constexpr std::string_view owns = "AXOwns";
inline constexpr std::string_view domIdentifier = "AXDOMIdentifier";
inline constexpr std::string_view domClassList = "AXDOMClassList";
inline constexpr std::string_view defaultButton = "AXDefaultButton";
inline constexpr std::string_view cancelButton = "AXCancelButton";
// A menu shortcut is spread over several attributes. The character is given for ordinary keys, and
// the virtual key code serves for keys that have no printable character.
inline constexpr std::string_view menuItemCmdChar = "AXMenuItemCmdChar";
inline constexpr std::string_view menuItemCmdVirtualKey = "AXMenuItemCmdVirtualKey";
// A bit mask in which Command is implied: 0 means Command alone, 1 adds Shift, 2 Option and 4
// Control, while 8 takes Command away. A value of 3 is therefore Shift, Option and Command.
inline constexpr std::string_view menuItemCmdModifiers = "AXMenuItemCmdModifiers";
inline constexpr std::string_view menuItemMarkChar = "AXMenuItemMarkChar";
inline constexpr std::string_view orientation = "AXOrientation";
inline constexpr std::string_view linkedUIElements = "AXLinkedUIElements";
inline constexpr std::string_view elementBusy = "AXElementBusy";
// Not an AppKit attribute: Electron applications accept it, and setting it to true makes them
// build their accessibility tree.
inline constexpr std::string_view manualAccessibility = "AXManualAccessibility";
}  // namespace AXAttr

// Action names.
namespace AXAction {
// Actions are performed by name on an element, and an element supports just some of them, so its
// own list of action names should be consulted first.
inline constexpr std::string_view press = "AXPress";
inline constexpr std::string_view increment = "AXIncrement";
inline constexpr std::string_view decrement = "AXDecrement";
inline constexpr std::string_view confirm = "AXConfirm";
inline constexpr std::string_view cancel = "AXCancel";
inline constexpr std::string_view showMenu = "AXShowMenu";
inline constexpr std::string_view raise = "AXRaise";
inline constexpr std::string_view pick = "AXPick";
// This and the next action switch between the normal look of an element and the one it shows under
// the pointer, for controls that appear on hover.
inline constexpr std::string_view showDefaultUI = "AXShowDefaultUI";
inline constexpr std::string_view showAlternateUI = "AXShowAlternateUI";
inline constexpr std::string_view scrollToVisible = "AXScrollToVisible";
inline constexpr std::string_view open = "AXOpen";
}  // namespace AXAction

// Notification names.
namespace AXNotification {
// Notifications are delivered through an observer, which registers for each word separately.
inline constexpr std::string_view created = "AXCreated";
// The element in this notification is already gone, so its attributes can no longer be read; it is
// useful only for matching against references kept earlier.
inline constexpr std::string_view uiElementDestroyed = "AXUIElementDestroyed";
// Many of these words are an attribute's word plus Changed, as in AXValue and AXValueChanged.
// AXLayoutChanged and AXRowCountChanged have no such partner in AXAttr, so the pattern cannot be
// used to derive names.
inline constexpr std::string_view valueChanged = "AXValueChanged";
inline constexpr std::string_view titleChanged = "AXTitleChanged";
inline constexpr std::string_view focusedUIElementChanged = "AXFocusedUIElementChanged";
inline constexpr std::string_view focusedWindowChanged = "AXFocusedWindowChanged";
inline constexpr std::string_view mainWindowChanged = "AXMainWindowChanged";
inline constexpr std::string_view layoutChanged = "AXLayoutChanged";
inline constexpr std::string_view selectedChildrenChanged = "AXSelectedChildrenChanged";
inline constexpr std::string_view selectedRowsChanged = "AXSelectedRowsChanged";
inline constexpr std::string_view selectedChildrenMoved = "AXSelectedChildrenMoved";
inline constexpr std::string_view selectedColumnsChanged = "AXSelectedColumnsChanged";
inline constexpr std::string_view rowCountChanged = "AXRowCountChanged";
inline constexpr std::string_view rowExpanded = "AXRowExpanded";
inline constexpr std::string_view rowCollapsed = "AXRowCollapsed";
inline constexpr std::string_view windowMoved = "AXWindowMoved";
inline constexpr std::string_view windowResized = "AXWindowResized";
inline constexpr std::string_view windowCreated = "AXWindowCreated";
// The notifications say miniaturized where the attribute is AXMinimized and the button
// AXMinimizeButton.
inline constexpr std::string_view windowMiniaturized = "AXWindowMiniaturized";
inline constexpr std::string_view windowDeminiaturized = "AXWindowDeminiaturized";
inline constexpr std::string_view menuOpened = "AXMenuOpened";
inline constexpr std::string_view menuClosed = "AXMenuClosed";
inline constexpr std::string_view sheetCreated = "AXSheetCreated";
inline constexpr std::string_view drawerCreated = "AXDrawerCreated";
inline constexpr std::string_view applicationHidden = "AXApplicationHidden";
inline constexpr std::string_view applicationShown = "AXApplicationShown";
// The general forms for elements; windows have their own words, AXWindowResized and AXWindowMoved,
// so listening for one does not cover the other.
inline constexpr std::string_view resized = "AXResized";
inline constexpr std::string_view moved = "AXMoved";
inline constexpr std::string_view elementBusyChanged = "AXElementBusyChanged";
inline constexpr std::string_view loadComplete = "AXLoadComplete";
inline constexpr std::string_view expandedChanged = "AXExpandedChanged";
inline constexpr std::string_view selectedTextChanged = "AXSelectedTextChanged";
inline constexpr std::string_view applicationActivated = "AXApplicationActivated";
inline constexpr std::string_view applicationDeactivated = "AXApplicationDeactivated";
inline constexpr std::string_view menuItemSelected = "AXMenuItemSelected";
}  // namespace AXNotification

// Role words.
namespace AXRoles {
// These are possible answers to AXAttr::role. An element has one role, so they exclude each other,
// while the subrole adds detail beside it.
inline constexpr std::string_view application = "AXApplication";
inline constexpr std::string_view systemWide = "AXSystemWide";
inline constexpr std::string_view window = "AXWindow";
inline constexpr std::string_view sheet = "AXSheet";
inline constexpr std::string_view drawer = "AXDrawer";
// Also listed in AXSubroles. AppKit dialogs commonly report the role AXWindow with this word as
// subrole, so testing the role alone can miss them.
inline constexpr std::string_view dialog = "AXDialog";
inline constexpr std::string_view group = "AXGroup";
inline constexpr std::string_view scrollArea = "AXScrollArea";
inline constexpr std::string_view scrollBar = "AXScrollBar";
inline constexpr std::string_view valueIndicator = "AXValueIndicator";
inline constexpr std::string_view staticText = "AXStaticText";
inline constexpr std::string_view text = "AXText";
inline constexpr std::string_view textField = "AXTextField";
inline constexpr std::string_view textArea = "AXTextArea";
inline constexpr std::string_view comboBox = "AXComboBox";
// AppKit reports a search field as AXTextField with this word as the subrole. The same goes for
// AXSecureTextField below, so both slots need checking, above all before reading or showing typed
// text.
inline constexpr std::string_view searchField = "AXSearchField";
inline constexpr std::string_view dateField = "AXDateField";
inline constexpr std::string_view timeField = "AXTimeField";
inline constexpr std::string_view secureTextField = "AXSecureTextField";
inline constexpr std::string_view button = "AXButton";
inline constexpr std::string_view link = "AXLink";
inline constexpr std::string_view checkBox = "AXCheckBox";
inline constexpr std::string_view radioButton = "AXRadioButton";
inline constexpr std::string_view radioGroup = "AXRadioGroup";
inline constexpr std::string_view popUpButton = "AXPopUpButton";
inline constexpr std::string_view menuButton = "AXMenuButton";
inline constexpr std::string_view slider = "AXSlider";
inline constexpr std::string_view incrementor = "AXIncrementor";
inline constexpr std::string_view stepper = "AXStepper";
inline constexpr std::string_view disclosureTriangle = "AXDisclosureTriangle";
inline constexpr std::string_view menu = "AXMenu";
inline constexpr std::string_view menuItem = "AXMenuItem";
inline constexpr std::string_view menuBar = "AXMenuBar";
inline constexpr std::string_view menuBarItem = "AXMenuBarItem";
inline constexpr std::string_view tab = "AXTab";
inline constexpr std::string_view tabGroup = "AXTabGroup";
inline constexpr std::string_view colorWell = "AXColorWell";
inline constexpr std::string_view dockItem = "AXDockItem";
// The constant cannot be called switch, which is a C++ keyword. The word is repeated in AXSubroles
// under the same constant name.
inline constexpr std::string_view switchButton = "AXSwitch";
inline constexpr std::string_view toggle = "AXToggle";
inline constexpr std::string_view segment = "AXSegment";
inline constexpr std::string_view image = "AXImage";
inline constexpr std::string_view webArea = "AXWebArea";
inline constexpr std::string_view table = "AXTable";
inline constexpr std::string_view outline = "AXOutline";
inline constexpr std::string_view list = "AXList";
inline constexpr std::string_view listBox = "AXListBox";
inline constexpr std::string_view grid = "AXGrid";
inline constexpr std::string_view row = "AXRow";
inline constexpr std::string_view column = "AXColumn";
inline constexpr std::string_view cell = "AXCell";
inline constexpr std::string_view toolbar = "AXToolbar";
inline constexpr std::string_view splitGroup = "AXSplitGroup";
inline constexpr std::string_view splitter = "AXSplitter";
inline constexpr std::string_view popover = "AXPopover";
inline constexpr std::string_view helpTag = "AXHelpTag";
inline constexpr std::string_view progressIndicator = "AXProgressIndicator";
inline constexpr std::string_view levelIndicator = "AXLevelIndicator";
inline constexpr std::string_view busyIndicator = "AXBusyIndicator";
inline constexpr std::string_view relevanceIndicator = "AXRelevanceIndicator";
inline constexpr std::string_view growArea = "AXGrowArea";
inline constexpr std::string_view ruler = "AXRuler";
inline constexpr std::string_view rulerMarker = "AXRulerMarker";
inline constexpr std::string_view matte = "AXMatte";
inline constexpr std::string_view handle = "AXHandle";
inline constexpr std::string_view heading = "AXHeading";
inline constexpr std::string_view browser = "AXBrowser";
inline constexpr std::string_view layoutArea = "AXLayoutArea";
// A real answer from the system for an element it cannot classify, distinct from getting no role
// at all.
inline constexpr std::string_view unknown = "AXUnknown";
}  // namespace AXRoles

// Subrole words.
namespace AXSubroles {
// These are possible answers to AXAttr::subrole and make sense only beside a role: this word, for
// example, marks an ordinary window among elements whose role is AXWindow.
inline constexpr std::string_view standardWindow = "AXStandardWindow";
inline constexpr std::string_view dialog = "AXDialog";
inline constexpr std::string_view systemDialog = "AXSystemDialog";
inline constexpr std::string_view floatingWindow = "AXFloatingWindow";
inline constexpr std::string_view systemFloatingWindow = "AXSystemFloatingWindow";
inline constexpr std::string_view applicationDialog = "AXApplicationDialog";
inline constexpr std::string_view applicationAlertDialog = "AXApplicationAlertDialog";
inline constexpr std::string_view secureTextField = "AXSecureTextField";
inline constexpr std::string_view searchField = "AXSearchField";
inline constexpr std::string_view closeButton = "AXCloseButton";
inline constexpr std::string_view minimizeButton = "AXMinimizeButton";
inline constexpr std::string_view zoomButton = "AXZoomButton";
inline constexpr std::string_view fullScreenButton = "AXFullScreenButton";
inline constexpr std::string_view toolbarButton = "AXToolbarButton";
// The dock subroles tell apart elements that share the role AXDockItem.
inline constexpr std::string_view applicationDockItem = "AXApplicationDockItem";
inline constexpr std::string_view separatorDockItem = "AXSeparatorDockItem";
inline constexpr std::string_view folderDockItem = "AXFolderDockItem";
inline constexpr std::string_view trashDockItem = "AXTrashDockItem";
// Rows of outlines and tables share the role AXRow and differ only in this word.
inline constexpr std::string_view outlineRow = "AXOutlineRow";
inline constexpr std::string_view tableRow = "AXTableRow";
inline constexpr std::string_view switchButton = "AXSwitch";
inline constexpr std::string_view toggle = "AXToggle";
// Tabs are commonly exposed as radio buttons, and this subrole is what separates them from real
// ones.
inline constexpr std::string_view tabButton = "AXTabButton";
inline constexpr std::string_view textLink = "AXTextLink";
inline constexpr std::string_view contentList = "AXContentList";
inline constexpr std::string_view definitionList = "AXDefinitionList";
inline constexpr std::string_view sortButton = "AXSortButton";
inline constexpr std::string_view incrementArrow = "AXIncrementArrow";
inline constexpr std::string_view decrementArrow = "AXDecrementArrow";
// Same text as AXRoles::unknown, so the word alone does not say which attribute it came from.
inline constexpr std::string_view unknown = "AXUnknown";
}  // namespace AXSubroles

// Values of AXOrientation.
namespace AXOrientations {
// The values carry the suffix Orientation, so they never equal a bare AXVertical. An answer may
// match neither constant, and a two-way test should not take that for horizontal.
inline constexpr std::string_view vertical = "AXVerticalOrientation";
inline constexpr std::string_view horizontal = "AXHorizontalOrientation";
}  // namespace AXOrientations

// The option of the trust check that shows the system's prompt.
inline constexpr std::string_view axTrustedCheckOptionPrompt = "AXTrustedCheckOptionPrompt";

}  // namespace ToviPlatform
