"""The product functions that no program reaches.

The graph comes from the objects of a build (the dev build: not optimised,
so every call is a call). Its nodes are the functions and data an object
defines, one per symbol; its edges are what each one's code and data
refer to, read from the ELF relocation tables, attributed to the symbol
whose range holds the relocated place. Calls between file-local functions
of one section carry no relocation (the assembler resolves them), so the
code of such a section is read for the direct calls and address loads that
land on a function's first byte.

The roots are each program's `main` (PROGRAMS) and the static constructors
of every object its link pulls in, the archive members taken as the
linker takes them (any reference pulls a member). Everything else is
reached from there, and only from there: a dev tool, a test or an object
no program links calls nothing. A class's virtual functions are reached
when its vtable is, which its constructors refer to (a destructor's
reference does not count): a class no program builds keeps them all
unreached. moc's tables count the same way, through the class's vtable
(`qt_metacall` calls on into `qt_static_metacall`, which calls every
invokable, slot, signal and property accessor QML may use); a gadget's
table counts on any use. A callback handed to the platform (an observer,
a tap, a timer, a thread's body) is reached through the reference of the
code that hands it over.

The declarations come from universal-ctags over the product's sources: a
function, constructor, operator, virtual or override, inline or template,
file-local or not, counted per overload (matched to symbols by arity and
parameter types). One no reached symbol stands for is unreached; one that
no object emits at all (an inline or template function never used) too.
Destructors, defaulted, deleted and pure declarations are left out: no code
of theirs to reach.

The names kept on purpose are listed in scripts/uncalled-functions.txt,
under headings that give the reason. An unreached function not listed, a
listed one that a program now reaches or that is gone, and one listed as a
hook a test needs that no test reaches are breaches.
"""
import array
import bisect
import functools
import json
import mmap
import os
import re
import shlex
import struct
import subprocess
from concurrent.futures import ProcessPoolExecutor

LIST = "scripts/uncalled-functions.txt"
PROGRAMS = ("lanternfly", "lanternfly-app", "lanternfly-voice", "lanternfly-server", "lanternfly-settings",
            "lanternfly-account")
TEST_PARTS = ("tests",)
TEST_TOPS = ("bench", "fuzz", "ToviTesting")
# The heading whose names only tests call; each such name must be reached from a test.
TEST_HOOK = ("A hook a test needs", "Called only by a hook a test needs")

SHT_SYMTAB, SHT_RELA, SHT_SYMTAB_SHNDX = 2, 4, 18
SHF_ALLOC, SHF_EXECINSTR = 0x2, 0x4
STT_OBJECT, STT_FUNC, STT_SECTION = 1, 2, 3
STB_LOCAL = 0
SHN_XINDEX = 0xFFFF
# Relocation types whose place is a 32-bit displacement from the end of the field.
PC_RELATIVE = {2, 4, 9, 41, 42}
DESTRUCTOR = re.compile(r"D[012]Ev$")
VTABLE = ("_ZTV", "_ZTT", "_ZTC")


def is_test(name):
    parts = name.split("/")
    return any(p in TEST_PARTS for p in parts) or parts[0] in TEST_TOPS


# --- The build: objects, archives and programs -------------------------------------------------------------------

