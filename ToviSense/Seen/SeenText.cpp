/*
 * Turns a picture into text items whose frames lie in the caller's region. read enlarges the
 * picture if asked, plans tiles, trims or skips them by the ink probe and reads them in parallel;
 * readOne sends each crop to the recogniser and passes every line through split, and mergeTiles
 * then removes text that two tiles both gave. Languages come from the options or are matched from
 * the person's preferences against the supported list, which is cached behind a mutex for all
 * callers. splitAtGaps and dropStrayTokens are separate passes over finished items that read does
 * not call.
 */
#include "ToviSense/Seen/SeenText.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <thread>

#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Desktop/Preferences.h"
#include "ToviPlatform/Desktop/TextRecognizer.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviSense::SeenText {

namespace Vision = ToviPlatform::Vision;
using ToviCore::Rect;

namespace {

constexpr std::int64_t defaultTileWidth = 2400;
constexpr std::int64_t defaultTileHeight = 1600;
// Least number of pixels neighbouring tiles share when a tile is larger than this. Text no wider
// or higher than the overlap then fits whole into at least one tile even where it crosses a
// border.
constexpr std::int64_t tileOverlap = 240;

// Counts clusters, not bytes, so multi-byte letters do not make a text look longer when mergeTiles
// compares readings or shareWidths divides a frame.
std::size_t characterCount(const std::string& s) { return ToviPlatform::Text::clusterCount(s); }

// The optional keeps "not asked yet" apart from "asked, and the list was empty". Read or write
// list only while holding lock.
struct LanguageCache {
    std::mutex lock;
    std::optional<std::vector<std::string>> list;
};
LanguageCache& languageCache() {
    static LanguageCache cache;
    return cache;
}

struct IdParts {
    std::string language;
    std::optional<std::string> script;
};
// Splits an identifier written with either separator: "zh_Hant_TW" gives language "zh" and script
// "Hant", "en-US" gives "en" and no script. The language is lowercased for comparison; the script
// keeps its case.
IdParts partsOf(const std::string& identifier) {
    std::string s = identifier;
    std::replace(s.begin(), s.end(), '_', '-');
    auto parts = ToviPlatform::Text::components(s, "-");
    IdParts out{.language = ToviPlatform::Text::lowercased(parts.empty() ? std::string() : parts[0]), .script = {}};
    for (std::size_t i = 1; i < parts.size(); ++i)
        if (ToviPlatform::Text::clusterCount(parts[i]) == 4 && parts[i].size() == 4) {
            // Four clusters in four bytes means four single-byte characters, which tells a script
            // such as "Hant" from a two-letter region. The first match wins.
            out.script = parts[i];
            break;
        }
    return out;
}

bool isSpace(char32_t c) { return ToviPlatform::Text::isWhiteSpace(c); }

}  // namespace

// Spreads the tiles evenly so that the first starts at 0 and the last ends exactly at length. For
// length 5000 and tile 2400, n is ceil(4760 / 2160) = 3 and the starts are 0, 1300 and 2600. A
// tile that covers the whole length gives the single start 0.
std::vector<std::int64_t> tileStarts(std::int64_t length, std::int64_t tile) {
    if (tile >= length) return {0};
    const auto n = static_cast<std::int64_t>(
        std::ceil(double(length - tileOverlap) / double(std::max<std::int64_t>(tile - tileOverlap, 1))));
    std::vector<std::int64_t> out;
    for (std::int64_t k = 0; k < n; ++k)
        out.push_back(std::llround(double(k) * double(length - tile) / double(std::max<std::int64_t>(n - 1, 1))));
    return out;
}

std::optional<ToviPlatform::Picture> scaled(const ToviPlatform::Picture& image, double factor) {
    // Written as a negation so that NaN is refused along with zero and negative factors. read
    // falls back to the given picture when nothing comes back.
    if (!(factor > 0) || !std::isfinite(factor)) return std::nullopt;
    return image.scaled(std::llround(image.width() * factor), std::llround(image.height() * factor));
}

