#include "ToviPlatform/Vision/TextRecognition.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "ToviPlatform/System/Dispatch.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviPlatform/Vision/TextBlocks.h"
#include "ToviPlatform/Vision/TextLines.h"

namespace ToviPlatform::Vision {

namespace {

// Identifiers the recogniser answers to, with Tesseract's name of each and
// whether the language is written in the Latin script: those are read with
// the script's own model where it is installed, which knows the letters of
// them all (ü, ã, ç, ß, ø, ...), and otherwise with their own.
struct LanguageName {
    const char* identifier;
    const char* tesseract;
    bool latin;
};
constexpr LanguageName languageNames[] = {
    {"en-US", "eng", true},  {"fr-FR", "fra", true},  {"it-IT", "ita", true},        {"de-DE", "deu", true},
    {"es-ES", "spa", true},  {"pt-BR", "por", true},  {"zh-Hans", "chi_sim", false}, {"zh-Hant", "chi_tra", false},
    {"ko-KR", "kor", false}, {"ja-JP", "jpn", false}, {"ru-RU", "rus", false},       {"uk-UA", "ukr", false},
    {"th-TH", "tha", false}, {"vi-VT", "vie", false}, {"ar-SA", "ara", false},       {"nl-NL", "nld", true},
    {"sv-SE", "swe", true},  {"da-DK", "dan", true},  {"nb-NO", "nor", true},        {"pl-PL", "pol", true},
    {"cs-CZ", "ces", true},  {"fi-FI", "fin", true},  {"hu-HU", "hun", true},        {"tr-TR", "tur", true},
    {"ro-RO", "ron", true},  {"ca-ES", "cat", true},  {"hr-HR", "hrv", true},        {"sk-SK", "slk", true},
    {"sl-SI", "slv", true},  {"id-ID", "ind", true},
};

std::filesystem::path dataFolder() {
    if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix) return prefix;
    for (const char* folder :
         {"/usr/share/tesseract-ocr/5/tessdata", "/usr/share/tesseract-ocr/4.00/tessdata", "/usr/share/tessdata"}) {
        if (std::filesystem::exists(std::filesystem::path(folder) / "eng.traineddata")) return folder;
    }
    return "/usr/share/tesseract-ocr/5/tessdata";
}

bool installed(const std::string& tesseractName) {
    std::error_code ignored;
    return std::filesystem::exists(dataFolder() / (tesseractName + ".traineddata"), ignored);
}

// The Latin script's model as Tesseract names it, where installed.
std::optional<std::string> latinModel() {
    for (const char* name : {"Latin", "script/Latin"})
        if (installed(name)) return std::string(name);
    return std::nullopt;
}

// The model that reads a language: the script's for a Latin-script one when
// it is installed, else the language's own; none when neither is.
std::optional<std::string> modelFor(const LanguageName& name) {
    if (name.latin) {
        if (auto latin = latinModel()) return latin;
    }
    if (installed(name.tesseract)) return std::string(name.tesseract);
    return std::nullopt;
}

// "en-US" and "en_US" and "en" all name English.
const LanguageName* languageNamed(const std::string& identifier) {
    std::string wanted = identifier;
    std::replace(wanted.begin(), wanted.end(), '_', '-');
    const std::string w = Text::asciiLowercased(wanted);
    for (const LanguageName& name : languageNames) {
        const std::string id = Text::asciiLowercased(name.identifier);
        if (id == w || id.substr(0, id.find('-')) == w) return &name;
    }
    return nullptr;
}

// Tesseract's models for the request's languages, joined with '+'.
std::string modelsFor(const TextRequest& request) {
    std::string languages;
    const std::vector<std::string> asked =
        request.languages.empty() ? std::vector<std::string>{"en-US"} : request.languages;
    for (const std::string& identifier : asked) {
        const LanguageName* language = languageNamed(identifier);
        const auto name = language ? modelFor(*language) : std::nullopt;
        if (!name) throw TextRecognitionError("text recognition does not support the language " + identifier);
        if (languages.find(*name) != std::string::npos) continue;
        if (!languages.empty()) languages += '+';
        languages += *name;
    }
    return languages;
}

struct Engine {
    tesseract::TessBaseAPI api;
};

void closeForExit();

// Once, before any engine starts. Tesseract's process-wide parameters are
// set: starting an engine writes shared parameter tables that another
// start-up would race with, so engines start one at a time after this. And
// the exit is made to wait for an engine starting on a worker
// (closeForExit); Tesseract's dictionary cache is made first, so that at
// exit the hook runs before the cache goes.
void readyTesseract() {
    static std::once_flag ready;
    std::call_once(ready, [] {
        tesseract::TessBaseAPI globals;
        globals.SetVariable("debug_file", "/dev/null");
        tesseract::TessBaseAPI::ClearPersistentCache();
        std::atexit(closeForExit);
    });
}

// Engines kept per language set and correction setting; Tesseract wants one
// thread per engine, and starting one takes a while. Engines no reading has
// used for `idleSeconds` are let go (their models, and with the last one the
// dictionary: a hundred megabytes for the Latin script), so an idle app
// does not hold them.
class EnginePool {
public:
    static constexpr double idleSeconds = 30;

