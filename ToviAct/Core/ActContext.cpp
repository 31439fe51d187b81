/*
 * Keeps the mutable state of one action behind a single mutex, so that helpers on several threads
 * can share it. Each accessor holds the lock just for its own read or write and hands back a copy,
 * so no caller keeps a reference into guarded data. Looking into a cache and filling it are two
 * separate locked calls: two threads may both find it absent and both fill it, and the later store
 * wins.
 */
#include "ToviAct/Core/ActContext.h"

#include <utility>

namespace ToviAct {

// A null token is replaced by a fresh one, so the action can be cancelled and cancel can be
// dereferenced without a check.
ActContext::ActContext(std::shared_ptr<ToviCore::CancelToken> cancelToken, std::optional<std::int32_t> companion)
    : cancel(cancelToken ? std::move(cancelToken) : ToviCore::CancelToken::make()), companionPID(companion) {}

void ActContext::addNote(std::string text) {
    std::lock_guard<std::mutex> guard(lock_);
    notes_.push_back(std::move(text));
}

std::vector<std::string> ActContext::notes() const {
    std::lock_guard<std::mutex> guard(lock_);
    return notes_;
}

bool ActContext::pasteItem() const {
    std::lock_guard<std::mutex> guard(lock_);
    return pasteItem_;
}

void ActContext::setPasteItem(bool on) {
    std::lock_guard<std::mutex> guard(lock_);
    pasteItem_ = on;
}

std::optional<std::int32_t> ActContext::pid() const {
    std::lock_guard<std::mutex> guard(lock_);
    return pid_;
}

void ActContext::setPID(std::int32_t pid) {
    std::lock_guard<std::mutex> guard(lock_);
    pid_ = pid;
}

bool ActContext::clickedAsIs() const {
    std::lock_guard<std::mutex> guard(lock_);
    return clickedAsIs_;
}

void ActContext::setClickedAsIs(bool on) {
    std::lock_guard<std::mutex> guard(lock_);
    clickedAsIs_ = on;
}

std::optional<std::vector<Desktop::WindowRow>> ActContext::windows() const {
    std::lock_guard<std::mutex> guard(lock_);
    return windows_;
}

void ActContext::setWindows(std::vector<Desktop::WindowRow> rows) {
    std::lock_guard<std::mutex> guard(lock_);
    windows_ = std::move(rows);
}

std::optional<std::vector<ToviPlatform::RunningApplication>> ActContext::apps() const {
    std::lock_guard<std::mutex> guard(lock_);
    return apps_;
}

void ActContext::setApps(std::vector<ToviPlatform::RunningApplication> apps) {
    std::lock_guard<std::mutex> guard(lock_);
    apps_ = std::move(apps);
}

// Outer empty: not read yet. Outer set with inner empty: read, and no app had focus.
std::optional<std::optional<std::int32_t>> ActContext::focused() const {
    std::lock_guard<std::mutex> guard(lock_);
    return focused_;
}

// An empty pid is stored as a value, so the outer optional becomes set and the answer "no app" is
// cached too.
void ActContext::setFocused(std::optional<std::int32_t> pid) {
    std::lock_guard<std::mutex> guard(lock_);
    focused_ = pid;
}

// Drops just what was read from the desktop; the notes, the pid and the flags describe the action
// and stay.
void ActContext::invalidateCaches() {
    std::lock_guard<std::mutex> guard(lock_);
    windows_.reset();
    apps_.reset();
    focused_.reset();
}

}  // namespace ToviAct