std::vector<std::string> supported() {
    auto& cache = languageCache();
    {
        // The lock is let go before the recogniser is asked, so a slow answer does not hold up
        // other callers. Two first callers may therefore both ask, and the later one simply stores
        // its list over the earlier.
        std::lock_guard guard(cache.lock);
        if (cache.list) return *cache.list;
    }
    std::vector<std::string> list;
    try {
        list = ToviPlatform::desktop().textRecognizer().supportedLanguages();
    } catch (const std::exception&) {
        list.clear();  // no recogniser: no languages, as the platform answers on error
    }
    std::lock_guard guard(cache.lock);
    cache.list = list;
    return list;
}

// Picks at most one supported language for each preferred one, keeping the order of preference and
// dropping repeats. An exact match ignoring case comes first, then one with the same script, then
// the first of the same language: "fr-CA" against a list holding only "fr-FR" gives "fr-FR".
std::vector<std::string> languages(const std::vector<std::string>& preferred,
                                   const std::vector<std::string>& supportedList) {
    std::vector<std::string> out;
    for (const auto& p : preferred) {
        const auto pp = partsOf(p);
        // Points into supportedList, which stays unchanged for the whole call, so the pointers
        // remain valid.
        std::vector<const std::string*> candidates;
        for (const auto& s : supportedList)
            if (partsOf(s).language == pp.language) candidates.push_back(&s);
        if (candidates.empty()) continue;
        const std::string* choice = nullptr;
        for (const auto* c : candidates)
            if (ToviPlatform::Text::lowercased(*c) == ToviPlatform::Text::lowercased(p)) {
                choice = c;
                break;
            }
        if (choice == nullptr && pp.script) {
            for (const auto* c : candidates)
                if (partsOf(*c).script == pp.script) {
                    choice = c;
                    break;
                }
            // A preference that names a script is never answered with another one: "zh-Hant"
            // against only "zh-Hans" adds nothing.
            if (choice == nullptr) continue;
        }
        if (choice == nullptr) choice = candidates.front();
        if (std::find(out.begin(), out.end(), *choice) == out.end()) out.push_back(*choice);
    }
    const bool hasEnglish =
        std::any_of(out.begin(), out.end(), [](const std::string& s) { return partsOf(s).language == "en"; });
    // English goes last, after the person's own languages, and without a look at supportedList.
    // The result is therefore never empty, even for empty input.
    if (!hasEnglish) out.push_back("en-US");
    return out;
}

// A missing facility, a missing value or a value that is not a list gives an empty result, and
// entries that are not strings are passed over. languages then falls back to English alone.
std::vector<std::string> preferredLanguages() {
    const auto& desktop = ToviPlatform::desktop();
    if (!desktop.preferencesFacility) return {};
    auto value = desktop.preferencesFacility->copyValue("AppleLanguages", ToviPlatform::PreferencesDomain::global);
    std::vector<std::string> out;
    if (!value) return out;
    if (const auto* list = value->as<ToviPlatform::PlistArray>())
        for (const auto& v : *list)
            if (const auto* s = v.as<std::string>()) out.push_back(*s);
    return out;
}

