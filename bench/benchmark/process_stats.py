"""What a server's processes hold, read from /proc: threads, resident memory, open sockets and the
CPU time their threads ran. Each function takes the ids of all of the server's processes."""

import os


def _status_number(pid, key):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def threads(pids):
    return sum(_status_number(pid, "Threads") for pid in pids)


def resident_kib(pids):
    return sum(_status_number(pid, "VmRSS") for pid in pids)


def sockets(pids):
    """Open sockets: the listening ones and one per connection."""
    count = 0
    for pid in pids:
        folder = "/proc/%d/fd" % pid
        for name in os.listdir(folder):
            try:
                count += os.readlink(os.path.join(folder, name)).startswith("socket:")
            except FileNotFoundError:
                pass  # closed meanwhile
    return count


def thread_cpu(pids):
    """The CPU time that each thread of the processes has run, in nanoseconds, by thread."""
    times = {}
    for pid in pids:
        tasks = "/proc/%d/task" % pid
        for task in os.listdir(tasks):
            try:
                with open(os.path.join(tasks, task, "schedstat")) as schedstat:
                    times[int(task)] = int(schedstat.read().split()[0])
            except (FileNotFoundError, ProcessLookupError):
                pass  # ended meanwhile
    return times


def cpu_seconds_since(before, pids):
    """The CPU time that the processes' threads ran since thread_cpu gave before, new threads'
    whole time included; a thread that ended meanwhile is not counted, so the caller reads before the
    work's threads end (while its connection is open, say)."""
    after = thread_cpu(pids)
    return sum(ns - before.get(thread, 0) for thread, ns in after.items()) / 1e9


def children(pid):
    """The ids of the processes whose parent is pid (nginx's workers)."""
    found = []
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                if _status_number(int(name), "PPid") == pid:
                    found.append(int(name))
            except (FileNotFoundError, ProcessLookupError):
                pass
    return found
