#include "ToviPlatform/Vision/TextRecognition.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "ToviPlatform/Text/Text.h"

namespace ToviPlatform::Vision {

namespace {

// Identifiers the recogniser answers to, with Tesseract's name of each.
struct LanguageName {
    const char* identifier;
    const char* tesseract;
};
constexpr LanguageName languageNames[] = {
    {"en-US", "eng"}, {"fr-FR", "fra"},       {"it-IT", "ita"},       {"de-DE", "deu"}, {"es-ES", "spa"},
    {"pt-BR", "por"}, {"zh-Hans", "chi_sim"}, {"zh-Hant", "chi_tra"}, {"ko-KR", "kor"}, {"ja-JP", "jpn"},
    {"ru-RU", "rus"}, {"uk-UA", "ukr"},       {"th-TH", "tha"},       {"vi-VT", "vie"}, {"ar-SA", "ara"},
    {"nl-NL", "nld"}, {"sv-SE", "swe"},       {"da-DK", "dan"},       {"nb-NO", "nor"}, {"pl-PL", "pol"},
};

std::filesystem::path dataFolder() {
    if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix) return prefix;
    for (const char* folder :
         {"/usr/share/tesseract-ocr/5/tessdata", "/usr/share/tesseract-ocr/4.00/tessdata", "/usr/share/tessdata"}) {
        if (std::filesystem::exists(std::filesystem::path(folder) / "eng.traineddata")) return folder;
    }
    return "/usr/share/tesseract-ocr/5/tessdata";
}

bool installed(const char* tesseractName) {
    std::error_code ignored;
    return std::filesystem::exists(dataFolder() / (std::string(tesseractName) + ".traineddata"), ignored);
}

// "en-US" and "en_US" and "en" all name English.
std::optional<std::string> tesseractName(const std::string& identifier) {
    std::string wanted = identifier;
    std::replace(wanted.begin(), wanted.end(), '_', '-');
    const std::string w = Text::asciiLowercased(wanted);
    for (const LanguageName& name : languageNames) {
        const std::string id = Text::asciiLowercased(name.identifier);
        if (id == w || id.substr(0, id.find('-')) == w) return name.tesseract;
    }
    return std::nullopt;
}

struct Engine {
    tesseract::TessBaseAPI api;
};

// Engines kept per language set and correction setting; Tesseract wants one
// thread per engine, and starting one takes a while.
class EnginePool {
public:
    std::unique_ptr<Engine> take(const std::string& languages, bool correction) {
        {
            std::lock_guard lock(mutex_);
            auto& idle = idle_[{languages, correction}];
            if (!idle.empty()) {
                auto engine = std::move(idle.back());
                idle.pop_back();
                return engine;
            }
        }
        // Tesseract's process-wide parameters are set once, before any engine
        // runs, and engines start one at a time: starting one writes shared
        // parameter tables that a second start-up would race with.
        std::call_once(globalsSet_, [] {
            tesseract::TessBaseAPI globals;
            globals.SetVariable("debug_file", "/dev/null");
        });
        auto engine = std::make_unique<Engine>();
        std::vector<std::string> names;
        std::vector<std::string> values;
        if (!correction) {
            names = {"load_system_dawg", "load_freq_dawg",    "load_punc_dawg",
                     "load_number_dawg", "load_unambig_dawg", "load_bigram_dawg"};
            values.assign(names.size(), "0");
        }
        const std::string folder = dataFolder().string();
        std::lock_guard starting(startMutex_);
        if (engine->api.Init(folder.c_str(), languages.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values,
                             false) != 0) {
            throw TextRecognitionError("the text recogniser could not start for " + languages);
        }
        return engine;
    }

