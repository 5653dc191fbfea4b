"""A program's system calls, traced with strace, and what they tell: the
shared objects that it opened and mapped, and the OpenGL implementations
among them; the same of a running program from /proc."""

import os
import re

from tests.support import executables

# A line of `strace -y`: the call, its arguments, its result and the path of
# the descriptor that it returned.
CALL = re.compile(r"^(\w+)\((.*)\)\s+= (-?\d+|0x[0-9a-f]+|\?)(?:<([^>]*)>)?")
OPENS = {"open", "openat", "openat2", "creat"}
EXECUTABLE_MAPPING = re.compile(r"PROT_[A-Z_|]*EXEC[A-Z_|]*, [^,]*, \d+<([^>]*)>")

# Entry points that only an OpenGL implementation defines: the GLX and EGL
# vendor libraries behind libglvnd's dispatch libraries (libGL, libGLX,
# libEGL, which Qt's Gui library links itself), and Mesa's DRI drivers.
GL_IMPLEMENTATION = re.compile(r"__glx_Main|__egl_Main|__driDriverExtensions|__driDriverGetExtensions_\w+")


def wrapper(prefix, calls):
    """The wrapper that traces a run's `calls` (strace's -e trace= list) into
    one file per process, named from prefix."""
    return ["strace", "-f", "-ff", "-qq", "-y", "-o", prefix, "-e", "trace=" + calls]


def without_leak_checks(env):
    """env for a traced run: LeakSanitizer cannot run under ptrace, so in a
    sanitizer build such a run leaves leak checking to the other tests."""
    asan = os.environ.get("ASAN_OPTIONS", "")
    return dict(env, ASAN_OPTIONS=(asan + ":" if asan else "") + "detect_leaks=0")


def traced_calls(folder):
    """The calls that strace wrote into folder, as (call, arguments, result,
    path of the descriptor) tuples."""
    calls = []
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), errors="replace") as trace:
            calls += [match.groups() for match in map(CALL.match, trace) if match]
    return calls


def opened_objects(calls):
    """The shared objects that a traced run opened, with their defined
    symbols (without versions)."""
    return _with_symbols({fd_path for call, _, result, fd_path in calls
                          if call in OPENS and fd_path and not result.startswith("-")})


def mapped_opengl(pid):
    """The OpenGL implementations that the running process pid has mapped."""
    with open("/proc/{}/maps".format(pid)) as maps:
        mappings = [line.split(maxsplit=5) for line in maps]
    return opengl_implementations(_with_symbols({mapping[5].rstrip("\n") for mapping in mappings
                                                 if len(mapping) == 6}))


def _with_symbols(paths):
    return {path: {name.split("@")[0] for name in executables.dynamic_symbols(path, defined=True)}
            for path in paths if executables.elf_file(path)}


def loaded_objects(calls):
    """The files that the run mapped executable: the shared objects that it
    loaded, rather than read (Qt reads its plug-ins' metadata from the files
    without loading them)."""
    return {mapped.group(1) for call, args, result, _ in calls
            if call in {"mmap", "mmap2"} and not result.startswith("-")
            for mapped in [EXECUTABLE_MAPPING.search(args)] if mapped}


def opengl_implementations(symbols):
    """Of the shared objects given with their defined symbols, the OpenGL
    implementations, sorted."""
    return sorted(path for path, defined in symbols.items()
                  if any(GL_IMPLEMENTATION.fullmatch(name) for name in defined))
