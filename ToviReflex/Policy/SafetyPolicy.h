#pragma once
// The action gate: every step the agent is about to perform is judged here
// against the latest look, the person's request and the front app, and is
// allowed, put to the person as a question, or refused, always with fixed
// wording. Also the readers of elements, labels, apps, pages and command text
// that the gate and the command readers share.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ToviCore/Actions/Action.h"
#include "ToviCore/Actions/KeyCombo.h"
#include "ToviCore/Gate/GateVerdict.h"
#include "ToviCore/Screen/Observation.h"
#include "ToviCore/Support/RawValue.h"
#include "ToviPlatform/Text/Regex.h"
#include "ToviReflex/Evidence/Judged.h"
#include "ToviReflex/Evidence/TaskIntent.h"
#include "ToviReflex/Evidence/WaiverLedger.h"
#include "ToviReflex/Looks/AppClasses.h"
#include "ToviReflex/Looks/Elements.h"
#include "ToviReflex/Policy/TerminalText.h"
#include "ToviReflex/Text/Addresses.h"
#include "ToviReflex/Text/LabelWords.h"
#include "ToviReflex/Text/LineBreaks.h"

namespace ToviReflex {

// How much the person lets the agent do without asking.
enum class Autonomy { careful, balanced, autonomous };

std::string rawValue(Autonomy value);

class SafetyPolicy : public ToviCore::ActionGate {
public:
    using WordSet = ToviReflex::WordSet;
    using WordLists = std::set<std::vector<std::string>>;
    using Element = ToviCore::UIElementInfo;
    using Observation = ToviCore::Observation;
    using GateVerdict = ToviCore::GateVerdict;

    // --- The value ---------------------------------------------------------

    Autonomy autonomy = Autonomy::balanced;
    // The name the person addresses the assistant by.
    std::string assistantName;
    // Reads the pasteboard's text; may be called from any thread.
    std::function<std::optional<std::string>()> clipboardText;
    // Turns an app name written in a menu step into a running or installed app.
    std::function<std::optional<ToviCore::AppInfo>(const std::string&)> resolveNamedApp;

    SafetyPolicy() = default;
    SafetyPolicy(Autonomy autonomy, std::string assistantName,
                 std::function<std::optional<std::string>()> clipboardText = {},
                 std::function<std::optional<ToviCore::AppInfo>(const std::string&)> resolveNamedApp = {})
        : autonomy(autonomy),
          assistantName(std::move(assistantName)),
          clipboardText(std::move(clipboardText)),
          resolveNamedApp(std::move(resolveNamedApp)) {}

    using Judged = ToviReflex::Judged;

    // Never-list answers of one check, so a repeated line is read once.
    struct DenyMemo {
        std::map<std::string, std::optional<std::string>, std::less<>> answers;
    };

    // deny 2, confirm 1, allow 0.
    [[nodiscard]] static int severity(const GateVerdict& verdict);
    // The more severe of the two; the first on a tie.
    [[nodiscard]] static const GateVerdict& moreSevere(const GateVerdict& first, const GateVerdict& second);

    // Menu tables of label-word lists.
    static const WordLists& vbaMenus();
    static const WordLists& editMenus();

    // --- Line breaks and command text ----------------------------------------

    // The line-break readers of LineBreaks under their gate names.
    static constexpr char32_t kQuotedBreak = LineBreaks::kQuotedBreak;
    static constexpr std::string_view kQuotedBreakUTF8 = LineBreaks::kQuotedBreakUTF8;
    [[nodiscard]] static std::string unifyLineBreaks(std::string_view text) { return LineBreaks::unify(text); }
    [[nodiscard]] static std::string joinContinuations(std::string_view text) {
        return LineBreaks::joinContinuations(text);
    }
    [[nodiscard]] static bool endsInContinuation(std::string_view text) { return LineBreaks::endsInContinuation(text); }

