"""Ports and source addresses on loopback, the only network the bench uses."""

import socket
import time


def free_port():
    """A port that nothing listens on now (another process may still take it before the caller)."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def accepts(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1):
            return True
    except OSError:
        return False


def wait_until_accepting(port, alive, seconds):
    """True once the port accepts connections; False when alive() turns false or the time is up."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and alive():
        if accepts(port):
            return True
        time.sleep(0.05)
    return False


def address(group, index):
    """The index-th loopback address of a group: 127.GROUP.x.y, y from 1 to 250, so that each group of
    clients of the bench has addresses of its own."""
    return "127.%d.%d.%d" % (group, index // 250, index % 250 + 1)
