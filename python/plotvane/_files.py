"""Pictures in memory that leave nothing behind, and files written as the library
writes its BMP files."""
from __future__ import annotations

import contextlib
import ctypes
import fcntl
import mmap
import os
import secrets
import shutil
import signal
import stat
import tempfile
import threading
from typing import Any, Callable, Iterator, List, Optional, Tuple, TypeVar, Union

from ._library import E_CREATE_FILE, OK
from ._png import BytesSource, Source

T = TypeVar("T")

# Renders to a path (bytes) and returns the library's result.
Render = Callable[[bytes], int]

_PIPE_LIMIT = 1 << 20
# A thread keeps its memory file, pages and all, for the next picture up to this size;
# a larger picture's pages are given back at once.
_KEEP_LIMIT = 16 << 20
_IOV_MAX = 1024


class DescriptorSource:
    """The picture in a memory file, read by offset."""

    def __init__(self, fd: int, size: int) -> None:
        self.size = size
        self._fd = fd

    def read(self, offset: int, size: int) -> bytes:
        size = max(0, min(size, self.size - offset))
        parts = []
        while size > 0:
            part = os.pread(self._fd, size, offset)
            if not part:
                break
            parts.append(part)
            offset += len(part)
            size -= len(part)
        return parts[0] if len(parts) == 1 else b"".join(parts)

    def read_into(self, buffers: List[memoryview], offset: int) -> int:
        """Fills the buffers in turn from `offset`; the bytes read, fewer at the end."""
        pending = list(buffers)
        total = 0
        i = 0
        while i < len(pending):
            n = os.preadv(self._fd, pending[i : i + _IOV_MAX], offset + total)
            if n == 0:
                break
            total += n
            # A short read (the system moves at most 2 GiB a call) goes on where it stopped.
            while n > 0:
                if n >= pending[i].nbytes:
                    n -= pending[i].nbytes
                    i += 1
                else:
                    pending[i] = pending[i][n:]
                    n = 0
        return total

    def whole(self) -> bytes:
        return self.read(0, self.size)

    @contextlib.contextmanager
    def mapped(self) -> Iterator[Any]:
        """The file's bytes mapped into memory, read only, until the block ends."""
        if self.size == 0:
            yield b""
            return
        mapping = mmap.mmap(self._fd, self.size, mmap.MAP_SHARED, mmap.PROT_READ)
        try:
            yield mapping
        finally:
            mapping.close()


class _MemoryFile:
    """An anonymous file in memory: it has no name, so nothing is left when the process
    ends, however it ends."""

    __slots__ = ("fd", "pid")

    def __init__(self) -> None:
        self.fd = os.memfd_create("plotvane", os.MFD_CLOEXEC)
        self.pid = os.getpid()

    def close(self, _close: Callable[[int], None] = os.close) -> None:
        if getattr(self, "fd", -1) >= 0:
            fd, self.fd = self.fd, -1
            _close(fd)

    def __del__(self) -> None:
        self.close()


# Each thread's memory file between pictures: drawing into pages that exist already
# saves allocating and zeroing them each time (0.35 ms of a 640x480 picture's 0.55).
_spare = threading.local()


def _take_memory_file() -> Optional[_MemoryFile]:
    file: Optional[_MemoryFile] = getattr(_spare, "file", None)
    # Taken out while in use, so that a picture drawn meanwhile on this thread (by a
    # signal handler, say) gets one of its own.
    _spare.file = None
    if file is not None:
        if file.pid == os.getpid():
            return file
        # Inherited through fork: the parent writes the same file.
        file.close()
    try:
        return _MemoryFile()
    except (AttributeError, OSError):  # no memfd_create on this system
        return None


def _keep_memory_file(file: _MemoryFile, size: int) -> None:
    if size <= _KEEP_LIMIT and getattr(_spare, "file", None) is None:
        _spare.file = file
    else:
        file.close()