def compiled_objects(build):
    """Each object of the build as {object path: source path}, and the
    objects compiled with optimisation (their calls may be inlined)."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    found, optimised = {}, set()
    for entry in entries:
        words = entry["command"].split() if "command" in entry else entry["arguments"]
        output = entry.get("output") or (words[words.index("-o") + 1] if "-o" in words else None)
        if output:
            path = os.path.normpath(os.path.join(entry["directory"], output))
            found[path] = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
            levels = [w for w in words if re.fullmatch(r"-O.*", w)]
            if levels and levels[-1] != "-O0":
                optimised.add(path)
    return found, optimised


def _ninja_words(text):
    words, word, i = [], [], 0
    while i < len(text):
        c = text[i]
        if c == "$" and i + 1 < len(text):
            word.append(text[i + 1])
            i += 2
            continue
        if c == " ":
            if word:
                words.append("".join(word))
                word = []
        else:
            word.append(c)
        i += 1
    if word:
        words.append("".join(word))
    return words


def link_graph(build):
    """From build.ninja: {executable name: (objects, archives)} and {archive: objects}, paths absolute."""
    path = os.path.join(build, "build.ninja")
    executables, archives = {}, {}
    current = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("build "):
                current = None
                head, _, rest = line[6:].partition(": ")
                rule_and_inputs = rest.split(" || ")[0].split(" | ")[0]
                words = _ninja_words(rule_and_inputs)
                if not words:
                    continue
                rule, inputs = words[0], [os.path.normpath(os.path.join(build, w)) for w in words[1:]]
                out = os.path.normpath(os.path.join(build, _ninja_words(head.split(" | ")[0])[0]))
                if rule.startswith("CXX_EXECUTABLE_LINKER__") or rule.startswith("C_EXECUTABLE_LINKER__"):
                    current = [os.path.basename(out), [i for i in inputs if i.endswith(".o")], []]
                    executables[current[0]] = current
                elif rule.startswith("CXX_STATIC_LIBRARY_LINKER__") or rule.startswith("C_STATIC_LIBRARY_LINKER__"):
                    archives[out] = [i for i in inputs if i.endswith(".o")]
            elif current and line.strip().startswith("LINK_LIBRARIES = "):
                for word in shlex.split(line.strip()[len("LINK_LIBRARIES = "):]):
                    if word.startswith("-"):
                        continue
                    full = os.path.normpath(os.path.join(build, word))
                    if word.endswith(".o"):
                        current[1].append(full)
                    elif word.endswith(".a"):
                        current[2].append(full)
            elif not line.startswith(" "):
                current = None
    return {name: (objs, libs) for name, objs, libs in executables.values()}, archives


# --- One object: its symbols, references and static constructors -------------------------------------------------

def _sections(data):
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shnum, shstrndx = struct.unpack_from("<HH", data, 0x3C)
    first = struct.unpack_from("<IIQQQQIIQQ", data, shoff)
    if shnum == 0:
        shnum = first[5]
    if shstrndx == SHN_XINDEX:
        shstrndx = first[6]
    heads = list(struct.iter_unpack("<IIQQQQIIQQ", data[shoff:shoff + 64 * shnum]))
    names_at = heads[shstrndx][4]

    def name(h):
        start = names_at + h[0]
        return data[start:data.find(b"\0", start)].decode("utf-8", "replace")

    return heads, [name(h) for h in heads]


def _skipped_section(name):
    return name.startswith((".debug", ".zdebug", ".eh_frame", ".gcc_except_table", ".note", ".comment", ".group",
                            ".stack", "__patchable"))


def read_object(args):
    """What one object defines and refers to, for the graph:
    (defined globals, undefined globals, nodes: [(key, name, is function)], edges: [(from key, to key)],
    static constructors: [key]); None when the object is missing. Local keys carry the object's tag.
    A test's object (`whole`) is read for what it refers to only: all its code counts as reached by tests,
    so its references are given as one node's."""
    path, tag, whole_object = args
    try:
        with open(path, "rb") as f:
            data = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
    except (OSError, ValueError):
        return None
    with data:
        if data[:4] != b"\x7fELF":
            return [], [], [], {}, []
        heads, names = _sections(data)
        symtab = next((i for i, h in enumerate(heads) if h[1] == SHT_SYMTAB), None)
        if symtab is None:
            return [], [], [], {}, []
        xindex = None
        for h in heads:
            if h[1] == SHT_SYMTAB_SHNDX and h[6] == symtab:
                xindex = array.array("I")
                xindex.frombytes(data[h[4]:h[4] + h[5]])
        sym_off, sym_size = heads[symtab][4], heads[symtab][5]
        strtab = heads[heads[symtab][6]][4]
        symbols = []  # (name, info, shndx, value, size)
        for i, (st_name, info, _, shndx, value, size) in enumerate(
                struct.iter_unpack("<IBBHQQ", data[sym_off:sym_off + sym_size])):
            if shndx == SHN_XINDEX and xindex is not None:
                shndx = xindex[i]
            start = strtab + st_name
            name = data[start:data.find(b"\0", start)].decode("utf-8", "replace") if st_name else ""
            symbols.append((name, info, shndx, value, size))

        def key(name, info):
            if (info >> 4) == STB_LOCAL or name == "main":
                return f"{tag}\0{name}"
            return name

        defined, undefined, nodes = [], set(), []
        by_section = {}  # section index: sorted [(start, end, key)]
        func_starts = {}  # section index: {offset: key} of functions
        # What a relocation against each symbol refers to: a node's key, a
        # section to look up by offset, or nothing worth following (a library's
        # C function, the sanitizers' hooks, strings).
        sym_key = [None] * len(symbols)
        followed = [not _skipped_section(n) for n in names]
        relocated = {h[7] for h in heads if h[1] == SHT_RELA}
        for i, (name, info, shndx, value, size) in enumerate(symbols):
            kind = info & 0xF
            if shndx == 0:
                if i and name.startswith("_Z"):
                    sym_key[i] = name
                    undefined.add(name)
                continue
            if shndx >= len(heads) or not heads[shndx][2] & SHF_ALLOC or not followed[shndx]:
                continue
            if kind == STT_SECTION:
                if shndx in relocated or heads[shndx][2] & SHF_EXECINSTR:
                    sym_key[i] = shndx  # else strings and constants: nothing to follow
                continue
            if kind not in (STT_FUNC, STT_OBJECT) or not name:
                continue
            k = key(name, info)
            sym_key[i] = k
            nodes.append((k, name, kind == STT_FUNC))
            if (info >> 4) != STB_LOCAL and name != "main":
                defined.append(name)
            by_section.setdefault(shndx, []).append((value, value + max(size, 1), k))
            if kind == STT_FUNC:
                func_starts.setdefault(shndx, {})[value] = k
        edges = set()
        for ranges in by_section.values():
            ranges.sort()
            # Aliases (a constructor's complete and base forms) are one node.
            for (a, _, ka), (b, _, kb) in zip(ranges, ranges[1:]):
                if a == b:
                    edges.add((ka, kb))
                    edges.add((kb, ka))
        starts = {s: [r[0] for r in ranges] for s, ranges in by_section.items()}
        # Data without a symbol of its own (tables, the sanitizers' records) is
        # cut at every place something refers to: each piece is a node.
        marks = {}

        def holder(section, offset):
            ranges = by_section.get(section)
            if ranges:
                at = bisect.bisect_right(starts[section], offset) - 1
                if at >= 0 and offset < ranges[at][1]:
                    return ranges[at][2]
            cuts = marks.get(section)
            at = bisect.bisect_right(cuts, offset) - 1 if cuts else -1
            return f"{tag}\0#{section}@{cuts[at] if at >= 0 else 0}"

        if whole_object:
            everything = set()
            for h in heads:
                if h[1] != SHT_RELA or h[6] != symtab or h[7] >= len(heads) or not followed[h[7]]:
                    continue
                entries = array.array("Q")
                entries.frombytes(data[h[4]:h[4] + h[5]])
                everything.update(entries[1::3])
            targets = {sym_key[info >> 32] for info in everything}
            return defined, sorted(undefined), nodes, {}, [t for t in targets if t.__class__ is str]
        inits = []
        relocated_at = {}  # code section index: its relocated offsets
        pending = []  # (section, offsets or one holder, [(offset, target)])
        for h in heads:
            if h[1] != SHT_RELA or h[6] != symtab:
                continue
            target_section = h[7]
            if target_section >= len(heads) or not heads[target_section][2] & SHF_ALLOC:
                continue
            if not followed[target_section]:
                continue
            section_name = names[target_section]
            init = section_name.startswith((".init_array", ".preinit_array", ".fini_array", ".ctors", ".dtors"))
            # Priorities up to 100 are the implementation's: the sanitizers'
            # registration of every global of the object, no program's code.
            if init and re.search(r"\.(\d+)$", section_name) and int(section_name.rsplit(".", 1)[1]) <= 100:
                continue
            entries = array.array("Q")
            entries.frombytes(data[h[4]:h[4] + h[5]])
            offsets, infos, addends = entries[0::3], entries[1::3], entries[2::3]
            if heads[target_section][2] & SHF_EXECINSTR and target_section in func_starts:
                relocated_at[target_section] = set(offsets)
            ranges = by_section.get(target_section, [])
            # One function to the section (an inline function's, a template's): one holder.
            whole = ranges[0][2] if len(ranges) == 1 and ranges[0][0] == 0 and \
                ranges[0][1] >= heads[target_section][5] else None
            found = []
            pairs = zip(offsets, infos, addends) if whole is None or init else \
                ((0, info, addend) for info, addend in set(zip(infos, addends)))
            for offset, info, addend in pairs:
                to = sym_key[info >> 32]
                if to is None:
                    continue
                if to.__class__ is int:
                    if addend >= 1 << 63:
                        addend -= 1 << 64
                    at = addend + (4 if (info & 0xFFFFFFFF) in PC_RELATIVE else 0)
                    marks.setdefault(to, set()).add(at)
                    to = (to, at)
                found.append((offset, to))
            if init:
                inits.extend(found)
            else:
                pending.append((target_section, whole, found))
        for section in marks:
            marks[section] = sorted(marks[section])

        def resolved(to):
            return holder(*to) if to.__class__ is tuple else to

        inits = [resolved(to) for _, to in inits]
        for section, whole, found in pending:
            if whole is not None:
                for _, to in found:
                    edges.add((whole, resolved(to)))
                continue
            last_start, last_end, last_key = -1, -1, None
            ranges = by_section.get(section, [])
            for offset, to in found:
                if not last_start <= offset < last_end:
                    at = bisect.bisect_right(starts.get(section, ()), offset) - 1
                    if at >= 0 and offset < ranges[at][1]:
                        last_start, last_end, last_key = ranges[at]
                    else:
                        last_start, last_end, last_key = offset, offset + 1, holder(section, offset)
                edges.add((last_key, resolved(to)))
        # Direct calls, jumps and address loads between functions of one code section.
        for section, targets in func_starts.items():
            if not heads[section][2] & SHF_EXECINSTR or len(targets) < 2:
                continue
            base, size = heads[section][4], heads[section][5]
            code = data[base:base + size]
            places = relocated_at.get(section, ())
            for at, width in _displacements(code):
                if at in places:
                    continue
                disp, = struct.unpack_from("<i", code, at)
                to = targets.get(at + 4 + disp)
                if to is not None:
                    edges.add((holder(section, at), to))
        grouped = {}
        for a, b in edges:
            grouped.setdefault(a, []).append(b)
        # A destructor's reference to its class's vtable does not build the class.
        for a, outs in grouped.items():
            if DESTRUCTOR.search(a) and any(o.startswith(VTABLE) for o in outs):
                grouped[a] = [o for o in outs if not o.startswith(VTABLE)]
        # moc's table calls the class's members (and its meta-type builds one)
        # only when the class is built, its vtable reached; a gadget's (no
        # vtable) counts on any use. moc writes both into one object.
        names_here = {k for k, _, _ in nodes}
        for a in grouped:
            if a.startswith("_ZN") and a.endswith("16staticMetaObjectE"):
                cls = a[3:-len("16staticMetaObjectE")]
                if f"_ZTVN{cls}E" in names_here or f"_ZTV{cls}" in names_here:
                    grouped[a] = [o for o in grouped[a] if o.endswith("16staticMetaObjectE")]
        return defined, sorted(undefined), nodes, grouped, inits