    // The non-blank lines after unifying line breaks, untrimmed, in order.
    static std::vector<std::string> commandLines(std::string_view text);
    // The distinct trimmed lines of the joined text, then of the text as given.
    static std::vector<std::string> bothReadings(std::string_view text);
    // The typed text, and also the text followed by a space when it runs
    // straight into the text that follows it on the line.
    static std::vector<std::string> joinHeads(std::string_view head, std::string_view before);
    // More than 16384 Unicode scalars (counting stops there).
    static bool longerThanChecked(std::string_view text);
    // The first n scalars; a word cut in half is dropped unless keepCutWord.
    static std::string scalarPrefix(std::string_view text, std::size_t n, bool keepCutWord);
    // More than 16384 scalars or more than 63 line breaks.
    static bool tooLongToCheck(std::string_view text);

    // The never-list through the current budget (see NeverBudget).
    [[nodiscard]] std::optional<std::string> neverCheck(std::string_view text) const;
    [[nodiscard]] std::optional<std::string> fullNeverCheck(std::string_view text, bool anyLength) const;
    [[nodiscard]] std::optional<std::string> headsNeverReason(std::string_view text) const;
    // Unifies line breaks, joins continuations and checks the whole joined text
    // (then the unjoined text when it differs) whatever its length.
    [[nodiscard]] std::optional<std::string> cheapNeverReason(std::string_view text) const;

    // The first control character of a text typed into a terminal (Tab only
    // when it runs and Tab is not allowed); line-break forms never count.
    static std::optional<char32_t> terminalControl(std::string_view text, bool allowTab, bool runs);

    // --- Elements, targets and labels ----------------------------------------

    // The words of Labels, read with format characters removed (a zero-width space inside a
    // word does not cut it), and the element readers of Elements under their gate names.
    static std::vector<std::string> labelWords(std::string_view text);
    static bool labelIs(std::string_view text, const std::vector<std::string>& words);
    static bool hasLabelWords(std::string_view text);
    static std::string lowerRole(const Element& element) { return Elements::lowerRole(element); }
    static bool isCommitRole(const Element& element) { return Elements::isCommitRole(element); }
    static bool isTextEntry(const Element& element) { return Elements::isTextEntry(element); }
    static const Element* focused(const Observation* observation) { return Elements::focused(observation); }

    // The element's label when it has words, else the hit's, else the first one with words of an
    // element inside its frame; the element's own label when none has.
    static std::string effectiveLabel(const Element& element, const Element* hit, const Observation* observation);
    // Shut down, log out, shutdown or restart.
    static bool isPowerLabel(std::string_view label);
    // The label's first word is "paste".
    static bool isPasteLabel(std::string_view label);
    // The menu path's last item pastes, or opens with a text edit ("cut", "delete", "undo", …).
    static bool editsText(const std::vector<std::string>& path);
    // The first n words (split at spaces, line feeds and tabs), with "…" when cut.
    static std::string clip(std::string_view text, std::size_t words);
    // The place named in questions: the site's name, the app's first three words, or "this app".
    static std::string place(const Observation* observation);
    // The element a target names: by id, or the smallest element under a point.
    static const Element* element(const ToviCore::Target& target, const Observation* observation);
    // The target (the focus, without one) is a secure field; a named target counts as one.
    static bool targetsSecure(const std::optional<ToviCore::Target>& target, const Observation* observation);

    // What a click lands on (hit) and the control it presses (commit).
    struct ClickResolution {
        std::optional<Element> hit;
        std::optional<Element> commit;
    };
    [[nodiscard]] static ClickResolution resolveClick(const ToviCore::Target& target, const Observation* observation);
    // The control a key press on the element presses: none for a text entry.
    [[nodiscard]] static std::optional<Element> commitAround(const Element* element, const Observation* observation);

    // The address readers of Addresses under their gate names.
    using URL = Addresses::URL;
    static std::string normalizedOpenTarget(std::string_view text) { return Addresses::normalizedOpenTarget(text); }
    static std::optional<URL> parsedURL(const std::optional<std::string>& text) { return Addresses::parsedURL(text); }

    static const WordSet& listRoles();
    static const WordSet& linkContentRoles();
    static const WordSet& fieldRoles();
    static const WordSet& navLinks();
    static const WordSet& ruleNegators();
    static const WordSet& textEditHeads();

