"""Pictures in memory without a file left behind, and files replaced only by a whole
new picture."""
from __future__ import annotations

import fcntl
import os
import secrets
import shutil
import stat
import tempfile
import threading
from typing import Callable, List, Optional

from ._library import E_CREATE_FILE, E_WRITE_FILE, OK

_PIPE_LIMIT = 1 << 20

# Renders to a path (bytes) and returns the library's result.
Render = Callable[[bytes], int]


# Directories in memory (tmpfs) where a picture may be written and read back; the
# first one that is a writable directory with room for the picture is used.
MEMORY_DIRECTORIES = ("/dev/shm",)
# Larger pictures go through a pipe rather than occupy shared memory whole.
_MEMORY_FILE_LIMIT = 256 << 20


def render_to_memory(render: Render, expected_size: int) -> "tuple[int, bytes]":
    """The picture's bytes without a file left behind.

    First a file in memory, removed once read: calls on several threads then share
    nothing but the directory. Else the library writes a pipe (a target that is not a
    regular file is written directly), which a second thread drains while the call
    runs without the GIL. Where the pipe cannot be named by a path, a temporary
    directory takes its place."""
    for directory in MEMORY_DIRECTORIES:
        if _has_room(directory, expected_size):
            path = os.path.join(os.fsencode(directory), b".plotvane-" + secrets.token_hex(8).encode() + b".bmp")
            try:
                result = render(path)
                if result == OK:
                    with open(path, "rb") as file:
                        return result, file.read()
            finally:
                try:
                    os.unlink(path)
                except FileNotFoundError:
                    pass
            if result != E_CREATE_FILE and result != E_WRITE_FILE:
                return result, b""
            break
    return _render_through_pipe(render, expected_size)


def _has_room(directory: str, size: int) -> bool:
    if size > _MEMORY_FILE_LIMIT or not os.access(directory, os.W_OK | os.X_OK):
        return False
    try:
        space = os.statvfs(directory)
    except OSError:
        return False
    # Room for the picture and the library's temporary copy of it, with some to spare.
    return space.f_bavail * space.f_frsize > 4 * size


def _render_through_pipe(render: Render, expected_size: int) -> "tuple[int, bytes]":
    read_end, write_end = os.pipe()
    if expected_size > 0 and hasattr(fcntl, "F_SETPIPE_SZ"):
        # A pipe that holds the whole picture lets the library write it without
        # waiting for the reader, which then needs the GIL a few times, not a
        # hundred; the system's limit (1 MiB by default) may refuse it, and the
        # pipe then keeps its size.
        try:
            fcntl.fcntl(write_end, fcntl.F_SETPIPE_SZ, min(expected_size, _PIPE_LIMIT))
        except OSError:
            pass
    chunks: List[bytes] = []
    failure: List[BaseException] = []

    def drain() -> None:
        try:
            while True:
                chunk = os.read(read_end, _PIPE_LIMIT)
                if not chunk:
                    break
                chunks.append(chunk)
        except BaseException as error:  # noqa: B902 - handed to the caller below
            failure.append(error)
        finally:
            # Closed here, so that a reader that gave up makes the writer fail rather
            # than wait for ever.
            os.close(read_end)

    reader = threading.Thread(target=drain, name="plotvane-pipe", daemon=True)
    try:
        reader.start()
    except BaseException:
        os.close(read_end)
        os.close(write_end)
        raise
    try:
        result = render(b"/dev/fd/%d" % write_end)
    finally:
        os.close(write_end)
        reader.join()
    if failure:
        raise failure[0]
    if result != E_CREATE_FILE:
        return result, b"".join(chunks)

    directory = tempfile.mkdtemp(prefix="plotvane-")
    try:
        path = os.path.join(os.fsencode(directory), b"chart.bmp")
        result = render(path)
        if result != OK:
            return result, b""
        with open(path, "rb") as file:
            return result, file.read()
    finally:
        shutil.rmtree(directory, ignore_errors=True)


class FileFailure(Exception):
    """A file that could not be written: `created` tells whether it got as far as an
    open file, `reason` says why."""

    def __init__(self, created: bool, reason: str) -> None:
        super().__init__(reason)
        self.created = created
        self.reason = reason