CALL_OR_JUMP = re.compile(rb"[\xe8\xe9]")
RIP_LEA = re.compile(rb"[\x48\x4c]\x8d[\x05\x0d\x15\x1d\x25\x2d\x35\x3d]")


def _displacements(code):
    """Offsets of 32-bit displacements in a code section: after a call or jump
    opcode, and after a rip-relative lea."""
    for m in CALL_OR_JUMP.finditer(code):
        if m.end() + 4 <= len(code):
            yield m.end(), 4
    for m in RIP_LEA.finditer(code):
        if m.end() + 4 <= len(code):
            yield m.end(), 4


# --- Demangled names --------------------------------------------------------------------------------------------

OPERATORS = ("()", "[]", "<=>", "<<=", ">>=", "->*", "<<", ">>", "<=", ">=", "==", "!=", "&&", "||", "++", "--",
             "->", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "new[]", "delete[]", "new", "delete", "\"\"",
             "+", "-", "*", "/", "%", "^", "&", "|", "~", "!", "=", "<", ">", ",")
ABI = re.compile(r"\[abi:[^\]]*\]")


def _skip_operator(text, i):
    """The end of an operator's name that starts at `i` (at "operator")."""
    j = i + len("operator")
    rest = text[j:].lstrip(" ")
    skipped = len(text) - j - len(rest)
    for op in OPERATORS:
        if rest.startswith(op):
            end = j + skipped + len(op)
            if op == "\"\"":
                while end < len(text) and (text[end].isalnum() or text[end] == "_"):
                    end += 1
            return end
    # A conversion operator: its type runs to the parameter list.
    depth, k = 0, j
    while k < len(text):
        c = text[k]
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif c == "(" and depth == 0:
            return k
        k += 1
    return k


