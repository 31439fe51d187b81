"""The product functions that no product code calls.

Declarations come from universal-ctags over the product's sources; calls
from the relocations of the objects a build made (the ELF relocation tables), which name
every function an object calls, takes the address of or puts in a vtable,
inline ones included (the dev build does not optimise). A QML view calls a
QObject's invokables and reads its properties by name, so a name that a
view spells counts as a call; moc's own tables count for everything else
(a property's reader calls on into other classes). Left out, since no relocation shows their
callers: virtual functions and overrides (reached through a vtable),
constructors, destructors, operators, defaulted or deleted ones, and those
of internal linkage (the compiler warns of those), and members defined in a
class body of a source file (such a class can take internal linkage). A
constexpr function may be called at compile time only, and a template's
instance for a lambda has internal linkage: for those, their name written
elsewhere counts. The objects' ELF tables are read here directly (readelf
takes minutes over the largest ones).

The names kept on purpose are listed in scripts/uncalled-functions.txt,
under headings that give the reason. A function that is reported and not
listed is a breach.
"""
import array
import json
import mmap
import os
import re
import shlex
import struct
import subprocess
from concurrent.futures import ProcessPoolExecutor

LIST = "scripts/uncalled-functions.txt"
IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
PROPERTY = re.compile(r"Q_PROPERTY\s*\(([^)]*)\)")
# A declaration line that makes the function virtual or not a function of its own.
SKIPPED = re.compile(r"\b(virtual|override|final|friend)\b|=\s*(0|default|delete)\s*[;{]|\bQ_SIGNAL\b")
OPERATOR = re.compile(r"(?<![A-Za-z0-9_])operator(?![A-Za-z0-9_])")
CONSTEXPR = re.compile(r"\b(constexpr|consteval)\b")
TEST_PARTS = ("tests",)
TEST_TOPS = ("bench", "fuzz", "ToviTesting")


def is_test(name):
    parts = name.split("/")
    return any(p in TEST_PARTS for p in parts) or parts[0] in TEST_TOPS


