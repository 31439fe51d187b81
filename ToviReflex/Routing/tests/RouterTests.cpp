/*
 * Sends whole utterances through the router and compares each described result with one string, so
 * that a row fixes the actions, their order and the spoken text together. The context matters as
 * much as the words: the same phrase can give different results depending on the front app and on
 * whether a task, question or card is pending. "none" stands for a request the router leaves
 * alone. The last part uses a directory that knows running names and calls the app clause
 * directly, past the steps that route would take first.
 */
#include <gtest/gtest.h>

#include "ToviPlatform/System/Files.h"
#include "ToviReflex/Routing/IntentRouter.h"
#include "ToviReflex/Routing/tests/RouterFixture.h"

using namespace ToviReflex;
using namespace ToviReflex::RoutingTest;

namespace {

struct Case {
    const char* text;
    const char* expected;
};

// GoogleTest builds a new fixture for each test, so no router is shared between tests. The home
// folder is overridden outside the object, though, and has to be cleared again in TearDown.
class RouterFixture : public ::testing::Test {
protected:
    void SetUp() override { ToviPlatform::Files::overrideFolder(ToviPlatform::Files::Folder::home, "/home/person"); }
    void TearDown() override { ToviPlatform::Files::overrideFolder(ToviPlatform::Files::Folder::home, std::nullopt); }

    void expectAll(std::initializer_list<Case> cases, const ReflexContext& context) {
        // EXPECT lets the remaining rows run after a failure, and the utterance is printed to tell
        // which row it was.
        for (const auto& c : cases) EXPECT_EQ(describe(router.route(c.text, context)), c.expected) << c.text;
    }

    // All three flags are off here. The pending tests below set the first in each of their
    // contexts, the second for a card and the third for a question.
    static ReflexContext idle(std::optional<ToviCore::AppInfo> front = std::nullopt) {
        return ReflexContext{std::move(front), false, false, false};
    }

