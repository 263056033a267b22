#!/usr/bin/env python3
"""Finds raw locks in product code: a std::mutex (plain, recursive, timed or
shared), a pthread_mutex_t or a CRITICAL_SECTION named in code. Locks that
the thread-safety analysis can see are CCritSection, CStdMutex and
CSharedMutex (platform/include/critsec.h). Comments and string literals do not
count; tests, benchmarks and fuzz targets are exempt, and so are the platform
files below, which implement the locks themselves or keep internal ones.
Prints file:line: reason for each and exits 1 when there is any.
  scripts/raw-locks.py [ROOT]"""
import os
import re
import subprocess
import sys

# Inside platform/, raw locks stay only here, each for a reason.
ALLOWED = {
    # The stand-in's critical section type and the wrappers over it.
    "platform/include/winbase.h": "defines CRITICAL_SECTION over a pthread mutex",
    "platform/include/critsec.h": "the annotated locks, over the standard ones",
    "platform/include/sharedlock.h": "the annotated reader-writer lock, over the standard one",
    "platform/include/afxmt.h": "the class library's CCriticalSection",
    "platform/include/reclock.h": "the window tables' recursive lock (standard one under TSan)",
    # Layers whose internal tables are locked below the annotated types: the
    # kernel implements critical sections, events and waits; the others
    # lock process-wide tables inside single functions.
    "platform/kernel/": "implements the kernel objects and their waits",
    "platform/user/": "window manager tables",
    "platform/gdi/": "drawing layer tables",
    "platform/mfc/": "class library tables",
    "platform/media/": "device stand-ins",
    "platform/com/": "class table",
    "platform/net/": "socket table",
}
EXEMPT_DIRS = ("tests", "bench", "fuzz")
SOURCE = re.compile(r"\.(c|cc|cpp|cxx|h|hh|hpp|inl)$")
RAW = re.compile(
    r"\bstd::(?:recursive_timed_|shared_timed_|recursive_|timed_|shared_)?mutex\b|\bpthread_mutex_t\b|\bCRITICAL_SECTION\b"
)
REASON = {
    "CRITICAL_SECTION": "raw CRITICAL_SECTION: use CCritSection (critsec.h) and mark what it guards GUARDED_BY",
    "pthread_mutex_t": "raw pthread_mutex_t: use CStdMutex (critsec.h) and mark what it guards GUARDED_BY",
    "std::shared_mutex": "raw std::shared_mutex: use CSharedMutex (critsec.h) and mark what it guards GUARDED_BY",
    "std::shared_timed_mutex": "raw std::shared_timed_mutex: use CSharedMutex (critsec.h) and GUARDED_BY",
    "std::recursive_mutex": "raw std::recursive_mutex: use CCritSection (critsec.h) and mark what it guards GUARDED_BY",
}


def code_only(text):
    """The text with comments and string/character literals blanked, line
    breaks kept, so that line numbers stay."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^()\\ ]{0,16})\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i)
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(" " * (j - i))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def allowed(path):
    return any(path == a or (a.endswith("/") and path.startswith(a)) for a in ALLOWED)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    files = subprocess.run(["git", "-C", root, "ls-files", "--cached", "--others", "--exclude-standard"],
                           capture_output=True, text=True, check=True).stdout.split("\n")
    bad = 0
    for path in sorted(set(files)):
        if not SOURCE.search(path) or allowed(path):
            continue
        parts = path.split("/")
        if parts[0] == "build" or any(p in EXEMPT_DIRS for p in parts[:-1]):
            continue
        full = os.path.join(root, path)
        if not os.path.isfile(full):
            continue
        with open(full, encoding="utf-8", errors="replace") as f:
            text = code_only(f.read())
        for no, line in enumerate(text.split("\n"), 1):
            for m in RAW.finditer(line):
                word = m.group(0)
                print("%s:%d: %s" % (path, no, REASON.get(
                    word, "raw %s: use CStdMutex (critsec.h) and mark what it guards GUARDED_BY" % word)))
                bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
