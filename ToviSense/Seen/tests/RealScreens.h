#pragma once
// Screenshots of real programs with the words a person reads on each, and
// how many of those words a reading found: a set made once under Xvfb by
// tests/data/screens/make-screens.sh, whose reading needs no display, and
// whole desktops made at test time by tests/data/desktops/make-desktops.sh.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ToviPlatform/Pictures/PngCodec.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/System/Process.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviSense/Seen/SeenReader.h"

namespace ToviSense::RealScreens {

struct Screen {
    std::string name;
    ToviPlatform::Picture picture;
    double scale = 1;  // pixels per point
    std::vector<std::string> words;
    // The programs' windows, in points, where the screen holds several: a
    // look reads the front program's window alone.
    std::vector<ToviCore::Rect> windows;
    // Where the words are, in points, where the list says: a word read
    // counts only inside the area its program showed it in. areaOf holds
    // one index into areas per word, or none for a word placed nowhere.
    std::vector<ToviCore::Rect> areas;
    std::vector<std::optional<std::size_t>> areaOf;
};

// The words of a text as they are compared: runs between white space, with
// punctuation at either end taken off, of those that hold a letter or number.
inline std::vector<std::string> words(const std::string& text) {
    namespace Text = ToviPlatform::Text;
    static const std::u32string edges = U".,:;!?'\"()[]{}\u2018\u2019\u201C\u201D\u00AB\u00BB\u2026|";
    std::vector<std::string> out;
    std::u32string word;
    auto flush = [&] {
        std::size_t a = 0, b = word.size();
        while (a < b && edges.find(word[a]) != std::u32string::npos) ++a;
        while (b > a && edges.find(word[b - 1]) != std::u32string::npos) --b;
        const std::u32string kept = word.substr(a, b - a);
        if (std::any_of(kept.begin(), kept.end(), [](char32_t c) { return Text::isLetter(c) || Text::isNumber(c); })) {
            std::string utf8;
            for (char32_t c : kept) utf8 += Text::fromScalar(c);
            out.push_back(Text::nfc(utf8));
        }
        word.clear();
    };
    for (char32_t c : Text::scalars(text)) {
        if (Text::isWhiteSpace(c))
            flush();
        else
            word += c;
    }
    flush();
    return out;
}

// Every screen of the folder: NAME.png with NAME.txt, whose lines are the
// words on the screen; "# ..." lines are notes, "scale N" gives the
// screen's pixels per point, "window X Y W H" a program's window and
// "area X Y W H" where the words of the lines after it are shown.
inline std::vector<Screen> load(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> pictures;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".png") pictures.push_back(entry.path());
    std::sort(pictures.begin(), pictures.end());
    std::vector<Screen> out;
    for (const auto& path : pictures) {
        Screen screen{.name = path.stem().string(),
                      .picture = {},
                      .scale = 1,
                      .words = {},
                      .windows = {},
                      .areas = {},
                      .areaOf = {}};
        std::ifstream png(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(png)), std::istreambuf_iterator<char>());
        auto decoded = ToviPlatform::Png::decode(bytes);
        if (!std::holds_alternative<ToviPlatform::Picture>(decoded)) continue;
        screen.picture = std::get<ToviPlatform::Picture>(std::move(decoded));
        auto listPath = path;
        std::ifstream list(listPath.replace_extension(".txt"));
        for (std::string line; std::getline(list, line);) {
            if (line.rfind("#", 0) == 0) continue;
            if (line.rfind("scale ", 0) == 0) {
                screen.scale = std::stod(line.substr(6));
                continue;
            }
            if (line.rfind("window ", 0) == 0 || line.rfind("area ", 0) == 0) {
                const bool window = line[0] == 'w';
                ToviCore::Rect w;
                std::istringstream(line.substr(window ? 7 : 5)) >> w.x >> w.y >> w.w >> w.h;
                (window ? screen.windows : screen.areas).push_back(w);
                continue;
            }
            for (auto& w : words(line)) {
                screen.words.push_back(std::move(w));
                screen.areaOf.push_back(screen.areas.empty() ? std::nullopt
                                                             : std::optional<std::size_t>(screen.areas.size() - 1));
            }
        }
        out.push_back(std::move(screen));
    }
    return out;
}

struct Score {
    std::size_t expected = 0;  // words on the screens
    std::size_t read = 0;      // words the readings gave
    std::size_t matched = 0;   // words in both, each counted once
    std::vector<std::string> missed;
    std::vector<std::string> extra;

    [[nodiscard]] double recall() const { return expected ? double(matched) / double(expected) : 1; }
    [[nodiscard]] double precision() const { return read ? double(matched) / double(read) : 1; }
    Score& operator+=(const Score& other) {
        expected += other.expected, read += other.read, matched += other.matched;
        return *this;
    }
};