    // --- App and page classes ------------------------------------------------

    // The app classes of AppClasses under their gate names.
    static bool isChat(const Observation* observation) { return AppClasses::isChat(observation); }
    static bool isMail(const Observation* observation) { return AppClasses::isMail(observation); }
    static const WordSet& chatBundles() { return AppClasses::chatBundles(); }
    static const WordSet& chatNames() { return AppClasses::chatNames(); }
    static const WordSet& mailBundles() { return AppClasses::mailBundles(); }
    static const WordSet& mailNames() { return AppClasses::mailNames(); }
    static const WordSet& terminalNames() { return AppClasses::terminalNames(); }
    static const WordSet& terminalBundles() { return AppClasses::terminalBundles(); }

    static bool isMailApp(const Observation* observation);
    static bool isGmailList(const Observation* observation);
    static bool isMailMessageRow(std::string_view label, std::string_view role, const Element* control,
                                 const Observation* observation);
    static bool isEditor(const std::optional<ToviCore::AppInfo>& app);
    static bool hostsTerminal(const std::optional<ToviCore::AppInfo>& app);
    static bool isXcode(const std::optional<ToviCore::AppInfo>& app);
    static bool isTerminalApp(const std::optional<ToviCore::AppInfo>& app);
    static bool isSearchLike(const Element& element, const Observation* observation);
    static bool isComposer(const Element& element);
    // The front app is a payment service, or the page is a payment or brokerage site.
    static bool isPaymentService(const Observation* observation);
    // The page is a shop's checkout.
    static bool isCheckoutPage(const Observation* observation);

    static const WordSet& editorBundles();
    static const WordSet& editorNames();
    static const WordSet& moneyApps();
    static const WordSet& deleteKeyApps();
    static const WordSet& systemProcesses();
    static const WordSet& loginSegments();
    static const WordSet& accountFieldWords();
    static const WordSet& openedMessageControls();
    static const WordSet& executableExtensions();
    static const WordSet& bundleExtensions();
    static const WordSet& safeSchemes();
    // The person's home folder, lower case.
    static const std::string& homeLower();

    // --- Local web pages -----------------------------------------------------

    static bool looksLikeAddressBar(const Element& element, const Observation* observation);
    static std::optional<std::string> normalizedHost(const std::optional<std::string>& host);
    static std::optional<std::uint32_t> ipv4Address(std::string_view text);
    static bool isLocalOrPrivateIPv4(std::uint32_t address);
    static bool isLocalOrPrivateIPv6(std::string_view text);
    static bool isSingleLabelName(std::string_view host);
    static bool embedsLocalAddress(std::string_view host);
    static bool isLocalOrPrivateHost(std::string_view host);
    static bool isWebCodePage(const Observation* observation);
    static bool isWebChatOrMail(const Observation* observation);

    // --- Terminal text --------------------------------------------------------

    // Where a step lands: in a terminal, maybe in one, or not.
    enum class TerminalTarget { terminal, maybeTerminal, notTerminal };

    struct LineScan {
        std::optional<char> quote;  // the quote left open
        bool backslash = false;     // the line ends in a continuation backslash
        bool op = false;            // the line ends in a pipe, "&&", "||" or "|&"
        bool operator==(const LineScan&) const = default;
    };
    // Follows shell quoting over one line; prose mode reads an apostrophe between letters as one.
    static LineScan scanLine(std::string_view line, std::optional<char> from, bool prose);
    static std::string stripGuessedPS2(std::string_view line);
    static bool startsLikePS2(std::string_view line);
    static bool looksLikePrompt(std::string_view line);
    // The prompt a line starts with, when it is a prompt line.
    static std::optional<std::string> promptOf(std::string_view line);