    // An idle engine, else a new one. Engines start one at a time; while
    // another is starting, an engine given back meanwhile is taken instead,
    // so a cold reading of many blocks waits for a few engines, not one each.
    std::unique_ptr<Engine> take(const std::string& languages, bool correction) {
        return acquire({languages, correction}, 0);
    }

    // Starts engines for the key until `count` are kept or starting, each
    // given to the readings as soon as it has started; the kept ones count
    // as used now.
    void prepare(const std::string& languages, bool correction, std::size_t count) {
        while (auto engine = acquire({languages, correction}, count)) give(languages, correction, std::move(engine));
    }

    void give(const std::string& languages, bool correction, std::unique_ptr<Engine> engine) {
        engine->api.Clear();
        std::lock_guard lock(mutex_);
        idle_[{languages, correction}].push_back(std::move(engine));
        --busy_;
        lastUse_ = std::chrono::steady_clock::now();
        if (!trimmer_.joinable()) trimmer_ = std::thread([this] { trimWhenIdle(); });
        woken_.notify_all();
    }

    // Lets every idle engine go now; the number let go.
    std::size_t releaseIdle() {
        std::map<Key, std::vector<std::unique_ptr<Engine>>> going;
        {
            std::lock_guard lock(mutex_);
            if (closed_) return 0;
            going.swap(idle_);
            for (const auto& [key, engines] : going) live_[key] -= engines.size();
            ++releasing_;
        }
        std::size_t count = 0;
        for (auto& [key, engines] : going) {
            count += engines.size();
            engines.clear();  // ended here, outside the lock
        }
        // The dictionaries outlive the engines in Tesseract's own cache;
        // those no engine uses any more go too.
        if (count > 0) tesseract::TessBaseAPI::ClearPersistentCache();
        std::lock_guard lock(mutex_);
        --releasing_;
        woken_.notify_all();
        return count;
    }

    // At exit Tesseract's caches go while an engine may still be starting or
    // ending on a worker, which would free them twice. No engine starts or
    // ends after this; it returns once the one starting (at most one, under
    // a second) has started. What was to start after it never does.
    void closeForExit() {
        std::unique_lock lock(mutex_);
        closed_ = true;
        woken_.wait(lock, [&] { return !starting_ && releasing_ == 0; });
    }

private:
    using Key = std::pair<std::string, bool>;  // languages, correction

    // For a reading (`ahead` 0) an idle engine or a new one; ahead of the
    // readings a new one, none once `ahead` are kept or starting.
    std::unique_ptr<Engine> acquire(const Key& key, std::size_t ahead) {
        {
            std::unique_lock lock(mutex_);
            while (true) {
                if (closed_) {
                    if (ahead > 0) return nullptr;
                    throw TextRecognitionError("the text recogniser has closed");
                }
                auto& idle = idle_[key];
                if (ahead > 0 && live_[key] + (starting_ == key ? 1 : 0) >= ahead) {
                    lastUse_ = std::chrono::steady_clock::now();
                    woken_.notify_all();
                    return nullptr;
                }
                if (ahead == 0 && !idle.empty()) {
                    auto engine = std::move(idle.back());
                    idle.pop_back();
                    ++busy_;
                    return engine;
                }
                if (!starting_) break;
                woken_.wait(lock);
            }
            starting_ = key;
            ++busy_;
        }
        std::unique_ptr<Engine> engine;
        std::exception_ptr failed;
        try {
            engine = start(key.first, key.second);
        } catch (...) {
            failed = std::current_exception();
        }
        std::lock_guard lock(mutex_);
        starting_.reset();
        woken_.notify_all();
        if (failed) {
            --busy_;
            std::rethrow_exception(failed);
        }
        ++live_[key];
        return engine;
    }

    std::unique_ptr<Engine> start(const std::string& languages, bool correction) {
        readyTesseract();
        auto engine = std::make_unique<Engine>();
        std::vector<std::string> names;
        std::vector<std::string> values;
        if (!correction) {
            names = {"load_system_dawg", "load_freq_dawg",    "load_punc_dawg",
                     "load_number_dawg", "load_unambig_dawg", "load_bigram_dawg"};
            values.assign(names.size(), "0");
        }
        const std::string folder = dataFolder().string();
        if (engine->api.Init(folder.c_str(), languages.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values,
                             false) != 0) {
            throw TextRecognitionError("the text recogniser could not start for " + languages);
        }
        return engine;
    }