    // Members are built before SetUp runs, so the router exists before the home folder is
    // overridden. The folder rows pass only if the router looks the folder up while routing;
    // reading it in the constructor would miss the override.
    IntentRouter router{sampleApps(), "Lanternfly"};
    ReflexContext safari = idle(app("Safari", "com.apple.Safari"));
    ReflexContext textEdit = idle(app("TextEdit", "com.apple.TextEdit"));
    ReflexContext finder = idle(app("Finder", "com.apple.finder"));
};

TEST_F(RouterFixture, ControlPhrasesAndTheAssistantsNames) {
    // The built-in name "tovi" works beside the configured one, before or after the command and
    // inside it, as in "shut lanternfly down". Closing hides the window while quitting ends the
    // assistant, so "close the lanternfly app" must not quit. With the name, "mute" dismisses the
    // message; without it, it mutes the system sound. "wait" does nothing here because nothing is
    // running.
    expectAll({{"quit lanternfly", "control quitTovi"},
               {"Hey Lanternfly, quit yourself", "control quitTovi"},
               {"quit tovi", "control quitTovi"},
               {"shut lanternfly down", "control quitTovi"},
               {"turn lanternfly off", "control quitTovi"},
               {"turn the lanternfly app off", "control quitTovi"},
               {"goodbye lanternfly please", "control quitTovi"},
               {"bye tovi", "control quitTovi"},
               {"hide lanternfly window", "control hideWindow"},
               {"close the lanternfly app", "control hideWindow"},
               {"minimize lanternfly assistant", "none"},
               {"minimize lanternfly", "control hideWindow"},
               {"open lanternfly", "control showWindow"},
               {"show tovi", "control showWindow"},
               {"pause listening lanternfly", "control pauseListening"},
               {"stop listening", "control pauseListening"},
               {"mute mic", "control pauseListening"},
               {"wake up tovi", "control resumeListening"},
               {"new chat", "control newConversation"},
               {"repeat that please", "control repeatLast"},
               {"be quiet", "control dismissMessage"},
               {"where are you", "control showWindow"},
               {"go away", "control hideWindow"},
               {"mute lanternfly", "control dismissMessage"},
               {"stop", "control stop"},
               {"never mind", "control stop"},
               {"wait", "none"}},
              idle());
    // The meeting and chat exceptions.
    ReflexContext zoom = idle(app("zoom.us", "us.zoom.xos"));
    // With a meeting app in front, "mute" and "mute mic" may be meant for the call and are left
    // alone, while "stop listening" can only be meant for the assistant.
    expectAll({{"mute", "none"}, {"mute mic", "none"}, {"stop listening", "control pauseListening"}}, zoom);
    ReflexContext chat = idle(app("ChatGPT", "com.openai.chat"));
    // A chat app has new chats of its own, so the phrase is no longer taken as a control.
    expectAll({{"new chat", "none"}}, chat);
}

TEST_F(RouterFixture, PendingQuestionsAndCards) {
    // While a question waits, "yes", "cancel" or even "open safari" may be its answer, so the
    // router does not act on them. Adding the assistant's name makes "cancel" a command again, and
    // a plain "stop" still works.
    ReflexContext question{std::nullopt, true, false, true};
    expectAll({{"quit lanternfly", "control quitTovi"},
               {"stop", "control stop"},
               {"Lanternfly cancel", "control stop"},
               {"cancel", "none"},
               {"open safari", "none"},
               {"yes", "none"}},
              question);
    // A card turns yes and no words into confirmations. "never mind" declines the card here,
    // although it means stop when idle, and "stop" itself keeps its meaning. Thanks alone confirm
    // nothing: "yes thank you" counts because of the "yes". Other commands are refused until the
    // card is settled.
    ReflexContext card{std::nullopt, true, true, false};
    expectAll({{"ok yes please", "control confirmYes"},
               {"yes thank you", "control confirmYes"},
               {"tovi go ahead", "control confirmYes"},
               {"lanternfly yes", "control confirmYes"},
               {"no thanks", "control confirmNo"},
               {"not now", "control confirmNo"},
               {"not now please", "control confirmNo"},
               {"do not send it", "control confirmNo"},
               {"never mind", "control confirmNo"},
               {"hold on", "control confirmNo"},
               {"open safari", "none"},
               {"stop", "control stop"},
               {"thank you", "none"}},
              card);
    // While a task runs, "wait" stops it, although the same word gives nothing when idle. Ordinary
    // commands such as a key press are not started in between.
    ReflexContext running{std::nullopt, true, false, false};
    expectAll({{"wait", "control stop"}, {"press return", "none"}, {"quit lanternfly", "control quitTovi"}}, running);
}

TEST_F(RouterFixture, LimitsQuestionsAndPoliteness) {
    // One word and 200 more make 201, a request too long to be read as a short command even though
    // it begins with "stop".
    std::string long201 = "stop";
    for (int i = 0; i < 200; ++i) long201 += " now";
    EXPECT_EQ(describe(router.route(long201, idle())), "none");
    // A question mark turns a bare command into a question, so "press return?" is left alone, but
    // a polite opening such as "can you" makes it a request again. After "type" the mark belongs
    // to the text and is kept. The chain of commands has five parts, each fine alone, and is
    // refused as a whole rather than carried out in part.
    expectAll({{"what is the weather", "none"},
               {"what", "none"},
               {"press return?", "none"},
               {"can you press return?", "key return | Pressing Return"},
               {"type hello?", "type 'hello?' | Typing"},
               {"open safari and press return and press tab and press escape and undo", "none"},
               {"one two three four five six seven eight nine ten eleven twelve thirteen", "none"}},
              textEdit);
}

TEST_F(RouterFixture, QuickCommands) {
    // Fillers and polite words fall away before the lookup, so the long "Um, could you please undo
    // that for me?" ends at the same entry as "undo". Adding "a little" shortens a scroll from 5
    // to 2. The last two rows are known phrases that do not fit the front app, so they give
    // nothing instead of sending a shortcut it may read differently.
    expectAll({{"undo", "key cmd+z | Undo"},
               {"Um, could you please undo that for me?", "key cmd+z | Undo"},
               {"hey lanternfly copy", "key cmd+c | Copying"},
               {"scroll to the top", "key home | Scrolling to the top"},
               {"scroll to top", "key home | Scrolling to the top"},
               {"bit louder", "system volume_up | Volume up"},
               {"volume down", "system volume_down | Volume down"},
               {"mute", "system mute | Muted"},
               {"brighter", "system brightness_up | Brighter"},
               {"dim the screen", "system brightness_down | Dimmer"},
               {"next song", "system next_track | Next track"},
               {"play", "system play_pause | Play or pause"},
               {"close window", "window close | Closing the window"},
               {"left half", "window left_half | Left half"},
               {"full screen", "window fullscreen | Full screen"},
               {"scroll down", "scroll 0,5 | Scrolling down"},
               {"scroll up a little", "scroll 0,-2 | Scrolling up"},
               {"scroll left", "scroll -5,0 | Scrolling left"},
               {"page down", "key pagedown | Page down"},
               {"zoom to 100", "key cmd+0 | Actual size"},
               {"dark mode", "system dark_mode | Dark mode"},
               {"lock the screen", "system lock_screen | Locking the screen"},
               {"take a screenshot", "system screenshot | Taking a screenshot"},
               {"do not disturb", "system dnd_on | Do Not Disturb on"},
               {"switch windows", "key cmd+` | Next window"},
               {"new tab", "none"},
               {"back", "none"}},
              textEdit);
    // The same phrases work once a browser is in front.
    expectAll({{"new tab", "key cmd+t | New tab"},
               {"go back", "key cmd+[ | Going back"},
               {"refresh", "key cmd+r | Reloading"},
               {"next tab", "key control+tab | Next tab"},
               {"previous tab", "key control+shift+tab | Previous tab"}},
              safari);
    // Finder has a history to go back in, but is not treated as a browser, so "new tab" is
    // refused.
    expectAll({{"back", "key cmd+[ | Going back"}, {"new tab", "none"}}, finder);
    // With no front app there is nothing whose windows could be switched, and even "switch
    // windows", which works in any of the named apps above, gives nothing.
    expectAll({{"switch windows", "none"}, {"back", "none"}}, idle());
}

// Numbers that are too large or too small are refused and not clamped: "volume 150", "set volume
// -5", 51 key presses and 25 scrolls all give none, so a misheard number does not turn into an
// extreme action.
TEST_F(RouterFixture, KeysVolumeAndScrolling) {
    // Modifiers may come in any order and are written in the canonical one, so "command shift 4"
    // becomes "shift+cmd+4". A lone letter is refused, while the same letter with a modifier is
    // accepted. A repeated scroll is one action with a larger distance: 3 times 5 gives 15 down,
    // and twice up gives -10.
    expectAll({{"press command shift 4", "key shift+cmd+4 | Pressing Shift Command 4"},
               {"press enter 3 times", "key return x3 | Pressing Return 3 times"},
               {"press tab twice", "key tab x2 | Pressing Tab 2 times"},
               {"press tab 51 times", "none"},
               {"press command a", "key cmd+a | Pressing Command A"},
               {"press a", "none"},
               {"press page down", "key pagedown | Pressing Page Down"},
               {"press f5", "key f5 | Pressing F5"},
               {"press cmd+shift+4", "key shift+cmd+4 | Pressing Shift Command 4"},
               {"press the blue button", "none"},
               {"hit the escape key", "key escape | Pressing Escape"},
               {"tap space bar", "key space | Pressing Space"},
               {"set the volume to 40", "system set_volume 40 | Volume 40 percent"},
               {"volume 150", "none"},
               {"volume to twenty five percent", "system set_volume 25 | Volume 25 percent"},
               {"set volume -5", "none"},
               {"scroll down 3 times", "scroll 0,15 | Scrolling down"},
               {"scroll up twice", "scroll 0,-10 | Scrolling up"},
               {"scroll down 25 times", "none"}},
              textEdit);
}

TEST_F(RouterFixture, Typing) {
    // The text keeps its capitals, inner punctuation and even "um", since fillers are not stripped
    // from it. One closing full stop is dropped but "wait..." keeps its dots. Quotes mark words as
    // literal: "the date" is typed when quoted, and left alone when bare, because it then refers
    // to something to be worked out. A closing "press return" becomes the submit flag of the same
    // action and not a second key action, whereas the "and" in "milk and eggs" splits nothing.
    expectAll({{"type hello world and press return", "type 'hello world' submit | Typing and pressing Return"},
               {"type hello world.", "type 'hello world' | Typing"},
               {"type wait...", "type 'wait...' | Typing"},
               {"type \"the date\"", "type 'the date' | Typing"},
               {"type the date", "none"},
               {"type 3 sentences about dogs", "none"},
               {"type quickly", "none"},
               {"type hi if it asks", "none"},
               {"type hello in the search box", "none"},
               {"type hi then send it", "none"},
               {"type", "none"},
               {"type \"\"", "none"},
               {"type milk and eggs", "type 'milk and eggs' | Typing"},
               {"type Dear Sam, see you soon, press enter",
                "type 'Dear Sam, see you soon' submit | Typing and pressing Return"},
               {"type um hello", "type 'um hello' | Typing"}},
              textEdit);
}

TEST_F(RouterFixture, TypingInANamedApp) {
    // The app is opened first, so that the text lands in it. The last "in" names the app, which is
    // why 'see you in Notes' in Pages types the quoted part into Pages. With "the" the name needs
    // "app" after it: "the Notes app" is the program, while "the notes" could be a field. A full
    // stop after the app's name belongs to neither the name nor the text.
    expectAll({{"type hello in Notes", "open Notes; type 'hello' | Opening Notes, then typing"},
               {"type hello in Notes.", "open Notes; type 'hello' | Opening Notes, then typing"},
               {"type Hello there into the Notes app", "open Notes; type 'Hello there' | Opening Notes, then typing"},
               {"type hello in notes app", "open Notes; type 'hello' | Opening Notes, then typing"},
               {"type hi into Pages and press return",
                "open Pages; type 'hi' submit | Opening Pages, then typing and pressing Return"},
               {"type 'see you in Notes' in Pages", "open Pages; type 'see you in Notes' | Opening Pages, then typing"},
               {"type milk and eggs in Visual Studio Code",
                "open Visual Studio Code; type 'milk and eggs' | Opening Visual Studio Code, then typing"},
               // Quoted whole, the words are the text.
               {"type \"hello in Notes\"", "type 'hello in Notes' | Typing"},
               // No app of that name: the words are the text.
               {"type see you in Paris", "type 'see you in Paris' | Typing"},
               {"type hello in Mousepad", "type 'hello in Mousepad' | Typing"},
               // A field, the text's own referent or a condition is the model's to read.
               {"type hello into the notes", "none"},
               {"type hello in the search box of Notes", "none"},
               {"type the date in Notes", "none"},
               {"type hi in Notes if it asks", "none"},
               {"type in Notes", "none"},
               // Slack is a chat, and a terminal is a terminal: what goes in them is the model's to judge.
               {"type hi into Slack", "none"},
               {"type ls in terminal", "none"}},
              textEdit);
}

TEST_F(RouterFixture, Searches) {
    // With a browser in front, a bare "search" goes to the web. The engine can stand before or
    // after the words, and both orders give the same URL. The search text keeps its article and
    // capitals, as in "the eiffel tower" and "AA batteries". Searches in files, on the page or in
    // another app are refused, and so is a search of eleven words.
    expectAll({{"search cats", "open https://www.google.com/search?q=cats | Searching for cats"},
               {"search for red shoes", "open https://www.google.com/search?q=red+shoes | Searching for red shoes"},
               {"search youtube for cats",
                "open https://www.youtube.com/results?search_query=cats | Searching YouTube for cats"},
               {"search on youtube for cats",
                "open https://www.youtube.com/results?search_query=cats | Searching YouTube for cats"},
               {"search cats on youtube",
                "open https://www.youtube.com/results?search_query=cats | Searching YouTube for cats"},
               {"search amazon for AA batteries",
                "open https://www.amazon.com/s?k=AA+batteries | Searching Amazon for AA batteries"},
               {"wikipedia Alan Turing",
                "open https://en.wikipedia.org/w/index.php?search=Alan+Turing | Searching Wikipedia for Alan Turing"},
               {"look up the eiffel tower",
                "open https://www.google.com/search?q=the+eiffel+tower | Searching for the eiffel tower"},
               {"google best pizza", "open https://www.google.com/search?q=best+pizza | Searching for best pizza"},
               {"search my files for taxes", "none"},
               {"search this page for cats", "none"},
               {"look up it", "none"},
               {"search one two three four five six seven eight nine ten eleven", "none"},
               {"search invoices in mail", "none"},
               {"open youtube and search cats", "none"}},
              safari);
    // Outside a browser, "search cats" could mean the open document, so the web has to be named.
    // "google" as a verb is refused when the words also name a product, as in "google earth", but
    // works for "google the weather".
    expectAll({{"search cats", "none"},
               {"search the web for cats", "open https://www.google.com/search?q=cats | Searching for cats"},
               {"google docs", "none"},
               {"open google docs", "open https://docs.google.com | Opening Google Docs"},
               {"google earth", "none"},
               {"google the weather", "open https://www.google.com/search?q=the+weather | Searching for the weather"}},
              textEdit);
}

// The verb decides how far the router looks for an app. "quit" reaches one that is installed but
// not listed as running, while "close" needs a running one. "switch to" takes apps but not
// folders, so the downloads folder is refused there and accepted after "open". "go to" and "open"
// give the same action for a site and differ in the spoken text.
TEST_F(RouterFixture, AppsFoldersAndSites) {
    // A site opened in a named browser becomes two actions, the browser first, so that the page
    // loads there; Notes is no browser, so the same request is refused. "open settings" sends the
    // shortcut of the front app. If any part of a chain cannot be read, the whole chain gives
    // none, so nothing is half done.
    expectAll({{"quit slack", "app quit Slack | Quitting Slack"},
               {"quit spotify", "app quit Spotify | Quitting Spotify"},
               {"close spotify", "none"},
               {"close slack", "app quit Slack | Quitting Slack"},
               {"quit mission control", "none"},
               {"close the window", "window close | Closing the window"},
               {"close the app", "none"},
               {"force quit the pages app", "app force_quit Pages | Force quitting Pages"},
               {"restart finder", "app relaunch Finder | Restarting Finder"},
               {"hide mail", "app hide Mail | Hiding Mail"},
               {"open settings", "key cmd+, | Opening settings"},
               {"open safari", "open Safari | Opening Safari"},
               {"open safari and then new tab", "open Safari; key cmd+t | Opening Safari, then new tab"},
               {"open safari and press return", "open Safari; key return | Opening Safari, then pressing Return"},
               {"switch to notes", "open Notes | Switching to Notes"},
               {"switch to the downloads folder", "none"},
               {"open youtube in safari", "open Safari; open https://www.youtube.com | Opening YouTube in Safari"},
               {"open youtube in notes", "none"},
               {"open the downloads folder", "open /home/person/Downloads | Opening Downloads"},
               {"open documents", "open /home/person/Documents | Opening Documents"},
               {"open the recipes folder", "none"},
               {"go to github", "open https://github.com | Going to GitHub"},
               {"open youtube", "open https://www.youtube.com | Opening YouTube"},
               {"open example dot com", "open https://example.com | Opening example.com"},
               {"go to Example.org/Docs", "open https://example.org/Docs | Going to example.org/Docs"},
               {"open notes.md", "none"},
               {"open the google earth app", "open Google Earth | Opening Google Earth"},
               {"launch vs code", "open Visual Studio Code | Opening Visual Studio Code"},
               {"open calc", "open Calculator | Opening Calculator"},
               {"open the github website", "open https://github.com | Opening GitHub"},
               {"open a b c d e f g", "none"},
               {"open chrome, then go to github",
                "open Google Chrome; open https://github.com | Opening Google Chrome, then going to GitHub"},
               {"open one and two and three and four and five", "none"}},
              textEdit);
    // With no front app to receive the shortcut, the same words open the system's own settings.
    expectAll({{"open settings", "open System Settings | Opening System Settings"}}, idle());
}

// A request only to open an app this desktop does not have names it, as
// written; one that names an app it has, a folder, a site, or more than an
// app, names none.
TEST_F(RouterFixture, AnAppThisDesktopDoesNotHave) {
    const struct {
        // The polite opening, the assistant's name, the article and the word "app" are removed,
        // but the spelling that remains is kept: "photoshop" stays in lower case and "Terminal"
        // keeps its capital.
        const char* text;
        std::optional<std::string> absent;
    } cases[] = {
        {"open Xcode", "Xcode"},
        {"please open the Terminal app", "Terminal"},
        {"Lanternfly, switch to photoshop", "photoshop"},
        {"launch final cut pro", "final cut pro"},
        {"open safari", std::nullopt},
        {"open calc", std::nullopt},
        {"open the downloads folder", std::nullopt},
        {"open youtube", std::nullopt},
        {"open example dot com", std::nullopt},
        {"open notes.md", std::nullopt},
        {"open Xcode and type hello", std::nullopt},
        {"open a b c d e f g", std::nullopt},
        {"what is xcode", std::nullopt},
        {"open", std::nullopt},
    };
    // No context is passed, so the answer depends on the words and the app lists, not on the front
    // app.
    for (const auto& c : cases) EXPECT_EQ(router.absentApp(c.text), c.absent) << c.text;
}

}  // namespace

