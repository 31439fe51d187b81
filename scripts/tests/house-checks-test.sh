#!/usr/bin/env bash
# Plants one breach of each house rule in a small tree of its own and checks
# that scripts/house-checks finds it, and that the clean tree passes.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
checks="$here/../house-checks"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

clean() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/ToviKit/Coordinator/tests" "$work/tree/ToviPlatform/Text" "$work/tree/docs"
  cat >"$work/tree/ToviKit/Coordinator/Ok.cpp" <<'CPP'
// Lanternfly in a comment is fine.
#include "ToviPlatform/Text/AssistantName.h"
void f() {
    try { g(); } catch (...) {}  // the tone is only a courtesy
    // nothing to tell: the socket is closing anyway
    try { h(); } catch (...) {}
    auto s = ToviPlatform::AssistantName::named("@NAME@ stopped.");
    /* "Lanternfly" in a block comment */
}
CPP
  printf 'auto name = "Lanternfly";\n' >"$work/tree/ToviPlatform/Text/AssistantName.h"
  printf 'EXPECT_EQ(text, "Lanternfly stopped.");\n' >"$work/tree/ToviKit/Coordinator/tests/OkTests.cpp"
  printf '| a | b |\n| --- | --- |\n| `x|y` | %s |\n' "$(head -c 900 /dev/zero | tr '\0' 'w')" >"$work/tree/docs/ok.md"
}

expect() {  # expect RULE FILE LINE...: the planted tree fails on RULE
  local rule="$1" file="$2"
  shift 2
  mkdir -p "$(dirname "$work/tree/$file")"
  printf '%s\n' "$@" >>"$work/tree/$file"
  if out="$("$checks" --root "$work/tree" 2>&1)"; then
    echo "house-checks passed a tree with a planted $rule in $file" >&2
    exit 1
  fi
  if ! grep -q "^house-checks: $rule $file:" <<<"$out"; then
    echo "house-checks did not name the planted $rule in $file:" >&2
    echo "$out" >&2
    exit 1
  fi
  clean
}

