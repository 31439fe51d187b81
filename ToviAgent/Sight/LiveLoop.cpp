/*
 * Watches the screen and acts when a model says that the wanted thing shows. One loop thread takes
 * looks, hands each to an asking thread, takes the answers back oldest first, and decides from
 * earlier pictures and the last act whether to act through the host. Several questions may be in
 * flight, but acts happen one at a time on the loop thread. The answer slot of a question is what
 * the threads share for writing, under its lock; the rest of the run's state belongs to the loop
 * thread. A run ends on its count, its deadline, a failure or a cancel, and joins its threads
 * before the report is returned.
 */
#include "ToviAgent/Sight/LiveLoop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

#include "ToviAgent/ActionLanguage/Shared.h"
#include "ToviAgent/Sight/PictureAnswers.h"
#include "ToviAgent/Sight/PictureHelpers.h"
#include "ToviAgent/Sight/Waits.h"
#include "ToviCore/Models/LLMTypes.h"
#include "ToviCore/Models/Pointing.h"
#include "ToviCore/Support/AssistantName.h"

namespace ToviAgent::LiveLoop {

using ToviCore::AssistantName::named;
namespace {

std::string curly(std::string_view words) { return "\u201C" + ActionCodec::clip(words, 60) + "\u201D"; }

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", s);
    return text;
}

// The plural needs its own leading space: 3 with " times" gives "3 times", and 0 takes the plural
// too.
std::string times(std::int64_t n, const char* one, const char* many) {
    return n == 1 ? std::string(one) : std::to_string(n) + many;
}

}  // namespace

Region findRegion(std::string_view words, const LiveHost& host) {
    auto look = host.look();
    if (!look || !look->screenshot || look->screenshot->jpeg.empty())
        return {std::nullopt, named("@NAME@ could not take a picture of the screen.")};
    return findRegion(words, look->screenshot->jpeg, host);
}

Region findRegion(std::string_view words, const std::string& jpeg, const LiveHost& host) {
    try {
        const std::string answer = host.ask(LiveQuestions::box(words), jpeg, LiveQuestions::boxSchema(), host.cancel);
        // The margin of 0.03 leaves room around the thing on each side, as far as the picture
        // goes.
        if (auto box = LiveQuestions::parseBox(answer, 0.03)) return {box, std::nullopt};
        return {std::nullopt,
                curly(words) + " was not found in the picture of the screen, so there was nothing to watch."};
    } catch (...) {
        // The words and the failure are joined on after named() has run, so it works on the fixed
        // text alone.
        return {std::nullopt, named("@NAME@ could not look for ") + curly(words) + ": " +
                                  PictureQuestions::failure(std::current_exception())};
    }
}

namespace {

using ToviCore::Point;
using Patch = std::vector<std::uint8_t>;

// One question in flight: its look, its picture and, once answered, the
// answer or the failure's sentence. The first writer of the answer wins.
struct Pending {
    // When the loop decided to look, before the picture existed; started is later, once the
    // picture is ready to send.
    double takenAt = 0;
    ToviCore::Observation look;
    LivePicture pic;
    double started = 0;
    std::shared_ptr<ToviCore::CancelToken> cancel = ToviCore::CancelToken::make();
    // Must be joined before this object goes: destroying a std::thread that is still joinable ends
    // the program.
    std::thread asker;

    struct Answer {
        std::optional<std::string> text;
        std::string failure;  // when there is no text
    };

