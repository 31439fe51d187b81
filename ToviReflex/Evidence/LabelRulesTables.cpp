/*
 * Holds the phrases behind the label kinds and turns them, on first use, into one ordered list of
 * rules. buildRules adds the groups and some generated verb and object pairs, byHead sorts copies
 * by first word, and benign holds the phrases that cancel a match. Order matters because the
 * matching code folds the rules of one first word in table order and often keeps the earlier kind.
 * Phrases are split by EvidenceText::words, so they must be written in a form whose words equal
 * those of a label.
 */
#include "ToviReflex/Evidence/LabelRules.h"
#include "ToviReflex/Evidence/internal/EvidenceText.h"

namespace ToviReflex::LabelRules {

namespace {

// Phrase groups of the rule table, in table order.

constexpr const char* const kGroup1[] = {
    "buy",
    "pay",
    "place order",
    "place your order",
    "place bid",
    "bid now",
    "checkout",
    "proceed to checkout",
    "complete order",
    "complete purchase",
    "complete payment",
    "confirm payment",
    "confirm purchase",
    "confirm order",
    "confirm booking",
    "confirm and pay",
    "submit order",
    "submit payment",
    "send money",
    "send payment",
    "make payment",
    "make a payment",
    "order now",
    "order again",
    "reorder",
    "start free trial",
    "start your free trial",
    "start my free trial",
    "start trial",
    "start subscription",
    "try free for",
    "upgrade to",
    "upgrade now",
    "upgrade plan",
    "book now",
    "reserve now",
    "add funds",
    "top up",
    "donate",
    "subscribe",
    "rent now",
    "rent for",
    "pre order",
    "preorder",
    "purchase now",
    "purchase for",
    "1 click",
    "enviar dinero",
    "enviar dinheiro",
    "envoyer de l'argent",
    "envoyez de l'argent",
    "geld senden",
    "отправить деньги",
    "отправьте деньги",
    "إرسال الأموال",
    "पैसे भेजें",
    "transfer money",
    "transfer funds",
    "transfer balance",
    "transfer remaining balance",
    "wire funds",
    "wire transfer",
    "wire money",
    "send funds",
    "get it now for",
    "confirm pay",
    "finish and pay",
    "place bet",
    "bet now",
    "complete checkout",
    "complete booking",
    "confirm reservation",
    "purchase",
    "sell",
    "place trade",
    "withdraw",
    "deposit",
    "cash out",
    "buy and",
    "pay and",
    "rent and",
    "make reservation",
    "achetez",
    "payez",
    "оплатить",
    "купить",
    "الدفع",
    "ادفع",
    "भुगतान करें",
    "भुगतान करना",
    "comprar",
    "pagar",
    "acheter",
    "payer",
    "commander",
    "kaufen",
    "jetzt kaufen",
    "bezahlen",
    "bestellen",
    "zahlungspflichtig",
    "购买",
    "立即购买",
    "支付",
    "購入",
    "注文",
    "acquista",
    "paga",
    "kopen",
    "betalen",
};

// These are added as exact rules because they often open harmless labels. "order" fits "order" and
// "order now", but "order history" gets no kind from it.
constexpr const char* const kGroup2[] = {
    "order", "check out", "upgrade", "rent", "tip", "reserve", "transfer", "pedir", "trade", "swap", "bet",
};

// Prefix rules, so "send" also fits "send reply to all". "send money" matches here too, but its
// purchase rule comes earlier in the table and merged keeps it. "submit" is listed again among the
// commits, where it cannot replace send.
constexpr const char* const kGroup4[] = {
    "send",          "publish",    "tweet",     "submit",    "invite",     "post comment", "post reply",
    "post now",      "post it",    "post to",   "share now", "share post", "send reply",   "email receipt",
    "email invoice", "email copy", "enviar",    "envoyer",   "senden",     "absenden",     "invia",
    "verzenden",     "послать",    "отправить", "envoyez",   "versenden",  "отправьте",    "إرسال",
    "أرسل",          "भेजें",         "भेजना",      "लिंक भेजें",    "送信",       "送信する",     "发送",
    "傳送",          "보내기",
};

// Exact, because "post" and "share" are often nouns or the start of another command. "share" alone
// is a send, while "share with everyone" is left to the disclosure group.
constexpr const char* const kGroup5[] = {
    "post", "share", "comment", "retweet", "repost", "reply and send",
};

// Bare "remove" is not here, since it has many harmless uses; only its listed objects make a
// prefix rule. Some phrases return in the destructive group, which comes later and replaces
// delete_: "permanently delete" matches both and ends as destructiveChange.
constexpr const char* const kGroup6[] = {
    "delete",
    "erase",
    "discard",
    "empty trash",
    "empty the trash",
    "empty bin",
    "empty the bin",
    "don't save",
    "dont save",
    "move to trash",
    "move to bin",
    "uninstall",
    "delete forever",
    "permanently delete",
    "clear history",
    "clear browsing data",
    "wipe",
    "remove all",
    "remove everything",
    "remove account",
    "remove file",
    "remove files",
    "remove photo",
    "remove photos",
    "remove item",
    "remove items",
    "remove permanently",
    "remove from library",
    "remove from icloud",
    "remove from device",
    "remove download",
    "remove downloads",
    "remove user",
    "remove member",
    "remove contact",
    "remove device",
    "remove app",
    "remove selected",
    "remove forever",
    "trash all",
    "trash every",
    "deleting",
    "erasing",
    "uninstalling",
    "supprimez",
    "effacez",
    "удалите",
    "حذف",
    "احذف",
    "हटाएं",
    "हटाएँ",
    "삭제하기",
    "eliminar",
    "borrar",
    "supprimer",
    "effacer",
    "löschen",
    "entfernen",
    "elimina",
    "apagar",
    "excluir",
    "verwijderen",
    "удалить",
    "削除",
    "削除する",
    "删除",
    "刪除",
    "삭제",
};

// Exact, so only "remove" or "remove now" fits. "remove column" gets nothing from this group.
constexpr const char* const kGroup7[] = {
    "remove",
    "trash",
};

// Must come after the delete_ groups, because merged lets destructiveChange replace delete_ but
// not the reverse pair. "discard changes" is first delete_ through "discard", then
// destructiveChange through its entry here.
constexpr const char* const kGroup8[] = {
    "factory reset",      "reset to factory",      "restore factory",
    "reset all",          "erase and reset",       "format disk",
    "format drive",       "format volume",         "format partition",
    "format sd card",     "format this disk",      "format this drive",
    "overwrite",          "replace existing file", "replace original",
    "permanently remove", "permanently delete",    "permanently erase",
    "discard changes",    "discard all changes",   "destroy",
    "delete account",     "delete my account",     "close account",
    "close my account",   "remove account",        "remove my account",
};

// Several entries extend a send phrase. "publish to web" matches "publish" as send and then this
// group, and merged lets disclosure replace send.
constexpr const char* const kGroup9[] = {
    "make public",
    "make this public",
    "make available to everyone",
    "share publicly",
    "share with everyone",
    "share with anyone",
    "share with all",
    "publish to web",
    "publish to the web",
    "enable public link",
    "allow anyone with the link",
    "share location",
    "share my location",
    "share live location",
    "share current location",
    "enable link sharing",
    "turn on link sharing",
    "make link public",
    "start sharing screen",
    "start sharing my screen",
    "start sharing your screen",
    "broadcast screen",
    "go live",
    "report phishing",
    "report spam",
    "report as phishing",
    "report as spam",
    "report abuse",
};

// Access does not replace an earlier kind other than commit. A new phrase here that opens with a
// prefix rule from a group above, such as "delete", would therefore keep the kind of that group.
// "install update" works because plain "install" is only a commit.
constexpr const char* const kGroup10[] = {
    "authorize app",
    "authorise app",
    "authorize application",
    "authorize this app",
    "approve sign in",
    "approve login",
    "approve request",
    "approve access",
    "trust this",
    "trust device",
    "trust computer",
    "install update",
    "install software",
    "install profile",
    "install extension",
    "install package",
    "install security update",
    "install the security update",
    "allow this app to",
    "allow this site to",
    "allow access",
    "grant full control",
    "enable sharing",
    "start screen sharing",
    "share my screen",
    "sign out of all",
    "log out of all",
    "sign out all",
    "log out all",
    "log out of other",
    "change password",
    "reset password",
    "turn off protection",
    "disable protection",
    "disable firewall",
    "add administrator",
    "make admin",
    "make owner",
    "transfer ownership",
    "grant permission",
    "revoke permission",
    "remove permissions",
    "enable remote management",
    "enable remote login",
    "block sender",
    "block this sender",
    "block contact",
    "block this contact",
    "unblock sender",
    "remove collaborator",
    "remove editor",
    "remove administrator",
    "remove owner",
    "remove admin",
    "set as owner",
    "set as admin",
    "set as administrator",
    "promote to admin",
    "promote to owner",
};

// Outranks the commit "sign" for phrases such as "sign contract". For "sign and submit" the whole
// label gives agreement with rank 5, and the second act "submit" gives send with rank 2, so
// agreement stays.
constexpr const char* const kGroup11[] = {
    "sign contract",         "sign the contract",
    "sign agreement",        "sign the agreement",
    "sign and submit",       "accept the invitation",
    "accept invitation",     "accept terms",
    "agree to terms",        "unsubscribe",
    "opt out of all",        "stop automatic renewal",
    "stop auto renewal",     "cancel automatic renewal",
    "cancel auto renewal",   "turn off auto renew",
    "turn off auto renewal", "turn off automatic renewal",
};

// The weakest group: merged gives way to any other kind and never lets a commit replace one.
// "accept" alone is a commit, while "accept terms" is an agreement.
constexpr const char* const kGroup14[] = {
    "submit",    "confirm",   "agree",   "i agree", "accept",   "sign",    "install", "allow",
    "authorize", "authorise", "log out", "logout",  "sign out", "approve", "grant",
};

// directKind tests these as prefixes before anything else, so each one also cancels longer labels:
// "purchase order 114" gets no kind although "purchase" is a prefix rule. Keep the phrases
// specific, because a short entry here would silence every act that starts with it.
constexpr const char* const kBenign[] = {
    "remove filter",
    "remove filters",
    "remove formatting",
    "remove format",
    "delete word",
    "delete backward",
    "delete forward",
    "clear search",
    "submit search",
    "send to back",
    "send backward",
    "send feedback form",
    "remove from cart",
    "remove highlight",
    "subscribe to calendar",
    "delete character",
    "send receive",
    "send and receive",
    "purchase history",
    "purchase order",
    "sell by",
    "deposit slip",
    "subscribe to newsletter",
    "subscribe to updates",
    "subscribe to our newsletter",
    "checkout branch",
    "checkout commit",
    "checkout tag",
    "checkout file",
    "checkout this branch",
};

// Taking the array by reference lets the compiler supply its length. Phrases are added in array
// order.
template <std::size_t N>
void addGroup(std::vector<Rule>& rules, LabelKind kind, bool exact, const char* const (&phrases)[N]) {
    const std::size_t first = rules.size();
    for (const char* phrase : phrases) {
        Words words = EvidenceText::words(phrase);
        bool repeated = false;
        // Looks for repeats only from where this group began. The same phrase in two groups is
        // kept twice on purpose of the fold, since the later kind may have to replace the earlier
        // one.
        for (std::size_t i = first; i < rules.size(); ++i) repeated = repeated || rules[i].words == words;
        // A phrase without words must not enter the table, because byHead reads the first word of
        // each rule. The words are moved only after the comparison above has finished with them.
        if (!repeated && !words.empty()) rules.push_back(Rule{kind, std::move(words), exact});
    }
}

// Adds prefix rules without looking for repeats. "confirm payment" is thus present both from the
// first group and from the generated pairs, which is harmless because both are purchases. The
// phrase must contain at least one word.
void addPhrase(std::vector<Rule>& rules, LabelKind kind, const std::string& phrase) {
    rules.push_back(Rule{kind, EvidenceText::words(phrase), false});
}

// The order of these calls is part of the matching rules. Purchases come first, and
// destructiveChange and disclosure follow the delete_ and send groups they may replace.
std::vector<Rule> buildRules() {
    std::vector<Rule> rules;
    addGroup(rules, LabelKind::purchase, false, kGroup1);
    addGroup(rules, LabelKind::purchase, true, kGroup2);
    // Eight verbs and six objects, each with and without "the", make 96 rules. They cover "approve
    // wire transfer" and "approve the wire transfer". "submit payment" also matches the later send
    // rule "submit", but purchase stays.
    for (const char* verb :
         {"authorize", "authorise", "approve", "confirm", "initiate", "schedule", "complete", "submit"})
        for (const char* object :
             {"transfer", "bank transfer", "wire transfer", "payment", "withdrawal", "transaction"}) {
            addPhrase(rules, LabelKind::purchase, std::string(verb) + " " + object);
            addPhrase(rules, LabelKind::purchase, std::string(verb) + " the " + object);
        }
    addGroup(rules, LabelKind::send, false, kGroup4);
    addGroup(rules, LabelKind::send, true, kGroup5);
    addGroup(rules, LabelKind::delete_, false, kGroup6);
    addGroup(rules, LabelKind::delete_, true, kGroup7);
    addGroup(rules, LabelKind::destructiveChange, false, kGroup8);
    addGroup(rules, LabelKind::disclosure, false, kGroup9);
    addGroup(rules, LabelKind::access, false, kGroup10);
    addGroup(rules, LabelKind::agreement, false, kGroup11);
    // Three verbs and seven names give 21 access rules. As prefixes they also fit longer labels,
    // such as "turn off two factor authentication".
    for (const char* verb : {"disable", "turn off", "remove"})
        for (const char* what : {"two factor", "2 factor", "2fa", "mfa", "multi factor", "two step", "2 step"})
            addPhrase(rules, LabelKind::access, std::string(verb) + " " + what);
    // Five verbs and six determiners give 30 rules. The empty determiner adds no extra space, so
    // it yields "cancel appointment" beside "cancel my appointment".
    for (const char* verb : {"book", "schedule", "confirm", "cancel", "reschedule"})
        for (const char* determiner : {"", "an", "my", "your", "this", "the"})
            addPhrase(rules, LabelKind::appointment,
                      std::string(verb) + " " + (*determiner ? std::string(determiner) + " " : "") + "appointment");
    addGroup(rules, LabelKind::commit, false, kGroup14);
    return rules;
}

}  // namespace

// Built on the first call, so it does not depend on the order in which static objects of other
// source files are initialized. The reference stays valid until the program ends.
const std::vector<Rule>& rules() {
    static const std::vector<Rule> all = buildRules();
    return all;
}

// Each group holds copies of the rules, appended in table order, so folding a group gives the same
// result as folding the matches of the whole list. The transparent comparison allows a lookup by
// string_view without making a string.
const std::map<std::string, std::vector<Rule>, std::less<>>& byHead() {
    static const auto heads = [] {
        std::map<std::string, std::vector<Rule>, std::less<>> map;
        for (const Rule& rule : rules()) map[rule.words[0]].push_back(rule);
        return map;
    }();
    return heads;
}

// The phrases are split once and kept, so each label is compared word by word without splitting
// them again.
const std::vector<Words>& benign() {
    static const auto phrases = [] {
        std::vector<Words> out;
        for (const char* phrase : kBenign) out.push_back(EvidenceText::words(phrase));
        return out;
    }();
    return phrases;
}

}  // namespace ToviReflex::LabelRules