def _split_top(text, sep=","):
    parts, depth, start = [], 0, 0
    for i, c in enumerate(text):
        if c in "<([{":
            depth += 1
        elif c in ">)]}":
            depth -= 1
        elif c == sep and depth == 0:
            parts.append(text[start:i])
            start = i + 1
    parts.append(text[start:])
    return [p.strip() for p in parts if p.strip()]


ANGLED_OPERATOR = re.compile(r"operator\s*(<=>|<<=|>>=|<<|>>|<=|>=|->\*|->|<|>)")
INNERMOST = re.compile(r"<[^<>]*>")
# Stand-ins (private-use characters) for an operator's angle brackets while the arguments go.
KEPT = {op: chr(0xE000 + i) for i, op in enumerate(("<=>", "<<=", ">>=", "<<", ">>", "<=", ">=", "->*", "->", "<", ">"))}
BACK = {v: k for k, v in KEPT.items()}


def _strip_templates(text):
    """The text without its template arguments; an operator's own angle
    brackets stay."""
    if "<" not in text:
        return text
    text = ANGLED_OPERATOR.sub(lambda m: "operator" + KEPT[m.group(1)], text)
    while True:
        bare = INNERMOST.sub("", text)
        if bare == text:
            break
        text = bare
    if "operator" in text:
        text = "".join(BACK.get(c, c) for c in text)
    return text


