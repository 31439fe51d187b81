#pragma once
// What a finished task learned about approaches that did not work, carried
// into the next tasks of the same conversation, and the notes that tell the
// model about them and about the lessons stored for an app.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ToviAgent {

struct CarriedTry {
    static constexpr std::size_t considered = 4;  // the first carried tries a note looks at
    static constexpr std::size_t noteChars = 500;
    static constexpr std::size_t maxLessons = 5;
    static constexpr std::size_t lessonsChars = 700;
    static constexpr std::size_t appChars = 60;

    std::string key;    // the ledger entry's id
    std::string kept;   // the approach as the note quotes it
    std::string words;  // what it came to: "failed", "not allowed", "led to … and straight back"
    std::optional<std::string> app;
    double at = 0;         // clock time of the seal that carried it
    std::int64_t gen = 0;  // the engine's conversation generation then
    std::int64_t tries = 0;
    bool notAllowed = false;  // the safety gate did not allow it
    std::int64_t shown = 0;   // notes that mentioned it

    bool operator==(const CarriedTry&) const = default;

    struct Note {
        std::string text;
        std::vector<std::string> keys;  // of the tries it names
        bool operator==(const Note&) const = default;
    };

    // The note of carried tries; none when nothing is left to say.
    [[nodiscard]] static std::optional<Note> note(const std::vector<CarriedTry>& tries);
    // The note of stored lessons for an app; none without lessons.
    [[nodiscard]] static std::optional<std::string> lessonsNote(const std::optional<std::string>& app,
                                                                const std::vector<std::string>& lessons);
};

}  // namespace ToviAgent