def render_to_memory(render: Render, expected_size: int, use: Callable[[Source], T]) -> Tuple[int, Optional[T]]:
    """The library's result and what `use` makes of the picture, without a file.

    The library writes an anonymous memory file named by its descriptor
    (/proc/self/fd/N: written at its offset, never reopened), which is read back from
    offset 0. Where there is no memory file or no /proc, a pipe that a second thread
    drains while the call runs without the GIL; where the pipe cannot be named by a
    path either, a temporary directory, removed afterwards."""
    file = _take_memory_file()
    if file is not None:
        try:
            os.lseek(file.fd, 0, os.SEEK_SET)
            result = render(b"/proc/self/fd/%d" % file.fd)
            # The file may be longer, from a larger picture before: the offset tells
            # what this one wrote.
            size = os.lseek(file.fd, 0, os.SEEK_CUR)
            value = use(DescriptorSource(file.fd, size)) if result == OK else None
        except BaseException:
            file.close()
            raise
        _keep_memory_file(file, size)
        if result != E_CREATE_FILE:
            return result, value
    result, data = _render_through_pipe(render, expected_size)
    return result, (use(BytesSource(data)) if result == OK else None)


def _render_through_pipe(render: Render, expected_size: int) -> Tuple[int, bytes]:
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


def _owner_refusal(shown: str, info: os.stat_result, directory: str, directory_info: os.stat_result) -> Optional[str]:
    """Why a file that replaces this one could not keep its owner, if it could not."""
    self = os.geteuid()
    if self == 0:
        return None
    if directory_info.st_mode & stat.S_ISVTX and self not in (info.st_uid, directory_info.st_uid):
        return f"'{shown}' is another user's file in the sticky directory '{directory}'"
    if info.st_uid != self or info.st_gid not in (os.getegid(), *os.getgroups()):
        return f"'{shown}' belongs to another user or group, which a new file in its place could not keep"
    return None


def create_failure_reason(path: bytes) -> Optional[str]:
    """Why a file cannot be created at `path`, as far as the file system tells."""
    shown = os.fsdecode
    if path.endswith(b"/") or os.path.isdir(path):
        return f"'{shown(path)}' is a directory"
    target = os.path.realpath(path)
    directory = os.path.dirname(path if target == os.path.abspath(path) else target) or b"."
    if not os.path.lexists(directory):
        return f"directory '{shown(directory)}' does not exist"
    if not os.path.isdir(directory):
        return f"'{shown(directory)}' is not a directory"
    if not os.access(directory, os.W_OK, effective_ids=os.access in os.supports_effective_ids):
        return f"no permission to write in '{shown(directory)}'"
    try:
        info = os.stat(path)
    except OSError:
        return None
    if stat.S_ISREG(info.st_mode):
        if not os.access(path, os.W_OK, effective_ids=os.access in os.supports_effective_ids):
            return f"no permission to write '{shown(path)}'"
        return _owner_refusal(shown(path), info, shown(directory), os.stat(directory))
    return None


def _os_reason(path: bytes, error: OSError) -> str:
    return create_failure_reason(path) or error.strerror or str(error)


# Links followed before a path is given up as a loop, as the kernel counts them.
_MAX_LINKS = 40
_PROC_SUPER_MAGIC = 0x9FA0


def _split(path: bytes) -> Tuple[bytes, bytes]:
    slash = path.rfind(b"/")
    if slash < 0:
        return b".", path
    return (path[:slash] or b"/"), path[slash + 1 :]


def _libc() -> Any:
    return ctypes.CDLL(None, use_errno=True)


def _is_procfs(dfd: int) -> bool:
    # struct statfs begins with f_type, a long; the rest is room.
    buffer = (ctypes.c_long * 64)()
    if _libc().fstatfs(dfd, buffer) != 0:
        return False
    return buffer[0] == _PROC_SUPER_MAGIC


def _descriptor_directory_owner(dfd: int, directory: bytes) -> int:
    """The process whose descriptor directory this is (procfs's PID/fd or
    PID/task/TID/fd), or 0."""
    parts = [part for part in os.path.realpath(directory).split(b"/") if part]
    if len(parts) < 2 or parts[-1] != b"fd":
        return 0
    pid = parts[-4] if len(parts) >= 4 and parts[-3] == b"task" else parts[-2]
    if not pid.isdigit() or not _is_procfs(dfd):
        return 0
    return int(pid)