    // The pool lives as long as the process, and so does this thread.
    void trimWhenIdle() {
        const auto quiet =
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(idleSeconds));
        std::unique_lock lock(mutex_);
        while (true) {
            woken_.wait(lock, [&] { return !idle_.empty() && busy_ == 0; });
            const auto due = lastUse_ + quiet;
            // Used again (or in use) before the quiet was over: wait again.
            if (woken_.wait_until(lock, due, [&] { return lastUse_ + quiet != due || busy_ > 0; })) continue;
            lock.unlock();
            (void)releaseIdle();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable woken_;
    std::map<Key, std::vector<std::unique_ptr<Engine>>> idle_;
    std::map<Key, std::size_t> live_;  // engines started and not let go, idle or reading
    std::optional<Key> starting_;      // the key of the engine starting
    std::size_t releasing_ = 0;        // idle engines being let go
    bool closed_ = false;              // the process is exiting
    std::size_t busy_ = 0;
    std::chrono::steady_clock::time_point lastUse_;
    std::thread trimmer_;
};

EnginePool& pool() {
    static EnginePool* shared = new EnginePool();  // lives as long as the process
    return *shared;
}

void closeForExit() { pool().closeForExit(); }

// The threads that read blocks, one engine each at a time: as many as the
// machine has cores, up to eight, or TOVI_RECOGNITION_WORKERS.
ThreadPool& workers() {
    static ThreadPool* shared = [] {
        std::size_t count = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
        if (const char* v = std::getenv("TOVI_RECOGNITION_WORKERS"); v && std::atoi(v) > 0)
            count = std::size_t(std::atoi(v));
        return new ThreadPool(count, "tovi.vision");  // lives as long as the process
    }();
    return *shared;
}

// Engines started ahead of the readings: two read a screen about as fast
// as eight, and one 1.3 times slower.
constexpr std::size_t preparedEngines = 2;

// Pictures read at the fast level are brought down to this longest side.
constexpr double fastLongestSide = 1440;

Box boxAt(const tesseract::ResultIterator& it, tesseract::PageIteratorLevel level) {
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!it.BoundingBox(level, &left, &top, &right, &bottom)) return {};
    return {static_cast<double>(left), static_cast<double>(top), static_cast<double>(right - left),
            static_cast<double>(bottom - top)};
}

std::string textAt(const tesseract::ResultIterator& it, tesseract::PageIteratorLevel level) {
    std::unique_ptr<char[]> text(it.GetUTF8Text(level));
    return text ? std::string(text.get()) : std::string();
}

bool blank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// Reads the lines of a recognised page.
// Another reading of one character: where it stands in the best candidate,
// its text and its confidence as a share of the best reading's.
struct Alternative {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string text;
    double ratio = 0;
};

// The best candidate with one character read another way.
TextCandidate variant(const TextCandidate& best, const Alternative& alt) {
    TextCandidate out = best;
    out.string = best.string.substr(0, alt.start) + alt.text + best.string.substr(alt.end);
    const auto shift = static_cast<std::ptrdiff_t>(alt.text.size()) - static_cast<std::ptrdiff_t>(alt.end - alt.start);
    auto moved = [&](std::size_t offset, bool isEnd) {
        if (offset > alt.start || (isEnd && offset == alt.end)) return static_cast<std::size_t>(offset + shift);
        return offset;
    };
    for (std::vector<TextPiece>* pieces : {&out.words, &out.characters}) {
        for (TextPiece& piece : *pieces) {
            piece.start = moved(piece.start, false);
            piece.end = moved(piece.end, true);
        }
    }
    out.confidence = best.confidence * alt.ratio;
    return out;
}

// A gap this share of the line's height after a stop parts two words.
constexpr double stopGap = 0.2;

// A word that runs on across a gap after a colon, comma or semicolon (a
// status bar's "Lines: 9" read as "Lines:9") becomes two, unless the stop
// stands between digits: a space goes in and the word's piece is cut there.
void spaceAfterStops(TextCandidate& candidate, double lineHeight) {
    std::vector<std::size_t> cuts;  // a space goes in before each of these bytes
    const auto& chars = candidate.characters;
    for (std::size_t k = 0; k + 1 < chars.size(); ++k) {
        const TextPiece& stop = chars[k];
        const TextPiece& next = chars[k + 1];
        if (next.start != stop.end || stop.end - stop.start != 1) continue;
        const char mark = candidate.string[stop.start];
        const auto first = static_cast<unsigned char>(candidate.string[next.start]);
        if ((mark != ':' && mark != ',' && mark != ';') || !(std::isalnum(first) || first >= 0x80)) continue;
        // Between digits a stop is part of a number or a time: "18:30", "1,200".
        const bool afterDigit =
            stop.start > 0 && std::isdigit(static_cast<unsigned char>(candidate.string[stop.start - 1]));
        if (afterDigit && std::isdigit(first)) continue;
        if (next.box.x - (stop.box.x + stop.box.width) < stopGap * lineHeight) continue;
        cuts.push_back(next.start);
    }
    if (cuts.empty()) return;
    // Where a byte offset goes: past every space put in before it (a piece
    // that starts at a cut starts after its space; one that ends there, before).
    auto moved = [&](std::size_t offset, bool isEnd) {
        std::size_t by = 0;
        for (std::size_t cut : cuts) by += cut < offset || (!isEnd && cut == offset);
        return offset + by;
    };
    std::vector<TextPiece> words;
    for (const TextPiece& word : candidate.words) {
        std::size_t from = word.start;
        auto part = [&](std::size_t to) {
            TextPiece piece{moved(from, false), moved(to, true), {}, word.confidence};
            bool boxed = false;
            for (const TextPiece& c : chars)
                if (c.start >= from && c.end <= to) {
                    piece.box = boxed ? unite(piece.box, c.box) : c.box;
                    boxed = true;
                }
            if (!boxed) piece.box = word.box;
            words.push_back(piece);
        };
        for (std::size_t cut : cuts)
            if (cut > word.start && cut < word.end) {
                part(cut);
                from = cut;
            }
        part(word.end);
    }
    for (TextPiece& c : candidate.characters) c = {moved(c.start, false), moved(c.end, true), c.box, c.confidence};
    for (auto cut = cuts.rbegin(); cut != cuts.rend(); ++cut) candidate.string.insert(*cut, 1, ' ');
    candidate.words = std::move(words);
}

// A word of at most this many characters read less surely than this is
// an icon's shape more often than a word.
constexpr std::size_t shortWord = 3;
constexpr double sureShortWord = 0.5;

std::vector<TextObservation> readLines(tesseract::TessBaseAPI& api, double minimumHeight, int candidates) {
    std::vector<TextObservation> lines;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it) return lines;
    using tesseract::RIL_SYMBOL;
    using tesseract::RIL_TEXTLINE;
    using tesseract::RIL_WORD;
    it->Begin();
    do {
        if (it->Empty(RIL_TEXTLINE)) continue;
        TextObservation line;
        line.box = boxAt(*it, RIL_TEXTLINE);
        TextCandidate candidate;
        std::vector<Alternative> alternatives;
        double confidenceSum = 0;
        bool joinNext = false;
        do {
            if (it->Empty(RIL_WORD)) continue;
            const std::string word = textAt(*it, RIL_WORD);
            const double confidence = std::clamp(it->Confidence(RIL_WORD) / 100.0, 0.0, 1.0);
            const bool doubtfulShort = confidence < sureShortWord && Text::clusterCount(word) <= shortWord;
            if (!word.empty() && !blank(word) && !doubtfulShort) {
                const Box wordBox = boxAt(*it, RIL_WORD);
                // A lone dot close to the words on both sides joins them, and
                // a word that starts with one joins the word before: a file
                // name in a fixed-width font ("README . md", "budget-2026 .ods").
                const bool dot = word == ".";
                const bool extension =
                    word.size() > 1 && word[0] == '.' && std::isalnum(static_cast<unsigned char>(word[1]));
                const bool close = !candidate.words.empty() &&
                                   wordBox.x - (candidate.words.back().box.x + candidate.words.back().box.width) <
                                       0.5 * line.box.height;
                if (!candidate.string.empty() && !(close && (dot || extension || joinNext))) candidate.string += ' ';
                joinNext = dot && close;
                TextPiece piece{candidate.string.size(), 0, wordBox, confidence};
                std::size_t at = candidate.string.size();
                candidate.string += word;
                piece.end = candidate.string.size();
                // Characters in order; their texts add up to the word's.
                do {
                    const std::string symbol = textAt(*it, RIL_SYMBOL);
                    if (symbol.empty() || at + symbol.size() > piece.end) break;
                    const double symbolConfidence = std::clamp(it->Confidence(RIL_SYMBOL) / 100.0, 0.0, 1.0);
                    candidate.characters.push_back({at, at + symbol.size(), boxAt(*it, RIL_SYMBOL), symbolConfidence});
                    if (candidates > 1) {
                        tesseract::ChoiceIterator choice(*it);
                        double top = 0;
                        do {
                            const char* text = choice.GetUTF8Text();
                            if (!text) continue;
                            if (top == 0) {
                                top = choice.Confidence();
                            } else if (choice.Confidence() > 0 && top > 0 && text != symbol) {
                                alternatives.push_back({at, at + symbol.size(), text, choice.Confidence() / top});
                            }
                        } while (choice.Next());
                    }
                    at += symbol.size();
                } while (!it->IsAtFinalElement(RIL_WORD, RIL_SYMBOL) && it->Next(RIL_SYMBOL));
                candidate.words.push_back(piece);
                confidenceSum += confidence;
            }
        } while (!it->IsAtFinalElement(RIL_TEXTLINE, RIL_WORD) && it->Next(RIL_WORD));
        if (candidate.words.empty() || line.box.height < minimumHeight) continue;
        candidate.confidence = confidenceSum / static_cast<double>(candidate.words.size());
        // Further candidates: the likeliest other readings of single characters.
        std::stable_sort(alternatives.begin(), alternatives.end(),
                         [](const Alternative& a, const Alternative& b) { return a.ratio > b.ratio; });
        line.candidates.push_back(std::move(candidate));
        for (const Alternative& alt : alternatives) {
            if (static_cast<int>(line.candidates.size()) >= candidates) break;
            line.candidates.push_back(variant(line.candidates.front(), alt));
        }
        for (TextCandidate& c : line.candidates) spaceAfterStops(c, line.box.height);
        lines.push_back(std::move(line));
    } while (it->Next(RIL_TEXTLINE));
    return lines;
}