    struct Uncut {
        std::string text;
        bool cut = false;
        bool midLine = false;
        bool unknown = false;
    };
    static Uncut uncut(std::string_view text);
    struct Walk {
        bool reaches = false;
        bool open = false;
    };
    static Walk walk(const std::vector<std::string>& lines, std::size_t from, bool prompt);
    static std::vector<std::pair<std::size_t, bool>> promptStarts(const std::vector<std::string>& lines);
    static bool softWrapped(const std::vector<std::string>& lines, std::size_t before);
    static std::string joinLines(const std::vector<std::string>& lines, std::size_t from, bool guessPS2);

    static TerminalText terminalText(std::string_view value);
    // Up to 24 readings of what stands on the element's command line.
    static std::vector<std::string> promptReadings(const Element* element);
    // The command text after the prompt on the element's command line.
    static std::optional<std::string> promptLine(const Element& element, const std::optional<std::string>& title);
    static std::optional<std::string> titleFolder(const std::optional<std::string>& title);
    static bool readsAsShellPrompt(const Element* element);
    static std::vector<const Element*> visibleTerminals(const Observation* observation);
    static TerminalTarget terminalTarget(const Observation* observation, const Element* focus,
                                         const std::optional<ToviCore::Target>& into);
    static bool namesTerminalLike(const Element& element);
    static bool isCodePane(const Element& element);
    static bool looksLikeUnlistedTerminal(const Element& element, const Observation& observation);
    // The window title when a terminal app is in front.
    static std::optional<std::string> terminalTitle(const Observation* observation);

    static const ToviPlatform::Regex& continuationPrompt();
    static const WordSet& unclearRoles();
    static const WordSet& terminalLikeWords();

    // --- Code hosts ------------------------------------------------------------

    static bool isCodeHost(const std::optional<ToviCore::AppInfo>& app);
    static bool isVBAEditorTitle(std::string_view title);
    static bool isVBAEditor(const Observation* observation);
    static bool isOfficeApp(const std::optional<ToviCore::AppInfo>& app);
    static bool isScriptHost(const std::optional<ToviCore::AppInfo>& app);
    static bool isKnownPlainApp(const Observation* observation);
    // The editor-pane label test.
    static bool isEditorPaneLabel(std::string_view label);

    // Run keys and where they run code.
    enum class RunKeyScope { anyApp, notBrowser, codeHost, scriptHost };
    struct RunKey {
        RunKeyScope scope;
        bool returnFamily = false;
        bool operator==(const RunKey&) const = default;
    };
    static bool isFunctionKey(std::string_view key);
    static std::optional<RunKey> runKeyScope(const ToviCore::KeyCombo& combo);
    static std::optional<Judged> runKeyAsk(const ToviCore::KeyCombo& combo, const Observation* observation,
                                           const Element* focused);
    static bool isRunExemptField(const Element* element, const Observation* observation);
    static std::optional<std::string> runsCodeRow(const Element& row, const Element* hit,
                                                  const Observation& observation);
    static std::optional<Judged> runRowClickAsk(const Element* target, const Observation* observation);
    static std::optional<Judged> runRowOrPaletteAsk(const Element* target, const Observation* observation,
                                                    const std::optional<std::string>& typed);
    static bool isTerminalMenu(const std::optional<std::string>& appName, const Observation* observation);
    static Judged terminalMenuAsk(std::string_view item, const Observation* observation);
    static const WordLists& harmlessTerminalMenuItems();
    static const WordSet& rowRoles();

    static bool inCodePane(const Element& element, const Observation& observation);
    static bool codeLikeTarget(const Observation* observation, const Element* target);
    static std::string lastLine(const Element* element);
    [[nodiscard]] std::optional<std::string> joinedFirstLineNeverReason(std::string_view typed,
                                                                        const std::vector<std::string>& existing) const;
    [[nodiscard]] std::optional<std::string> codeLineNeverReason(std::string_view typed, const Element* prompt) const;
    [[nodiscard]] std::optional<std::string> scriptEditorNeverReason(std::string_view typed,
                                                                     const Element* prompt) const;
    [[nodiscard]] std::optional<std::string> nonTerminalNeverReason(std::string_view typed, bool runs,
                                                                    const Element* prompt,
                                                                    const Observation* observation) const;

    // --- Playgrounds and previews ------------------------------------------------