    void give(const std::string& languages, bool correction, std::unique_ptr<Engine> engine) {
        engine->api.Clear();
        std::lock_guard lock(mutex_);
        idle_[{languages, correction}].push_back(std::move(engine));
    }

private:
    std::mutex mutex_;
    std::map<std::pair<std::string, bool>, std::vector<std::unique_ptr<Engine>>> idle_;
    std::once_flag globalsSet_;
    std::mutex startMutex_;
};

EnginePool& pool() {
    static EnginePool* shared = new EnginePool();  // lives as long as the process
    return *shared;
}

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

Box unite(const Box& a, const Box& b) {
    const double left = std::min(a.x, b.x);
    const double top = std::min(a.y, b.y);
    const double right = std::max(a.x + a.width, b.x + b.width);
    const double bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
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
        do {
            if (it->Empty(RIL_WORD)) continue;
            const std::string word = textAt(*it, RIL_WORD);
            const double confidence = std::clamp(it->Confidence(RIL_WORD) / 100.0, 0.0, 1.0);
            if (!word.empty() && !blank(word)) {
                if (!candidate.string.empty()) candidate.string += ' ';
                TextPiece piece{candidate.string.size(), 0, boxAt(*it, RIL_WORD), confidence};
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

// Two readings of one picture in one: a line of the second reading that
// overlaps no line of the first is added; one that overlaps some replaces
// them when it holds more text. Top to bottom, then left to right.
std::vector<TextObservation> merged(std::vector<TextObservation> first, std::vector<TextObservation> second) {
    for (TextObservation& line : second) {
        std::vector<std::size_t> covered;
        std::size_t coveredText = 0;
        for (std::size_t i = 0; i < first.size(); ++i) {
            const double shared = overlap(first[i].box, line.box);
            if (shared > 0 && shared >= 0.3 * std::min(area(first[i].box), area(line.box))) {
                covered.push_back(i);
                coveredText += first[i].candidates.front().string.size();
            }
        }
        if (covered.empty()) {
            first.push_back(std::move(line));
        } else if (line.candidates.front().string.size() > coveredText) {
            for (auto it = covered.rbegin(); it != covered.rend(); ++it) {
                first.erase(first.begin() + static_cast<std::ptrdiff_t>(*it));
            }
            first.push_back(std::move(line));
        }
    }
    std::stable_sort(first.begin(), first.end(), [](const TextObservation& a, const TextObservation& b) {
        const double ca = a.box.y + a.box.height / 2, cb = b.box.y + b.box.height / 2;
        if (std::abs(ca - cb) > std::min(a.box.height, b.box.height) / 2) return ca < cb;
        return a.box.x < b.box.x;
    });
    return first;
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
        if (installed(name.tesseract)) out.emplace_back(name.identifier);
    }
    return out;
}

std::vector<TextObservation> recognizeText(const Picture& picture, const TextRequest& request) {
    std::string languages;
    const std::vector<std::string> asked =
        request.languages.empty() ? std::vector<std::string>{"en-US"} : request.languages;
    for (const std::string& identifier : asked) {
        const auto name = tesseractName(identifier);
        if (!name || !installed(name->c_str())) {
            throw TextRecognitionError("text recognition does not support the language " + identifier);
        }
        if (languages.find(*name) != std::string::npos) continue;
        if (!languages.empty()) languages += '+';
        languages += *name;
    }
    if (picture.empty()) return {};

    EnginePool& engines = pool();
    std::unique_ptr<Engine> engine = engines.take(languages, request.languageCorrection);
    tesseract::TessBaseAPI& api = engine->api;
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
    api.SetVariable("user_defined_dpi", fast ? "96" : "144");
    api.SetVariable("tessedit_do_invert", fast ? "0" : "1");
    const std::vector<std::uint8_t> grey = read.grey();
    const double minimumHeight = request.minimumTextHeight * read.height();
    const int candidates = std::clamp(request.maximumCandidates, 1, 10);
    // Other readings of each character are kept only when asked for.
    api.SetVariable("lstm_choice_mode", candidates > 1 ? "2" : "0");
    // Screens hold scattered text: sparse segmentation finds labels inside
    // frames (buttons); the accurate level also segments the page as a whole,
    // which finds text in fields with thick rings, and merges both readings.
    auto pass = [&](tesseract::PageSegMode mode) {
        api.SetPageSegMode(mode);
        api.SetImage(grey.data(), read.width(), read.height(), 1, read.width());
        return api.Recognize(nullptr) == 0 ? readLines(api, minimumHeight, candidates) : std::vector<TextObservation>{};
    };
    std::vector<TextObservation> lines = pass(tesseract::PSM_SPARSE_TEXT);
    if (!fast) lines = merged(std::move(lines), pass(tesseract::PSM_AUTO));
    if (smaller) {
        const double sx = static_cast<double>(picture.width()) / read.width();
        const double sy = static_cast<double>(picture.height()) / read.height();
        auto grow = [sx, sy](Box& b) { b = {b.x * sx, b.y * sy, b.width * sx, b.height * sy}; };
        for (TextObservation& line : lines) {
            grow(line.box);
            for (TextCandidate& c : line.candidates) {
                for (TextPiece& w : c.words) grow(w.box);
                for (TextPiece& ch : c.characters) grow(ch.box);
            }
        }
    }
    engines.give(languages, request.languageCorrection, std::move(engine));
    return lines;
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
