#pragma once
// Pasting a text with the person's clipboard kept: what the clipboard holds
// is saved before the agent's text goes on it and put back once the paste
// has landed (a clipboard with nothing worth keeping is cleared of the
// agent's text). Pastes that overlap keep the person's clipboard, not the
// agent's own text; a clipboard the person changes after a paste is theirs
// and left alone. What cannot be kept safely refuses the paste before
// anything is touched.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ToviAct/Core/Waits.h"
#include "ToviPlatform/Desktop/Pasteboard.h"

namespace ToviAct {

// The clipboard cannot be kept: the type verb falls back to key events.
struct PasteRefused : std::exception {
    std::string message;
    explicit PasteRefused(std::string sentence) : message(std::move(sentence)) {}
    [[nodiscard]] const char* what() const noexcept override { return message.c_str(); }
};

namespace PasteboardKeeper {

inline constexpr std::size_t maxBytes = 150000000;
inline constexpr double maxItemMS = 250;
inline constexpr double spacingMS = 300;
inline constexpr double landingMS = 500;
inline constexpr double answerMS = 2000;

struct Keep {
    enum class Kind { saved, refused, nothing };
    Kind kind = Kind::nothing;
    std::vector<ToviPlatform::PasteboardItem> items;  // saved
    std::string message;                              // refused
};

// A clipboard carrying one of these is never saved: a concealed or
// short-lived item, one an app made up, a password manager's.
[[nodiscard]] const std::set<std::string>& skipMarkers();
// Promised files, whose data only comes on demand.
[[nodiscard]] const std::set<std::string>& promiseTypes();
[[nodiscard]] Keep save(ToviPlatform::Pasteboard& board, std::size_t byteCap, double itemMS, const ActClock& time);
[[nodiscard]] std::string describe(const std::set<std::string>& types);
// True when the app answers accessibility requests within the budget.
bool waitForAnswer(std::int32_t pid, double budgetMS, const ToviCore::CancelToken* cancel, const ActClock& time);
// Puts the items back when the change count is still `ifStill`.
bool restore(const std::vector<ToviPlatform::PasteboardItem>& items, ToviPlatform::Pasteboard& board,
             std::int64_t ifStill);

}  // namespace PasteboardKeeper
}  // namespace ToviAct