namespace {

// A directory that also knows under which name an installed app runs.
class RenamingDirectory : public ToviReflex::StaticAppDirectory, public ToviReflex::RunningAppLookup {
public:
    // Of these names only Finder is running, so quitting any of the installed ones depends on the
    // fallback to installed apps. The router is handed this single object, so the lookup of
    // running names reaches it through the same pointer as the lists.
    RenamingDirectory() : StaticAppDirectory({"Zoom", "Slack", "Mission Control"}, {"Finder"}) {}
    std::optional<std::string> runningName(const std::string& installed) const override {
        if (installed == "Zoom") return std::string("zoom.us");
        // Having no separate running name is not a failure: "exit slack" then uses the installed
        // name.
        return std::nullopt;
    }
};

TEST(RouterAppClause, QuittingByInstalledOrRunningName) {
    IntentRouter router(std::make_shared<RenamingDirectory>(), "Lanternfly");
    ReflexContext none{std::nullopt, false, false, false};
    // "zoom" matches the installed "Zoom", whose running name is "zoom.us"; the action has to
    // carry the running name, and the spoken text follows it.
    EXPECT_EQ(describe(router.route("quit zoom", none)), "app quit zoom.us | Quitting zoom.us");
    EXPECT_EQ(describe(router.route("exit slack", none)), "app quit Slack | Quitting Slack");
    // Slack is not running and "kill" has no fallback to installed apps, so the same app that
    // "exit" finds is not found here.
    EXPECT_EQ(describe(router.route("kill slack", none)), "none");
    // Installed or not, a part of the system's own interface is not something to quit.
    EXPECT_EQ(describe(router.route("quit mission control", none)), "none");

    IntentRouter::ClauseState state;
    // The clause is called without route, so the state is filled by hand. The index is empty,
    // which means that no app name can match.
    state.apps = std::make_shared<ToviReflex::AppIndex>();
    using V = std::vector<std::string>;
    // In a full route these two requests are answered as a window action and as a control. The app
    // clause must refuse them by itself and not take "window" or the assistant's name for an app.
    EXPECT_EQ(describe(router.appClause(V{"close", "the", "window"}, state)), "none");
    EXPECT_EQ(describe(router.appClause(V{"quit", "lanternfly"}, state)), "none");
    EXPECT_EQ(describe(router.appClause(V{"open", "one", "two", "three", "four", "five", "six", "seven"}, state)),
              "none");
}

}  // namespace