def create_failure_reason(path: bytes) -> Optional[str]:
    """Why a file cannot be created at `path`, as far as the file system tells."""
    shown = os.fsdecode
    if path.endswith(b"/") or os.path.isdir(path):
        return f"'{shown(path)}' is a directory"
    directory = os.path.dirname(path) or b"."
    if not os.path.lexists(directory):
        return f"directory '{shown(directory)}' does not exist"
    if not os.path.isdir(directory):
        return f"'{shown(directory)}' is not a directory"
    if not os.access(directory, os.W_OK):
        return f"no permission to write in '{shown(directory)}'"
    if os.path.exists(path) and not os.access(path, os.W_OK):
        return f"no permission to write '{shown(path)}'"
    return None


def _write_all(fd: int, data: bytes) -> None:
    view = memoryview(data)
    while view:
        written = os.write(fd, view)
        if written == 0:
            raise OSError("nothing written: the device is full")
        view = view[written:]


def _os_reason(path: bytes, error: OSError) -> str:
    return create_failure_reason(path) or error.strerror or str(error)


def replace_file(path: bytes, data: bytes) -> None:
    """Writes `data` to `path` as the library writes a BMP.

    A regular file, or the file a symbolic link leads to, is replaced only by a
    complete new one: written beside it under a temporary name, synced and renamed
    over it, keeping its mode and, where allowed, its owner; a file the caller may not
    write is left alone. Any other existing target (a FIFO, a terminal, /dev/null) is
    written directly. On failure the old file stays as it was and no temporary file
    remains. Raises FileFailure.
    """
    try:
        info: Optional[os.stat_result] = os.stat(path)
    except FileNotFoundError:
        info = None
    except OSError as error:
        raise FileFailure(False, _os_reason(path, error)) from None
    if info is not None and stat.S_ISDIR(info.st_mode):
        raise FileFailure(False, f"'{os.fsdecode(path)}' is a directory")
    if info is not None and not stat.S_ISREG(info.st_mode):
        _write_directly(path, data)
        return

    target = os.path.realpath(path) if info is not None and os.path.islink(path) else path
    if info is not None and not os.access(target, os.W_OK):
        raise FileFailure(False, f"no permission to write '{os.fsdecode(path)}'")
    directory, name = os.path.split(target)
    fd, temporary = _create_beside(directory or b".", name, path)
    try:
        try:
            if info is not None:
                os.fchmod(fd, stat.S_IMODE(info.st_mode))
                if (info.st_uid, info.st_gid) != (os.geteuid(), os.getegid()):
                    try:
                        os.fchown(fd, info.st_uid, info.st_gid)
                    except PermissionError:
                        pass
            _write_all(fd, data)
            os.fsync(fd)
        finally:
            os.close(fd)
        os.rename(temporary, target)
    except OSError as error:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise FileFailure(True, error.strerror or str(error)) from None
    _sync_directory(directory or b".")


def _create_beside(directory: bytes, name: bytes, path: bytes) -> "tuple[int, bytes]":
    # 0666 less the umask, by the kernel: reading the umask would change it for every
    # thread of the process for a moment.
    flags = os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC | os.O_NOFOLLOW
    for _ in range(100):
        temporary = os.path.join(directory, b"." + name[:64] + b"." + secrets.token_hex(6).encode() + b".tmp")
        try:
            return os.open(temporary, flags, 0o666), temporary
        except FileExistsError:
            continue
        except OSError as error:
            raise FileFailure(False, _os_reason(path, error)) from None
    raise FileFailure(False, f"no free temporary name in '{os.fsdecode(directory)}'")


def _write_directly(path: bytes, data: bytes) -> None:
    try:
        fd = os.open(path, os.O_WRONLY | os.O_NOCTTY | os.O_CLOEXEC)
    except OSError as error:
        raise FileFailure(False, _os_reason(path, error)) from None
    try:
        _write_all(fd, data)
    except OSError as error:
        raise FileFailure(True, error.strerror or str(error)) from None
    finally:
        os.close(fd)


def _sync_directory(directory: bytes) -> None:
    """The rename lasts once the directory is synced; a system that cannot sync a
    directory has renamed it anyway."""
    try:
        fd = os.open(directory, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    except OSError:
        return
    try:
        os.fsync(fd)
    except OSError:
        pass
    finally:
        os.close(fd)