def _duplicate_descriptor(pid: int, name: bytes) -> int:
    """A duplicate of descriptor `name` of process `pid`; OSError when there is none, it
    is a directory or it cannot be written."""
    if not name.isdigit() or int(name) > 2**31 - 1:
        raise FileNotFoundError(2, os.strerror(2))
    number = int(name)
    if pid == os.getpid():
        fd = fcntl.fcntl(number, fcntl.F_DUPFD_CLOEXEC, 0)
    else:
        process = os.pidfd_open(pid)
        try:
            getfd = getattr(_libc(), "pidfd_getfd", None)
            if getfd is None:
                raise PermissionError(1, "cannot take a descriptor from another process here")
            fd = getfd(process, number, 0)
            if fd < 0:
                error = ctypes.get_errno()
                raise OSError(error, os.strerror(error))
        finally:
            os.close(process)
    try:
        if stat.S_ISDIR(os.fstat(fd).st_mode):
            raise IsADirectoryError(21, os.strerror(21))
        flags = fcntl.fcntl(fd, fcntl.F_GETFL)
        if flags & os.O_PATH or flags & os.O_ACCMODE == os.O_RDONLY:
            raise OSError(9, "the descriptor is not open for writing")
    except BaseException:
        os.close(fd)
        raise
    return fd


def _write_all(fd: int, data: bytes) -> None:
    view = memoryview(data)
    while view:
        written = os.write(fd, view)
        if written == 0:
            raise OSError("nothing written: the device is full")
        view = view[written:]


def _write_keeping_sigpipe(fd: int, data: bytes) -> None:
    """Writes a pipe, terminal or descriptor with SIGPIPE blocked on this thread: one
    that the write raised is taken before the mask comes back, so a reader that went
    away fails the write instead of ending the process (whose handler may be the
    default); one that was pending before is left."""
    sigpipe = {signal.SIGPIPE}
    was_pending = signal.SIGPIPE in signal.sigpending()
    previous = signal.pthread_sigmask(signal.SIG_BLOCK, sigpipe)
    try:
        _write_all(fd, data)
    except BrokenPipeError:
        if not was_pending:
            signal.sigtimedwait(sigpipe, 0)
        raise
    finally:
        signal.pthread_sigmask(signal.SIG_SETMASK, previous)


class Target:
    """A file opened for one picture, before anything is drawn; `write` puts the
    picture in place or raises FileFailure, `discard` leaves everything as it was."""

    def write(self, data: bytes) -> None:
        raise NotImplementedError

    def discard(self) -> None:
        pass


class _Direct(Target):
    """A descriptor, a FIFO, a terminal or a device: written as it is."""

    def __init__(self, fd: int) -> None:
        self._fd = fd

    def write(self, data: bytes) -> None:
        try:
            _write_keeping_sigpipe(self._fd, data)
        except OSError as error:
            raise FileFailure(True, error.strerror or str(error)) from None
        finally:
            self.discard()

    def discard(self) -> None:
        if self._fd >= 0:
            fd, self._fd = self._fd, -1
            os.close(fd)


class _Replacement(Target):
    """A new file beside the target, renamed over it once whole."""

    def __init__(self, dfd: int, temporary: bytes, name: bytes, fd: int, replacing: bool) -> None:
        self._dfd, self._temporary, self._name, self._fd = dfd, temporary, name, fd
        self._replacing = replacing

    def write(self, data: bytes) -> None:
        try:
            _write_all(self._fd, data)
            # Only a replacement is synced, so that a crash cannot leave a cut-off file
            # where a whole picture was; the rename is atomic without a sync of the
            # directory. A new file replaces nothing a crash could lose.
            if self._replacing:
                try:
                    os.fsync(self._fd)
                except OSError as error:
                    if error.errno not in (22, 30):  # EINVAL, EROFS: nothing to sync
                        raise
            fd, self._fd = self._fd, -1
            os.close(fd)
            os.rename(self._temporary, self._name, src_dir_fd=self._dfd, dst_dir_fd=self._dfd)
        except OSError as error:
            self.discard()
            raise FileFailure(True, error.strerror or str(error)) from None
        self._temporary = b""
        self.discard()

    def discard(self) -> None:
        if self._fd >= 0:
            fd, self._fd = self._fd, -1
            os.close(fd)
        if self._dfd >= 0:
            if self._temporary:
                try:
                    os.unlink(self._temporary, dir_fd=self._dfd)
                except OSError:
                    pass
            dfd, self._dfd = self._dfd, -1
            os.close(dfd)


def _temporary_name(name: bytes) -> bytes:
    # A hidden prefix of the target's name, so that a file left by a power loss says
    # what it was.
    return b"." + name[:64] + b"." + secrets.token_hex(6).encode() + b".tmp"


