// Fixed tables of app aliases, generic app words and known web sites.
#include <utility>

#include "ToviReflex/Routing/AppNames.h"

namespace ToviReflex {

// The table is built on the first call and shared by later ones. C++ makes that first
// initialisation of a local static run once even when threads race, and nothing changes the map
// afterwards, so the returned reference can be kept and read without a lock. Keys and values are
// plain lower-case words. A query has to be brought into that form before a lookup, because the
// map compares whole strings: "Chrome" would find nothing where "chrome" finds "google chrome".
const AppNames::Aliases& AppNames::aliases() {
    // Each spoken variant needs its own key, since no spacing or spelling is bridged here: "vs
    // code", "vscode" and "code" are separate rows with the same target. A value is a list because
    // one spoken name can stand for apps that are installed under different names, as "zoom" does
    // with "zoom.us" and "zoom". Rows that name themselves, such as "firefox", are harmless and
    // list the plain name as a target too. A key given twice would keep its first row.
    static const Aliases table{
        {"chrome", {"google chrome"}},
        {"google chrome", {"google chrome"}},
        {"vs code", {"visual studio code"}},
        {"vscode", {"visual studio code"}},
        {"code", {"visual studio code"}},
        {"visual studio", {"visual studio code"}},
        {"word", {"microsoft word"}},
        {"excel", {"microsoft excel"}},
        {"powerpoint", {"microsoft powerpoint"}},
        {"power point", {"microsoft powerpoint"}},
        {"outlook", {"microsoft outlook"}},
        {"teams", {"microsoft teams"}},
        {"onenote", {"microsoft onenote"}},
        {"edge", {"microsoft edge"}},
        {"system preferences", {"system settings", "system preferences"}},
        {"iterm", {"iterm2", "iterm"}},
        {"i term", {"iterm2", "iterm"}},
        {"brave", {"brave browser"}},
        {"firefox", {"firefox"}},
        {"fire fox", {"firefox"}},
        {"imessage", {"messages"}},
        {"i message", {"messages"}},
        {"texts", {"messages"}},
        {"facetime", {"facetime"}},
        {"face time", {"facetime"}},
        {"app store", {"app store"}},
        {"appstore", {"app store"}},
        {"itunes", {"music"}},
        {"apple music", {"music"}},
        {"apple tv", {"tv"}},
        {"photoshop", {"adobe photoshop", "adobe photoshop 2025", "adobe photoshop 2026"}},
        {"illustrator", {"adobe illustrator"}},
        {"premiere", {"adobe premiere pro"}},
        {"acrobat", {"adobe acrobat", "adobe acrobat reader"}},
        {"chatgpt", {"chatgpt"}},
        {"chat gpt", {"chatgpt"}},
        {"chatgpt desktop", {"chatgpt"}},
        {"claude", {"claude"}},
        {"whatsapp", {"whatsapp"}},
        {"whats app", {"whatsapp"}},
        {"zoom", {"zoom.us", "zoom"}},
        {"task manager", {"activity monitor"}},
        {"activity", {"activity monitor"}},
        {"xcode", {"xcode"}},
        {"x code", {"xcode"}},
        {"calculator", {"calculator"}},
        {"calc", {"calculator"}},
    };
    return table;
}

// These names are kept out of aliases(), where "claude code" and "claude desktop" have no row.
// Code that consults that table alone therefore finds nothing for them, and a caller has to ask
// for this table on purpose. A row moved from here to there would take effect for every user of
// the general table.
const AppNames::Aliases& AppNames::openAliases() {
    static const Aliases table{{"claude code", {"claude"}}, {"claude desktop", {"claude"}}};
    return table;
}

// Words that are too common to name one app by themselves. The quit branch of the app clause asks
// this set when a single word is left after "the": "quit the browser" leaves "browser" and is
// turned down, while "quit music" has no "the" and goes on to the list of running apps, although
// "music" is in the set as well.
const std::unordered_set<std::string>& AppNames::generic() {
    // Only the exact form counts, so singular and plural are listed one by one where both are
    // meant. "photo" and "photos" are both here. Of "message" and "messages" only the first is,
    // which lets "quit the messages" pass on to the app lookup.
    static const std::unordered_set<std::string> set{
        "app",       "apps",      "store",       "home",       "page",      "studio",   "monitor",     "utility",
        "center",    "editor",    "player",      "viewer",     "assistant", "browser",  "events",      "message",
        "reminder",  "contact",   "note",        "photo",      "book",      "map",      "file",        "files",
        "window",    "tab",       "mail",        "music",      "code",      "settings", "preferences", "system",
        "chat",      "calendar",  "pro",         "new",        "script",    "scripts",  "image",       "images",
        "migration", "directory", "diagnostics", "audio",      "font",      "fonts",    "keychain",    "capture",
        "setup",     "access",    "disk",        "screenshot", "console",   "photos",   "preview",     "notes",
        "books",     "clock",     "weather",     "help",       "info",      "manager",  "terminal",    "maps",
        "news",      "stocks",    "voice",       "memos",      "recorder",  "video",    "tv",          "podcasts",
        "reader",    "data",      "document",    "documents",  "report",    "the"};
    return set;
}

namespace {

// One site with the names people say for it. The rows exist to keep the names of a site together
// in the source; lookups go through Sites::table(), which spreads them out to one entry per name.
struct SiteRow {
    std::vector<std::string> keys;
    // This and the address are bare pointers, so they must point at text that lives as long as the
    // rows do. The string literals below do; a pointer into a temporary string would dangle.
    const char* display;
    const char* url;
};

// To add a site, add a row; to add a name for it, extend the row's key list. Keys are lower case,
// as they are compared with normalised words, while the display name is spoken and shown as
// written. Some names, such as "zoom" or "outlook", are also keys of the app aliases. Which one
// wins is not settled here but by the order of steps in IntentRouter::appClause, which tries an
// exact app before a site.
const std::vector<SiteRow>& siteRows() {
    static const std::vector<SiteRow> rows{
        {{"gmail", "g mail", "google mail"}, "Gmail", "https://mail.google.com"},
        {{"google calendar", "gcal", "g cal"}, "Google Calendar", "https://calendar.google.com"},
        {{"google drive", "drive.google"}, "Google Drive", "https://drive.google.com"},
        {{"google docs"}, "Google Docs", "https://docs.google.com"},
        {{"google sheets"}, "Google Sheets", "https://sheets.google.com"},
        {{"google slides"}, "Google Slides", "https://slides.google.com"},
        {{"google maps"}, "Google Maps", "https://maps.google.com"},
        {{"google photos"}, "Google Photos", "https://photos.google.com"},
        {{"google meet"}, "Google Meet", "https://meet.google.com"},
        {{"google translate"}, "Google Translate", "https://translate.google.com"},
        {{"google news"}, "Google News", "https://news.google.com"},
        {{"google scholar"}, "Google Scholar", "https://scholar.google.com"},
        {{"google cloud console", "google cloud"}, "Google Cloud", "https://console.cloud.google.com"},
        {{"google"}, "Google", "https://www.google.com"},
        {{"youtube", "you tube"}, "YouTube", "https://www.youtube.com"},
        {{"youtube music", "you tube music"}, "YouTube Music", "https://music.youtube.com"},
        {{"github", "git hub"}, "GitHub", "https://github.com"},
        {{"gitlab", "git lab"}, "GitLab", "https://gitlab.com"},
        {{"reddit"}, "Reddit", "https://www.reddit.com"},
        {{"x", "twitter", "x.com"}, "X", "https://x.com"},
        {{"linkedin", "linked in"}, "LinkedIn", "https://www.linkedin.com"},
        {{"facebook"}, "Facebook", "https://www.facebook.com"},
        {{"instagram"}, "Instagram", "https://www.instagram.com"},
        {{"tiktok", "tik tok"}, "TikTok", "https://www.tiktok.com"},
        {{"threads"}, "Threads", "https://www.threads.net"},
        {{"bluesky", "blue sky"}, "Bluesky", "https://bsky.app"},
        {{"amazon"}, "Amazon", "https://www.amazon.com"},
        {{"ebay"}, "eBay", "https://www.ebay.com"},
        {{"netflix"}, "Netflix", "https://www.netflix.com"},
        {{"hulu"}, "Hulu", "https://www.hulu.com"},
        {{"disney plus", "disney+"}, "Disney+", "https://www.disneyplus.com"},
        {{"prime video", "amazon prime video"}, "Prime Video", "https://www.primevideo.com"},
        {{"spotify", "spotify web"}, "Spotify", "https://open.spotify.com"},
        {{"twitch"}, "Twitch", "https://www.twitch.tv"},
        {{"chatgpt", "chat gpt"}, "ChatGPT", "https://chatgpt.com"},
        {{"claude", "claude.ai"}, "Claude", "https://claude.ai"},
        {{"gemini", "google gemini"}, "Gemini", "https://gemini.google.com"},
        {{"perplexity"}, "Perplexity", "https://www.perplexity.ai"},
        {{"notion"}, "Notion", "https://www.notion.so"},
        {{"slack"}, "Slack", "https://app.slack.com"},
        {{"figma"}, "Figma", "https://www.figma.com"},
        {{"wikipedia"}, "Wikipedia", "https://www.wikipedia.org"},
        {{"hacker news", "hackernews"}, "Hacker News", "https://news.ycombinator.com"},
        {{"stack overflow", "stackoverflow"}, "Stack Overflow", "https://stackoverflow.com"},
        {{"outlook", "outlook web"}, "Outlook", "https://outlook.live.com"},
        {{"yahoo"}, "Yahoo", "https://www.yahoo.com"},
        {{"yahoo mail"}, "Yahoo Mail", "https://mail.yahoo.com"},
        {{"icloud", "i cloud"}, "iCloud", "https://www.icloud.com"},
        {{"dropbox"}, "Dropbox", "https://www.dropbox.com"},
        {{"trello"}, "Trello", "https://trello.com"},
        {{"asana"}, "Asana", "https://app.asana.com"},
        {{"linear"}, "Linear", "https://linear.app"},
        {{"discord"}, "Discord", "https://discord.com/app"},
        {{"whatsapp", "whatsapp web", "whats app"}, "WhatsApp", "https://web.whatsapp.com"},
        {{"messenger", "facebook messenger"}, "Messenger", "https://www.messenger.com"},
        {{"zoom"}, "Zoom", "https://zoom.us"},
        {{"canva"}, "Canva", "https://www.canva.com"},
        {{"pinterest"}, "Pinterest", "https://www.pinterest.com"},
        {{"quora"}, "Quora", "https://www.quora.com"},
        {{"medium"}, "Medium", "https://medium.com"},
        {{"substack"}, "Substack", "https://substack.com"},
        {{"nytimes", "new york times", "ny times", "nyt"}, "The New York Times", "https://www.nytimes.com"},
        {{"wall street journal", "wsj"}, "The Wall Street Journal", "https://www.wsj.com"},
        {{"washington post"}, "The Washington Post", "https://www.washingtonpost.com"},
        {{"bbc", "bbc news"}, "BBC", "https://www.bbc.com"},
        {{"cnn"}, "CNN", "https://www.cnn.com"},
        {{"guardian", "the guardian"}, "The Guardian", "https://www.theguardian.com"},
        {{"espn"}, "ESPN", "https://www.espn.com"},
        {{"weather.com"}, "Weather.com", "https://weather.com"},
        {{"apple.com"}, "Apple", "https://www.apple.com"},
        {{"office", "microsoft office", "office 365"}, "Microsoft 365", "https://www.office.com"},
        {{"onedrive", "one drive"}, "OneDrive", "https://onedrive.live.com"},
        {{"paypal", "pay pal"}, "PayPal", "https://www.paypal.com"},
        {{"airbnb"}, "Airbnb", "https://www.airbnb.com"},
        {{"booking.com"}, "Booking.com", "https://www.booking.com"},
        {{"expedia"}, "Expedia", "https://www.expedia.com"},
        {{"uber"}, "Uber", "https://www.uber.com"},
        {{"doordash", "door dash"}, "DoorDash", "https://www.doordash.com"},
        {{"yelp"}, "Yelp", "https://www.yelp.com"},
        {{"zillow"}, "Zillow", "https://www.zillow.com"},
        {{"craigslist"}, "Craigslist", "https://www.craigslist.org"},
        {{"etsy"}, "Etsy", "https://www.etsy.com"},
        {{"walmart"}, "Walmart", "https://www.walmart.com"},
        {{"best buy"}, "Best Buy", "https://www.bestbuy.com"},
        {{"costco"}, "Costco", "https://www.costco.com"},
        {{"hugging face", "huggingface"}, "Hugging Face", "https://huggingface.co"},
        {{"arxiv", "archive x"}, "arXiv", "https://arxiv.org"},
        {{"vercel"}, "Vercel", "https://vercel.com"},
        {{"aws console", "aws"}, "AWS Console", "https://console.aws.amazon.com"},
        {{"duolingo"}, "Duolingo", "https://www.duolingo.com"},
        {{"coursera"}, "Coursera", "https://www.coursera.org"},
        {{"khan academy"}, "Khan Academy", "https://www.khanacademy.org"},
        {{"imdb"}, "IMDb", "https://www.imdb.com"},
        {{"rotten tomatoes"}, "Rotten Tomatoes", "https://www.rottentomatoes.com"},
        {{"soundcloud", "sound cloud"}, "SoundCloud", "https://soundcloud.com"},
        {{"apple music web"}, "Apple Music", "https://music.apple.com"},
        {{"openai", "open ai"}, "OpenAI", "https://openai.com"},
        {{"anthropic"}, "Anthropic", "https://www.anthropic.com"},
    };
    return rows;
}

}  // namespace

// Turns the rows into a map from each spoken name to its site. The row for Gmail has three keys
// and so gives three entries, each with its own copy of the same Site. Callers may hold iterators
// into the map, because it is never changed once it is built.
const std::unordered_map<std::string, Site>& Sites::table() {
    // The lambda is called on the spot so that the map can be filled in a loop and still end up
    // const. It runs inside the initialisation of the static, which means that other threads wait
    // for the finished map and cannot see it half filled.
    static const std::unordered_map<std::string, Site> map = [] {
        std::unordered_map<std::string, Site> out;
        // Assigning through the index operator lets a later row replace an earlier one that has
        // the same key. This is the opposite of the alias tables, where the initialiser list keeps
        // the first, so a name should stand in one row only.
        for (const auto& row : siteRows())
            for (const auto& key : row.keys) out[key] = Site{row.display, row.url};
        return out;
    }();
    return map;
}

// Endings are stored without the dot and in lower case, and only as the last label: "uk" is here,
// "co.uk" is not. Code that tests an address has to split off the part after the last dot first.
const std::unordered_set<std::string>& Sites::tlds() {
    static const std::unordered_set<std::string> set{
        "com", "org", "net", "io", "ai", "dev",  "co",  "edu", "gov",  "us",   "uk", "ca", "de",
        "fr",  "jp",  "me",  "tv", "so", "info", "biz", "xyz", "news", "blog", "gg", "fm", "ly",
        "it",  "es",  "nl",  "au", "eu", "ch",   "se",  "no",  "nz",   "ie",   "be", "at", "dk",
        "fi",  "br",  "mx",  "kr", "cn", "tw",   "hk",  "sg",  "il",   "pl",   "cz", "pt", "gr"};
    return set;
}

// Written like the entries of tlds(), without the dot. The two sets overlap: "pl" is in both, so
// an ending found here does not rule out a web address, nor does one found there rule out a file.
// A name ending in "pdf" is clear, as that is no entry of tlds().
const std::unordered_set<std::string>& Sites::fileExtensions() {
    static const std::unordered_set<std::string> set{
        "py",   "js",    "ts",      "md",  "txt",  "json", "pdf",   "sh",   "rb",   "go",      "rs",   "c",   "h",
        "css",  "html",  "htm",     "csv", "zip",  "app",  "swift", "java", "kt",   "cpp",     "m",    "mm",  "yml",
        "yaml", "toml",  "xml",     "png", "jpg",  "jpeg", "gif",   "doc",  "docx", "xls",     "xlsx", "ppt", "pptx",
        "key",  "pages", "numbers", "log", "conf", "ini",  "plist", "dmg",  "pkg",  "command", "scpt", "tsx", "jsx",
        "vue",  "php",   "pl",      "lua", "sql",  "db",   "mov",   "mp4",  "mp3",  "wav",     "heic"};
    return set;
}

// Endings that can be read either way when a name is spoken or typed without a scheme. "com" is
// left out, as it is not among the file extensions. An ending added to tlds() or fileExtensions()
// has to be weighed for this set too, because none of the three is derived from another.
const std::unordered_set<std::string>& Sites::fileLikeTLDs() {
    static const std::unordered_set<std::string> set{"org", "so", "ai", "me", "io", "co", "it", "pl", "sh", "md"};
    return set;
}

}  // namespace ToviReflex
