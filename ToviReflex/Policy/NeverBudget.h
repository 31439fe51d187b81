#pragma once
// The work budget and memo of the never-list checks made while one step is
// judged. The gate binds a fresh budget to the calling thread for exactly one
// judgement; outside one there is none and checks run unbudgeted.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ToviReflex {

class NeverBudget {
public:
    static constexpr std::int64_t kLimit = 200000;

    std::int64_t limit = kLimit;
    std::int64_t used = 0;
    bool exhausted = false;   // used went beyond the limit: no new text is checked
    bool incomplete = false;  // a long text was checked only by its heads
    std::map<std::string, std::optional<std::string>, std::less<>> answers;

    // UTF-8 length plus 16, eightfold for texts that look like AppleScript.
    [[nodiscard]] static std::int64_t cost(std::string_view text);

    // The budget bound to this thread, or null.
    static NeverBudget* current();

    // Binds a budget for its own lifetime, restoring the previous one after.
    class Binding {
    public:
        explicit Binding(NeverBudget& budget);
        ~Binding();
        Binding(const Binding&) = delete;
        Binding& operator=(const Binding&) = delete;

    private:
        NeverBudget* previous_;
    };
};

}  // namespace ToviReflex
