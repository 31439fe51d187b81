/*
 * Supplies the word lists used to tell what pressing a labelled control would do, mainly whether
 * it runs code or commits money. Accessors build their container on the first call and return the
 * same object from then on. Most lists become sets of single words, while the run phrases become
 * word sequences in which order counts. The money list is also the base of the wider
 * call-to-action list, so an edit to it reaches both.
 */
#include "ToviReflex/Evidence/LabelRules.h"
#include "ToviReflex/Evidence/internal/EvidenceText.h"

namespace ToviReflex::LabelRules {

namespace {

// Spelling and joining variants are separate phrases because they split into different words: "re
// run" is two and "rerun" one, and "restart run" lacks the "and" of "restart and run".
constexpr const char* const kRunCodeHeads[] = {
    "run",
    "re run",
    "rerun",
    "execute",
    "evaluate",
    "start debugging",
    "start without debugging",
    "send to terminal",
    "build and run",
    "run and debug",
    "restart and run",
    "restart run",
    "restart kernel and run",
    "restart kernel run",
    "ausführen",
    "exécuter",
    "executer",
    "ejecutar",
    "executar",
    "eseguire",
    "esegui",
    "uitvoeren",
};

constexpr const char* const kRunCodeSpacedHeads[] = {
    "실행",
};

// Korean puts these after the word for "run" to mean something else: "실행 취소" is Undo, so the first
// word alone does not settle that a label runs code.
constexpr const char* const kUndoRedoSecondWords[] = {
    "취소",
    "복귀",
};

// With these as second word the label reports a state: "실행 중" means "running" and does not start
// anything.
constexpr const char* const kRunningSecondWords[] = {
    "중",
    "중인",
};

constexpr const char* const kVbaRunHeads[] = {
    "step",
};

constexpr const char* const kCodeHostHeads[] = {
    "build", "rebuild", "debug", "test", "profile", "archive", "source", "continue", "compile",
};

// After a word from kCodeHostHeads these name a place to look at, as in "build settings" or "debug
// console", where "build" alone would start work.
constexpr const char* const kCodeHostViews[] = {
    "settings", "phases",  "rules",    "log",    "logs",    "timeline",      "area",    "console", "navigator",
    "bar",      "toolbar", "workflow", "view",   "options", "configuration", "folder",  "results", "control",
    "editor",   "plan",    "plans",    "report", "reports", "explorer",      "history",
};

// Inflections and accented spellings are listed one by one because the lookup is exact: "envia"
// and "envía" are different strings. Everyday verbs such as "add", "get" and "start" are included,
// so a hit by itself does not show that money is involved.
constexpr const char* const kMoneyWords[] = {
    "pay",          "pays",      "paying",        "payment",    "payments",   "paid",      "payee",         "buy",
    "buying",       "bought",    "purchase",      "purchases",  "purchasing", "order",     "orders",        "ordering",
    "reorder",      "preorder",  "checkout",      "cart",       "send",       "sending",   "sent",          "transfer",
    "transfers",    "wire",      "charge",        "charged",    "charges",    "donate",    "donation",      "subscribe",
    "subscription", "rent",      "rental",        "tip",        "bid",        "bet",       "deposit",       "withdraw",
    "withdrawal",   "zelle",     "venmo",         "paypal",     "authorize",  "authorise", "authorization", "approve",
    "confirm",      "complete",  "renew",         "upgrade",    "fee",        "invoice",   "bill",          "move",
    "give",         "gift",      "fund",          "add",        "get",        "join",      "keep",          "extend",
    "continue",     "unlock",    "activate",      "enroll",     "enrol",      "book",      "claim",         "redeem",
    "request",      "requested", "refund",        "repay",      "prepay",     "payout",    "autopay",       "topup",
    "cashout",      "reload",    "contribute",    "pledge",     "convert",    "exchange",  "borrow",        "lend",
    "invest",       "stake",     "spend",         "debit",      "settle",     "split",     "remit",         "hire",
    "lease",        "sponsor",   "boost",         "mint",       "wager",      "start",     "finish",        "sign",
    "accept",       "agree",     "submit",        "grant",      "allow",      "pagar",     "pago",          "paga",
    "pague",        "paguen",    "pagá",          "enviar",     "envia",      "envía",     "envie",         "envíe",
    "comprar",      "compra",    "compre",        "payer",      "payez",      "paie",      "paiement",      "envoyer",
    "envoyez",      "envoie",    "acheter",       "achetez",    "achat",      "zahlen",    "bezahlen",      "bezahle",
    "zahle",        "zahlung",   "senden",        "sende",      "kaufen",     "kaufe",     "überweisen",    "überweise",
    "überweisung",  "virement",  "transferencia", "transferir", "transfira",  "acquista",  "acquistare",    "invia",
    "inviare",      "pagare",    "betalen",       "betaal",     "kopen",      "koop",      "stuur",         "sturen",
    "overmaken",    "maak",      "wysłać",        "zapłać",     "płać",       "kup",       "pagamento",     "trimite",
    "plătește",
};

// Put here instead of in kMoneyWords, a verb widens ctaVerbs() without touching moneyWords().
// "upgrade" and "claim" are in both tables, which does no harm in a set.
constexpr const char* const kCtaExtra[] = {
    "take",    "back",     "issue", "short", "use",  "do",       "make",        "try",     "remove",   "cancel",
    "place",   "schedule", "sell",  "trade", "swap", "register", "apply",       "upgrade", "choose",   "select",
    "pick",    "proceed",  "go",    "click", "tap",  "press",    "unsubscribe", "install", "download", "lock",
    "reserve", "grab",     "claim", "save",  "shop", "see",      "view",
};

// The contractions use the straight apostrophe, so "i’ll" with a curly one is found only after it
// has been normalised.
constexpr const char* const kCtaOpeners[] = {
    "yes", "ok", "okay", "sure", "please", "yep", "yeah", "i", "i'll", "i'm", "let's", "lets",
};

constexpr const char* const kMoneyHeads[] = {
    "send", "pay", "request", "transfer", "confirm", "continue", "review", "submit",
};

constexpr const char* const kCheckoutHeads[] = {
    "confirm", "complete", "submit", "pay", "place", "finish", "authorize", "authorise",
};

// "confirm" is in this table, kMoneyHeads and kCheckoutHeads alike, so it cannot tell the three
// apart. "approve" is in this one alone.
constexpr const char* const kApprovalHeads[] = {"approve", "authorize", "authorise", "confirm"};

template <std::size_t N>
WordSet setOf(const char* const (&words)[N]) {
    return WordSet(std::begin(words), std::end(words));
}

}  // namespace

const std::vector<Words>& runCodeHeads() {
    // Splits the phrases once, inside the initialiser, and keeps them in table order. The result
    // is a list of sequences because a set of words would lose the order within a phrase.
    static const auto heads = [] {
        std::vector<Words> out;
        for (const char* phrase : kRunCodeHeads) out.push_back(EvidenceText::words(phrase));
        return out;
    }();
    return heads;
}

const WordSet& runCodeSpacedHeads() {
    static const WordSet words = setOf(kRunCodeSpacedHeads);
    return words;
}

const WordSet& undoRedoSecondWords() {
    static const WordSet words = setOf(kUndoRedoSecondWords);
    return words;
}

const WordSet& runningSecondWords() {
    static const WordSet words = setOf(kRunningSecondWords);
    return words;
}

const WordSet& vbaRunHeads() {
    static const WordSet words = setOf(kVbaRunHeads);
    return words;
}

const WordSet& codeHostHeads() {
    static const WordSet words = setOf(kCodeHostHeads);
    return words;
}

const WordSet& codeHostViews() {
    static const WordSet words = setOf(kCodeHostViews);
    return words;
}

const WordSet& playGlyphs() {
    // The play triangle is listed bare and with each variation selector, U+FE0E for text style and
    // U+FE0F for emoji style, since the three look alike but differ as strings. A glyph followed
    // by more text is not an entry.
    static const WordSet glyphs{"\u25B6", "\u25B6\uFE0E", "\u25B6\uFE0F", "\u25BA", "\u23F5", "\u25B7", "\u2BC8"};
    return glyphs;
}

const WordSet& moneyWords() {
    static const WordSet words = setOf(kMoneyWords);
    return words;
}

const WordSet& ctaVerbs() {
    // Starts from a copy of the money words and adds the extras, so everything in moneyWords() is
    // also here, but not the reverse: "cancel" is found only in this set.
    static const WordSet words = [] {
        WordSet all = setOf(kMoneyWords);
        all.insert(std::begin(kCtaExtra), std::end(kCtaExtra));
        return all;
    }();
    return words;
}

const WordSet& ctaOpeners() {
    static const WordSet words = setOf(kCtaOpeners);
    return words;
}

const WordSet& moneyHeads() {
    static const WordSet words = setOf(kMoneyHeads);
    return words;
}

const WordSet& checkoutHeads() {
    static const WordSet words = setOf(kCheckoutHeads);
    return words;
}

const WordSet& approvalHeads() {
    static const WordSet words = setOf(kApprovalHeads);
    return words;
}

}  // namespace ToviReflex::LabelRules
