#pragma once
// Standard output, shared by the narration of a task and the questions put
// to the person. A question leaves its answer's cue open at the end of its
// line, and stays the last thing shown until it is answered: what is written
// meanwhile is kept, and shown once the answer has come, after the words the
// question closes with. Every text is shown as UTF-8: an ill-formed byte,
// and a control character other than a line feed or a tab (a terminal's
// escape), as U+FFFD.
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

    // `text` as it stands (a line, or a piece of a streamed reply); kept
    // while a question is open.
    void write(std::string_view text);
    // `question`, then `cue` left open for the answer.
    void ask(std::string_view question, std::string_view cue);
    // A line of the open question's own (it asks again): below the question,
    // then the cue again.
    void reask(std::string_view text);
    // The answer has come (or will not): the question's closing words, then
    // what was kept while it was open.
    void answered(std::string_view closing = {});
    // Written at once, a question open or not: the program's own answer to
    // the person (Ctrl-C).
    void interject(std::string_view text);

    // The text as the terminal shows it.
    [[nodiscard]] static std::string shown(std::string_view text);

private:
    std::mutex lock_;
    std::ostream& out_;
    std::string cue_;   // open while not empty
    std::string kept_;  // written while the cue is open
};

}  // namespace Lanternfly
