// The quick-command table, the control-phrase table, spoken key names,
// the folders a person can name, and the search engines' addresses.
#include <array>

#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Data/FileURLs.h"
#include "ToviPlatform/System/Files.h"
#include "ToviReflex/Routing/IntentRouter.h"

namespace ToviReflex {
using ToviCore::Action;
using ToviCore::SystemVerb;
using ToviCore::WindowVerb;
using Kind = IntentRouter::Entry::Kind;

namespace {

// One quick command in the form the table is written in. The braced rows fill these members by
// position, so a member added or moved here means editing the rows as well. buildTable spreads a
// row out into one entry per phrase, and those entries share the row's text, action and kind.
struct Row {
    const char* spoken;
    // A row holds a single action. Wordings that need a different strength or direction therefore
    // need a row of their own, as the plain, slight and long scrolls have.
    Action action;
    // When the command may be used. It is not part of the lookup key, so one phrase cannot stand
    // for two commands chosen by what is in front.
    Kind kind;
    // Written as a person says them. buildTable passes them through the Words functions before
    // using them as keys, while tablePhrases hands them out just as they stand here.
    std::vector<const char*> phrases;
};

// Builds a key action whose text is the canonical spelling from KeyCombo, so the action does not
// depend on how the row spells the combination. Text that does not parse is kept as written and
// raises no error, so a typing mistake in a row shows up only when the command is used, not when
// the table is built.
Action key(const char* combo) {
    auto parsed = ToviCore::KeyCombo::parse(combo);
    return Action(Action::Key{parsed ? parsed->canonical() : std::string(combo), 1});
}
Action window(WindowVerb verb) { return Action(Action::Window{verb}); }
// The optional second member stays empty, as the phrases in this table carry no value with the
// verb. Inside this namespace the name hides the C library's function of the same name, so the
// rows reach this helper.
Action system(SystemVerb verb) { return Action(Action::System{verb, std::nullopt}); }
// The signs follow the rows below: positive dy is down and negative is up, positive dx is right
// and negative is left. The size gives the strength: "scroll down a bit" is (0, 2), plain "scroll"
// is (0, 5) and "scroll way down" is (0, 15). The first member is left empty.
Action scroll(std::int64_t dx, std::int64_t dy) { return Action(Action::Scroll{std::nullopt, dx, dy}); }

// Both buildTable and tablePhrases read this one list, so a phrase added here is matched and also
// listed, with no second place to edit.
const std::vector<Row>& rows() {
    // Built on the first call, which the language makes safe across threads, and kept until the
    // program ends, so the returned reference stays valid. Kinds differ between commands that
    // sound alike: closing or changing a tab is always allowed, opening or reloading one is for a
    // browser, back and forward need history, and changing windows needs a front app. Closing a
    // tab is a key press, while closing a window is a window verb. If two rows gave the same key,
    // the later one would win in buildTable.
    static const std::vector<Row> table{
        {"Pressing Return",
         key("return"),
         Kind::always,
         {"enter", "return", "press enter", "hit enter", "enter key", "return key"}},
        {"Pressing Escape", key("escape"), Kind::always, {"escape", "esc", "escape key"}},
        {"Undo", key("cmd+z"), Kind::always, {"undo", "undo that", "undo last", "undo it"}},
        {"Redo", key("cmd+shift+z"), Kind::always, {"redo", "redo that", "redo it"}},
        {"Copying", key("cmd+c"), Kind::always, {"copy", "copy that", "copy it", "copy selection", "copy text"}},
        {"Pasting", key("cmd+v"), Kind::always, {"paste", "paste it", "paste that", "paste here", "paste clipboard"}},
        {"Cutting", key("cmd+x"), Kind::always, {"cut", "cut that", "cut it"}},
        {"Selecting all",
         key("cmd+a"),
         Kind::always,
         {"select all", "select everything", "select all text", "highlight all", "highlight everything"}},
        {"Saving",
         key("cmd+s"),
         Kind::always,
         {"save", "save it", "save that", "save file", "save this file", "save document", "save changes"}},
        {"Save as", key("cmd+shift+s"), Kind::always, {"save as"}},
        {"Find",
         key("cmd+f"),
         Kind::always,
         {"find", "find on page", "find in page", "search page", "search this page"}},
        {"Print", key("cmd+p"), Kind::always, {"print", "print this", "print it", "print page", "print document"}},
        {"Closing the tab", key("cmd+w"), Kind::always, {"close tab", "close this tab", "close current tab"}},
        {"Closing the window", window(WindowVerb::close), Kind::always, {"close window", "close this window"}},
        {"New window", key("cmd+n"), Kind::always, {"new window", "open new window", "open window"}},
        {"Next tab", key("ctrl+tab"), Kind::always, {"next tab", "switch to next tab", "go to next tab", "tab right"}},
        {"Previous tab",
         key("ctrl+shift+tab"),
         Kind::always,
         {"previous tab", "prev tab", "go to previous tab", "switch to previous tab", "tab left"}},
        {"Zooming in", key("cmd+="), Kind::always, {"zoom in", "make it bigger", "bigger text", "make text bigger"}},
        {"Zooming out",
         key("cmd+-"),
         Kind::always,
         {"zoom out", "make it smaller", "smaller text", "make text smaller"}},
        {"Actual size",
         key("cmd+0"),
         Kind::always,
         {"actual size", "reset zoom", "zoom to 100", "zoom to actual size"}},
        {"Full screen",
         window(WindowVerb::fullscreen),
         Kind::always,
         {"full screen", "fullscreen", "go full screen", "enter full screen", "make full screen", "make it full screen",
          "toggle full screen", "exit full screen", "leave full screen", "make window full screen"}},
        {"Minimizing",
         window(WindowVerb::minimize),
         Kind::always,
         {"minimize", "minimise", "minimize window", "minimize this window", "minimize it"}},
        {"Maximizing",
         window(WindowVerb::maximize),
         Kind::always,
         {"maximize", "maximise", "maximize window", "maximize this window", "maximize it", "make window bigger"}},
        {"Left half",
         window(WindowVerb::leftHalf),
         Kind::always,
         {"left half", "snap left", "move window left", "move window to left", "move window to left half",
          "window left half", "snap window left", "move to left half", "put window on left"}},
        {"Right half",
         window(WindowVerb::rightHalf),
         Kind::always,
         {"right half", "snap right", "move window right", "move window to right", "move window to right half",
          "window right half", "snap window right", "move to right half", "put window on right"}},
        {"Centering the window",
         window(WindowVerb::center),
         Kind::always,
         {"center window", "centre window", "center this window"}},
        {"Next window",
         key("cmd+`"),
         Kind::frontApp,
         {"switch windows", "switch window", "switch to next window", "next window", "go to next window",
          "cycle windows", "cycle through windows"}},
        {"Previous window",
         key("cmd+shift+`"),
         Kind::frontApp,
         {"previous window", "go to previous window", "switch to previous window"}},
        {"New tab",
         key("cmd+t"),
         Kind::browser,
         {"new tab", "open new tab", "open tab", "new browser tab", "open another tab", "another tab",
          "create new tab"}},
        {"Reopening the tab",
         key("cmd+shift+t"),
         Kind::browser,
         {"reopen tab", "reopen closed tab", "reopen last tab", "undo close tab", "open last closed tab",
          "reopen last closed tab", "bring back tab"}},
        {"Going back",
         key("cmd+["),
         Kind::history,
         {"go back", "back", "back page", "go back page", "go to previous page", "go back one page"}},
        {"Going forward",
         key("cmd+]"),
         Kind::history,
         {"go forward", "forward", "go forward page", "go forward one page"}},
        {"Reloading",
         key("cmd+r"),
         Kind::browser,
         {"reload", "refresh", "reload page", "refresh page", "reload tab", "refresh tab", "reload this page",
          "refresh this page"}},
        {"Reloading", key("cmd+shift+r"), Kind::browser, {"hard reload", "hard refresh"}},
        {"Address bar",
         key("cmd+l"),
         Kind::browser,
         {"address bar", "focus address bar", "go to address bar", "select address bar", "url bar"}},
        {"Scrolling down",
         scroll(0, 5),
         Kind::always,
         {"scroll down", "scroll down page", "scroll page down", "scroll further", "keep scrolling", "scroll"}},
        {"Scrolling up", scroll(0, -5), Kind::always, {"scroll up", "scroll up page", "scroll page up"}},
        {"Scrolling down",
         scroll(0, 15),
         Kind::always,
         {"scroll down a lot", "scroll way down", "scroll down lots", "scroll down more", "scroll down much more"}},
        {"Scrolling up",
         scroll(0, -15),
         Kind::always,
         {"scroll up a lot", "scroll way up", "scroll up lots", "scroll up more"}},
        {"Scrolling down",
         scroll(0, 2),
         Kind::always,
         {"scroll down a little", "scroll down a bit", "scroll down slightly", "scroll a little", "scroll a bit"}},
        {"Scrolling up", scroll(0, -2), Kind::always, {"scroll up a little", "scroll up a bit", "scroll up slightly"}},
        {"Scrolling left", scroll(-5, 0), Kind::always, {"scroll left"}},
        {"Scrolling right", scroll(5, 0), Kind::always, {"scroll right"}},
        {"Page down", key("pagedown"), Kind::always, {"page down", "next screen"}},
        {"Page up", key("pageup"), Kind::always, {"page up"}},
        {"Scrolling to the top",
         key("home"),
         Kind::always,
         {"scroll to top", "scroll to the top", "go to top", "go to top of page", "top of page",
          "scroll all the way up", "back to top", "jump to top"}},
        {"Scrolling to the bottom",
         key("end"),
         Kind::always,
         {"scroll to bottom", "scroll to the bottom", "go to bottom", "go to bottom of page", "bottom of page",
          "scroll all the way down", "jump to bottom"}},
        {"Volume up",
         system(SystemVerb::volumeUp),
         Kind::always,
         {"volume up", "turn volume up", "turn up volume", "louder", "turn it up", "raise volume", "increase volume",
          "volume higher", "make it louder", "a bit louder", "little louder"}},
        {"Volume down",
         system(SystemVerb::volumeDown),
         Kind::always,
         {"volume down", "turn volume down", "turn down volume", "quieter", "softer", "turn it down", "lower volume",
          "decrease volume", "volume lower", "make it quieter", "a bit quieter", "little quieter", "reduce volume"}},
        {"Muted",
         system(SystemVerb::mute),
         Kind::always,
         {"mute", "mute sound", "mute volume", "mute audio", "mute computer", "mute mac", "mute speakers",
          "sound off"}},
        {"Unmuted",
         system(SystemVerb::unmute),
         Kind::always,
         {"unmute", "unmute sound", "unmute volume", "unmute audio", "unmute computer", "unmute mac", "sound on"}},
        {"Brighter",
         system(SystemVerb::brightnessUp),
         Kind::always,
         {"brightness up", "brighter", "increase brightness", "turn up brightness", "raise brightness",
          "make screen brighter", "screen brighter", "turn brightness up", "turn screen brightness up",
          "turn up screen brightness"}},
        {"Dimmer",
         system(SystemVerb::brightnessDown),
         Kind::always,
         {"brightness down", "dimmer", "dim screen", "decrease brightness", "turn down brightness", "lower brightness",
          "make screen dimmer", "screen dimmer", "dim display", "turn brightness down", "turn screen brightness down",
          "turn down screen brightness"}},
        {"Play or pause",
         system(SystemVerb::playPause),
         Kind::always,
         {"play", "pause", "play music", "pause music", "resume music", "play pause", "resume playback",
          "pause playback", "pause song", "pause video", "play video", "stop music", "unpause", "pause it", "play it",
          "resume song", "pause the song", "play song"}},
        {"Next track",
         system(SystemVerb::nextTrack),
         Kind::always,
         {"next song", "next track", "skip song", "skip track", "skip this song", "skip this track", "play next song"}},
        {"Previous track",
         system(SystemVerb::previousTrack),
         Kind::always,
         {"previous song", "previous track", "last song", "go back a song", "play previous song", "last track",
          "song before"}},
        {"Locking the screen",
         system(SystemVerb::lockScreen),
         Kind::always,
         {"lock screen", "lock the screen", "lock computer", "lock mac", "lock my mac", "lock my computer"}},
        {"Taking a screenshot",
         system(SystemVerb::screenshot),
         Kind::always,
         {"take screenshot", "take a screenshot", "screenshot", "screen shot", "take screen shot", "capture screen",
          "take a picture of screen", "grab screenshot"}},
        {"Sleeping the display",
         system(SystemVerb::sleepDisplay),
         Kind::always,
         {"sleep display", "turn off display", "turn off screen", "put display to sleep", "display off", "screen off",
          "sleep screen", "put screen to sleep"}},
        {"Dark mode",
         system(SystemVerb::darkMode),
         Kind::always,
         {"dark mode", "turn on dark mode", "switch to dark mode", "enable dark mode", "dark mode on", "go dark",
          "switch this mac to dark mode", "switch my mac to dark mode", "use dark mode"}},
        {"Light mode",
         system(SystemVerb::lightMode),
         Kind::always,
         {"light mode", "turn on light mode", "switch to light mode", "enable light mode", "turn off dark mode",
          "switch this mac to light mode", "switch my mac to light mode", "disable dark mode", "dark mode off",
          "use light mode"}},
        {"Switching appearance",
         system(SystemVerb::toggleDarkMode),
         Kind::always,
         {"toggle dark mode", "toggle light mode", "switch appearance"}},
        {"Showing the desktop",
         system(SystemVerb::showDesktop),
         Kind::always,
         {"show desktop", "show the desktop", "go to desktop", "hide all windows"}},
        {"Mission Control",
         system(SystemVerb::missionControl),
         Kind::always,
         {"mission control", "show all windows", "open mission control", "show mission control"}},
        {"Do Not Disturb on",
         system(SystemVerb::doNotDisturbOn),
         Kind::always,
         {"turn on do not disturb", "do not disturb on", "enable do not disturb", "turn on dnd", "dnd on",
          "do not disturb", "turn do not disturb on", "enable dnd", "turn on focus", "focus mode on"}},
        {"Do Not Disturb off",
         system(SystemVerb::doNotDisturbOff),
         Kind::always,
         {"turn off do not disturb", "do not disturb off", "disable do not disturb", "turn off dnd", "dnd off",
          "turn do not disturb off", "disable dnd", "turn off focus", "focus mode off"}},
    };
    return table;
}

// One control intent with its phrases. Unlike Row it has no spoken text, action or kind: the
// intent is all that buildControls stores for a phrase.
struct ControlRow {
    ControlIntent intent;
    std::vector<const char*> phrases;
};

// The source for both buildControls and tablePhrases. The intents stop, confirmYes and confirmNo
// have no row here, so a lookup in the table made from these rows can't produce them; IntentRouter
// declares separate functions for stop signals and confirmations.
const std::vector<ControlRow>& controlRows() {
    // The wording keeps these apart from the quick commands: "close window" is a window action in
    // rows(), while "close your window" hides the assistant's own window, and "mute" silences the
    // sound while "mute the mic" pauses listening. Check a new phrase against both lists, since
    // nothing here reports one that appears in both.
    static const std::vector<ControlRow> table{
        {ControlIntent::quitTovi,
         {"quit yourself", "exit yourself", "shut yourself down", "turn yourself off", "shut yourself off",
          "quit the assistant", "exit the assistant"}},
        {ControlIntent::pauseListening,
         {"stop listening", "pause listening", "go to sleep", "stop listening to me", "don't listen", "dont listen",
          "turn off the mic", "turn off the microphone", "mute the mic", "mute mic", "mute the microphone",
          "mute microphone", "stop the mic", "sleep mode", "stop listening for now"}},
        {ControlIntent::resumeListening,
         {"start listening", "wake up", "resume listening", "listen", "listen to me", "turn on the mic",
          "turn on the microphone", "unmute the mic", "unmute mic", "unmute microphone", "listen again"}},
        {ControlIntent::newConversation,
         {"new chat", "new conversation", "start over", "start a new chat", "start a new conversation",
          "start new chat", "start new conversation", "clear chat", "clear the chat", "clear the conversation",
          "reset the conversation", "fresh start", "let's start over", "lets start over", "new thread", "start fresh"}},
        {ControlIntent::repeatLast,
         {"repeat", "repeat that", "say that again", "what did you say", "come again", "repeat yourself", "say again",
          "pardon", "pardon me", "repeat that please", "can you repeat that"}},
        {ControlIntent::dismissMessage,
         {"be quiet", "stop talking", "shut up", "quiet", "mute your voice", "don't talk", "dont talk", "stop speaking",
          "voice off", "turn off your voice", "silence", "no voice", "stop talking to me", "keep quiet",
          "mute yourself"}},
        {ControlIntent::showWindow, {"show yourself", "show your window", "come back", "where are you"}},
        {ControlIntent::hideWindow,
         {"hide yourself", "hide your window", "go away", "minimize yourself", "close yourself", "close your window",
          "close the assistant"}},
    };
    return table;
}

}  // namespace

// Makes the lookup from phrase to quick command, with one entry for each distinct key. A row with
// five phrases yields up to five entries, each with its own copy of the action and the spoken
// text. It builds a new map on each call, so a caller should keep the result rather than ask again
// for every line.
std::unordered_map<std::string, IntentRouter::Entry> IntentRouter::buildTable() {
    std::unordered_map<std::string, Entry> out;
    for (const auto& row : rows())
        for (const char* phrase : row.phrases) {
            // Table phrases are split and normalised with the Words functions instead of being
            // stored raw. A spoken line must go through the same steps before it is looked up, or
            // equal wordings could miss each other.
            auto words = ToviReflex::Words::norms(ToviReflex::Words::tokenize(phrase));
            // The key comes from Words::key, whereas buildControls uses Words::join, so a lookup
            // in this map must use Words::key too. Assignment replaces what was there: if two
            // phrases come down to the same key, the one from the later row stays, without any
            // notice.
            out[ToviReflex::Words::key(words)] = Entry{row.kind, {row.action}, row.spoken};
        }
    return out;
}

// Lists the quick commands' phrases first and then the control phrases, in table order. Nothing is
// normalised, sorted or stripped of repeats, so a caller that needs a sorted list with each phrase
// once must do that itself. The strings are copies and do not depend on the tables.
std::vector<std::string> IntentRouter::tablePhrases() {
    std::vector<std::string> out;
    for (const auto& row : rows()) out.insert(out.end(), row.phrases.begin(), row.phrases.end());
    for (const auto& row : controlRows()) out.insert(out.end(), row.phrases.begin(), row.phrases.end());
    return out;
}

// Makes the lookup from phrase to control intent, as a new map on each call. It takes the same
// path as buildTable up to the last step, where the key is made differently.
std::unordered_map<std::string, ControlIntent> IntentRouter::buildControls() {
    std::unordered_map<std::string, ControlIntent> out;
    for (const auto& row : controlRows())
        for (const char* phrase : row.phrases) {
            auto words = ToviReflex::Words::norms(ToviReflex::Words::tokenize(phrase));
            // The key is the normalised words put together by Words::join, so a lookup must join
            // its words the same way and not use Words::key. Of two phrases with the same joined
            // form, the later row's intent stays.
            out[ToviReflex::Words::join(words)] = row.intent;
        }
    return out;
}

// Gives the forms under which a name may be heard: the name itself, with "'s" and with "s". If
// normalising gives "ada two", the set holds "adatwo", "adatwo's" and "adatwos". The forms contain
// no spaces, so a name spoken as several words must have them run together before it is compared
// with this set.
std::unordered_set<std::string> IntentRouter::variants(std::string_view name) {
    std::string compact;
    for (char c : AppNames::normalize(name))
        if (c != ' ') compact += c;
    std::unordered_set<std::string> out;
    // A name with nothing left after normalising yields an empty set. Without this return the bare
    // endings "'s" and "s" would count as names.
    if (compact.empty()) return out;
    out.insert(compact);
    out.insert(compact + "'s");
    out.insert(compact + "s");
    // The extra heard forms are added only when the compacted name is exactly the product word; a
    // person who sets another name does not get them. The set drops a form that is already in it.
    if (compact == ToviCore::AssistantName::productWord)
        for (const auto& form : ToviCore::AssistantName::productWordHeard()) out.insert(form);
    return out;
}

// Turns a key combination into words to be spoken: the modifiers first, then the key. Command with
// "c" gives "Command C", and "pagedown" with no modifier gives "Page Down".
std::string IntentRouter::speak(const ToviCore::KeyCombo& combo) {
    // Only keys whose stored name would read badly or could not be spoken need an entry; others
    // fall through to the upper-casing below. The left side must match the spelling in KeyCombo's
    // key, which is lower case and without spaces, as in "forwarddelete".
    static const std::unordered_map<std::string, std::string> keys{
        {"return", "Return"},  {"escape", "Escape"},
        {"tab", "Tab"},        {"space", "Space"},
        {"delete", "Delete"},  {"forwarddelete", "Forward Delete"},
        {"up", "Up"},          {"down", "Down"},
        {"left", "Left"},      {"right", "Right"},
        {"home", "Home"},      {"end", "End"},
        {"pageup", "Page Up"}, {"pagedown", "Page Down"},
        {"+", "Plus"},         {"-", "Minus"},
        {"=", "Equals"}};
    // Each modifier adds its own trailing space, so the key name can follow directly and a key
    // without modifiers gets no leading space.
    std::string out;
    for (auto modifier : combo.modifiers) {  // ordered by declaration
        switch (modifier) {
            case ToviCore::KeyModifier::control:
                out += "Control ";
                break;
            case ToviCore::KeyModifier::option:
                out += "Option ";
                break;
            case ToviCore::KeyModifier::shift:
                out += "Shift ";
                break;
            case ToviCore::KeyModifier::cmd:
                out += "Command ";
                break;
            case ToviCore::KeyModifier::fn:
                out += "Fn ";
                break;
        }
    }
    if (auto it = keys.find(combo.key); it != keys.end())
        out += it->second;
    else {
        // For keys without a spoken name, such as letters: "z" becomes "Z" and "f5" becomes "F5".
        // Only ASCII a to z is changed, so digits, signs like "[" and the bytes of a multi-byte
        // character pass through whole, whatever the locale.
        std::string upper = combo.key;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        out += upper;
    }
    return out;
}

// Finds the folder a person named by comparing the joined words with each row's spoken forms. The
// match is on the whole text, so the caller must first take off words such as "folder" and report
// that through hadFolderWord. With that word, any spoken form will do; without it, only the row's
// bare forms count. No match gives none, and nothing here checks that the folder exists.
std::optional<IntentRouter::Folder> IntentRouter::folder(std::span<const std::string> words, bool hadFolderWord) {
    // The views point at string literals, which live as long as the program, so the static table
    // holds no dangling text. Folder gets copies of its own.
    struct Known {
        std::vector<std::string_view> spoken;
        std::vector<std::string_view> bare;  // accepted without a folder word; "*" for every spoken form
        std::string_view sub;                // under home; "/Applications" stands alone
        std::string_view name;
    };
    // Words that often mean something else need the folder word. "downloads" alone is accepted
    // through "*", but "document", "apps", "home" and "music" alone are not; "document" with the
    // folder word gives Documents. A spoken form should stand in one row only, because the first
    // row that has it decides.
    static const std::vector<Known> table{
        {{"downloads", "download"}, {"*"}, "Downloads", "Downloads"},
        {{"documents", "document"}, {"documents"}, "Documents", "Documents"},
        {{"desktop"}, {"*"}, "Desktop", "Desktop"},
        {{"applications", "apps"}, {"applications"}, "/Applications", "Applications"},
        {{"home", "home directory", "user"}, {"home directory"}, "", "your home folder"},
        {{"pictures"}, {"*"}, "Pictures", "Pictures"},
        {{"movies"}, {"*"}, "Movies", "Movies"},
        {{"music"}, {}, "Music", "Music"},
        {{"library"}, {}, "Library", "Library"},
    };
    std::string joined = ToviReflex::Words::join(words);
    for (const auto& row : table) {
        bool spoken = false;
        for (auto s : row.spoken)
            if (s == joined) spoken = true;
        if (!spoken) continue;
        if (!hadFolderWord) {
            bool bare = false;
            for (auto b : row.bare)
                if (b == "*" || b == joined) bare = true;
            // Ends the whole search instead of trying the next row: the words did name this
            // folder, but too loosely without the folder word. "library" alone ends here.
            if (!bare) return std::nullopt;
        }
        // An absolute path has to be dealt with before the home folder is put in front, or
        // "/Applications" would end up as a path below home.
        if (row.sub.starts_with("/")) return Folder{std::string(row.sub), std::string(row.name)};
        std::string home = ToviPlatform::Files::folder(ToviPlatform::Files::Folder::home).string();
        // An empty sub means the home folder itself, returned without a slash at the end.
        // Otherwise the two are joined, so with a home of "/Users/me" the row for pictures gives
        // "/Users/me/Pictures".
        return Folder{row.sub.empty() ? home : home + "/" + std::string(row.sub), std::string(row.name)};
    }
    return std::nullopt;
}

// Encodes a search text for the query part of an address: each run of non-space characters is
// percent-encoded and the pieces are joined by "+". "  red   shoes " gives "red+shoes", and a text
// that is empty or only spaces gives an empty string. Only the space character separates; a tab
// stays inside its piece and goes to the encoder.
std::string IntentRouter::percentEncode(std::string_view text) {
    std::string out;
    bool firstPiece = true;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        // Reached when the text ends in spaces. Without this check an empty last piece would be
        // added, and "red " would become "red+".
        if (i >= text.size()) break;
        std::size_t start = i;
        while (i < text.size() && text[i] != ' ') ++i;
        // The plus goes in front of every piece but the first, so the result neither starts nor
        // ends with a joining plus.
        if (!firstPiece) out += '+';
        firstPiece = false;
        // The pieces are encoded one at a time and the pluses added outside the call, so the
        // encoder never sees the joining plus and can't escape it.
        out += ToviPlatform::FileURLs::percentEncoded(text.substr(start, i - start));
    }
    return out;
}