double area(const Box& b) { return std::max(b.width, 0.0) * std::max(b.height, 0.0); }

double overlap(const Box& a, const Box& b) {
    const double w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const double h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

// Top to bottom, then left to right.
void inReadingOrder(std::vector<TextObservation>& lines) {
    std::stable_sort(lines.begin(), lines.end(), [](const TextObservation& a, const TextObservation& b) {
        const double ca = a.box.y + a.box.height / 2, cb = b.box.y + b.box.height / 2;
        if (std::abs(ca - cb) > std::min(a.box.height, b.box.height) / 2) return ca < cb;
        return a.box.x < b.box.x;
    });
}

// Every box of a line moved by (dx, dy) after scaling by (sx, sy).
void moveBoxes(TextObservation& line, double dx, double dy, double sx, double sy) {
    auto move = [&](Box& b) { b = {b.x * sx + dx, b.y * sy + dy, b.width * sx, b.height * sy}; };
    move(line.box);
    for (TextCandidate& c : line.candidates) {
        for (TextPiece& w : c.words) move(w.box);
        for (TextPiece& ch : c.characters) move(ch.box);
    }
}

// Blank bands this high or wide part two blocks; white pixels around each
// block as it is read.
constexpr int blockRowGap = 10;
constexpr int blockColumnGap = 36;
constexpr int blockMargin = 10;
constexpr int bandHeight = 200;
// A block of at least `columnLines` lines narrower than `columnWidth` of
// their height is a column of numbers or short words.
constexpr int columnLines = 3;
constexpr double columnWidth = 3;
// Lines lower than `smallText` are enlarged towards `readHeight`.
constexpr int smallText = 18;
constexpr int readHeight = 26;
// Dark runs this long and at most this thick are rules, not letters.
constexpr int ruleLength = 48;
constexpr int ruleThickness = 4;
// Frames at least this many pixels on either side; a cell read less
// surely than this is read again alone.
constexpr int smallestFrame = 18;
constexpr double sureCell = 0.8;
// Ink this many line heights high is more than one line.
constexpr double oneLine = 1.8;
// Left-over ink: pixels this far from white, cut into pieces at column
// gaps this wide; at most this many pieces read in a block, lines read
// less surely than this dropped, and pieces this much ink left unread.
constexpr int faintInk = 12;
constexpr int leftOverColumnGap = 3 * blockColumnGap;
constexpr int leftOverPieces = 24;
constexpr double sureLeftOver = 0.6;
constexpr double mostlyInk = 0.6;

struct Setting {
    std::string languages;
    bool correction = false;
    bool fast = false;
    double minimumHeight = 0;
    int candidates = 1;
};

// Whether the lines read hold text of a block: one lies mostly inside it,
// or together they cover a good part of it.
bool holdsText(const std::vector<TextObservation>& lines, const PixelRect& block) {
    const Box b{double(block.x), double(block.y), double(block.width), double(block.height)};
    double covered = 0;
    for (const TextObservation& line : lines) {
        const double shared = overlap(line.box, b);
        if (shared >= 0.5 * area(line.box)) return true;
        covered += shared;
    }
    return covered >= 0.3 * area(b);
}

// Reads pixels with the engine in the given mode: lines in the pixels' own
// coordinates. Small text is enlarged first, whatever the picture's scale:
// the recogniser reads lines about `readHeight` pixels high best.
std::vector<TextObservation> pass(tesseract::TessBaseAPI& api, const NormalisedBlock& pixels, int mode,
                                  const Setting& setting) {
    const int height = lineHeight(pixels);
    const double factor = height > 0 && height < smallText ? std::min(2.0, double(readHeight) / height) : 1;
    const NormalisedBlock read = factor > 1 ? enlarged(pixels, factor) : NormalisedBlock{};
    const NormalisedBlock& used = factor > 1 ? read : pixels;
    api.SetPageSegMode(static_cast<tesseract::PageSegMode>(mode));
    api.SetImage(used.pixels.data(), used.width, used.height, 1, used.width);
    std::vector<TextObservation> lines = api.Recognize(nullptr) == 0
                                             ? readLines(api, setting.minimumHeight * factor, setting.candidates)
                                             : std::vector<TextObservation>{};
    if (factor > 1)
        for (TextObservation& line : lines) moveBoxes(line, 0, 0, 1 / factor, 1 / factor);
    return lines;
}

Box boxOf(const PixelRect& r) { return {double(r.x), double(r.y), double(r.width), double(r.height)}; }

// Whether lines read cover most of a rectangle (the ink of a cell).
bool readOver(const std::vector<TextObservation>& lines, const PixelRect& r) {
    double covered = 0;
    for (const TextObservation& line : lines) covered += overlap(line.box, boxOf(r));
    return covered >= 0.5 * area(boxOf(r));
}

// The framed cells of a block whose ink no line covers (a digit on a
// calculator's key, a label in a boxed button), each read alone as one
// line: the frame cut away, its own contrast stretched. A cell read only
// doubtfully, by lines wholly its own, is read alone too, and the surer
// reading kept. Lines that cross several cells read alone were read
// through their frames and are dropped.
void readCells(tesseract::TessBaseAPI& api, const GreyPicture& clean, const std::vector<PixelRect>& cells,
               const Setting& setting, std::vector<TextObservation>& lines) {
    std::vector<PixelRect> reread;
    std::vector<bool> replaced(lines.size(), false);
    std::vector<TextObservation> found;
    for (const PixelRect& cell : cells) {
        const NormalisedBlock inside = normalisedBlock(clean, cell, blockMargin);
        const auto ink = inkBox(inside);
        // Only a key's or a label's one line is read so: a box of several
        // lines (a form, a list) was read as a page.
        if (!ink || ink->height > oneLine * lineHeight(inside)) continue;
        const PixelRect inked{cell.x - blockMargin + ink->x, cell.y - blockMargin + ink->y, ink->width, ink->height};
        if (readOver(found, inked)) continue;
        std::vector<std::size_t> over;
        double surest = 0;
        bool ownLines = true;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!(overlap(lines[i].box, boxOf(inked)) > 0)) continue;
            over.push_back(i);
            surest = std::max(surest, lines[i].candidates.front().confidence);
            ownLines = ownLines && overlap(lines[i].box, boxOf(cell)) >= 0.5 * area(lines[i].box);
        }
        const bool covered = readOver(lines, inked);
        if (covered && (surest >= sureCell || !ownLines)) continue;
        auto read = pass(api, inside, tesseract::PSM_SINGLE_LINE, setting);
        if (read.empty() || (covered && read.front().candidates.front().confidence <= surest)) continue;
        // The recogniser may box a lone glyph as a fragment of it: one line
        // of one word takes the box of the cell's ink.
        if (read.size() == 1) {
            const Box box = boxOf(*ink);
            TextObservation& line = read.front();
            line.box = box;
            for (TextCandidate& c : line.candidates) {
                if (c.words.size() == 1) c.words.front().box = box;
                if (c.characters.size() == 1) c.characters.front().box = box;
            }
        }
        if (covered)
            for (std::size_t i : over) replaced[i] = true;
        reread.push_back(cell);
        for (TextObservation& line : read) {
            moveBoxes(line, double(cell.x - blockMargin), double(cell.y - blockMargin), 1, 1);
            found.push_back(std::move(line));
        }
    }
    std::vector<TextObservation> kept;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto crossed = std::count_if(reread.begin(), reread.end(), [&](const PixelRect& cell) {
            return overlap(lines[i].box, boxOf(cell)) >= 0.5 * area(boxOf(cell));
        });
        if (!replaced[i] && crossed < 2) kept.push_back(std::move(lines[i]));
    }
    std::move(found.begin(), found.end(), std::back_inserter(kept));
    lines = std::move(kept);
}