// Finds the words of the line, asks the candidate for each word's box and starts a new piece at
// every wide gap. The whole line comes back as one piece when it has fewer than two words or when
// any word has no box, since a gap cannot be measured then.
std::vector<Piece> split(const std::string& line, const Vision::Box& box, const Vision::TextCandidate& candidate,
                         int width, int height) {
    struct Word {
        std::size_t start, end;
        Vision::Box box;
    };
    const std::vector<Piece> whole{{line, box}};
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    {
        // A word runs from its first byte to the next space; npos while between words.
        constexpr auto none = std::string::npos;
        std::size_t i = 0;
        std::size_t start = none;
        const auto scalars = ToviPlatform::Text::scalars(line);
        for (char32_t c : scalars) {
            // Offsets count UTF-8 bytes because substr and boundingBox are given them, so i moves
            // on by the encoded size of each scalar. In "é a" the words are [0, 2) and [3, 4).
            const std::size_t len = ToviPlatform::Text::fromScalar(c).size();
            if (isSpace(c)) {
                if (start != none) ranges.emplace_back(start, i);
                start = none;
            } else if (start == none) {
                start = i;
            }
            i += len;
        }
        if (start != none) ranges.emplace_back(start, i);
    }
    std::vector<Word> words;
    for (const auto& [s, e] : ranges) {
        auto pixel = candidate.boundingBox(s, e);
        if (!pixel) return whole;
        words.push_back({s, e, Vision::normalizedBox(*pixel, width, height)});
    }
    if (words.size() < 2) return whole;
    std::vector<Piece> out;
    std::size_t groupStart = 0;
    // Joins a run of words into one piece. The text is cut from the line itself, so the spacing
    // between its words survives. The vertical extent starts from the line's box and only grows,
    // so pieces of one line keep at least its full height.
    auto emit = [&](std::size_t from, std::size_t to) {  // words [from, to]
        double minX = words[from].box.x, maxX = words[from].box.x + words[from].box.width;
        double minY = box.y, maxY = box.y + box.height;
        for (std::size_t k = from; k <= to; ++k) {
            const auto& b = words[k].box;
            minX = std::min(minX, b.x);
            maxX = std::max(maxX, b.x + b.width);
            minY = std::min(minY, b.y);
            maxY = std::max(maxY, b.y + b.height);
        }
        out.push_back({line.substr(words[from].start, words[to].end - words[from].start),
                       {minX, minY, maxX - minX, maxY - minY}});
    };
    for (std::size_t k = 1; k < words.size(); ++k) {
        const double previousRight = words[k - 1].box.x + words[k - 1].box.width;
        // Both sides are normalised values. With a box height of 0.02, a word that starts more
        // than 0.018 beyond the right edge of the word before it opens a new group.
        if (words[k].box.x > previousRight + 0.9 * box.height) {
            emit(groupStart, k - 1);
            groupStart = k;
        }
    }
    // The loop emits a group only when the next one begins, so the last group, or the only one, is
    // still due here.
    emit(groupStart, words.size() - 1);
    return out;
}

namespace {

// Used by both prepare and readOne, so what is loaded ahead matches what is asked later for the
// same options and languages. Keep the two on this one builder. Minimum height is 0 here because
// readOne filters small text itself, in region units.
Vision::TextRequest requestFor(const std::vector<std::string>& langs, const SeenOptions& options) {
    return {
        .level = options.recognition == SeenOptions::Recognition::fast ? Vision::RecognitionLevel::fast
                                                                       : Vision::RecognitionLevel::accurate,
        .languageCorrection = options.languageCorrection,
        .languages = langs,
        .maximumCandidates = 1,
        .minimumTextHeight = 0,
    };
}

// A list given in the options is taken as it stands, even an empty one; only an absent list leads
// to the preferences and the supported list.
std::vector<std::string> languagesFor(const SeenOptions& options) {
    return options.languages ? *options.languages : languages(preferredLanguages(), supported());
}

}  // namespace

void prepare(const SeenOptions& options) {
    if (!ToviPlatform::desktop().hasTextRecognizer()) return;
    ToviPlatform::desktop().textRecognizer().prepare(requestFor(languagesFor(options), options));
}