def parse_demangled(text):
    """(qualified key, [parameter texts], const, file-local) of a demangled
    function symbol; None for anything else (data, thunks, lambdas, local
    classes)."""
    if "(" not in text or text.startswith(("vtable for", "typeinfo", "VTT for", "construction vtable",
                                           "guard variable", "non-virtual thunk", "virtual thunk",
                                           "covariant return thunk", "TLS ", "transaction", "reference temporary")):
        return None
    local = "(anonymous namespace)" in text
    text = ABI.sub("", text).replace("(anonymous namespace)", "__anon")
    if text.startswith("decltype(auto) "):
        text = text[len("decltype(auto) "):]
    # A lambda, a local class or a static inside a function: its name runs
    # through a function's name or a lambda (template arguments aside).
    bare = _strip_templates(text) if "<" in text else text
    opened = bare.find("(")
    named = re.search(r"(?:^|[\s:])operator\b", bare)
    if named and opened >= 0 and named.start() <= opened:
        opened = bare.find("(", _skip_operator(bare, named.end() - len("operator")))
    if opened < 0 or "{" in bare[:opened]:
        return None
    depth = 0
    for i in range(opened, len(bare)):
        if bare[i] in "([{":
            depth += 1
        elif bare[i] in ")]}":
            depth -= 1
            if depth == 0:
                if "::" in bare[i + 1:]:
                    return None
                break
    start = text.find("(")
    head = text[:start]
    if start > 0 and "operator" not in head and not any(c in head for c in "< {"):
        end = text.rfind(")")
        parts = [p for p in head.split("::") if p and p != "__anon"]
        if parts and parts[-1].startswith("operator"):
            parts[-1] = parts[-1].replace(" ", "")
        params = _split_top(text[start + 1:end])
        if params == ["void"]:
            params = []
        return "::".join(parts), params, bool(re.search(r"\bconst\b", text[end + 1:])), local
    depth, paren, i, start = 0, 0, 0, -1
    while i < len(text):
        if depth == 0 and paren == 0 and text.startswith("operator", i) and (
                i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            i = _skip_operator(text, i)
            continue
        c = text[i]
        if c in "<":
            depth += 1
        elif c == ">" and depth:
            depth -= 1
        elif c in "{":
            paren += 1
        elif c in "}":
            paren -= 1
        elif c == "(":
            if depth == 0 and paren == 0:
                start = i
                break
            paren += 1
        elif c == ")":
            paren -= 1
        i += 1
    if start < 0:
        return None
    depth, end = 0, -1
    for j in range(start, len(text)):
        if text[j] in "(<[{":
            depth += 1
        elif text[j] in ")>]}":
            depth -= 1
            if depth == 0 and text[j] == ")":
                end = j
                break
    if end < 0:
        return None
    tail = text[end + 1:]
    if "::" in tail:
        return None  # a lambda, a local class or a static inside a function
    head = _strip_templates(text[:start]).strip()
    # A function template's name comes after its return type.
    name = _last_word(head)
    parts = [p for p in name.split("::") if p and p != "__anon"]
    if not parts:
        return None
    if parts[-1].startswith("operator"):
        parts[-1] = parts[-1].replace(" ", "")
    params = _split_top(text[start + 1:end])
    if params == ["void"]:
        params = []
    return "::".join(parts), params, bool(re.search(r"\bconst\b", tail)), local


def _last_word(head):
    """The qualified name at the end of a demangled head (a template's
    return type before it dropped); an operator's name may hold a space."""
    at = head.rfind("operator")
    if at > 0 and head[at - 1] in " :" and not (head[at + 8:at + 9].isalnum() or head[at + 8:at + 9] == "_"):
        cut = head.rfind(" ", 0, at)
        return head[cut + 1:]
    return head.rsplit(" ", 1)[-1]


def demangle(names):
    listed = sorted(names)
    if not listed:
        return {}
    out = subprocess.run(["c++filt"], input="\n".join(listed), check=True, capture_output=True,
                         text=True).stdout.splitlines()
    return dict(zip(listed, out))


# --- Parameter types, for telling overloads apart ----------------------------------------------------------------

ALIASES = {"string": "basic_string", "string_view": "basic_string_view", "size_t": "unsignedlong",
           "uint64_t": "unsignedlong", "int64_t": "long", "int32_t": "int", "uint32_t": "unsigned",
           "uint16_t": "unsignedshort", "int16_t": "short", "uint8_t": "unsignedchar", "int8_t": "signedchar",
           "ptrdiff_t": "long", "ssize_t": "long", "pid_t": "int", "u16string": "basic_string",
           "QStringList": "QList", "QVariantList": "QList", "QVariantMap": "QMap"}
QUALIFIERS = {"const", "volatile", "struct", "class", "enum", "typename", "register"}
TYPE_WORDS = {"int", "long", "short", "char", "unsigned", "signed", "double", "float", "bool", "void", "auto",
              "wchar_t", "char8_t", "char16_t", "char32_t"}
WORD = re.compile(r"[A-Za-z_][A-Za-z0-9_:]*|[&*]|\.\.\.")


def _strip_default(param):
    depth = 0
    for i, c in enumerate(param):
        if c in "<([{":
            depth += 1
        elif c in ">)]}":
            depth -= 1
        elif c == "=" and depth == 0:
            return param[:i].strip()
    return param.strip()


def _type_of_declared(param):
    """A declared parameter without its default and its name."""
    param = _strip_default(param)
    bare = _strip_templates(param)
    if "(" in bare:  # a function pointer or reference
        return param
    bare = re.sub(r"\[[^\]]*\]\s*$", "", bare).strip()
    words = WORD.findall(bare)
    if len(words) >= 2 and re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", words[-1]) and words[-1] not in TYPE_WORDS \
            and words[-1] not in QUALIFIERS:
        before = [w for w in words[:-1] if w not in QUALIFIERS]
        if before:
            cut = param.rstrip().rfind(words[-1])
            param = param[:cut]
    return param.strip()


@functools.lru_cache(maxsize=None)
def base_word(param_type):
    """The last component of a type's name, templates, qualifiers and
    pointers dropped, written one way for both sides."""
    bare = _strip_templates(param_type)
    if "(" in bare:
        return "(*)"
    words = [w for w in WORD.findall(bare) if w not in QUALIFIERS and w not in ("&", "*")]
    if not words:
        return bare
    if all(w in TYPE_WORDS for w in words):
        return "".join(w for w in words if w != "int" or len(words) == 1)
    word = words[-1].rsplit("::", 1)[-1]
    return ALIASES.get(word, word)


def tidy(param_type):
    text = re.sub(r"\s+", " ", param_type).strip()
    text = re.sub(r"\s*([&*,<>])\s*", r"\1", text)
    text = re.sub(r"\s*::\s*", "::", text)
    text = re.sub(r"\b(const|volatile)(?=[A-Za-z_])", r"\1 ", text)
    return text.replace(",", ", ")


# --- Declarations -------------------------------------------------------------------------------------------------

ANON = re.compile(r"(^|::)__anon[0-9a-f]+")


def declarations(root, files, skipped_dirs):
    """Each product function, one per overload, as a dict: key, path, line,
    types (as declared), words (one list per spelling: a header and a source
    may name a type by two names), arity range, const, local (internal
    linkage), template."""
    product = [f for f in files if f.endswith((".h", ".cpp")) and not is_test(f)
               and not any(f.startswith(d + "/") for d in skipped_dirs)]
    out = subprocess.run(["ctags", "--output-format=json", "--languages=C++", "--kinds-C++=fp",
                          "--fields=+nKSZEs", "--fields-C++=+{properties}{template}", "--extras=-q", "-L", "-",
                          "-f", "-"], input="\n".join(product), cwd=root, check=True, capture_output=True,
                         text=True).stdout
    tags = [t for t in map(json.loads, out.splitlines()) if t.get("_type") == "tag"]
    functions = {ANON.sub("", t.get("scope", "")).strip(":") + "::" + t["name"] for t in tags if t["kind"] == "function"}
    found = []
    for tag in tags:
        name, scope = tag["name"], tag.get("scope", "")
        props = set(tag.get("properties", "").split(","))
        pattern = tag.get("pattern", "")
        if name.startswith(("~", "__anon")) or name == "main" or tag.get("scopeKind") in ("function", "enum", "union"):
            continue
        if name.isupper() or name.startswith(("TOVI_", "Q_")) or name in ("signals", "slots"):
            continue  # a macro's use that ctags read as a function
        if props & {"pure", "default", "delete"}:
            continue
        if re.search(r"=\s*(0|default|delete)\s*;", pattern) or re.search(r"\bfriend\b", pattern):
            continue
        if re.search(re.escape(name) + r"\s*\(.*\)\s*->\s*" + re.escape(name) + r"\s*<", pattern):
            continue  # a deduction guide
        if re.search(r"\bstatic_assert\s*\(", pattern):
            continue  # an assertion that ctags read as a declaration
        local_scope = "__anon" in scope
        clean_scope = ANON.sub("", scope).strip(":")
        if "scopespecialization" in props:
            # A specialisation's scope (std::hash<T>) as ctags folds it: read it off the line.
            m = re.search(r"([A-Za-z_][\w:]*)\s*<.*>\s*::\s*" + re.escape(name.split(" ")[0]), pattern)
            if m:
                clean_scope = m.group(1)
        if tag["kind"] == "function" and clean_scope:
            # An out-of-line member of a template that ctags put in the wrong
            # scope: the class's own prototype stands for it.
            m = re.search(r"(?:(\w+)\s*(?:<[^<>]*>)?\s*::\s*)?\b" + re.escape(name) + r"\s*\(", pattern)
            if m and m.group(1) and m.group(1) != clean_scope.rsplit("::", 1)[-1]:
                continue
        parts = clean_scope.split("::") if clean_scope else []
        if any("::".join(parts[:i]) in functions for i in range(1, len(parts) + 1)):
            continue  # a member of a class local to a function
        if name.startswith("operator"):
            name = "operator" + name[len("operator"):].replace(" ", "")
        key = f"{clean_scope}::{name}" if clean_scope else name
        signature = tag.get("signature", "()")
        depth, close = 0, len(signature)
        for i, c in enumerate(signature):
            if c in "(<[{":
                depth += 1
            elif c in ")>]}":
                depth -= 1
                if depth == 0:
                    close = i
                    break
        params = _split_top(signature[1:close])
        if params == ["void"]:
            params = []
        variadic = bool(params) and params[-1].endswith("...") and "<" not in params[-1]
        defaults = sum(1 for p in params if _strip_default(p) != p.strip())
        types = [_type_of_declared(p) for p in params]
        static_free = "static" in props and tag.get("scopeKind") not in ("class", "struct")
        found.append({
            "key": key, "name": name, "path": tag["path"], "line": tag["line"], "types": types,
            "words": [[base_word(t) for t in types]], "min": len(types) - defaults,
            "max": 10 ** 6 if variadic else len(types),
            "const": bool(re.search(r"\)\s*const\b", signature)),
            "local": local_scope or static_free, "template": "template" in tag or "template" in pattern,
            "paths": {tag["path"]}, "definition": tag["kind"] == "function",
            "constexpr": bool(re.search(r"\b(constexpr|consteval)\b", pattern)), "tags": 1,
            "scopeKind": tag.get("scopeKind"),
        })
    # A "prototype" in a source file at namespace scope with no definition
    # anywhere is a variable built with parentheses, as ctags reads it.
    defined_keys = {d["key"] for d in found if d["definition"]}
    found = [d for d in found if d["definition"] or not d["path"].endswith(".cpp") or d["key"] in defined_keys
             or d["scopeKind"] in ("class", "struct")]
    # A definition ctags gave a shortened scope (a template's member, out of
    # line) belongs to the prototype whose key ends with its key.
    keys = {d["key"] for d in found if not d["definition"]}
    tails = {}
    for k in keys:
        parts = k.split("::")
        for i in range(1, len(parts)):
            tails.setdefault("::".join(parts[i:]), []).append(k)
    for d in found:
        if d["definition"] and "::" in d["key"] and d["key"] not in keys and len(tails.get(d["key"], [])) == 1:
            d["key"] = tails[d["key"]][0]
    # A prototype and its definition are one declaration, even where the two
    # spell a type differently; the header's comes first.
    found.sort(key=lambda d: (not d["path"].endswith(".h"), d["path"], d["line"]))
    by_key = {}
    for d in found:
        group = by_key.setdefault(d["key"], [])
        same = [g for g in group if g["const"] == d["const"] and (not (g["local"] or d["local"]) or
                                                                  g["path"] == d["path"] or g["path"].endswith(".h"))]
        exact = [g for g in same if d["words"][0] in g["words"]]
        if exact:
            exact[0]["local"] = exact[0]["local"] or d["local"]
            exact[0]["paths"].add(d["path"])
            exact[0]["tags"] += 1
            continue
        fitting = [g for g in same if g["path"] != d["path"] and g["min"] <= len(d["types"]) <= g["max"]]
        if len(fitting) == 1:
            fitting[0]["words"].append(d["words"][0])
            fitting[0]["local"] = fitting[0]["local"] or d["local"]
            fitting[0]["paths"].add(d["path"])
            fitting[0]["tags"] += 1
            continue
        group.append(d)
    return [d for group in by_key.values() for d in group]


# --- The graph ----------------------------------------------------------------------------------------------------

def included(source, root):
    """The headers a source includes by their path from the root."""
    try:
        with open(os.path.join(root, source), encoding="utf-8") as f:
            text = f.read()
    except (OSError, UnicodeDecodeError):
        return []
    return re.findall(r'^\s*#\s*include\s+"([^"]+\.h)"', text, re.M)


def pulled(program_objects, archives, facts):
    """The objects a link takes: the given ones, then every archive member
    that defines a symbol something taken refers to, until none is left."""
    taken = set(program_objects)
    members = [m for lib in archives for m in lib]
    definer = {}
    for m in members:
        if facts.get(m):
            for name in facts[m][0]:
                definer.setdefault(name, m)
    defined = set()
    queue = list(taken)
    while queue:
        obj = queue.pop()
        if not facts.get(obj):
            continue
        defined.update(facts[obj][0])
        for name in facts[obj][1]:
            m = definer.get(name)
            if m and m not in taken:
                taken.add(m)
                queue.append(m)
    return taken


def reach(roots, edges_of):
    seen = set(roots)
    frontier = seen
    while frontier:
        found = []
        for node in frontier:
            outs = edges_of.get(node)
            if outs:
                found.extend(outs)
        frontier = set(found)
        frontier -= seen
        seen |= frontier
    return seen


_last_graph = None


def analyse(root, build, files):
    """(unreached declarations, test-reached keys, every declaration,
    missing objects, notes)."""
    objects, optimised = compiled_objects(build)
    executables, archives = link_graph(build)
    missing_programs = [p for p in PROGRAMS if p not in executables]
    if missing_programs:
        return None, f"uncalled: {build} has no link of {', '.join(missing_programs)} (build it first)"
    program_objects = set()
    for name in PROGRAMS:
        objs, libs = executables[name]
        program_objects.update(objs)
        for lib in libs:
            program_objects.update(archives.get(lib, []))
    def relative(path):
        source = objects.get(path)
        return os.path.relpath(source, root) if source else None

    # The programs' objects make the graph; the tests' say what tests reach;
    # the rest (dev tools, objects nothing links) call nothing that counts.
    tests = {p for p in objects if p not in program_objects and relative(p) and is_test(relative(p))}
    every = sorted(program_objects | tests)
    tags = {path: str(i) for i, path in enumerate(every)}
    with ProcessPoolExecutor(max_workers=min(6, os.cpu_count() or 4)) as pool:
        results = list(pool.map(read_object, [(p, tags[p], p in tests) for p in every], chunksize=8))
    facts = dict(zip(every, results))
    missing = [p for p in program_objects if facts.get(p) is None]
    if missing:
        return None, f"uncalled: {len(missing)} objects of {build} are missing (build it first): {sorted(missing)[0]}"

    rel = {}
    for path in every:
        source = objects.get(path)
        rel[path] = os.path.relpath(source, root) if source else None

    # Not reported: the sources of executables that are neither programs nor tests (dev tools).
    skipped_dirs = set()
    for name, (objs, _) in executables.items():
        if name in PROGRAMS:
            continue
        for o in objs:
            r = relative(o)
            if r and not r.startswith("..") and not is_test(r) and not r.startswith("build/"):
                skipped_dirs.add(os.path.dirname(r))

    edges_of = {}
    names = {}  # key: symbol name, for functions
    defined_in = {}  # key: set of object paths
    for path in every:
        f = facts[path]
        if not f:
            continue
        for k, name, is_function in f[2]:
            defined_in.setdefault(k, set()).add(path)
            if is_function:
                names[k] = name
        for a, outs in f[3].items():
            # Copies of one inline function (or vtable) in many objects are one code.
            if a not in edges_of:
                edges_of[a] = outs
        # An optimised object's calls may be inlined: its functions count as one.
        if path in optimised:
            whole = f"{tags[path]}\0#whole"
            own = {k for k, name, _ in f[2] if "\0" in k or "Tovi" in name}
            edges_of[whole] = list(own)
            for k in own:
                edges_of.setdefault(k, []).append(whole)

    roots = set()
    for name in PROGRAMS:
        objs, libs = executables[name]
        taken = pulled(objs, [archives.get(lib, []) for lib in libs], facts)
        for obj in taken:
            f = facts.get(obj)
            if f:
                roots.update(f[4])
        for obj in objs:
            roots.add(f"{tags[obj]}\0main")
    reached = reach(roots, edges_of)
    global _last_graph
    _last_graph = (roots, edges_of, names)

    test_roots = set()
    for path in tests:
        if facts[path]:
            test_roots.update(k for k, _, _ in facts[path][2])
            test_roots.update(facts[path][4])
    test_reached = reach(test_roots, edges_of)

    # The product's function symbols, by key.
    decls = declarations(root, files, skipped_dirs)
    tops = {d["key"].split("::")[0] + ("::" if "::" in d["key"] else "(") for d in decls}
    # The standard library's own names are not product scopes; its templates
    # the product specialises (std::hash<T>) are.
    tops = tuple(sorted(t for t in tops if t != "std::") + (["std::hash<"] if "std::" in tops else []))
    wanted = {k: n for k, n in names.items() if re.search(r"Tovi|Lanternfly|_GLOBAL__N|^_ZL|^_Z\d", n)
              or not n.startswith("_Z")}
    plain = demangle({n for n in wanted.values() if n.startswith("_Z")})
    symbols = {}
    after_return = re.compile("[^,] (?:" + "|".join([re.escape(t) for t in tops if t.endswith("::")] +
                                                    [r"\(anonymous namespace\)::"]) + ")")
    parsed_of = {}
    for k, n in wanted.items():
        text = plain.get(n, n) if n.startswith("_Z") else n + "()"
        # A product function's name begins with a product scope (or with the
        # return type of a template); anything else is a library's instance.
        if not text.startswith(tops) and not text.startswith("(anonymous namespace)::"):
            if not after_return.search(text):
                continue
        if text not in parsed_of:
            parsed_of[text] = parse_demangled(text)
        parsed = parsed_of[text]
        if not parsed:
            continue
        key, params, const, _ = parsed
        local = "\0" in k
        where = {rel.get(p) for p in defined_in.get(k, ())}
        symbols.setdefault(key, []).append({"node": k, "params": params, "words": [base_word(p) for p in params],
                                           "const": const, "local": local, "where": where,
                                           "reached": k in reached, "tested": k in test_reached})
    # What the optimiser inlined left no symbol: a source compiled so counts
    # as a whole, with the headers of its own folder that it includes.
    wholes = {}
    for p in optimised:
        if not rel.get(p):
            continue
        seen = (f"{tags[p]}\0#whole" in reached, f"{tags[p]}\0#whole" in test_reached)
        folder = os.path.dirname(rel[p])
        for name in [rel[p]] + [h for h in included(rel[p], root) if os.path.dirname(h) == folder]:
            before = wholes.get(name, (False, False))
            wholes[name] = (before[0] or seen[0], before[1] or seen[1])
    return (decls, symbols, wholes), None


def _fits(decl, sym):
    n = len(sym["words"])
    if not decl["min"] <= n <= decl["max"] or decl["const"] != sym["const"]:
        return None
    if decl["local"] and decl["path"].endswith(".cpp") and decl["path"] not in sym["where"]:
        return None
    if sym["local"] and not decl["local"] and not decl["path"].endswith(".h"):
        return None
    return max(sum(1 for a, b in zip(words, sym["words"]) if a == b) for words in decl["words"])


CALL = re.compile(r"([A-Za-z_][A-Za-z0-9_]*)\s*\(")
COMMENT_OR_STRING = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:[^"\\\n]|\\.)*"', re.S)


def calls_written(root, files):
    """How often each name is written as a call in the product's code, comments
    and strings left out: a constexpr function the compiler ran leaves no symbol."""
    counts = {}
    for name in files:
        if not name.endswith((".h", ".cpp")) or is_test(name):
            continue
        try:
            with open(os.path.join(root, name), encoding="utf-8") as f:
                text = COMMENT_OR_STRING.sub(" ", f.read())
        except (UnicodeDecodeError, OSError):
            continue
        for word in CALL.findall(text):
            counts[word] = counts.get(word, 0) + 1
    return counts


def judge(decls, symbols, wholes, written=None):
    """Each declaration with whether a program reaches it and whether a test
    does: [(decl, reached, tested, emitted)]."""
    by_key = {}
    for d in decls:
        by_key.setdefault(d["key"], []).append(d)
    out = []
    for key, group in by_key.items():
        syms = symbols.get(key, [])
        assigned = {id(d): [] for d in group}
        for s in syms:
            scores = [(_fits(d, s), d) for d in group]
            scores = [(sc, d) for sc, d in scores if sc is not None]
            if not scores:
                # No declaration fits (a typedef the words miss): it counts for each of them.
                scores = [(0, d) for d in group if len(group) == 1 or d["template"]] or [(0, d) for d in group]
            best = max(sc for sc, _ in scores)
            for sc, d in scores:
                if sc == best:
                    assigned[id(d)].append(s)
        for d in group:
            mine = assigned[id(d)]
            whole = [wholes[p] for p in d["paths"] if p in wholes]
            # Compile time only: a constexpr function no object emits counts
            # when product code calls it beyond its own declarations.
            ran = bool(written) and d["constexpr"] and not syms and \
                written.get(d["name"], 0) > sum(g["tags"] for g in group if g["name"] == d["name"])
            out.append((d, any(s["reached"] for s in mine) or any(w[0] for w in whole) or ran,
                        any(s["tested"] for s in mine) or any(w[1] for w in whole), bool(mine)))
    return out


def entry_name(decl, group):
    """The name the list knows a declaration by: its key, with its parameter
    types when the key is overloaded, and its file when file-local twins
    share both."""
    if len(group) == 1:
        return decl["key"]
    name = decl["key"] + "(" + ", ".join(tidy(t) for t in decl["types"]) + ")" + (" const" if decl["const"] else "")
    twins = [g for g in group if g["types"] == decl["types"] and g["const"] == decl["const"]]
    return f"{name} in {decl['path']}" if len(twins) > 1 else name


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
                listed[text] = heading
    return listed


def report(root, build, files):
    """(breaches, notes); `files` are the tree's, relative to `root`."""
    files = [f for f in files if f.endswith((".h", ".cpp"))]
    analysed, problem = analyse(root, build, files)
    if problem:
        return [problem], []
    decls, symbols, wholes = analysed
    judged = judge(decls, symbols, wholes, calls_written(root, files))
    counts = {}
    for d, *_ in judged:
        counts.setdefault(d["key"], []).append(d)
    unreached, reached_names, tested = {}, set(), set()
    for d, reached, by_test, _ in judged:
        name = entry_name(d, counts[d["key"]])
        if reached:
            reached_names.add(name)
        elif name not in unreached or d["path"].endswith(".h"):
            unreached[name] = d
            if by_test:
                tested.add(name)
    listed = read_list(root)
    # "Scope::*" stands for every member of a class (or namespace) that no
    # program builds or uses: a test's double, say.
    wholes_listed = {name[:-3]: heading for name, heading in listed.items() if name.endswith("::*")}

    def scope_of(name):
        key = name.split("(", 1)[0]
        scope = key.rsplit("::", 1)[0] if "::" in key else ""
        while scope and scope not in wholes_listed:
            scope = scope.rsplit("::", 1)[0] if "::" in scope else ""
        return scope or None

    breaches = []
    for name, d in sorted(unreached.items()):
        if name in listed or scope_of(name):
            continue
        who = "only tests reach it" if name in tested else "not even a test reaches it"
        breaches.append(f"uncalled {d['path']}:{d['line']}: {name}: no program reaches it ({who}); "
                        f"call it where the product needs it, remove it, or list it with its reason in {LIST}")
    for scope, heading in sorted(wholes_listed.items()):
        members = [n for n in unreached if scope_of(n) == scope]
        used = sorted(n for n in reached_names if scope_of(n) == scope)
        if used:
            breaches.append(f"uncalled: {scope}::* is listed in {LIST} but a program reaches {used[0]}: "
                            f"list its unreached members one by one, or none")
        elif not members:
            breaches.append(f"uncalled: {scope}::* is listed in {LIST} but has no unreached member: "
                            f"take it off the list")
        elif heading and heading.startswith(TEST_HOOK) and not any(n in tested for n in members):
            breaches.append(f"uncalled: {scope}::* is listed as a hook a test needs in {LIST}, "
                            f"but no test reaches it: remove it or give its true reason")
    for name, heading in sorted(listed.items()):
        if name.endswith("::*"):
            continue
        if name in unreached:
            if heading and heading.startswith(TEST_HOOK) and name not in tested:
                breaches.append(f"uncalled: {name} is listed as a hook a test needs in {LIST}, "
                                f"but no test reaches it: remove it or give its true reason")
            continue
        if name in reached_names:
            breaches.append(f"uncalled: {name} is listed in {LIST} but a program reaches it now: "
                            f"take it off the list")
        else:
            breaches.append(f"uncalled: {name} is listed in {LIST} but no product function has that name: "
                            f"take it off the list")
    notes = [f"uncalled: {len(unreached)} functions unreached, {len(listed)} listed"]
    return breaches, notes


def why(root, build, files, wanted):
    """A path from a root to each symbol whose demangled name holds `wanted`."""
    analyse(root, build, [f for f in files if f.endswith((".h", ".cpp"))])
    roots, edges_of, names = _last_graph
    parent = {r: None for r in roots}
    queue = list(roots)
    while queue:
        node = queue.pop(0)
        for nxt in edges_of.get(node, ()):
            if nxt not in parent:
                parent[nxt] = node
                queue.append(nxt)
    plain = demangle({n for n in names.values() if n.startswith("_Z")})

    def label(node):
        name = names.get(node, node.split("\0")[-1])
        return plain.get(name, name)

    for node, name in names.items():
        if wanted in label(node) and node in parent:
            chain = []
            while node is not None:
                chain.append(label(node))
                node = parent[node]
            print("\n  <- ".join(chain[:40]))
            print()


if __name__ == "__main__":
    import sys
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if len(sys.argv) == 4 and sys.argv[1] == "--why":
        out = subprocess.run(["git", "-C", here, "ls-files", "-co", "--exclude-standard"], check=True,
                             capture_output=True, text=True).stdout.split()
        why(here, os.path.abspath(sys.argv[3]), out, sys.argv[2])
    else:
        print("  scripts/house_uncalled.py --why NAME BUILD: a path from a program's main to NAME", file=sys.stderr)
        sys.exit(2)