    // Called by the asking thread and, on a timeout, by the loop. The false return means the other
    // came first, and its answer and time stay.
    bool answer(Answer a, double at) {
        std::lock_guard guard(lock_);
        if (answer_) return false;
        answer_ = std::move(a);
        finishedAt_ = at;
        return true;
    }
    // Returns a copy, so the caller holds nothing that needs the lock.
    [[nodiscard]] std::optional<std::pair<Answer, double>> answered() const {
        std::lock_guard guard(lock_);
        if (!answer_) return std::nullopt;
        return std::make_pair(*answer_, finishedAt_);
    }

private:
    mutable std::mutex lock_;
    std::optional<Answer> answer_;
    double finishedAt_ = 0;
};

// The place last clicked. reference is how it looked once the click had taken effect, and is empty
// until a later look shows it.
struct LastAct {
    Point point;  // screenshot pixels
    double endedAt = 0;
    std::optional<Patch> reference;
};

// The 12 × 12 grey patch around the place (fractions) of the loop picture.
std::optional<Patch> patch(const LivePicture& pic, Point place) {
    const double w = pic.image.width(), h = pic.image.height();
    if (w < 1 || h < 1) return std::nullopt;
    const double c = pic.crop.w > 1 ? pic.crop.w : 1;
    // The radius is set in full picture pixels, then brought to the loop picture's scale by w / c:
    // a crop 2560 wide shown 1280 wide halves it. At least 3 pixels are taken, or a small picture
    // would leave too little to compare.
    const double r = std::max(nearFraction * double(std::max(pic.fullWidth, pic.fullHeight)) * w / c, 3.0);
    const double x1 = std::max(std::floor(place.x * w - r), 0.0), y1 = std::max(std::floor(place.y * h - r), 0.0);
    const double x2 = std::min(std::ceil(place.x * w + r), w), y2 = std::min(std::ceil(place.y * h + r), h);
    // A place at or beyond the edge can leave a sliver or nothing, and then there is no patch.
    if (!(x2 - x1 >= 2) || !(y2 - y1 >= 2)) return std::nullopt;
    auto cut = pic.image.cropped({std::int64_t(x1), std::int64_t(y1), std::int64_t(x2 - x1), std::int64_t(y2 - y1)});
    if (!cut) return std::nullopt;
    auto small = cut->scaled(12, 12);
    if (!small) return std::nullopt;
    return small->grey();
}

}  // namespace

bool still(Point place, const LivePicture& picture, const std::vector<LivePicture>& earlier) {
    // No earlier picture of the same size: nothing says the place changed.
    const auto now = patch(picture, place);
    for (const LivePicture& e : earlier) {
        // The same fractions mean the same spot only in pictures of equal size.
        if (e.image.width() != picture.image.width() || e.image.height() != picture.image.height()) continue;
        const auto then = patch(e, place);
        // One differing earlier picture is enough to call the place changed. A patch that exists
        // in just one of the two counts as a change; none in both says nothing.
        if (now && then) {
            if (now->size() == then->size() && PictureThumb::differ(now, then)) return false;
        } else if (now.has_value() != then.has_value()) {
            return false;
        }
    }
    return true;
}

namespace {

// One run of the loop: the questions in flight, what the answers so far
// showed and the report. Each look is asked about on a thread of its own;
// the run joins them all before it ends.
class Watch {
public:
    // Keeps references to spec and host, so both must outlive the run.
    Watch(const ToviCore::EachSpec& spec, const LiveHost& host, double quality)
        : spec_(spec), host_(host), quality_(quality), key_(spec.act.isKey()) {}

    // Callable on a temporary only, as it moves the report out: a Watch serves one run.
    LiveReport run(const std::optional<std::string>& before) && {
        if (spec_.region) {
            auto [rect, message] = findRegion(*spec_.region, host_);
            if (!rect) {
                // No thread has started yet, so this can leave without finish(). The report's
                // seconds stay 0.
                report_.failure = message;
                return std::move(report_);
            }
            report_.region = rect;
        }
        question_ = key_ ? "Look at the picture. Is this true in it: " + spec_.words +
                               "\nAnswer with JSON {\"yes\":true} or {\"yes\":false}."
                         : ToviCore::Pointing::question(spec_.words);
        schema_ =
            key_
                ? R"({"type":"object","properties":{"yes":{"type":"boolean"}},"required":["yes"],"additionalProperties":false})"
                : ToviCore::Pointing::schema();
        start_ = host_.now();
        deadline_ = start_ + spec_.seconds;
        // Cut to the same region and edge as the loop's pictures, so that still() can compare
        // them. If it can't be read, the run goes on without it.
        if (before)
            if (auto pic = LivePicture::prepare(*before, report_.region, maxEdge, quality_))
                baseline_.push_back(std::move(*pic));

        if (host_.cancelled()) {
            report_.stopped = true;
            return finish();
        }
        while (!host_.cancelled()) {
            // Checked before anything else in a turn, so after the last wanted act no further
            // answer is used.
            if (report_.acted >= spec_.times || report_.failure) break;
            const double t = host_.now();
            // Only the oldest is timed, since answers are taken in order and it holds up the rest.
            // The made-up failure goes in as its answer and a real one arriving later is ignored.
            if (!pending_.empty()) {
                auto& oldest = *pending_.front();
                if (!oldest.answered() && (t - oldest.started) * 1000 > questionTimeoutMS)
                    oldest.answer({std::nullopt, "The model took too long to answer."}, t);
            }
            // Answers come before new looks, because an act makes the questions in flight useless.
            if (!pending_.empty() && pending_.front()->answered()) {
                if (takeAnswer() == Step::stop) break;
                continue;
            }
            // Half the usual answer time, but not under minGapMS. At the starting latency of 350
            // ms the half is 175 ms.
            const double gap = latency_ * 0.5 >= minGapMS ? latency_ * 0.5 / 1000 : minGapMS / 1000;
            // The deadline stops new looks only. Questions already asked are still waited for, and
            // may still lead to an act.
            if (t < deadline_ && pending_.size() <= depth - 1 && freshAfter_ <= t && t - lastLook_ >= gap) {
                if (lookAndAsk(t) == Step::stop) break;
                continue;
            }
            if (t >= deadline_ && pending_.empty()) break;
            // A false return leaves the loop; whether that counts as stopped is settled below by
            // the token.
            if (!Waits::sleep(3, host_.cancel.get(), *host_.sleeper)) break;
        }
        if (host_.cancelled()) report_.stopped = true;
        return finish();
    }

private:
    enum class Step { next, stop };