    static bool isXcodePlayground(const Observation* observation);
    static bool showsPreviewCanvas(const Observation& observation);
    static std::string visibleSource(const Observation& observation, const Element* target);
    static bool previewSource(const Observation* observation, const Element* target,
                              const std::optional<std::string>& typed);
    static bool liveCodeSource(const Observation* observation, const Element* target,
                               const std::optional<std::string>& typed);
    static bool playgroundSource(const Observation* observation, const Element* target);
    static bool xcodeSwiftSource(const Observation* observation, const Element* target);
    static bool playgroundSafeKey(const ToviCore::KeyCombo& combo);
    static Judged playgroundAsk(const Observation* observation, bool paste,
                                const std::optional<ToviCore::KeyCombo>& key);
    static Judged previewAsk(const Observation* observation, bool paste, const std::optional<ToviCore::KeyCombo>& key);
    static std::optional<Judged> liveCodeAsk(const Observation* observation, const Element* target, bool paste,
                                             const std::optional<ToviCore::KeyCombo>& key,
                                             const std::optional<std::string>& typed);
    [[nodiscard]] std::optional<Judged> livePasteAsk(const Observation* observation, const Element* target) const;
    // A paste of the person's clipboard into a web page that the request did
    // not ask for (no "paste", "copy" or "clipboard" in it): the page can
    // read a field as it fills, so it is put to the person. The browser's
    // address bar is no page.
    [[nodiscard]] static std::optional<Judged> unaskedWebPasteAsk(const Observation* observation, const Element* target,
                                                                  const TaskIntent& intent);

    // --- Terminal typing, paste and commands ----------------------------------------

    enum class PasteKind { plain, variant };
    struct TailHit {
        enum class Kind { head, tail };
        Kind kind;
        std::string sentence;
        bool operator==(const TailHit&) const = default;
    };
    struct TerminalLines {
        std::vector<std::string> lines;
        bool runs = false;
        bool unreadable = false;
        std::optional<std::string> existing;
    };
    static TerminalLines terminalLines(std::string_view text, bool submit, const Element* focused,
                                       const std::optional<std::string>& title);
    [[nodiscard]] std::optional<std::string> terminalNeverReason(std::string_view text, bool submit,
                                                                 const Element* prompt,
                                                                 const std::optional<std::string>& title) const;
    [[nodiscard]] std::optional<TailHit> neverListedTail(std::string_view text, DenyMemo* memo) const;
    static Judged tailJudged(const TailHit& hit, std::string_view text);
    [[nodiscard]] Judged commandVerdict(std::string_view command, bool careful) const;
    [[nodiscard]] Judged terminalTypingVerdict(std::string_view text, bool submit, const Element* focused, bool careful,
                                               bool neverChecked, const std::optional<std::string>& title,
                                               bool setsValue) const;
    [[nodiscard]] std::optional<Judged> terminalPaste(PasteKind kind, const Element* focus,
                                                      const Observation* observation, bool careful) const;
    [[nodiscard]] std::optional<Judged> ambiguousStart(const Element* element) const;
    [[nodiscard]] Judged maybeTerminalTypingVerdict(std::string_view text, bool submit, const Element* prompt,
                                                    const Observation* observation, bool careful, bool setsValue) const;

    // --- The gate ------------------------------------------------------------

    // The gate's main entry: the step against the latest look, the request,
    // the app really in front and the task's waiver ledger (changed in place).
    [[nodiscard]] GateVerdict assess(const ToviCore::Action& action, const Observation* observation,
                                     const std::string& task, const std::optional<ToviCore::AppInfo>& front,
                                     WaiverLedger& ledger) const;
    // The same with a fresh ledger that is dropped afterwards.
    [[nodiscard]] GateVerdict assess(const ToviCore::Action& action, const Observation* observation,
                                     const std::string& task, const std::optional<ToviCore::AppInfo>& front) const;
    // ActionGate: a fresh ledger and no front app.
    GateVerdict assess(const ToviCore::Action& action, const Observation* observation,
                       const std::string& task) override;
    GateVerdict assessAlone(const ToviCore::Action& action, const Observation* observation,
                            const std::string& task) override;
    bool needsFreshLook(const ToviCore::Action& action, const Observation* observation) override;
    [[nodiscard]] bool needsFreshLook(const ToviCore::Action& action, const Observation* observation,
                                      const std::optional<ToviCore::AppInfo>& front) const;