// The words on a screen against the words of the items read from it (text
// items and marks that took a character), matched as multisets: a word
// placed in an area matches only a word read from an item whose centre
// lies in that area.
inline Score score(const Screen& screen, const std::vector<SeenItem>& items) {
    constexpr std::size_t anywhere = std::size_t(-1);
    std::map<std::pair<std::string, std::size_t>, int> wanted;
    for (std::size_t k = 0; k < screen.words.size(); ++k)
        ++wanted[{screen.words[k], k < screen.areaOf.size() ? screen.areaOf[k].value_or(anywhere) : anywhere}];
    Score s{.expected = screen.words.size(), .read = 0, .matched = 0, .missed = {}, .extra = {}};
    for (const auto& item : items) {
        std::vector<std::size_t> places;
        const auto c = item.centre();
        for (std::size_t a = 0; a < screen.areas.size(); ++a) {
            const auto& r = screen.areas[a];
            if (c.x >= r.x && c.x < r.x + r.w && c.y >= r.y && c.y < r.y + r.h) places.push_back(a);
        }
        places.push_back(anywhere);
        for (const auto& w : words(item.text)) {
            ++s.read;
            bool found = false;
            for (std::size_t place : places)
                if (auto at = wanted.find({w, place}); at != wanted.end() && at->second > 0) {
                    --at->second;
                    found = true;
                    break;
                }
            if (found)
                ++s.matched;
            else
                s.extra.push_back(w);
        }
    }
    for (const auto& [key, left] : wanted)
        for (int k = 0; k < left; ++k) s.missed.push_back(key.first);
    return s;
}

inline Score score(const std::vector<std::string>& expected, const std::vector<SeenItem>& items) {
    return score(
        Screen{.name = {}, .picture = {}, .scale = 1, .words = expected, .windows = {}, .areas = {}, .areaOf = {}},
        items);
}

// Makes the desktops whose names start with one of `names` (all when none
// is given) into `folder` with make-desktops.sh: nothing when they were
// made, else why not. A missing display server or program is `missing`.
struct Unmade {
    bool missing = false;
    std::string why;
};
inline std::optional<Unmade> makeDesktops(const std::filesystem::path& script, const std::filesystem::path& folder,
                                          const std::vector<std::string>& names) {
    namespace Process = ToviPlatform::Process;
    namespace Files = ToviPlatform::Files;
    std::filesystem::create_directories(folder);
    const auto errors = folder / "make-desktops.errors";
    std::filesystem::remove(errors);
    std::vector<std::string> arguments{script.string(), folder.string()};
    arguments.insert(arguments.end(), names.begin(), names.end());
    Process::ExitStatus status;
    {
        const Files::Descriptor log = Files::createExclusive(errors);
        auto child = Process::spawn({.program = "/bin/bash",
                                     .arguments = arguments,
                                     .folder = std::nullopt,
                                     .environment = std::nullopt,
                                     .input = -1,
                                     .output = -1,
                                     .error = log.fd(),
                                     .holdUntilReleased = false});
        status = child.wait();
    }
    if (status.code == 0) return std::nullopt;
    std::ifstream said(errors);
    std::string why((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>());
    while (!why.empty() && why.back() == '\n') why.pop_back();
    return Unmade{.missing = status.code == 77,
                  .why = why.empty() ? "make-desktops.sh ended with " + std::to_string(status.shellStatus()) : why};
}

// The seen reading of the whole screen, in points.
inline SeenResult readWhole(const Screen& screen, const SeenOptions& options = SeenOptions::standard()) {
    return SeenReader::read(screen.picture, std::nullopt, double(screen.picture.width()) / screen.scale, std::nullopt,
                            {}, options);
}

// The screen read the way looks read it: each window alone, as when its
// program is in front (the whole screen when it lists none); the items of
// all of them, with their times added up.
inline SeenResult read(const Screen& screen, const SeenOptions& options = SeenOptions::standard()) {
    if (screen.windows.empty()) return readWhole(screen, options);
    SeenResult all;
    for (const auto& w : screen.windows) {
        const auto pixels =
            screen.picture.cropped({std::llround(w.x * screen.scale), std::llround(w.y * screen.scale),
                                    std::llround(w.w * screen.scale), std::llround(w.h * screen.scale)});
        if (!pixels) continue;
        auto one = SeenReader::read(w, *pixels, {}, options);
        all.items.insert(all.items.end(), one.items.begin(), one.items.end());
        all.textMS += one.textMS, all.marksMS += one.marksMS, all.totalMS += one.totalMS;
        all.truncated = all.truncated || one.truncated;
    }
    return all;
}

}  // namespace ToviSense::RealScreens