// Reads one picture that fills region exactly, so normalised boxes scale directly by the region's
// size. Safe to run for several tiles at once as far as its own data goes, since it keeps nothing
// between calls. A caller cannot tell a failed request from a picture without text.
std::vector<SeenItem> readOne(const ToviPlatform::Picture& image, const Rect& region,
                              const std::vector<std::string>& langs, const SeenOptions& options) {
    const Vision::TextRequest request = requestFor(langs, options);
    std::vector<Vision::TextObservation> observations;
    try {
        observations = ToviPlatform::desktop().textRecognizer().recognize(image, request);
    } catch (const std::exception&) {
        return {};  // a failed request reads nothing
    }
    std::vector<SeenItem> out;
    for (const auto& observation : observations) {
        if (observation.candidates.empty()) continue;
        const auto& candidate = observation.candidates.front();
        const auto lineBox = Vision::normalizedBox(observation.box, image.width(), image.height());
        for (const auto& piece : split(candidate.string, lineBox, candidate, image.width(), image.height())) {
            auto text = ToviPlatform::Text::trimmed(piece.text);
            if (text.empty()) continue;
            // Pieces lower than 5 region units are dropped: a box height of 0.005 in a region 800
            // high is 4 units and goes.
            if (region.h * piece.box.height < 5) continue;
            // Boxes have their origin at the bottom left while frames count down from the top, so
            // y is flipped. In a region with y 100 and h 200, a box with y 0.9 and height 0.05
            // gets frame y 100 + 200 × 0.05 = 110 and height 10. Every piece carries the
            // confidence of its whole line.
            out.push_back({.kind = SeenKind::text,
                           .text = std::move(text),
                           .frame = {region.x + region.w * piece.box.x,
                                     region.y + region.h * (1 - (piece.box.y + piece.box.height)),
                                     region.w * piece.box.width, region.h * piece.box.height},
                           .confidence = candidate.confidence,
                           .fill = {}});
        }
    }
    return out;
}

// Compares items of different tiles pair by pair and keeps the better reading of each overlapping
// pair. Items of the same tile are never weighed against each other. Survivors keep tile order,
// then their order within the tile.
std::vector<SeenItem> mergeTiles(const std::vector<std::vector<TileItem>>& tiles) {
    struct Slot {
        // Points into tiles, which must outlive the slots; items are copied only once they have
        // survived.
        const TileItem* entry;
        std::size_t tile;
    };
    std::vector<Slot> all;
    for (std::size_t t = 0; t < tiles.size(); ++t)
        for (const auto& e : tiles[t]) all.push_back({&e, t});
    std::vector<bool> dropped(all.size(), false);
    for (std::size_t j = 0; j < all.size(); ++j) {
        if (dropped[j]) continue;
        for (std::size_t i = j + 1; i < all.size(); ++i) {
            if (dropped[i] || all[i].tile == all[j].tile) continue;
            const auto& a = *all[j].entry;
            const auto& b = *all[i].entry;
            const double shared = overlapArea(a.item.frame, b.item.frame);
            // Sharing 30% of the smaller frame counts as the same text. Frames of 100 × 20 and 40
            // × 20 that share 15 × 20 have 300 in common against a limit of 240, so one of them
            // goes.
            if (!(shared >= 0.3 * std::min(area(a.item.frame), area(b.item.frame)))) continue;
            bool jWins;
            if (a.cut != b.cut) {
                // A reading not cut by its tile's edge beats a cut one, whatever their lengths.
                // Otherwise more characters win, then higher confidence, and a full tie keeps the
                // earlier item.
                jWins = !a.cut;
            } else {
                const auto na = characterCount(a.item.text), nb = characterCount(b.item.text);
                if (na != nb)
                    jWins = na > nb;
                else
                    jWins = a.item.confidence >= b.item.confidence;
            }
            if (jWins) {
                dropped[i] = true;
            } else {
                dropped[j] = true;
                // Once dropped, item j must not go on to remove others. What it removed before
                // this stays removed.
                break;
            }
        }
    }
    std::vector<SeenItem> out;
    for (std::size_t k = 0; k < all.size(); ++k)
        if (!dropped[k]) out.push_back(all[k].entry->item);
    return out;
}