    [[nodiscard]] GateVerdict assessNamedMenu(const ToviCore::Action& action, const Observation* observation,
                                              const std::string& task, WaiverLedger& ledger) const;
    [[nodiscard]] GateVerdict assessListed(const ToviCore::Action& action, const Observation* observation,
                                           const std::string& task, WaiverLedger& ledger) const;
    [[nodiscard]] GateVerdict assessOne(const ToviCore::Action& action, const Observation* observation,
                                        const std::string& task, WaiverLedger& ledger) const;

    static bool goesToFrontApp(const ToviCore::Action& action);
    static bool actsOnFrontApp(const ToviCore::Action& action);
    static bool sameApp(const std::optional<ToviCore::AppInfo>& a, const std::optional<ToviCore::AppInfo>& b);
    // A hold as the click or key it makes, a stroke as the drag from its first point to its last.
    static ToviCore::Action judgedAs(const ToviCore::Action& action);
    // The one-line form of a text for the budget question.
    static std::string shown(std::string_view text);
    [[nodiscard]] std::string budgetQuestion(const ToviCore::Action& action, const Observation* observation) const;
    // A step that may send (a click or menu item whose label sends, or a send
    // key) in mail or beside a recipient field must wait for a new look at the
    // recipient fields.
    [[nodiscard]] static bool recipientsNeedFreshLook(const ToviCore::Action& action, const Observation* observation);
    // The fresh-look rule for one look.
    [[nodiscard]] bool needsFreshLookFor(const ToviCore::Action& action, const Observation* observation) const;
    static std::optional<GateVerdict> unseenWindowAsk(const std::vector<std::string>& path,
                                                      const ToviCore::AppInfo& app);
    static std::vector<ToviCore::Target> clickPlaces(const ToviCore::Target& from, const ToviCore::Target& to,
                                                     const Observation* observation);
    // A look that holds only the app.
    static Observation bareLook(const ToviCore::AppInfo& app);

    // --- Step judgement --------------------------------------------------------

    // The verdict of one step before the one-act-per-ask check and the autonomy filter.
    [[nodiscard]] Judged judge(const ToviCore::Action& action, const Observation* observation, const TaskIntent& intent,
                               bool careful) const;
    [[nodiscard]] std::optional<Judged> oneActPerAsk(const ToviCore::Action& action, const Observation* observation,
                                                     const TaskIntent& intent, bool careful,
                                                     WaiverLedger& ledger) const;
    static bool isFollowThrough(WaiverKind kind, const ToviCore::Action& action, const Observation* observation,
                                const WaiverLedger& ledger);

    [[nodiscard]] Judged labelVerdict(std::string_view label, std::string_view role, const Observation* observation,
                                      const std::string& place, bool careful, const TaskIntent& asked,
                                      const Element* control, bool inEditMenu) const;
    [[nodiscard]] Judged clickVerdict(const ToviCore::Target& target, const Observation* observation,
                                      const std::string& place, bool careful, const TaskIntent& asked) const;
    [[nodiscard]] Judged callVerdict(const Observation* observation, const Element* control, const std::string& place,
                                     bool careful, const TaskIntent& asked) const;
    [[nodiscard]] Judged returnVerdict(const Element* focused, const Observation* observation, const std::string& place,
                                       bool careful, const TaskIntent& asked) const;
    static Judged sendVerdict(const std::string& place, bool careful, const TaskIntent& asked, bool mail);
    static Judged moneyFormAsk(const std::string& place);
    static bool isLoginPage(const Observation* observation);
    static bool isLoginForm(const Element* focused, const Observation* observation);
    static bool isSocialComposer(const Element& element, const Observation* observation);
    // Return sends what is typed in the field: a chat's composer, a social site's, or a composer
    // outside a browser.
    static bool returnSends(const Element* focused, const Observation* observation);
    static const Element* promptElement(const std::optional<ToviCore::Target>& target, const Observation* observation);
    static bool isCommerce(const Observation* observation);
    // The targets of a step, in order.
    static bool isAppleMenu(const std::vector<std::string>& path);
    static bool isInEditMenu(const std::vector<std::string>& path, std::size_t at);
    static bool isVBAMenuPath(const std::vector<std::string>& path);