// Ink that no word read covers (a list's numbers beside its text, pale
// text beside dark, a word the page reading passed over), in `within` of
// the block. Its lines made white, the rest is brought to black and white
// at a faint level, its frames and rules taken out, and cut at blank
// bands; each piece not touching a frame (what is left of a rounded
// corner) nor mostly ink is read alone, its own contrast stretched, and
// the lines it gives that overlap none read before are added. A piece
// that gave lines is looked at once more: pale text stretched beside dark
// text stays pale until the dark is read. `tries` counts the pieces read,
// of at most `leftOverPieces` in all.
void readLeftOver(tesseract::TessBaseAPI& api, const GreyPicture& clean, const PixelRect& within,
                  const Setting& setting, std::vector<TextObservation>& lines, bool again, int& tries) {
    const int w = int(within.width), h = int(within.height);
    const std::size_t count = std::size_t(w) * std::size_t(h);
    auto at = [w](int x, int y) { return std::size_t(y) * std::size_t(w) + std::size_t(x); };
    std::vector<std::uint8_t> rest(count);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) rest[at(x, y)] = clean.at(within.x + x, within.y + y);
    std::vector<bool> readOver(count, false);
    for (const TextObservation& line : lines)
        for (const TextPiece& word : line.candidates.front().words) {
            const Box& b = word.box;
            const int x0 = std::clamp(int(b.x - within.x) - 2, 0, w), y0 = std::clamp(int(b.y - within.y) - 2, 0, h);
            const int x1 = std::clamp(int(std::ceil(b.x + b.width - within.x)) + 2, x0, w);
            const int y1 = std::clamp(int(std::ceil(b.y + b.height - within.y)) + 2, y0, h);
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    rest[at(x, y)] = 255;
                    readOver[at(x, y)] = true;
                }
        }
    NormalisedBlock ink{.pixels = rest, .width = w, .height = h, .inverted = false};
    for (std::uint8_t& v : ink.pixels) v = v < 255 - faintInk ? 0 : 255;
    const std::vector<std::uint8_t> beforeErasing = ink.pixels;
    (void)eraseFrames(ink, smallestFrame);
    eraseRules(ink, ruleLength, ruleThickness);
    auto erased = [&](std::size_t i) { return ink.pixels[i] != beforeErasing[i]; };
    for (std::size_t i = 0; i < count; ++i)
        if (erased(i)) rest[i] = 255;
    // Ink over most of what a piece has not had read is a bar or a filled
    // shape (round a line read from it), not letters.
    auto filled = [&](const PixelRect& r) {
        std::int64_t dark = 0, open = 0;
        for (int y = int(r.y); y < int(r.y + r.height); ++y)
            for (int x = int(r.x); x < int(r.x + r.width); ++x) {
                dark += ink.pixels[at(x, y)] == 0;
                open += !readOver[at(x, y)];
            }
        return double(dark) > mostlyInk * double(open);
    };
    auto touchesErased = [&](const PixelRect& r) {
        const int x0 = std::max(int(r.x) - 1, 0), x1 = std::min(int(r.x + r.width) + 1, w);
        const int y0 = std::max(int(r.y) - 1, 0), y1 = std::min(int(r.y + r.height) + 1, h);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (erased(at(x, y))) return true;
        return false;
    };
    const GreyPicture inked{ink.pixels.data(), w, h}, left{rest.data(), w, h};
    const std::size_t readBefore = lines.size();
    const BlockCut cut{.rowGap = blockRowGap, .columnGap = leftOverColumnGap, .withinTrimmed = false};
    for (const PixelRect& piece : textBlocks(inked, {0, 0, w, h}, cut)) {
        if (tries >= leftOverPieces) return;
        if (touchesErased(piece) || filled(piece)) continue;
        ++tries;
        const NormalisedBlock alone = normalisedBlock(left, piece, blockMargin, faintInk);
        if (alone.pixels.empty()) continue;
        const bool oneLineHigh = piece.height <= oneLine * std::max(lineHeight(alone), 1);
        auto found = pass(api, alone, oneLineHigh ? tesseract::PSM_SINGLE_LINE : tesseract::PSM_SINGLE_BLOCK, setting);
        bool gave = false;
        for (TextObservation& line : found) {
            if (line.candidates.front().confidence < sureLeftOver) continue;
            moveBoxes(line, double(within.x + piece.x - blockMargin), double(within.y + piece.y - blockMargin), 1, 1);
            if (std::any_of(lines.begin(), lines.begin() + std::ptrdiff_t(readBefore),
                            [&](const TextObservation& l) { return overlap(l.box, line.box) > 0; }))
                continue;
            lines.push_back(std::move(line));
            gave = true;
        }
        if (gave && again)
            readLeftOver(api, clean, {within.x + piece.x, within.y + piece.y, piece.width, piece.height}, setting,
                         lines, false, tries);
    }
}