    // Cancels without waiting, so the loop can go on at once. The questions move to dropped_,
    // which keeps them alive for their threads until finish() joins them.
    void drop() {
        for (auto& p : pending_) {
            p->cancel->cancel("dropped");
            dropped_.push_back(p);
        }
        report_.stale += std::int64_t(pending_.size());
        pending_.clear();
    }

    LiveReport finish() {
        drop();
        // Each question ends once its token is cancelled; the loop waits for them so none outlives its host.
        for (auto& p : dropped_) {
            p->cancel->cancel("the loop ended");
            if (p->asker.joinable()) p->asker.join();
        }
        // Taken after the joins, so it includes the wait for the last threads.
        report_.seconds = host_.now() - start_;
        return std::move(report_);
    }

    // The oldest question's answer: counted, and acted on when it calls for it.
    Step takeAnswer() {
        auto current = pending_.front();
        pending_.pop_front();
        // Even an answered question has a thread left to join, and after a timeout that thread may
        // still be asking.
        dropped_.push_back(current);
        // Relies on run() having seen an answer at the front.
        auto [answer, finishedAt] = *current->answered();
        const double ms = (finishedAt - current->started) * 1000;
        report_.questionMS.push_back(ms);
        // A running average that leans on the past: one answer of 1000 ms moves 350 to 545.
        // Timeouts and failures count too.
        latency_ = 0.7 * latency_ + 0.3 * ms;
        // Such a picture may show the screen from before the last act took effect, so its answer
        // is not used.
        if (current->takenAt < freshAfter_) {
            ++report_.stale;
            return Step::next;
        }
        ++report_.looks;
        if (!answer.text) {
            // Counts failures in a row, as one good answer sets it back to 0. The failure set here
            // ends the run at the loop's next turn.
            if (++failures_ >= maxErrors)
                report_.failure = named("@NAME@ could not ask about the picture: ") + answer.failure;
            return Step::next;
        }
        failures_ = 0;
        // Gathered before the current picture is stored below; compared with itself, a place would
        // always seem still.
        std::vector<LivePicture> earlier = baseline_;
        if (previous_) earlier.push_back(*previous_);
        // The first answered picture joins the one from before the loop as a lasting baseline,
        // while previous_ moves on with each answer.
        if (!answeredBaseline_) {
            baseline_.push_back(current->pic);
            answeredBaseline_ = true;
        }
        previous_ = current->pic;

        std::optional<Point> target;  // screenshot pixels; none for a key
        const bool act = key_ ? keyAnswer(*answer.text) : placeAnswer(*answer.text, *current, earlier, target);
        if (!act) return Step::next;
        return actOn(*current, target);
    }

    // Whether a yes-or-no answer calls for the key: a yes, once each time
    // the thing shows unless the key is repeated while it holds.
    bool keyAnswer(const std::string& text) {
        const auto yes = LiveQuestions::parseYes(text);
        // Without again, the answers yes, yes, no, yes give a press, a same, an absent and a
        // second press. actOn() disarms after the press and the no arms it again.
        if (yes == true && (spec_.again || armed_)) return true;
        if (yes == true) {
            ++report_.same;
            armed_ = false;
        } else {
            // An answer that can't be read lands here as well and arms the key like a no.
            ++report_.absent;
            armed_ = true;
        }
        return false;
    }

