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
        if (auto box = LiveQuestions::parseBox(answer, 0.03)) return {box, std::nullopt};
        return {std::nullopt,
                curly(words) + " was not found in the picture of the screen, so there was nothing to watch."};
    } catch (...) {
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
    double takenAt = 0;
    ToviCore::Observation look;
    LivePicture pic;
    double started = 0;
    std::shared_ptr<ToviCore::CancelToken> cancel = ToviCore::CancelToken::make();
    std::thread asker;

    struct Answer {
        std::optional<std::string> text;
        std::string failure;  // when there is no text
    };

    bool answer(Answer a, double at) {
        std::lock_guard guard(lock_);
        if (answer_) return false;
        answer_ = std::move(a);
        finishedAt_ = at;
        return true;
    }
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
    const double r = std::max(nearFraction * double(std::max(pic.fullWidth, pic.fullHeight)) * w / c, 3.0);
    const double x1 = std::max(std::floor(place.x * w - r), 0.0), y1 = std::max(std::floor(place.y * h - r), 0.0);
    const double x2 = std::min(std::ceil(place.x * w + r), w), y2 = std::min(std::ceil(place.y * h + r), h);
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
        if (e.image.width() != picture.image.width() || e.image.height() != picture.image.height()) continue;
        const auto then = patch(e, place);
        if (now && then) {
            if (now->size() == then->size() && PictureThumb::differ(now, then)) return false;
        } else if (now.has_value() != then.has_value()) {
            return false;
        }
    }
    return true;
}