// The lines of one block, in the picture's pixels. A block is read as a
// whole, its frames and rules erased; the smaller blocks inside it where
// that found nothing are then read one by one, as sparse text, its framed
// cells and then the ink left over as above.
std::vector<TextObservation> readBlock(const GreyPicture& grey, const PixelRect& block, const Setting& setting) {
    NormalisedBlock pixels = normalisedBlock(grey, block, blockMargin);
    // A block of pale text alone (a calendar's days of other months).
    if (pixels.pixels.empty()) pixels = normalisedBlock(grey, block, blockMargin, faintInk);
    if (pixels.pixels.empty()) return {};
    // Frames go before rules: their edges may be rules.
    const std::vector<PixelRect> cells = eraseFrames(pixels, smallestFrame);
    eraseRules(pixels, ruleLength, ruleThickness);
    EnginePool& engines = pool();
    std::unique_ptr<Engine> engine = engines.take(setting.languages, setting.correction);
    tesseract::TessBaseAPI& api = engine->api;
    api.SetVariable("user_defined_dpi", setting.fast ? "96" : "144");
    api.SetVariable("tessedit_do_invert", setting.fast ? "0" : "1");
    // Other readings of each character are kept only when asked for.
    api.SetVariable("lstm_choice_mode", setting.candidates > 1 ? "2" : "0");
    // A column of short lines (a gutter's line numbers) reads as a block:
    // as sparse text most of its numbers go unread.
    const InkedLines inked = inkedLines(pixels);
    const bool column = inked.count >= columnLines && pixels.width - 2 * blockMargin < columnWidth * inked.height;
    // In the block's own pixels until the end.
    std::vector<TextObservation> lines =
        pass(api, pixels, column ? tesseract::PSM_SINGLE_BLOCK : tesseract::PSM_SPARSE_TEXT, setting);
    const GreyPicture clean{pixels.pixels.data(), pixels.width, pixels.height};
    const auto inner = textBlocks(clean, {0, 0, pixels.width, pixels.height},
                                  {.rowGap = blockRowGap, .columnGap = blockColumnGap, .withinTrimmed = true});
    if (inner.size() > 1) {
        for (const PixelRect& piece : inner) {
            if (holdsText(lines, piece)) continue;
            const NormalisedBlock small = normalisedBlock(clean, piece, blockMargin);
            if (small.pixels.empty()) continue;
            auto found = pass(api, small, tesseract::PSM_SPARSE_TEXT, setting);
            for (TextObservation& line : found) {
                moveBoxes(line, double(piece.x - blockMargin), double(piece.y - blockMargin), 1, 1);
                lines.push_back(std::move(line));
            }
        }
    }
    readCells(api, clean, cells, setting, lines);
    int leftOverTries = 0;
    readLeftOver(api, clean, {0, 0, clean.width, clean.height}, setting, lines, true, leftOverTries);
    engines.give(setting.languages, setting.correction, std::move(engine));
    for (TextObservation& line : lines)
        moveBoxes(line, double(block.x - blockMargin), double(block.y - blockMargin), 1, 1);
    return lines;
}