// The names match the enumerators letter for letter, so renaming an intent means changing its text
// here too. The views refer to literals and stay valid for the life of the program.
std::string_view rawValue(ControlIntent intent) {
    // There is no default label, so a compiler that checks switches over enums can point out a new
    // intent without a case. The return after the switch is for a value that matches no
    // enumerator.
    switch (intent) {
        case ControlIntent::stop:
            return "stop";
        case ControlIntent::quitTovi:
            return "quitTovi";
        case ControlIntent::pauseListening:
            return "pauseListening";
        case ControlIntent::resumeListening:
            return "resumeListening";
        case ControlIntent::confirmYes:
            return "confirmYes";
        case ControlIntent::confirmNo:
            return "confirmNo";
        case ControlIntent::showWindow:
            return "showWindow";
        case ControlIntent::hideWindow:
            return "hideWindow";
        case ControlIntent::newConversation:
            return "newConversation";
        case ControlIntent::repeatLast:
            return "repeatLast";
        case ControlIntent::dismissMessage:
            return "dismissMessage";
    }
    return "stop";
}

// The counterpart of engineFromRaw: for all four engines, passing this text to that function gives
// the same engine back. Keep the two in step.
std::string rawValue(IntentRouter::Engine engine) {
    switch (engine) {
        case IntentRouter::Engine::google:
            return "google";
        case IntentRouter::Engine::youtube:
            return "youtube";
        case IntentRouter::Engine::amazon:
            return "amazon";
        case IntentRouter::Engine::wikipedia:
            return "wikipedia";
    }
    return "google";
}