clean
"$checks" --root "$work/tree" >/dev/null || { echo "house-checks failed the clean tree" >&2; "$checks" --root "$work/tree"; exit 1; }
expect merge-marker docs/notes.md 'text' '<<<<<<< HEAD' 'more'
expect merge-marker ToviKit/Coordinator/Ok.cpp '>>>>>>> branch'
expect merge-marker docs/ok.md '>>>MANUAL'
expect table-cell docs/ok.md "| long | $(head -c 1001 /dev/zero | tr '\0' 'w') |"
expect empty-catch ToviKit/Coordinator/Bad.cpp 'void f() {' '    g();' '    try { h(); } catch (...) {}' '}'
expect name-literal ToviKit/Coordinator/Bad.cpp 'auto s = std::string("Lanternfly stopped.");'
expect name-literal tools/lanternfly/main.cpp 'puts("Welcome to Lanternfly");'
expect name-literal ToviUI/Views/qml/Bar.qml 'Label { text: "Open Lanternfly" }  // a comment may say Lanternfly'
# Unreached functions: a small tree of its own, built by CMake as the project is
# (static libraries, the six programs, a dev tool, a test), with one plant of each
# kind the check must find.
uncalled() {
  local tree="$work/tree" build="$work/build"
  rm -rf "$tree"
  mkdir -p "$tree/ToviCore/Fast" "$tree/ToviCore/Lib/tests" "$tree/ToviUI/Views/qml" "$tree/tools/devtool" "$tree/scripts" "$tree/programs"
  cat >"$tree/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(Planted CXX)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
find_package(Qt6 REQUIRED COMPONENTS Core)
set(CMAKE_AUTOMOC ON)
add_library(ToviCore STATIC ToviCore/Lib/Parts.cpp ToviCore/Lib/Sources.cpp ToviCore/Lib/Orphan.cpp
            ToviCore/Fast/Fast.cpp ToviUI/Views/Bridge.h ToviUI/Views/Bridge.cpp)
# Optimised: its calls to its own folder's inline functions leave no trace.
set_source_files_properties(ToviCore/Fast/Fast.cpp PROPERTIES COMPILE_OPTIONS -O2)
target_include_directories(ToviCore PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(ToviCore PUBLIC Qt6::Core)
add_executable(lanternfly programs/lanternfly.cpp)
target_link_libraries(lanternfly ToviCore)
foreach(name lanternfly-app lanternfly-voice lanternfly-server lanternfly-settings lanternfly-account)
  add_executable(${name} programs/empty.cpp)
endforeach()
add_executable(tovi-devtool tools/devtool/main.cpp)
target_link_libraries(tovi-devtool ToviCore)
add_executable(ToviCore_tests ToviCore/Lib/tests/PartsTests.cpp)
target_link_libraries(ToviCore_tests ToviCore)
CMAKE
  cat >"$tree/ToviCore/Lib/Parts.h" <<'CPP'
#pragma once
#include <string>
#include <utility>
#include <vector>
namespace ToviCore {
struct Parts {
    int used() const;
    int unused() const;
    int inlineUnused() const { return 3; }
    // Overloads: a program calls the first only.
    int parse(int value) const;
    int parse(const std::string& text) const;
    int toolOnly() const;
    int testOnly() const;
    int testHook() const;
    int hookNobodyTests() const;
    int reachedButListed() const;
    int fromOrphan() const;
    bool operator==(const Parts& other) const;
    bool operator<(const Parts& other) const;
};
// A template and a constexpr function no code uses, though their words are everywhere.
template <class T>
T first(const std::vector<T>& items) {
    return items.front();
}
constexpr int twice(int v) { return 2 * v; }
int listedDead();
int onlyFromDead();
int usedPair(const std::pair<int, int>& p);
}  // namespace ToviCore
CPP
  cat >"$tree/ToviCore/Lib/Parts.cpp" <<'CPP'
#include "ToviCore/Lib/Parts.h"
#include <iterator>
namespace ToviCore {
namespace {
constexpr int kSizes[] = {1, 2};
static_assert(std::size(kSizes) == 2);  // no declaration of its own
int localUsed(int v) { return v + 1; }           // called in this section only: no relocation
int localCallback(int v) { return v * 3; }       // its address taken in this section
int localHelper(int v) { return v - 1; }         // called only by an unreached function
int (*pick(bool odd))(int) { return odd ? localCallback : localUsed; }
}  // namespace
int Parts::used() const { return localUsed(1) + pick(true)(2) + parse(3) + (*this < *this ? 1 : 0); }
int Parts::unused() const { return localHelper(2); }
int Parts::parse(int value) const { return value; }
int Parts::parse(const std::string& text) const { return static_cast<int>(text.size()); }
int Parts::toolOnly() const { return 6; }
int Parts::testOnly() const { return 7; }
int Parts::testHook() const { return 8; }
int Parts::hookNobodyTests() const { return 9; }
int Parts::reachedButListed() const { return 10; }
int Parts::fromOrphan() const { return 11; }
bool Parts::operator==(const Parts&) const { return true; }
bool Parts::operator<(const Parts&) const { return false; }
int onlyFromDead() { return 12; }
int listedDead() { return onlyFromDead(); }
// "first" and "twice" as words, "first" called as another function.
int usedPair(const std::pair<int, int>& p) {
    const auto first = [](int v) { return v; };
    return first(p.first) + p.second;
}
}  // namespace ToviCore
CPP
  cat >"$tree/ToviCore/Lib/Sources.h" <<'CPP'
#pragma once
namespace ToviCore {
struct Source {
    virtual ~Source() = default;
    virtual int capture() = 0;
};
// Built by the program: its override is reached through the vtable.
struct Microphone : Source {
    Microphone();
    int capture() override;
};
// Built by a test only: neither its constructor nor its override is reached.
struct Camera : Source {
    Camera();
    ~Camera() override;
    int capture() override;
};
// A test's double: the list names all its members at once.
struct Fake : Source {
    Fake();
    int capture() override;
    int knob() const;
};
// Destroyed by a program but never built: the camera's destructor refers to its vtable.
struct Holder {
    ~Holder();
    Camera camera;
};
}  // namespace ToviCore
CPP
  cat >"$tree/ToviCore/Lib/Sources.cpp" <<'CPP'
#include "ToviCore/Lib/Sources.h"
namespace ToviCore {
Microphone::Microphone() = default;
int Microphone::capture() { return 1; }
Camera::Camera() = default;
Camera::~Camera() = default;
int Camera::capture() { return 2; }
Holder::~Holder() = default;
Fake::Fake() = default;
int Fake::capture() { return 3; }
int Fake::knob() const { return 4; }
}  // namespace ToviCore
CPP
  cat >"$tree/ToviCore/Fast/Fast.h" <<'CPP'
#pragma once
namespace ToviCore {
inline int fastStep(int v) { return v * 7 + 1; }
int fast(int v);
}  // namespace ToviCore
CPP
  cat >"$tree/ToviCore/Fast/Fast.cpp" <<'CPP'
#include "ToviCore/Fast/Fast.h"
namespace ToviCore {
int fast(int v) { return fastStep(v) + fastStep(v + 1); }
}  // namespace ToviCore
CPP
  cat >"$tree/ToviCore/Lib/Orphan.cpp" <<'CPP'
#include "ToviCore/Lib/Parts.h"
// An archive member no link pulls in: its static constructor never runs.
namespace ToviCore {
int orphanCaller() { return Parts().fromOrphan(); }
const int orphanValue = orphanCaller();
}  // namespace ToviCore
CPP
  cat >"$tree/ToviUI/Views/Bridge.h" <<'CPP'
#pragma once
#include <QObject>
namespace ToviUI {
class Bridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
public:
    Q_INVOKABLE void open();
    QString title() const;
    void stop();  // neither invokable nor a property's: the view's "stop" does not call it
signals:
    void titleChanged();
};
// Never built: its table is referred to (qobject_cast) but none of its members is reached.
class Unbuilt : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void poke();
};
}  // namespace ToviUI
CPP
  cat >"$tree/ToviUI/Views/Bridge.cpp" <<'CPP'