    // Whether the place an answer points at calls for acting there (`target`,
    // in screenshot pixels): not when it is still what it was, or where the
    // last act was and unchanged since.
    bool placeAnswer(const std::string& text, const Pending& current, const std::vector<LivePicture>& earlier,
                     std::optional<Point>& target) {
        const auto place = ToviCore::Pointing::parse(text);
        if (!place) {
            ++report_.absent;
            // The thing went away, so when it next shows in the same place it counts as new.
            lastAct_.reset();
            return false;
        }
        const LivePicture& pic = current.pic;
        const ToviCore::ScreenMap& map = current.look.map;
        // Guards the division below against a width of 0.
        const double fullW = pic.fullWidth < 2 ? 1 : double(pic.fullWidth);
        const double fullH = pic.fullHeight < 2 ? 1 : double(pic.fullHeight);
        // From fractions of the crop to full picture pixels, then to screenshot pixels. With a
        // crop at x 1280, 640 wide, of a picture 2560 wide and a map 1280 wide, a place of 0.5
        // gives (1280 + 320) / 2560 * 1280 = 800.
        const Point screen{(pic.crop.x + pic.crop.w * place->x) / fullW * double(map.imageWidth),
                           (pic.crop.y + pic.crop.h * place->y) / fullH * double(map.imageHeight)};
        target = screen;
        const double near = nearFraction * double(std::max(map.imageWidth, map.imageHeight));
        // With again, a found place is enough, and neither its past nor the last act matters.
        if (spec_.again) return true;
        // With no earlier picture of this size the place counts as still, so a first answer
        // without a picture from before the loop does not act.
        if (still(*place, pic, earlier)) {
            ++report_.still;
            return false;
        }
        if (lastAct_ && std::hypot(screen.x - lastAct_->point.x, screen.y - lastAct_->point.y) <= near) {
            auto now = patch(pic, *place);
            // The first look after the act, and those within the settle window, renew the
            // reference, so changes caused by the click itself are not taken for a new thing.
            if (!lastAct_->reference || current.takenAt <= lastAct_->endedAt + settleWindowMS / 1000) {
                ++report_.same;
                lastAct_->reference = now;
                return false;
            }
            // Compared with the settled reference, not with the look before it; the reference is
            // left as it is.
            if (PictureThumb::differ(lastAct_->reference, now)) return true;
            ++report_.same;
            return false;
        }
        return true;
    }

    // The act, through the host; the questions in flight are dropped after it.
    Step actOn(const Pending& current, const std::optional<Point>& target) {
        const double a = host_.now();
        // Gets the look that the answer was about, not the newest one, since the target was worked
        // out from that look's map.
        const LiveAct result = host_.act(target, current.look);
        if (result.kind == LiveAct::Kind::stopped) {
            report_.stopped = true;
            return Step::stop;
        }
        if (result.kind == LiveAct::Kind::failed) {
            report_.failure = result.reason;
            return Step::stop;
        }
        const double e = host_.now();
        report_.actMS.push_back((e - a) * 1000);
        ++report_.acted;
        report_.delaysMS.push_back((e - current.takenAt) * 1000);
        // The pictures in flight were taken before the act. current stays valid, as takeAnswer()
        // holds it.
        drop();
        if (!key_ && target) lastAct_ = LastAct{*target, e, std::nullopt};
        armed_ = false;
        // Lifts the gap between looks, so that freshAfter_ alone decides when the next one comes.
        lastLook_ = never;
        freshAfter_ = e + freshAfterActMS / 1000;
        return Step::next;
    }

    // A new look, asked about on a thread of its own.
    Step lookAndAsk(double t) {
        // Set before the look is taken, so gaps run from start to start and a slow look doesn't
        // lengthen them.
        lastLook_ = t;
        const double l0 = host_.now();
        auto look = host_.look();
        if (!look || !look->screenshot || look->screenshot->jpeg.empty()) {
            // A cancel can also leave the look without a picture, and that is reported as a stop,
            // not a failure.
            if (host_.cancelled())
                report_.stopped = true;
            else
                report_.failure = named("@NAME@ could not take a picture of the screen.");
            return Step::stop;
        }
        const double l1 = host_.now();
        report_.lookMS.push_back((l1 - l0) * 1000);
        auto pic = LivePicture::prepare(look->screenshot->jpeg, report_.region, maxEdge, quality_);
        report_.prepareMS.push_back((host_.now() - l1) * 1000);
        if (!pic) {
            report_.failure = named("@NAME@ could not read the picture of the screen.");
            return Step::stop;
        }
        auto p = std::make_shared<Pending>();
        p->takenAt = t;
        p->look = std::move(*look);
        p->pic = std::move(*pic);
        p->started = host_.now();
        // The fields above must be set before the thread starts and left alone afterwards, since
        // it reads them without the lock. The plain pointer is good because pending_ or dropped_
        // holds the object until the join. An exception leaving the thread would end the program,
        // hence the catch of everything around the ask.
        p->asker = std::thread([p = p.get(), host = host_, question = question_, schema = schema_] {
            Pending::Answer a;
            try {
                a.text = host.ask(question, p->pic.jpeg, schema, p->cancel);
            } catch (...) {
                a.failure = PictureQuestions::failure(std::current_exception());
            }
            p->answer(std::move(a), host.now());
            // Comes after the answer is stored, so a loop woken by it finds the answer there.
            host.sleeper->notify();
        });
        pending_.push_back(std::move(p));
        return Step::next;
    }