def objects(build):
    """Each object of the build as (source relative to the root, object path)."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    found = []
    for entry in entries:
        words = shlex.split(entry["command"]) if "command" in entry else entry["arguments"]
        output = entry.get("output") or (words[words.index("-o") + 1] if "-o" in words else None)
        if output:
            found.append((entry["file"], os.path.join(entry["directory"], output)))
    return found


def _sections(data):
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shnum, shstrndx = struct.unpack_from("<HH", data, 0x3C)
    first = struct.unpack_from("<IIQQQQIIQQ", data, shoff)
    if shnum == 0:
        shnum = first[5]
    if shstrndx == 0xFFFF:
        shstrndx = first[6]
    heads = [struct.unpack_from("<IIQQQQIIQQ", data, shoff + 64 * i) for i in range(shnum)]
    names_at = heads[shstrndx][4]

    def name(h):
        start = names_at + h[0]
        return data[start:data.find(b"\0", start)]

    return heads, name


def relocated(path):
    """The mangled names an object's code and data relocate against (debug
    and unwind tables left out): every function it calls, takes the address
    of or puts in a table, inside the object too."""
    try:
        with open(path, "rb") as f:
            data = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
    except (OSError, ValueError):
        return None
    with data:
        if data[:4] != b"\x7fELF":
            return set()
        heads, name = _sections(data)
        symtab = next((i for i, h in enumerate(heads) if h[1] == 2), None)
        if symtab is None:
            return set()
        sym_off, count, strtab = heads[symtab][4], heads[symtab][5] // 24, heads[heads[symtab][6]][4]
        wanted = set()
        for h in heads:
            if h[1] != 4 or h[6] != symtab:
                continue
            section = name(h)
            if b"debug" in section or b"eh_frame" in section:
                continue
            entries = array.array("Q")
            entries.frombytes(data[h[4]:h[4] + h[5]])
            wanted.update(set(entries[1::3]))
        found = set()
        for index in {info >> 32 for info in wanted}:
            if index == 0 or index >= count:
                continue
            st_name, = struct.unpack_from("<I", data, sym_off + 24 * index)
            start = strtab + st_name
            if data[start:start + 2] == b"_Z":
                found.add(data[start:data.find(b"\0", start)].decode())
        return found


def strip_templates(text):
    out, depth = [], 0
    for c in text:
        if c == "<":
            depth += 1
        elif c == ">" and depth:
            depth -= 1
        elif depth == 0:
            out.append(c)
    return "".join(out)


def key_of(demangled):
    """The qualified name of a demangled function symbol; None for anything else."""
    if demangled.startswith(("vtable for", "typeinfo", "VTT for", "construction vtable", "guard variable",
                             "non-virtual thunk", "virtual thunk", "covariant return thunk", "TLS ", "transaction")):
        return None
    if OPERATOR.search(demangled):
        return None  # operators are not reported, and a lambda's body is one
    text = strip_templates(demangled.replace("[abi:cxx11]", ""))
    depth, start = 0, -1
    for i, c in enumerate(text):
        if c == "(":
            if depth == 0 and start < 0:
                start = i
            depth += 1
        elif c == ")":
            depth -= 1
            if depth == 0 and start >= 0:
                if "::" in text[i + 1:]:
                    return None  # a lambda, a local class or a static inside a function
                break
    if start < 0:
        return None
    head = text[:start].strip()
    # A function template's name comes after its return type.
    return head.rsplit(" ", 1)[-1] if " " in head else head


def demangle(symbols):
    listed = sorted(symbols)
    out = subprocess.run(["c++filt"], input="\n".join(listed), check=True, capture_output=True,
                         text=True).stdout.splitlines()
    return dict(zip(listed, out))


def called_keys(build, root):
    """The functions the product's objects refer to, those moc's objects
    refer to (its tables call everything a QObject offers), and the objects
    missing."""
    product, generated = [], []
    for source, path in objects(build):
        rel = os.path.relpath(source, root)
        if rel.startswith("..") or rel.startswith("build/"):
            generated.append(path)
        elif not is_test(rel):
            product.append(path)
    with ProcessPoolExecutor(max_workers=min(8, os.cpu_count() or 4)) as pool:
        found = list(pool.map(relocated, product + generated, chunksize=4))
    missing = [p for p, s in zip(product, found) if s is None]
    names = demangle(set().union(*[s for s in found if s]))

    def keys(sets):
        out = {key_of(names[n]) for s in sets if s for n in s}
        out.discard(None)
        return out

    return keys(found[:len(product)]), keys(found[len(product):]), missing


def declarations(root, files):
    """Each product function as (key, name, file, line, constexpr), and the
    keys of those left out (a key is left out when any of its declarations
    is: an override's definition does not say override)."""
    product = [f for f in files if f.endswith((".h", ".cpp")) and not is_test(f)]
    out = subprocess.run(["ctags", "--output-format=json", "--languages=C++", "--kinds-C++=fp",
                          "--fields=+nKSZEs", "--fields-C++=+{properties}", "--extras=-q", "-L", "-", "-f", "-"],
                         input="\n".join(product), cwd=root, check=True, capture_output=True, text=True).stdout
    found, left_out = [], set()
    for line in out.splitlines():
        tag = json.loads(line)
        if tag.get("_type") != "tag":
            continue
        name, scope = tag["name"], tag.get("scope", "")
        props = tag.get("properties", "").split(",")
        pattern = tag.get("pattern", "")[2:-2]
        owner = scope.rsplit("::", 1)[-1]
        key = f"{scope}::{name}" if scope else name
        if name.startswith(("operator", "~", "__anon")) or name == owner or name == "main" or "__anon" in scope:
            continue
        if name.isupper() or name.startswith("TOVI_"):
            continue  # a macro's use that ctags read as a function
        if (any(p in props for p in ("virtual", "pure", "override", "final", "default", "delete"))
                or SKIPPED.search(pattern) or tag.get("scopeKind") in ("function", "enum", "union")
                or ("static" in props and tag.get("scopeKind") not in ("class", "struct"))):
            left_out.add(key)
            continue
        # A class body in a source file may take internal linkage from what
        # it uses, and then its calls name no symbol.
        if tag["path"].endswith(".cpp") and tag.get("scopeKind") in ("class", "struct") and f"::{name}" not in pattern:
            left_out.add(key)
            continue
        found.append((key, name, tag["path"], tag["line"],
                      bool(CONSTEXPR.search(pattern)) or templated(root, tag["path"], tag["line"])))
    return found, left_out


def templated(root, path, line, cache={}):
    """Whether the declaration at that line is a template's: an instance
    made for a lambda takes internal linkage, and its calls name no symbol."""
    if path not in cache:
        with open(os.path.join(root, path), encoding="utf-8") as f:
            cache[path] = f.read().splitlines()
    lines = cache[path]
    before = lines[line - 2].strip() if line >= 2 else ""
    return lines[line - 1].lstrip().startswith("template") or before.startswith("template")


def words_of(root, files):
    """Identifier counts: product C++, product QML (with string literals of
    product C++, which name invokables), and the tests'."""
    cpp, views, tests = {}, set(), set()
    for name in files:
        try:
            with open(os.path.join(root, name), encoding="utf-8") as f:
                text = f.read()
        except (UnicodeDecodeError, OSError):
            continue
        if is_test(name):
            tests.update(IDENT.findall(text))
            continue
        if name.endswith(".qml"):
            views.update(IDENT.findall(text))
            continue
        for word in IDENT.findall(text):
            cpp[word] = cpp.get(word, 0) + 1
        for literal in re.findall(r'"([A-Za-z_][A-Za-z0-9_]*)"', text):
            views.add(literal)
    return cpp, views, tests


def qobject_members(root, files):
    """For each file declaring a QObject: the function names its views may
    use, each mapped to the names a view would spell (property readers and
    writers by their property's name)."""
    members = {}
    for name in files:
        if not name.endswith(".h") or is_test(name):
            continue
        with open(os.path.join(root, name), encoding="utf-8") as f:
            text = f.read()
        if "Q_OBJECT" not in text and "Q_GADGET" not in text:
            continue
        spelled = {}
        for body in PROPERTY.findall(text):
            words = body.split()
            if "READ" not in words and "MEMBER" not in words:
                continue
            # The property's name is the word before the first keyword.
            first = min(words.index(k) for k in ("READ", "MEMBER", "WRITE", "NOTIFY") if k in words)
            prop = words[first - 1].lstrip("*&")
            for keyword in ("READ", "WRITE", "RESET"):
                if keyword in words and words.index(keyword) + 1 < len(words):
                    spelled.setdefault(words[words.index(keyword) + 1], set()).add(prop)
        members[name] = spelled
    return members


def read_list(root):
    """The listed names, each with its heading."""
    listed = {}
    heading = None
    path = os.path.join(root, LIST)
    if not os.path.exists(path):
        return listed
    with open(path, encoding="utf-8") as f:
        for line in f:
            text = line.strip()
            if text.startswith("## "):
                heading = text[3:]
            elif text and not text.startswith("#"):
                listed[text.split()[0]] = heading
    return listed


def report(root, build, files):
    """(breaches, notes): uncalled functions not listed, and listed ones now
    called; `files` are the tree's, relative to `root`."""
    files = [f for f in files if f.endswith((".h", ".cpp", ".qml"))]
    product_calls, moc_calls, missing = called_keys(build, root)
    if missing:
        return [f"uncalled: {len(missing)} objects of {build} are missing (build it first): {missing[0]}"], []
    cpp, views, tests = words_of(root, files)
    qobjects = qobject_members(root, files)
    decls, left_out = declarations(root, files)
    sites = {}
    for key, name, *_ in decls:
        sites[name] = sites.get(name, 0) + 1
    # Called by a view: any declaration of the key in a QObject's header whose name a view spells.
    viewed = {key for key, name, path, _, _ in decls
              if path in qobjects and (name in views or any(p in views for p in qobjects[path].get(name, ())))}
    # What moc's tables call counts, but for the QObjects' own members: a
    # view calls those, by name.
    qobject_scopes = {key.rsplit("::", 1)[0] for key, _, path, _, _ in decls if path in qobjects}
    by_moc = {key for key in moc_calls if key.rsplit("::", 1)[0] not in qobject_scopes}
    uncalled = {}
    for key, name, path, line, constexpr in decls:
        if key in product_calls or key in by_moc or key in left_out or key in viewed:
            continue
        if constexpr and cpp.get(name, 0) > sites[name]:
            continue
        # The header's line is the one to show.
        if key not in uncalled or path.endswith(".h"):
            uncalled[key] = (path, line, name in tests)
    listed = read_list(root)
    breaches, notes = [], []
    for key, (path, line, by_tests) in sorted(uncalled.items()):
        if key not in listed:
            who = "only tests name it" if by_tests else "not even a test names it"
            breaches.append(f"uncalled {path}:{line}: {key}: no product code calls it ({who}); "
                            f"call it where the product needs it, remove it, or list it with its reason in {LIST}")
    for key in sorted(set(listed) - set(uncalled)):
        notes.append(f"uncalled: {key} is listed in {LIST} but is called now (or gone): take it off the list")
    return breaches, notes