#include "ToviUI/Views/Bridge.h"
namespace ToviUI {
void Bridge::open() {}
QString Bridge::title() const { return QStringLiteral("stop"); }
void Bridge::stop() {}
void Unbuilt::poke() {}
}  // namespace ToviUI
CPP
  printf 'import QtQuick\nItem { Component.onCompleted: { bridge.stop(); bridge.poke() } }\n' >"$tree/ToviUI/Views/qml/View.qml"
  cat >"$tree/programs/lanternfly.cpp" <<'CPP'
#include "ToviCore/Fast/Fast.h"
#include "ToviCore/Lib/Parts.h"
#include "ToviCore/Lib/Sources.h"
#include "ToviUI/Views/Bridge.h"
int main() {
    ToviCore::Parts parts;
    ToviCore::Microphone microphone;
    ToviCore::Source* source = &microphone;
    ToviCore::Holder* holder = nullptr;
    if (holder) holder->~Holder();
    ToviUI::Bridge bridge;
    QObject* object = &bridge;
    const bool unbuilt = qobject_cast<ToviUI::Unbuilt*>(object) != nullptr;
    return parts.used() + parts.reachedButListed() + source->capture() + ToviCore::usedPair({1, 2}) + unbuilt +
           ToviCore::fast(2);
}
CPP
  printf 'int main() { return 0; }\n' >"$tree/programs/empty.cpp"
  printf '#include "ToviCore/Lib/Parts.h"\nint main() { return ToviCore::Parts().toolOnly(); }\n' >"$tree/tools/devtool/main.cpp"
  cat >"$tree/ToviCore/Lib/tests/PartsTests.cpp" <<'CPP'