    [[nodiscard]] Judged openVerdict(std::string_view text) const;
    [[nodiscard]] Judged openPathVerdict(std::string_view path) const;
    static bool isDownloadedPath(std::string_view path);
    static bool isDownloadedProgram(std::string_view path);
    static bool shellOpensDownloaded(std::string_view command);

    struct ClauseWord {
        std::string word;
        std::size_t clause = 0;
        std::size_t sentence = 0;
        bool question = false;
    };
    static std::vector<ClauseWord> clauseWords(std::string_view text);
    static std::set<std::string> soundForms(ToviCore::SoundTrigger trigger);
    static bool ruleIsGrounded(ToviCore::SoundTrigger trigger, std::string_view request, std::string_view text);
    static bool wordsAskForAChange(std::string_view text);

    [[nodiscard]] Judged terminalReturnVerdict(const Element* element, bool careful,
                                               const std::optional<std::string>& title) const;
    [[nodiscard]] Judged terminalPasteVerdict(const Element* element, bool careful, PasteKind kind,
                                              const std::optional<std::string>& title) const;
    static bool keepsTerminalLine(const ToviCore::KeyCombo& combo);
    static Judged terminalKeyAsk(const ToviCore::KeyCombo& combo, const Observation* observation);
    static Judged notAPromptAsk(const ToviCore::KeyCombo& combo, const Observation* observation);
    [[nodiscard]] Judged maybeTerminalReturnVerdict(const Element* focus, const Observation* observation,
                                                    bool careful) const;

    // --- Named apps in menu steps ------------------------------------------------

    struct MenuTarget {
        ToviCore::AppInfo app;
        bool resolved = false;
    };
    struct MenuTargets {
        std::vector<MenuTarget> apps;
        bool resolved = false;
    };
    [[nodiscard]] MenuTargets namedMenuTargets(const std::string& name, const Observation* look) const;
    static std::string normalizedAppName(std::string_view name, bool dropFiller);
    static bool isBundleLike(std::string_view text);
    static bool strictlyMatches(std::string_view normalizedQuery, std::string_view name);
    static bool namesApp(std::string_view name, const ToviCore::AppInfo& app);
    static std::vector<ToviCore::AppInfo> namedAppMatches(std::string_view name);
    static ToviCore::AppInfo unknownNamedApp(std::string_view name);

    // The refusal sentence for a step, or none.
    [[nodiscard]] std::optional<std::string> denyReason(const ToviCore::Action& action,
                                                        const Observation* observation) const;

    // The name is the assistant's own (normalised, spaces removed).
    [[nodiscard]] bool isOwnName(std::string_view name) const;
    // say “quit NAME” to quit me
    [[nodiscard]] std::string quitSentence() const;

private:
    // The judgement of each action case (SafetyPolicyJudge.cpp).
    struct StepJudge;

    // One reading through the budget's memo: a long one by its heads (then
    // charged in full, marking the budget incomplete), a short one in full.
    std::optional<std::string> memoLineCheck(std::string_view text) const;
    std::optional<std::string> neverLinesReason(std::string_view text) const;
    std::optional<std::string> typedTextReason(std::string_view text, bool submit,
                                               const std::optional<ToviCore::Target>& target, const Element* given,
                                               const Observation* observation) const;
};

}  // namespace ToviReflex

namespace ToviCore {
template <>
std::optional<ToviReflex::Autonomy> fromRaw<ToviReflex::Autonomy>(std::string_view text);
template <>
const std::vector<ToviReflex::Autonomy>& allCases<ToviReflex::Autonomy>();
}  // namespace ToviCore