// Exact and case-sensitive: "youtube" is found, while "YouTube" or a text with a space around it
// gives none, so the caller must normalise first. Since this compares strings and not enumerators,
// the compiler gives no hint when a new engine is missing here.
std::optional<IntentRouter::Engine> engineFromRaw(std::string_view text) {
    if (text == "google") return IntentRouter::Engine::google;
    if (text == "youtube") return IntentRouter::Engine::youtube;
    if (text == "amazon") return IntentRouter::Engine::amazon;
    if (text == "wikipedia") return IntentRouter::Engine::wikipedia;
    return std::nullopt;
}

// Puts the encoded query behind the engine's search address. Wikipedia with "red panda" ends in
// "search=red+panda". An empty query is not refused; it gives the address with nothing after the
// equals sign, so a caller that wants real words must check beforehand.
std::string IntentRouter::engineURL(Engine engine, std::string_view query) {
    std::string base;
    // Each base must end right after the equals sign of the parameter that carries the search
    // text, because the query is appended with nothing in between. Any further parameter of a new
    // engine has to stand before that one.
    switch (engine) {
        case Engine::google:
            base = "https://www.google.com/search?q=";
            break;
        case Engine::youtube:
            base = "https://www.youtube.com/results?search_query=";
            break;
        case Engine::amazon:
            base = "https://www.amazon.com/s?k=";
            break;
        case Engine::wikipedia:
            base = "https://en.wikipedia.org/w/index.php?search=";
            break;
    }
    // The query is encoded here, so pass it as plain text; text that was already encoded would go
    // through the encoder a second time.
    return base + percentEncode(query);
}

}  // namespace ToviReflex