LiveReport run(const ToviCore::EachSpec& spec, const LiveHost& host, double quality,
               const std::optional<std::string>& before) {
    LiveReport report;
    const bool key = spec.act.isKey();
    if (spec.region) {
        auto [rect, message] = findRegion(*spec.region, host);
        if (!rect) {
            report.failure = message;
            return report;
        }
        report.region = rect;
    }
    const std::string question = key ? "Look at the picture. Is this true in it: " + spec.words +
                                           "\nAnswer with JSON {\"yes\":true} or {\"yes\":false}."
                                     : ToviCore::Pointing::question(spec.words);
    const std::string schema =
        key ? R"({"type":"object","properties":{"yes":{"type":"boolean"}},"required":["yes"],"additionalProperties":false})"
            : ToviCore::Pointing::schema();
    const double start = host.now();
    const double deadline = start + spec.seconds;
    std::vector<LivePicture> baseline;
    if (before)
        if (auto pic = LivePicture::prepare(*before, report.region, maxEdge, quality))
            baseline.push_back(std::move(*pic));
    std::optional<LivePicture> previous;
    std::optional<LastAct> lastAct;
    double latency = 350;
    const double never = -std::numeric_limits<double>::infinity();
    double lastLook = never, freshAfter = never;
    int failures = 0;
    bool armed = true, answeredBaseline = false;
    std::deque<std::shared_ptr<Pending>> pending;
    std::vector<std::shared_ptr<Pending>> dropped;

    auto drop = [&] {
        for (auto& p : pending) {
            p->cancel->cancel("dropped");
            dropped.push_back(p);
        }
        report.stale += std::int64_t(pending.size());
        pending.clear();
    };
    auto finish = [&] {
        drop();
        // Each question ends once its token is cancelled; the loop waits for them so none outlives its host.
        for (auto& p : dropped) {
            p->cancel->cancel("the loop ended");
            if (p->asker.joinable()) p->asker.join();
        }
        report.seconds = host.now() - start;
        return report;
    };

    if (host.cancelled()) {
        report.stopped = true;
        return finish();
    }
    while (!host.cancelled()) {
        if (report.acted >= spec.times || report.failure) break;
        const double t = host.now();
        if (!pending.empty()) {
            auto& oldest = *pending.front();
            if (!oldest.answered() && (t - oldest.started) * 1000 > questionTimeoutMS)
                oldest.answer({std::nullopt, "The model took too long to answer."}, t);
        }
        if (!pending.empty() && pending.front()->answered()) {
            auto current = pending.front();
            pending.pop_front();
            dropped.push_back(current);
            auto [answer, finishedAt] = *current->answered();
            const double ms = (finishedAt - current->started) * 1000;
            report.questionMS.push_back(ms);
            latency = 0.7 * latency + 0.3 * ms;
            if (current->takenAt < freshAfter) {
                ++report.stale;
                continue;
            }
            ++report.looks;
            if (!answer.text) {
                if (++failures >= maxErrors)
                    report.failure = named("@NAME@ could not ask about the picture: ") + answer.failure;
                continue;
            }
            failures = 0;
            std::vector<LivePicture> earlier = baseline;
            if (previous) earlier.push_back(*previous);
            if (!answeredBaseline) {
                baseline.push_back(current->pic);
                answeredBaseline = true;
            }
            previous = current->pic;

            std::optional<Point> target;  // screenshot pixels; none for a key
            bool act = false;
            if (key) {
                const auto yes = LiveQuestions::parseYes(*answer.text);
                if (yes == true && (spec.again || armed)) {
                    act = true;
                } else if (yes == true) {
                    ++report.same;
                    armed = false;
                } else {
                    ++report.absent;
                    armed = true;
                }
            } else if (auto place = ToviCore::Pointing::parse(*answer.text); !place) {
                ++report.absent;
                lastAct.reset();
            } else {
                const LivePicture& pic = current->pic;
                const ToviCore::ScreenMap& map = current->look.map;
                const double fullW = pic.fullWidth < 2 ? 1 : double(pic.fullWidth);
                const double fullH = pic.fullHeight < 2 ? 1 : double(pic.fullHeight);
                const Point screen{(pic.crop.x + pic.crop.w * place->x) / fullW * double(map.imageWidth),
                                   (pic.crop.y + pic.crop.h * place->y) / fullH * double(map.imageHeight)};
                target = screen;
                const double near = nearFraction * double(std::max(map.imageWidth, map.imageHeight));
                if (spec.again) {
                    act = true;
                } else if (still(*place, pic, earlier)) {
                    ++report.still;
                } else if (lastAct && std::hypot(screen.x - lastAct->point.x, screen.y - lastAct->point.y) <= near) {
                    auto now = patch(pic, *place);
                    if (!lastAct->reference || current->takenAt <= lastAct->endedAt + settleWindowMS / 1000) {
                        ++report.same;
                        lastAct->reference = now;
                    } else if (PictureThumb::differ(lastAct->reference, now)) {
                        act = true;
                    } else {
                        ++report.same;
                    }
                } else {
                    act = true;
                }
            }
            if (!act) continue;
            const double a = host.now();
            const LiveAct result = host.act(target, current->look);
            if (result.kind == LiveAct::Kind::stopped) {
                report.stopped = true;
                break;
            }
            if (result.kind == LiveAct::Kind::failed) {
                report.failure = result.reason;
                break;
            }
            const double e = host.now();
            report.actMS.push_back((e - a) * 1000);
            ++report.acted;
            report.delaysMS.push_back((e - current->takenAt) * 1000);
            drop();
            if (!key && target) lastAct = LastAct{*target, e, std::nullopt};
            armed = false;
            lastLook = never;
            freshAfter = e + freshAfterActMS / 1000;
            continue;
        }
        const double gap = latency * 0.5 >= minGapMS ? latency * 0.5 / 1000 : minGapMS / 1000;
        if (t < deadline && pending.size() <= depth - 1 && freshAfter <= t && t - lastLook >= gap) {
            lastLook = t;
            const double l0 = host.now();
            auto look = host.look();
            if (!look || !look->screenshot || look->screenshot->jpeg.empty()) {
                if (host.cancelled())
                    report.stopped = true;
                else
                    report.failure = named("@NAME@ could not take a picture of the screen.");
                break;
            }
            const double l1 = host.now();
            report.lookMS.push_back((l1 - l0) * 1000);
            auto pic = LivePicture::prepare(look->screenshot->jpeg, report.region, maxEdge, quality);
            report.prepareMS.push_back((host.now() - l1) * 1000);
            if (!pic) {
                report.failure = named("@NAME@ could not read the picture of the screen.");
                break;
            }
            auto p = std::make_shared<Pending>();
            p->takenAt = t;
            p->look = std::move(*look);
            p->pic = std::move(*pic);
            p->started = host.now();
            p->asker = std::thread([p = p.get(), host, question, schema] {
                Pending::Answer a;
                try {
                    a.text = host.ask(question, p->pic.jpeg, schema, p->cancel);
                } catch (...) {
                    a.failure = PictureQuestions::failure(std::current_exception());
                }
                p->answer(std::move(a), host.now());
                host.sleeper->notify();
            });
            pending.push_back(std::move(p));
            continue;
        }
        if (t >= deadline && pending.empty()) break;
        if (!Waits::sleep(3, host.cancel.get(), *host.sleeper)) break;
    }
    if (host.cancelled()) report.stopped = true;
    return finish();
}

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