std::vector<SeenItem> read(const ToviPlatform::Picture& given, const Rect& region, double scale,
                           const SeenOptions& options, const InkProbe& ink) {
    std::optional<ToviPlatform::Picture> enlarged;
    // Scales of 1.01 or less are not worth a resize and use the picture as given.
    if (scale > 1.01) enlarged = scaled(given, scale);
    const ToviPlatform::Picture& image = enlarged ? *enlarged : given;
    const std::int64_t W = image.width(), H = image.height();
    if (W < 1 || H < 1) return {};
    const std::int64_t tw =
        std::min<std::int64_t>(std::max<std::int64_t>(options.tileWidth.value_or(defaultTileWidth), 1), W);
    const std::int64_t th =
        std::min<std::int64_t>(std::max<std::int64_t>(options.tileHeight.value_or(defaultTileHeight), 1), H);
    // Region units per pixel of the picture actually read. Because they derive from the enlarged
    // size, frames come out the same in region space at any scale: a region 1000 wide read at 3000
    // pixels gives sx 1/3.
    const double sx = region.w / double(W), sy = region.h / double(H);

    std::vector<ToviPlatform::PixelRect> tiles;
    for (auto y : tileStarts(H, th))
        for (auto x : tileStarts(W, tw)) {
            ToviPlatform::PixelRect tile{x, y, tw, th};
            if (ink) {
                auto inked = ink(Rect{region.x + sx * x, region.y + sy * y, sx * tw, sy * th});
                if (!inked) continue;
                // The probe answers in region space, so its rectangle is turned back into tile
                // pixels and widened by 12 on each side. With region.x 0 and sx 0.5, ink at x 100
                // and 50 wide becomes x 188 and 124 wide.
                const Rect padded{(inked->x - region.x) / sx - 12, (inked->y - region.y) / sy - 12, inked->w / sx + 24,
                                  inked->h / sy + 24};
                // Clipping to the tile keeps the padding from reaching beyond it. Ink outside the
                // tile gives the zero rectangle, which the size check below then skips.
                const Rect cut = intersection(padded, Rect{double(x), double(y), double(tw), double(th)});
                const auto x0 = static_cast<std::int64_t>(std::floor(cut.x));
                const auto y0 = static_cast<std::int64_t>(std::floor(cut.y));
                const auto x1 = static_cast<std::int64_t>(std::ceil(cut.x + cut.w));
                const auto y1 = static_cast<std::int64_t>(std::ceil(cut.y + cut.h));
                if (x1 - x0 < 16 || y1 - y0 < 8) continue;
                tile = {x0, y0, x1 - x0, y1 - y0};
            }
            tiles.push_back(tile);
        }

    // Worked out once before any thread starts, so all tiles are read with the same languages.
    const auto langs = languagesFor(options);
    // The tiles are read side by side, each on engines of its own; their
    // results keep the tiles' order.
    std::vector<std::optional<std::vector<TileItem>>> read(tiles.size());
    // Writes only to its own slot of read, which is sized beforehand and not resized while threads
    // run, so no lock is needed. The slot stays empty when the crop fails.
    auto readTile = [&](std::size_t k) {
        const auto& tile = tiles[k];
        auto crop = image.cropped(tile);
        if (!crop) return;
        const Rect tileRegion{region.x + sx * double(tile.x), region.y + sy * double(tile.y), sx * double(tile.width),
                              sy * double(tile.height)};
        // A side facing more of the picture is drawn in by 3 pixels, because text touching it may
        // go on beyond the tile. A side on the picture's own edge is moved out by 1 unit instead,
        // so text there does not count as cut.
        const double left = tile.x > 0 ? tileRegion.x + 3 * sx : tileRegion.x - 1;
        const double top = tile.y > 0 ? tileRegion.y + 3 * sy : tileRegion.y - 1;
        const double right =
            tile.x + tile.width < W ? tileRegion.x + tileRegion.w - 3 * sx : tileRegion.x + tileRegion.w + 1;
        const double bottom =
            tile.y + tile.height < H ? tileRegion.y + tileRegion.h - 3 * sy : tileRegion.y + tileRegion.h + 1;
        const Rect inner{left, top, right - left, bottom - top};
        std::vector<TileItem> entries;
        for (auto& item : readOne(*crop, tileRegion, langs, options)) {
            // The 0.5 square units of slack absorb rounding. A frame of area 2000 with 1999.6
            // inside is whole, one with 1990 inside is cut. This must be computed before item is
            // moved away.
            const bool cut = overlapArea(item.frame, inner) < area(item.frame) - 0.5;
            entries.push_back({std::move(item), cut});
        }
        read[k] = std::move(entries);
    };
    std::vector<std::thread> others;
    for (std::size_t k = 1; k < tiles.size(); ++k) others.emplace_back(readTile, k);
    // The calling thread reads the first tile itself, so a single tile starts no thread.
    if (!tiles.empty()) readTile(0);
    // readTile holds references to locals of this function, and the results are complete only
    // after every join.
    for (auto& t : others) t.join();
    std::vector<std::vector<TileItem>> results;
    for (auto& entries : read)
        if (entries) results.push_back(std::move(*entries));
    return mergeTiles(results);
}