// Runs job(0) ... job(count - 1) on the recognition workers and waits for
// them all; the first exception a job throws is thrown here.
template <class Job>
void inParallel(std::size_t count, const Job& job) {
    if (count == 0) return;
    struct Wait {
        std::mutex lock;
        std::condition_variable done;
        std::size_t left = 0;
        std::exception_ptr failure;
    } wait;
    wait.left = count;
    for (std::size_t i = 0; i < count; ++i) {
        workers().post([&wait, &job, i] {
            std::exception_ptr failure;
            try {
                job(i);
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard hold(wait.lock);
            if (failure && !wait.failure) wait.failure = failure;
            if (--wait.left == 0) wait.done.notify_all();
        });
    }
    std::unique_lock hold(wait.lock);
    wait.done.wait(hold, [&] { return wait.left == 0; });
    if (wait.failure) std::rethrow_exception(wait.failure);
}

}  // namespace

std::optional<Box> TextCandidate::boundingBox(std::size_t start, std::size_t end) const {
    if (start >= end || end > string.size()) return std::nullopt;
    std::optional<Box> box;
    for (const TextPiece& c : characters) {
        if (c.end <= start || c.start >= end) continue;
        box = box ? unite(*box, c.box) : c.box;
    }
    return box;
}

std::vector<std::string> supportedLanguages() {
    std::vector<std::string> out;
    for (const LanguageName& name : languageNames) {
        if (modelFor(name)) out.emplace_back(name.identifier);
    }
    return out;
}

