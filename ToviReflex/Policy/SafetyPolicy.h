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

namespace ToviReflex {

// How much the person lets the agent do without asking.
enum class Autonomy { careful, balanced, autonomous };

std::string rawValue(Autonomy value);

class SafetyPolicy {
public:
    using WordSet = std::set<std::string, std::less<>>;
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
        : autonomy(autonomy), assistantName(std::move(assistantName)), clipboardText(std::move(clipboardText)),
          resolveNamedApp(std::move(resolveNamedApp)) {}

    // One judged step before the autonomy filter.
    struct Judged {
        GateVerdict verdict;
        bool evenAutonomous = false;  // the verdict stands even at the autonomous level
        std::optional<std::string> note;

        bool operator==(const Judged&) const = default;
    };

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

    // Stands for a line feed inside an open quote after continued lines are joined.
    static constexpr char32_t kQuotedBreak = U'\U0010FFFC';
    // The same mark as UTF-8.
    static constexpr std::string_view kQuotedBreakUTF8 = "\xF4\x8F\xBF\xBC";

    // Every line-break form (VT, FF, CR, NEL, LS, PS) becomes a line feed; a
    // line feed directly after a carriage return is dropped, so CR LF counts once.
    [[nodiscard]] static std::string unifyLineBreaks(std::string_view text);

    // Joins backslash-continued lines as a shell reads them and writes
    // kQuotedBreak for every line feed inside an open quote. A text without a
    // line feed, or without any backslash or quote character, is returned as is.
    [[nodiscard]] static std::string joinContinuations(std::string_view text);

    // Whether the text ends in an odd number of backslashes.
    [[nodiscard]] static bool endsInContinuation(std::string_view text);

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

    // Lower-case runs of letters, digits and apostrophes (’ read as '),
    // apostrophes trimmed from both ends of each word.
    static std::vector<std::string> labelWords(std::string_view text);
    static bool labelIs(std::string_view text, const std::vector<std::string>& words);
    static bool hasLabelWords(std::string_view text);
    static bool roleIn(const Element& element, const WordSet& roles);
    static std::string lowerRole(const Element& element);

    static std::string effectiveLabel(const Element& element, const Element* hit, const Observation* observation);
    static bool isPowerLabel(std::string_view label);
    static bool isPasteLabel(std::string_view label);
    static bool editsText(const std::vector<std::string>& path);
    static bool isCommitRole(const Element& element);
    static bool isTextEntry(const Element& element);
    // The first n words (split at spaces, line feeds and tabs), with "…" when cut.
    static std::string clip(std::string_view text, std::size_t words);
    static std::string place(const Observation* observation);
    static const Element* focused(const Observation* observation);
    static const Element* element(const ToviCore::Target& target, const Observation* observation);
    static bool targetsSecure(const std::optional<ToviCore::Target>& target, const Observation* observation);

    struct ClickResolution {
        std::optional<Element> hit;
        std::optional<Element> commit;
    };
    [[nodiscard]] ClickResolution resolveClick(const ToviCore::Target& target, const Observation* observation) const;
    [[nodiscard]] std::optional<Element> commitAround(const Element* element, const Observation* observation) const;
    static std::string normalizedOpenTarget(std::string_view text);

    // A parsed web address.
    struct URL {
        std::string scheme;  // lower case
        std::optional<std::string> user;
        std::string host;  // as written
        std::optional<int> port;
        std::string path;
        std::optional<std::string> query;
        std::optional<std::string> fragment;  // percent-encoded form
    };
    // "https://" is put in front when the trimmed text holds no "://".
    static std::optional<URL> parsedURL(const std::optional<std::string>& text);

    static const WordSet& listRoles();
    static const WordSet& linkContentRoles();
    static const WordSet& fieldRoles();
    static const WordSet& textRoles();
    static const WordSet& navLinks();
    static const WordSet& ruleNegators();
    static const WordSet& textEditHeads();

    // --- App and page classes ------------------------------------------------

    static bool isChat(const Observation* observation);
    static bool isMail(const Observation* observation);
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

    static const WordSet& chatBundles();
    static const WordSet& chatNames();
    static const WordSet& mailBundles();
    static const WordSet& mailNames();
    // 13 lower-case terminal application names ("terminal", "iterm2", …).
    static const WordSet& terminalNames();
    // 14 lower-case bundle identifiers of terminal applications ("com.apple.terminal", …).
    static const WordSet& terminalBundles();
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

    // --- The gate ------------------------------------------------------------

    // The refusal sentence for a step, or none.
    [[nodiscard]] std::optional<std::string> denyReason(const ToviCore::Action& action,
                                                        const Observation* observation) const;
};

}  // namespace ToviReflex

namespace ToviCore {
template <>
std::optional<ToviReflex::Autonomy> fromRaw<ToviReflex::Autonomy>(std::string_view text);
template <>
const std::vector<ToviReflex::Autonomy>& allCases<ToviReflex::Autonomy>();
}  // namespace ToviCore
