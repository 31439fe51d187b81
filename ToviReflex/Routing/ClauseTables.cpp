// Word tables of the clause parsers.
#include "ToviReflex/Routing/internal/ClauseTables.h"

namespace ToviReflex::ClauseTables {

// The typing clause takes the first row that ends the words, so a longer tail must stand before
// the shorter one it contains. With "press enter" at the top, "hello and then press enter" would
// type "hello and then"; as it is, the first row cuts four words and leaves "hello". The last row
// ends in "key", which no other row does, so its place does not matter.
const Phrases& submitTails() {
    static const Phrases list{{"and", "then", "press", "enter"},
                              {"and", "then", "press", "return"},
                              {"and", "press", "enter"},
                              {"and", "press", "return"},
                              {"and", "hit", "enter"},
                              {"and", "hit", "return"},
                              {"then", "press", "enter"},
                              {"then", "press", "return"},
                              {"then", "hit", "enter"},
                              {"and", "submit"},
                              {"then", "submit"},
                              {"and", "enter"},
                              {"press", "enter"},
                              {"press", "return"},
                              {"and", "press", "enter", "key"}};
    return list;
}
// First words that make unquoted text after a typing verb look like a description of something and
// not like the text itself. "type my address" is refused for "my", whereas the same words in
// quotes are typed, because quoted text skips the test. Forms with and without an apostrophe are
// both listed, as words are compared exactly.
const Set& referentHeads() {
    static const Set set{"my",   "the",  "your",    "our",        "his",        "her",         "their",    "that",
                         "it",   "this", "these",   "those",      "what",       "something",   "anything", "some",
                         "a",    "an",   "today's", "todays",     "tomorrow's", "yesterday's", "whatever", "me",
                         "up",   "in",   "out",     "into",       "of",         "again",       "faster",   "slower",
                         "more", "less", "down",    "everything", "all",        "today",       "tomorrow", "yesterday",
                         "back", "over", "here",    "there",      "with",       "like",        "as",       "on"};
    return set;
}
// Looked up for the second word when the first is a number. "type three paragraphs" asks for text
// to be composed, so it is not typed literally; "type three apples" passes.
const Set& countedThings() {
    static const Set set{"sentence", "sentences", "paragraph", "paragraphs", "word",    "words",
                         "line",     "lines",     "times",     "bullet",     "bullets", "examples",
                         "reasons",  "ideas",     "points",    "pages",      "items"};
    return set;
}
// Words that, right after "in", "on" and the like, point at a place on the screen or in an app.
// Two checks rely on the set: the typing clause refuses "hello in the box", and namedAppPlace
// refuses to read "my notes" as an app name.
const Set& placeFollowers() {
    static const Set set{"the",   "this", "that",   "my",   "a",    "an",    "box",
                         "field", "bar",  "search", "form", "chat", "slack", "terminal"};
    return set;
}
// These count only directly after "and", where they mark the start of another command: "hello and
// send it" holds two, "bread and butter" one. A verb missing here lets the rest of the sentence be
// typed or searched as text.
const Set& instructionVerbs() {
    static const Set set{
        "send",     "hit",     "press",  "click",  "submit",    "post",      "open",     "close",  "save",   "search",
        "go",       "tell",    "email",  "text",   "reply",     "share",     "delete",   "remove", "copy",   "paste",
        "select",   "buy",     "book",   "order",  "summarize", "summarise", "read",     "play",   "show",   "find",
        "make",     "write",   "add",    "call",   "check",     "translate", "compare",  "pick",   "choose", "get",
        "download", "upload",  "print",  "sign",   "log",       "run",       "start",    "stop",   "then",   "put",
        "move",     "message", "type",   "enter",  "tap",       "look",      "list",     "sort",   "filter", "purchase",
        "pay",      "forward", "attach", "fill",   "use",       "give",      "let",      "do",     "draft",  "create",
        "set",      "turn",    "switch", "scroll", "watch",     "listen",    "subscribe"};
    return set;
}
// One such word anywhere in a query stops the web search, since the user then means something of
// their own or on the screen: "google my inbox" is not sent to a search engine.
const Set& personal() {
    static const Set set{"my",    "i",        "me",        "this",    "that",     "it",      "these", "those",
                         "here",  "screen",   "file",      "files",   "folder",   "folders", "email", "emails",
                         "inbox", "document", "documents", "message", "messages", "mail",    "then",  "our",
                         "mine",  "computer", "mac",       "desktop", "downloads"};
    return set;
}
// Tested against the first query word of a bare "search ..." only. "search history" or "search
// this page" is about what is open now, while "search for history" has passed "for" and is not
// tested.
const Set& inPageTargets() {
    static const Set set{"the",  "this",       "that", "my",      "in",     "on",     "here",      "and",    "or",
                         "from", "at",         "to",   "history", "tabs",   "tab",    "bookmarks", "page",   "site",
                         "docs", "everything", "all",  "it",      "inside", "within", "through",   "across", "for"};
    return set;
}
// Shorter than inPageTargets() on purpose of use: "look up" is followed by "the" in ordinary
// questions. "look up the capital of France" passes, "look up at the sky" does not.
const Set& lookUpObjects() {
    static const Set set{"in", "on", "here", "and", "or", "from", "at", "to", "it", "this", "that"};
    return set;
}
// Words dropped from a key command without effect on the result. "a" is both noise and a key, so
// keyClause tests for a modifier before it comes to this set.
const Set& keyNoise() {
    static const Set set{"the", "key", "keys", "button", "and", "a", "arrow", "on", "keyboard", "letter"};
    return set;
}
// Maps spoken key words to the names that are joined into a combination, with several words for
// one key: "enter" gives "return" and "backspace" gives "delete". "plus" gives "+", which is also
// the joiner, so "command plus" reaches the combination parser as "cmd++".
const std::unordered_map<std::string_view, std::string_view>& keyWords() {
    static const std::unordered_map<std::string_view, std::string_view> map{
        {"command", "cmd"}, {"cmd", "cmd"},      {"control", "ctrl"},   {"ctrl", "ctrl"},     {"option", "alt"},
        {"alt", "alt"},     {"opt", "alt"},      {"shift", "shift"},    {"function", "fn"},   {"fn", "fn"},
        {"down", "down"},   {"enter", "return"}, {"return", "return"},  {"escape", "escape"}, {"esc", "escape"},
        {"tab", "tab"},     {"space", "space"},  {"spacebar", "space"}, {"delete", "delete"}, {"backspace", "delete"},
        {"up", "up"},       {"left", "left"},    {"right", "right"},    {"home", "home"},     {"end", "end"},
        {"plus", "+"},      {"minus", "-"},      {"equals", "="},       {"comma", ","},       {"period", "."},
        {"dot", "."},       {"slash", "/"},      {"semicolon", ";"},    {"backslash", "\\"},  {"backtick", "`"}};
    return map;
}
// Longer openings come before their own beginnings, because the first match decides. If "set
// volume" came first, "set volume to 40" would leave "to 40" to be read as the level instead of
// "40". No row holds an article, so "the" must be gone from the words by then.
const Phrases& volumeOpenings() {
    static const Phrases list{{"set", "volume", "to"},    {"turn", "volume", "to"},
                              {"change", "volume", "to"}, {"put", "volume", "at"},
                              {"put", "volume", "to"},    {"volume", "to"},
                              {"volume", "at"},           {"set", "volume", "at"},
                              {"set", "volume"},          {"volume"}};
    return list;
}
// The text ends in a space because the app name is appended to it. The flag at the end lets a verb
// fall back to the installed apps when no running one fits; only "quit" and "exit" have it.
// "close" and "kill" need a running app.
const std::vector<QuitVerb>& quitVerbs() {
    using V = ToviCore::AppVerb;
    static const std::vector<QuitVerb> list{{{"force", "quit"}, V::forceQuit, "Force quitting ", false},
                                            {{"force", "close"}, V::forceQuit, "Force quitting ", false},
                                            {{"force", "kill"}, V::forceQuit, "Force quitting ", false},
                                            {{"forcequit"}, V::forceQuit, "Force quitting ", false},
                                            {{"force-quit"}, V::forceQuit, "Force quitting ", false},
                                            {{"shut", "down"}, V::quit, "Quitting ", false},
                                            {{"quit"}, V::quit, "Quitting ", true},
                                            {{"close"}, V::quit, "Quitting ", false},
                                            {{"exit"}, V::quit, "Quitting ", true},
                                            {{"kill"}, V::quit, "Quitting ", false},
                                            {{"hide"}, V::hide, "Hiding ", false},
                                            {{"restart"}, V::relaunch, "Restarting ", false},
                                            {{"relaunch"}, V::relaunch, "Restarting ", false},
                                            {{"reboot"}, V::relaunch, "Restarting ", false}};
    return list;
}
// The verb decides more than the wording of the answer. switchTo looks at apps alone, open reads
// names that look like files strictly, and navigate is looser there and says "Going to".
const std::vector<OpenVerbRow>& openVerbs() {
    using V = IntentRouter::OpenVerb;
    static const std::vector<OpenVerbRow> list{{{"switch", "over", "to"}, V::switchTo},
                                               {{"switch", "to"}, V::switchTo},
                                               {{"go", "to"}, V::navigate},
                                               {{"take", "me", "to"}, V::navigate},
                                               {{"navigate", "to"}, V::navigate},
                                               {{"head", "to"}, V::navigate},
                                               {{"bring", "up"}, V::open},
                                               {{"pull", "up"}, V::open},
                                               {{"open", "up"}, V::open},
                                               {{"fire", "up"}, V::open},
                                               {{"open"}, V::open},
                                               {{"launch"}, V::open},
                                               {{"start"}, V::open},
                                               {{"run"}, V::open},
                                               {{"visit"}, V::navigate},
                                               {{"load"}, V::navigate},
                                               {{"browse", "to"}, V::navigate}};
    return list;
}
// One tail is cut at most, so "home page" must come before "page": "wikipedia home page" becomes
// "wikipedia", where the shorter row would leave "wikipedia home".
const Phrases& siteTails() {
    static const Phrases list{{"web", "site"}, {"home", "page"}, {"website"}, {"site"}, {"homepage"}, {"page"}};
    return list;
}
// Entries are in normalised form, since openApp normalises the app name before it looks here to
// set historyFront.
const Set& historyAppNames() {
    static const Set set{"finder", "system settings", "system preferences"};
    return set;
}
// Parts of the system that appear among installed apps but are not to be quit by name.
// installedQuitName gives no result for them.
const Set& systemUINames() {
    static const Set set{"mission control", "siri",  "siri ai", "screenshot",
                         "time machine",    "games", "apps",    "launchpad"};
    return set;
}

}  // namespace ToviReflex::ClauseTables