std::size_t releaseIdleRecognizers() { return pool().releaseIdle(); }

std::vector<TextObservation> recognizeText(const Picture& picture, const TextRequest& request) {
    const std::string languages = modelsFor(request);
    if (picture.empty()) return {};

    // The fast level reads a large picture at about half its size (a Retina
    // screen at one pixel per point) and skips the second look at inverted
    // text; the accurate level reads every pixel.
    const bool fast = request.level == RecognitionLevel::fast;
    const double shrink =
        fast ? std::clamp(fastLongestSide / std::max(picture.width(), picture.height()), 0.5, 1.0) : 1.0;
    std::optional<Picture> smaller;
    if (shrink < 1) {
        smaller = picture.scaled(std::lround(picture.width() * shrink), std::lround(picture.height() * shrink));
    }
    const Picture& read = smaller ? *smaller : picture;
    const std::vector<std::uint8_t> grey = read.grey();
    const GreyPicture whole{grey.data(), read.width(), read.height()};
    // Blocks are cut where their panels meet, and tall ones in bands; all
    // are read side by side.
    std::vector<PixelRect> blocks;
    for (const PixelRect& block :
         textBlocks(whole, {0, 0, read.width(), read.height()}, {.rowGap = blockRowGap, .columnGap = blockColumnGap}))
        for (const PixelRect& panel : cutAtPanelEdges(whole, block, {}))
            for (const PixelRect& band : textBands(whole, panel, bandHeight)) blocks.push_back(band);
    const Setting setting{.languages = languages,
                          .correction = request.languageCorrection,
                          .fast = fast,
                          .minimumHeight = request.minimumTextHeight * read.height(),
                          .candidates = std::clamp(request.maximumCandidates, 1, 10)};
    std::vector<std::vector<TextObservation>> found(blocks.size());
    inParallel(blocks.size(), [&](std::size_t i) { found[i] = readBlock(whole, blocks[i], setting); });
    std::vector<TextObservation> lines;
    for (auto& block : found) std::move(block.begin(), block.end(), std::back_inserter(lines));
    assembleLines(lines);
    inReadingOrder(lines);
    if (smaller) {
        const double sx = static_cast<double>(picture.width()) / read.width();
        const double sy = static_cast<double>(picture.height()) / read.height();
        for (TextObservation& line : lines) moveBoxes(line, 0, 0, sx, sy);
    }
    return lines;
}

std::shared_future<void> prepareRecognizer(const TextRequest& request) {
    readyTesseract();  // here, as the caller may exit before the worker starts
    std::promise<void> started;
    std::shared_future<void> done = started.get_future().share();
    std::string languages;
    try {
        languages = modelsFor(request);
    } catch (const TextRecognitionError&) {
        started.set_value();  // nothing to start for a language not supported
        return done;
    }
    // On a recognition worker, which lives as long as the process: nothing
    // waits for the start at exit.
    workers().post([languages = std::move(languages), correction = request.languageCorrection,
                    started = std::make_shared<std::promise<void>>(std::move(started))] {
        try {
            pool().prepare(languages, correction, preparedEngines);
        } catch (const TextRecognitionError&) {
            // The next reading reports it.
        }
        started->set_value();
    });
    return done;
}

Box normalizedBox(const Box& box, int width, int height) {
    const double w = std::max(width, 1);
    const double h = std::max(height, 1);
    return {box.x / w, 1 - (box.y + box.height) / h, box.width / w, box.height / h};
}

Box pixelBox(const Box& normalized, int width, int height) {
    return {normalized.x * width, (1 - normalized.y - normalized.height) * height, normalized.width * width,
            normalized.height * height};
}

}  // namespace ToviPlatform::Vision
