#pragma once
// Records of the screen watch, captures and recordings. Change regions are
// fractions of the display (0…1, origin top left).
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ToviCore/Screen/ScreenGeometry.h"

namespace ToviCore {

// A moment of the screen watch, on its clock (seconds).
struct WatchMark {
    double time = 0;
    bool operator==(const WatchMark&) const = default;
};

struct ScreenChanges {
    std::vector<Rect> regions;  // fractions of the display
    double fraction = 0;
    std::optional<double> firstChange;  // seconds after the mark
    std::optional<double> lastChange;
    std::vector<std::string> notes;
    bool reliable = false;

    // No regions and no notes; the fraction and times play no part.
    [[nodiscard]] bool isEmpty() const { return regions.empty() && notes.empty(); }
    // The regions in the look's screenshot pixels, widened outwards to whole pixels.
    [[nodiscard]] std::vector<Rect> imageRegions(const ScreenMap& map) const;

    bool operator==(const ScreenChanges&) const = default;
};

// The error of perception and capture; its sentence is shown as it is.
struct SenseFailure : std::exception {
    std::string message;

    explicit SenseFailure(std::string message) : message(std::move(message)) {}
    const char* what() const noexcept override { return message.c_str(); }
    bool operator==(const SenseFailure& other) const { return message == other.message; }
};

// What a capture or recording covers.
struct CaptureArea {
    struct Element {
        std::int64_t id = 0;
        bool operator==(const Element&) const = default;
    };
    struct Window {
        bool operator==(const Window&) const = default;
    };
    struct Screen {
        bool operator==(const Screen&) const = default;
    };
    // Cases in declaration order: element, rect (screenshot pixels), window, screen.
    using Value = std::variant<Element, Rect, Window, Screen>;
    Value value;

    CaptureArea() : value(Screen{}) {}
    template <class T>
    requires std::is_constructible_v<Value, T&&> &&
        (!std::is_same_v<std::remove_cvref_t<T>, CaptureArea>)CaptureArea(T&& payload)
        : value(std::forward<T>(payload)) {}

    static CaptureArea element(std::int64_t id) { return CaptureArea(Element{id}); }
    static CaptureArea rect(const Rect& r) { return CaptureArea(r); }
    static CaptureArea window() { return CaptureArea(Window{}); }
    static CaptureArea screen() { return CaptureArea(Screen{}); }

    bool operator==(const CaptureArea&) const = default;
};

// A still or recording written to disk.
struct ClipFile {
    std::string path;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::optional<double> seconds;  // none for a still
    std::int64_t bytes = 0;

    bool operator==(const ClipFile&) const = default;
};

}  // namespace ToviCore