namespace {

std::vector<std::string> tokens(const std::string& text) {
    std::vector<std::string> out;
    std::string current;
    for (char32_t c : ToviPlatform::Text::scalars(text)) {
        if (isSpace(c)) {
            if (!current.empty()) out.push_back(std::move(current));
            // A moved-from string has no set content, so it is cleared before the next token
            // builds up. Runs of spaces yield no empty tokens.
            current.clear();
        } else {
            current += ToviPlatform::Text::fromScalar(c);
        }
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

bool hasAlphanumeric(const std::string& s) {
    for (char32_t c : ToviPlatform::Text::scalars(s))
        if (ToviPlatform::Text::isLetter(c) || ToviPlatform::Text::isNumber(c)) return true;
    return false;
}

// The item's width shared out among its tokens by character count (one space between each two).
std::vector<Rect> shareWidths(const SeenItem& item, const std::vector<std::string>& parts) {
    double total = 0;
    for (const auto& p : parts) total += double(characterCount(p));
    total += double(parts.size()) - 1;
    std::vector<Rect> out;
    double x = item.frame.x;
    // Width of one character. For "ab", "cde" and "|" in a frame 80 wide, total is 6 characters
    // plus 2 spaces and unit is 10, giving offsets 0, 30 and 70 and widths 20, 30 and 10.
    const double unit = total > 0 ? item.frame.w / total : 0;
    for (const auto& p : parts) {
        const double w = unit * double(characterCount(p));
        out.push_back({x, item.frame.y, w, item.frame.h});
        x += w + unit;
    }
    return out;
}

}  // namespace

// Gives each word its own item when the picture shows exactly as many ink runs as the text has
// words. grey holds rows of width pixels, one pixel per frame unit, with its first pixel at
// origin. Items of other kinds, single words and frames with too few pixels inside the picture
// pass through unchanged.
std::vector<SeenItem> splitAtGaps(const std::vector<SeenItem>& items, const std::vector<std::uint8_t>& grey, int width,
                                  int height, ToviCore::Point origin) {
    std::vector<SeenItem> out;
    for (const auto& item : items) {
        const auto words = tokens(item.text);
        const auto x0 = std::max<std::int64_t>(0, std::llround(item.frame.x - origin.x));
        const auto x1 = std::min<std::int64_t>(width, std::llround(item.frame.x + item.frame.w - origin.x));
        const auto y0 = std::max<std::int64_t>(0, std::llround(item.frame.y - origin.y));
        const auto y1 = std::min<std::int64_t>(height, std::llround(item.frame.y + item.frame.h - origin.y));
        if (item.kind != SeenKind::text || words.size() < 2 || x1 - x0 < 4 || y1 - y0 < 2 ||
            grey.size() < std::size_t(width) * std::size_t(height)) {
            out.push_back(item);
            continue;
        }
        // Columns that hold ink: any pixel differing from the row's first by more than 40.
        const std::uint8_t reference = grey[std::size_t(y0) * width + x0];
        std::vector<bool> inked(std::size_t(x1 - x0), false);
        for (std::int64_t y = y0; y < y1; ++y)
            for (std::int64_t x = x0; x < x1; ++x)
                if (std::abs(int(grey[std::size_t(y) * width + x]) - int(reference)) > 40) inked[x - x0] = true;
        // The gap grows with the text height but is never below 8 columns: height 10 needs 12
        // blank columns, height 5 needs 8.
        const double wide = std::max(1.2 * item.frame.h, 8.0);
        std::vector<std::pair<std::int64_t, std::int64_t>> segments;  // inked column runs split by wide gaps
        std::optional<std::int64_t> start;
        std::int64_t lastInk = -1, blank = 0;
        for (std::int64_t c = 0; c < x1 - x0; ++c) {
            if (inked[c]) {
                // blank counts columns since the last ink, and blanks before the first ink are
                // ignored. With height 10 and ink in columns 0–9 and 30–39, the 20 blanks between
                // exceed 12 and the segments become [0, 10) and [30, 40).
                if (start && double(blank) >= wide) {
                    segments.emplace_back(*start, lastInk + 1);
                    start = c;
                }
                if (!start) start = c;
                lastInk = c;
                blank = 0;
            } else if (start) {
                ++blank;
            }
        }
        if (start) segments.emplace_back(*start, lastInk + 1);
        // Words are paired with segments by position alone, so the counts must agree. Three words
        // in two segments leave the item whole.
        if (segments.size() < 2 || segments.size() != words.size()) {
            out.push_back(item);
            continue;
        }
        for (std::size_t k = 0; k < words.size(); ++k) {
            // Copying the item keeps its kind, confidence and fill; only the text and the
            // horizontal extent change.
            auto piece = item;
            piece.text = words[k];
            piece.frame = {origin.x + double(x0 + segments[k].first), item.frame.y,
                           double(segments[k].second - segments[k].first), item.frame.h};
            out.push_back(std::move(piece));
        }
    }
    return out;
}

// Works from text and frame alone; the picture arguments do not affect the result. An item with a
// single token, or with no letter or number in any token, stays as it is.
std::vector<SeenItem> dropStrayTokens(const std::vector<SeenItem>& items, const std::vector<std::uint8_t>&, int, int,
                                      ToviCore::Point) {
    std::vector<SeenItem> out;
    for (const auto& item : items) {
        const auto parts = tokens(item.text);
        if (item.kind != SeenKind::text || parts.size() < 2) {
            out.push_back(item);
            continue;
        }
        const auto frames = shareWidths(item, parts);
        std::optional<std::size_t> first, last;
        for (std::size_t k = 0; k < parts.size(); ++k)
            if (hasAlphanumeric(parts[k])) {
                if (!first) first = k;
                last = k;
            }
        // Only stray tokens at either end are dropped; inner punctuation stays with its words.
        if (!first || (*first == 0 && *last == parts.size() - 1)) {
            out.push_back(item);
            continue;
        }
        // For "| Save - As" in a frame 110 wide, each character takes 10. The "|" goes, the inner
        // "-" stays, and the frame starts 20 further right and is 90 wide. Kept tokens are joined
        // by single spaces.
        auto kept = item;
        std::vector<std::string> keptParts(parts.begin() + std::ptrdiff_t(*first),
                                           parts.begin() + std::ptrdiff_t(*last) + 1);
        kept.text = ToviPlatform::Text::joined(keptParts, " ");
        const double left = frames[*first].x;
        const double right = frames[*last].x + frames[*last].w;
        kept.frame = {left, item.frame.y, right - left, item.frame.h};
        out.push_back(std::move(kept));
    }
    return out;
}

}  // namespace ToviSense::SeenText
