#pragma once
// Standard output, shared by the narration of a task and the questions put
// to the person. A question leaves its answer's cue open at the end of its
// line; what is written while the answer is awaited goes on lines of its
// own below it, and the cue follows again, so the person types after it.
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>

namespace Lanternfly {

class Console {
public:
    explicit Console(std::ostream& out = std::cout) : out_(out) {}
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // `text` as it stands (a line, or a piece of a streamed reply).
    void write(std::string_view text);
    // `question`, then `cue` left open for the answer.
    void ask(std::string_view question, std::string_view cue);
    // The answer has come (or will not): the cue is no longer shown again.
    void answered();

private:
    std::mutex lock_;
    std::ostream& out_;
    std::string cue_;  // open while not empty
};

}  // namespace Lanternfly