def _open_replacement(dfd: int, directory: bytes, name: bytes, info: Optional[os.stat_result], path: bytes) -> Target:
    shown = os.fsdecode(path)
    if info is not None:
        # Replacing a file is allowed only where truncating it would be, and only where
        # the new file can be its owner's as the old one was.
        if not os.access(name, os.W_OK, dir_fd=dfd, effective_ids=os.access in os.supports_effective_ids):
            raise FileFailure(False, f"no permission to write '{shown}'")
        directory_info = os.fstat(dfd)
        self = os.geteuid()
        if directory_info.st_mode & stat.S_ISVTX and self != 0 and self not in (info.st_uid, directory_info.st_uid):
            raise FileFailure(False, _owner_refusal(shown, info, os.fsdecode(directory), directory_info) or "")
    flags = os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC
    for _ in range(100):
        temporary = _temporary_name(name)
        try:
            # 0666 less the umask, by the kernel: reading the umask would change it for
            # every thread of the process for a moment.
            fd = os.open(temporary, flags, 0o666, dir_fd=dfd)
        except FileExistsError:
            continue
        except OSError as error:
            raise FileFailure(False, _os_reason(path, error)) from None
        if info is not None:
            try:
                # The owner first: a change of owner may clear the set-id bits the
                # mode restores.
                made = os.fstat(fd)
                if (made.st_uid, made.st_gid) != (info.st_uid, info.st_gid):
                    os.fchown(fd, info.st_uid, info.st_gid)
            except OSError as error:
                os.close(fd)
                os.unlink(temporary, dir_fd=dfd)
                reason = _owner_refusal(shown, info, os.fsdecode(directory), os.fstat(dfd))
                raise FileFailure(False, reason or error.strerror or str(error)) from None
            try:
                os.fchmod(fd, stat.S_IMODE(info.st_mode))
            except OSError:
                pass
        return _Replacement(dfd, temporary, name, fd, info is not None)
    raise FileFailure(False, f"no free temporary name in '{os.fsdecode(directory)}'")


def open_target(path: bytes) -> Target:
    """Opens `path` for one picture as the library opens its BMP files.

    A regular file is replaced only by a complete new one: written beside it under a
    temporary name, synced and renamed over it, keeping its mode and owner, or refused
    where the owner could not be kept; a new file is renamed into place unsynced.
    Symbolic links are followed link by link, so a dangling one gets its target made
    the same way. A path into a descriptor directory (/dev/fd/N, /proc/PID/fd/N) is a
    duplicate of that descriptor, written at its offset; any other target that is not
    a regular file (a FIFO, a terminal) is written directly. Raises FileFailure."""
    current = path
    for _ in range(_MAX_LINKS + 1):
        directory, name = _split(current)
        if not name:
            raise FileFailure(False, f"'{os.fsdecode(path)}' is a directory")
        try:
            dfd = os.open(directory, os.O_PATH | os.O_DIRECTORY | os.O_CLOEXEC)
        except OSError as error:
            raise FileFailure(False, _os_reason(path, error)) from None
        try:
            opened = _open_in(dfd, directory, name, path)
        except OSError as error:
            os.close(dfd)
            raise FileFailure(False, _os_reason(path, error)) from None
        except BaseException:
            os.close(dfd)
            raise
        if isinstance(opened, bytes):
            os.close(dfd)
            current = opened
            continue
        if not isinstance(opened, _Replacement):
            os.close(dfd)
        return opened
    raise FileFailure(False, os.strerror(40))  # ELOOP


def _open_in(dfd: int, directory: bytes, name: bytes, path: bytes) -> Union[Target, bytes]:
    """The target `name` of the directory open as `dfd` opens to, or the path a link
    there leads to. A replacement takes `dfd` over."""
    owner = _descriptor_directory_owner(dfd, directory)
    if owner:
        return _Direct(_duplicate_descriptor(owner, name))
    try:
        info: Optional[os.stat_result] = os.lstat(name, dir_fd=dfd)
    except FileNotFoundError:
        info = None
    if info is None or stat.S_ISREG(info.st_mode):
        return _open_replacement(dfd, directory, name, info, path)
    if stat.S_ISLNK(info.st_mode):
        target = os.readlink(name, dir_fd=dfd)
        return target if target.startswith(b"/") else directory + b"/" + target
    if stat.S_ISDIR(info.st_mode):
        raise IsADirectoryError(21, os.strerror(21))
    # O_NOCTTY: a terminal written to does not become the process's own.
    return _Direct(os.open(name, os.O_WRONLY | os.O_TRUNC | os.O_NOCTTY | os.O_CLOEXEC, dir_fd=dfd))
