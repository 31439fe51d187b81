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
# Uncalled functions: a small tree built into objects of its own.
clean
mkdir -p "$work/tree/ToviCore/Lib" "$work/tree/scripts" "$work/build"
cat >"$work/tree/ToviCore/Lib/Parts.h" <<'CPP'
#pragma once
namespace ToviCore {
struct Parts {
    int used() const;
    int unused() const;
    int inlineUnused() const { return 3; }
    virtual int viaTable() const { return 4; }
    virtual ~Parts() = default;
};
int listed();
}  // namespace ToviCore
CPP
cat >"$work/tree/ToviCore/Lib/Parts.cpp" <<'CPP'
#include "ToviCore/Lib/Parts.h"
namespace ToviCore {
int Parts::used() const { return 1; }
int Parts::unused() const { return 2; }
int listed() { return 5; }
}  // namespace ToviCore
CPP
printf '#include "ToviCore/Lib/Parts.h"\nint main() { return ToviCore::Parts().used(); }\n' >"$work/tree/ToviCore/Lib/main.cpp"
printf '## A hook a test needs\nToviCore::listed\n' >"$work/tree/scripts/uncalled-functions.txt"
entries=""
for source in Parts main; do
  command="c++ -std=c++20 -O0 -fPIC -I$work/tree -o $source.o -c $work/tree/ToviCore/Lib/$source.cpp"
  (cd "$work/build" && $command)
  entries="$entries${entries:+,}{\"directory\": \"$work/build\", \"file\": \"$work/tree/ToviCore/Lib/$source.cpp\", \"command\": \"$command\"}"
done
printf '[%s]\n' "$entries" >"$work/build/compile_commands.json"
if out="$("$checks" --root "$work/tree" --uncalled "$work/build" 2>&1)"; then
  echo "house-checks passed a tree with uncalled functions" >&2
  exit 1
fi
for key in ToviCore::Parts::unused ToviCore::Parts::inlineUnused; do
  grep -q "^house-checks: uncalled ToviCore/Lib/Parts\.[ch]p*:[0-9]*: $key:" <<<"$out" ||
    { echo "house-checks did not name the uncalled $key:" >&2; echo "$out" >&2; exit 1; }
done
if grep -q "Parts::used:\|viaTable\|listed" <<<"$out"; then
  echo "house-checks named a function that is called, reached through a vtable or listed:" >&2
  echo "$out" >&2
  exit 1
fi
echo "house-checks: every planted breach found"