#include "ToviCore/Lib/Parts.h"
#include "ToviCore/Lib/Sources.h"
int main() {
    ToviCore::Parts parts;
    ToviCore::Camera camera;
    ToviCore::Fake fake;
    return parts.testOnly() + parts.testHook() + camera.capture() + (parts == parts) + fake.knob();
}
CPP
  cat >"$tree/scripts/uncalled-functions.txt" <<'LIST'
## A hook a test needs: to read what the test checks
ToviCore::Parts::testHook
ToviCore::Parts::hookNobodyTests
ToviCore::Fake::*
ToviCore::Microphone::*
## An interface the Parts keep
ToviCore::listedDead
ToviCore::Parts::reachedButListed
ToviCore::Parts::goneLongAgo
LIST
  cmake -S "$tree" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 >"$work/cmake.log" 2>&1 &&
    cmake --build "$build" -j 2 >>"$work/cmake.log" 2>&1 ||
    { echo "the planted tree did not build:" >&2; cat "$work/cmake.log" >&2; exit 1; }
  if out="$("$checks" --root "$tree" --uncalled "$build" 2>&1)"; then
    echo "house-checks passed a tree with unreached functions" >&2
    exit 1
  fi
  # Each kind: a function only dead code calls; a view-named member that is no
  # invokable; an overload; a template and a constexpr function; constructors,
  # overrides, operators and file-local functions; callers that are no program.
  for key in 'ToviCore::onlyFromDead' 'ToviUI::Bridge::stop' 'ToviCore::Parts::parse(const std::string&) const' \
    'ToviCore::first' 'ToviCore::twice' 'ToviCore::Camera::Camera' 'ToviCore::Camera::capture' \
    'ToviCore::Parts::operator==' 'ToviCore::localHelper' 'ToviUI::Unbuilt::poke' 'ToviCore::Parts::toolOnly' \
    'ToviCore::Parts::testOnly' 'ToviCore::Parts::fromOrphan' 'ToviCore::Parts::unused' \
    'ToviCore::Parts::inlineUnused'; do
    grep -qF "uncalled " <<<"$(grep -F ": $key: no program reaches it" <<<"$out")" ||
      { echo "house-checks did not name the unreached $key:" >&2; echo "$out" >&2; exit 1; }
  done
  for key in 'ToviCore::Parts::reachedButListed is listed in scripts/uncalled-functions.txt but a program reaches' \
    'ToviCore::Parts::goneLongAgo is listed in scripts/uncalled-functions.txt but no product function' \
    'ToviCore::Parts::hookNobodyTests is listed as a hook a test needs' \
    'ToviCore::Microphone::* is listed in scripts/uncalled-functions.txt but a program reaches'; do
    grep -qF "$key" <<<"$out" || { echo "house-checks did not find: $key" >&2; echo "$out" >&2; exit 1; }
  done
  # Reached: through main, the vtable, moc's table, a file-local call or address, an overload, an operator.
  for key in 'ToviCore::Parts::used:' 'ToviCore::Parts::parse(int) const:' 'ToviCore::Microphone::capture: no' \
    'ToviCore::localUsed' 'ToviCore::localCallback' 'ToviUI::Bridge::open' 'ToviUI::Bridge::title' \
    'ToviCore::Parts::operator<' 'ToviCore::usedPair' 'ToviCore::listedDead:' 'ToviCore::Parts::testHook' \
    'ToviCore::Fake::' 'ToviCore::fastStep' 'std::size'; do
    if grep -qF "$key" <<<"$out"; then
      echo "house-checks named $key, which a program reaches or the list keeps:" >&2
      echo "$out" >&2
      exit 1
    fi
  done
}
if command -v cmake >/dev/null && command -v ninja >/dev/null && command -v ctags >/dev/null; then
  uncalled
else
  echo "house-checks: the unreached-function plants need cmake, ninja and ctags" >&2
  exit 1
fi
echo "house-checks: every planted breach found"