    // Any time minus this is infinite and any time is later, so both the gap and the freshness
    // check pass.
    static constexpr double never = -std::numeric_limits<double>::infinity();

    const ToviCore::EachSpec& spec_;
    const LiveHost& host_;
    const double quality_;
    const bool key_;
    std::string question_;
    std::string schema_;
    double start_ = 0;
    double deadline_ = 0;
    LiveReport report_;
    std::vector<LivePicture> baseline_;
    std::optional<LivePicture> previous_;
    std::optional<LastAct> lastAct_;
    // In milliseconds, while the clock times beside it are in seconds.
    double latency_ = 350;
    double lastLook_ = never, freshAfter_ = never;
    int failures_ = 0;
    bool armed_ = true, answeredBaseline_ = false;
    std::deque<std::shared_ptr<Pending>> pending_;
    // Grows through the run, since questions leave it only when the Watch goes.
    std::vector<std::shared_ptr<Pending>> dropped_;
};

}  // namespace

LiveReport run(const ToviCore::EachSpec& spec, const LiveHost& host, double quality,
               const std::optional<std::string>& before) {
    return Watch(spec, host, quality).run(before);
}

// The flag is true only when something was done and no failure followed; a run that found nothing
// gives false with its reason.
std::pair<bool, std::string> outcome(const ToviCore::EachSpec& spec, const LiveReport& report) {
    const bool key = spec.act.isKey();
    const std::string q = curly(spec.words);
    const std::string span = seconds(report.seconds);
    const std::string looked = "looked " + std::to_string(report.looks) + " time" + (report.looks == 1 ? "" : "s");
    std::string what;
    if (const auto* k = std::get_if<ToviCore::EachSpec::KeyAct>(&spec.act.value))
        what = "pressed " + k->combo + " when " + q;
    else if (const auto* c = std::get_if<ToviCore::EachSpec::ClickAct>(&spec.act.value))
        what = std::string(c->button == ToviCore::MouseButton::right ? "right-clicked "
                           : c->count == 2                           ? "double-clicked "
                                                                     : "clicked ") +
               q;
    std::vector<std::string> parts;
    bool ok = false;
    if (report.acted >= 1) {
        std::string text = what + " " + times(report.acted, "once", " times") + " in " + span + " (" + looked;
        // Two acts in 9 looks over 12.34 s, with 4 absent and 1 still, read: 2 times in 12.3 s
        // (looked 9 times; it was not in the picture 5 of them).
        if (const auto missed = report.absent + report.still; missed > 0)
            text += std::string(key ? "; it was not so " : "; it was not in the picture ") + std::to_string(missed) +
                    " of them";
        parts.push_back(text + ")");
        if (report.failure) parts.push_back("then it ended: " + *report.failure);
        ok = !report.failure;
    } else if (report.failure) {
        parts.push_back(*report.failure);
    } else if (!report.stopped) {
        std::string text = q + (key ? " was not so in " : " was not in the picture in ") +
                           std::to_string(report.looks) + " looks over " + span;
        std::vector<std::string> notes;
        if (report.same > 0) notes.push_back(std::to_string(report.same) + " looks saw only what was clicked before");
        if (report.still > 0)
            notes.push_back(std::to_string(report.still) +
                            " looks found only something that had not changed since before the loop: if that is it, "
                            "it does not come and go, so act on it without each");
        if (!notes.empty()) {
            text += " (";
            for (std::size_t i = 0; i < notes.size(); ++i) text += (i ? "; " : "") + notes[i];
            text += ")";
        }
        parts.push_back(text + (key ? ": nothing was pressed" : ": nothing was clicked"));
    }
    if (report.stopped) parts.push_back("stopped by the person");
    std::string message;
    for (std::size_t i = 0; i < parts.size(); ++i) message += (i ? "; " : "") + parts[i];
    return {ok, message};
}

}  // namespace ToviAgent::LiveLoop
