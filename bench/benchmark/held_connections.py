"""Many connections held open to a server from many loopback addresses, idle or slow, and a fresh
client's request meanwhile. Every wait is bounded: a connection that is not made in CONNECT_TIMEOUT
is given up, the first answers of kept connections are waited for ANSWER_DEADLINE, a fresh client
waits FRESH_TIMEOUT at most, a hold ends after its seconds."""

import asyncio
import random
import time

CONNECT_TIMEOUT = 1.5  # seconds; a connect that waits longer waits for room in a full backlog
CONNECTING_AT_ONCE = 500
FRESH_TIMEOUT = 3.0
ANSWER_DEADLINE = 5.0  # seconds for the first answers of all the kept connections together
# What a slow client sends of its request head, a byte at a time; never the whole head.
SLOW_HEAD = b"GET /cubbet/cgi_cubbet.dll/Plaza HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: a slow client\r\n"


async def _connect(port, source):
    try:
        return await asyncio.wait_for(asyncio.open_connection("127.0.0.1", port, local_addr=(source, 0)),
                                      CONNECT_TIMEOUT)
    except (OSError, asyncio.TimeoutError):
        return None


async def _connect_all(port, sources, per_address):
    """(reader, writer) of each connection made, per_address from each of the source addresses."""
    gate = asyncio.Semaphore(CONNECTING_AT_ONCE)

    async def one(source):
        async with gate:
            return await _connect(port, source)

    made = await asyncio.gather(*(one(source) for source in sources for _ in range(per_address)))
    return [connection for connection in made if connection]


def _close(connections):
    for _, writer in connections:
        writer.close()


async def fresh_request(port, path, source="127.0.0.1"):
    """Seconds from connect to the whole answer of a GET of path on a new connection; None when no
    whole answer with status 200 came within FRESH_TIMEOUT."""
    start = time.monotonic()

    async def exchange():
        reader, writer = await asyncio.open_connection("127.0.0.1", port, local_addr=(source, 0))
        try:
            writer.write(b"GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nConnection: close\r\n\r\n" % (path.encode(), port))
            await writer.drain()
            answer = await reader.read()  # to the end: the server closes after the answer
        finally:
            writer.close()
        return answer.startswith(b"HTTP/1.1 200 ")

    try:
        answered = await asyncio.wait_for(exchange(), FRESH_TIMEOUT)
    except (OSError, asyncio.TimeoutError):
        return None
    return time.monotonic() - start if answered else None


async def _fresh_requests(port, path, tries, pause):
    seconds = []
    for n in range(tries):
        if n:
            await asyncio.sleep(pause)
        seconds.append(await fresh_request(port, path))
    return seconds


async def _answer_status(reader, writer, port, path):
    """The status of the answer to a GET of path on a kept connection, read whole; None when the
    connection ends first."""
    writer.write(b"GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % (path.encode(), port))
    try:
        head = await reader.readuntil(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        length = next((int(line.split(":", 1)[1]) for line in lines if line.lower().startswith("content-length:")), 0)
        await reader.readexactly(length)
        return int(lines[0].split()[1])
    except (OSError, asyncio.IncompleteReadError, asyncio.LimitOverrunError, ValueError, IndexError):
        return None


def hold_idle(port, sources, per_address, on_held, path, tries, first_request=None):
    """Opens the connections, which send nothing (or, with first_request, a GET of that path each,
    whose answers are read within ANSWER_DEADLINE, and then nothing), calls on_held() once they are
    made and asks for path tries times as a fresh client; (connections made, {status or None: answers},
    on_held's result, fresh seconds or None)."""

    async def hold():
        connections = await _connect_all(port, sources, per_address)
        try:
            statuses = {}
            if first_request:
                asking = [asyncio.ensure_future(_answer_status(reader, writer, port, first_request))
                          for reader, writer in connections]
                done, waiting = await asyncio.wait(asking, timeout=ANSWER_DEADLINE)
                for answer in waiting:
                    answer.cancel()
                for status in [answer.result() for answer in done] + [None] * len(waiting):
                    statuses[status] = statuses.get(status, 0) + 1
            await asyncio.sleep(1)  # the server has taken what it takes
            measured = on_held()
            fresh = await _fresh_requests(port, path, tries, 0.2)
        finally:
            _close(connections)
        return len(connections), statuses, measured, fresh

    return asyncio.run(hold())


class SlowTarget:
    """A server that the slow clients hold: its port, the path a fresh client asks for, and what to
    measure of it while they are held."""

    def __init__(self, name, port, path, measure):
        self.name = name
        self.port = port
        self.path = path
        self.measure = measure
        self.made = 0
        self.closed_at = []  # seconds into the hold at which the server closed a slow connection
        self.fresh = []
        self.measured = None


def hold_slow(targets, sources, per_address, interval, seconds, fresh_every):
    """Holds per_address slow connections from each of the sources to every target at once for the
    given seconds: each sends the next byte of SLOW_HEAD every interval seconds, the first at a random
    moment of the first interval. Every fresh_every seconds each target in turn gets a fresh client's
    request; in the middle of the hold each target is measured."""

    async def slow_client(target, reader, writer, start):
        await asyncio.sleep(random.uniform(0, interval))
        # The server says nothing before the head is whole: an end or an answer is its close.
        closed = asyncio.ensure_future(reader.read(1))
        try:
            for byte in SLOW_HEAD:
                left = seconds - (time.monotonic() - start)
                if closed.done() or left <= 0:
                    break
                writer.write(bytes([byte]))
                await asyncio.wait([closed], timeout=min(interval, left))
        except OSError:
            pass
        if closed.done():
            target.closed_at.append(time.monotonic() - start)
            closed.exception()  # a reset is a close too
        else:
            closed.cancel()

    async def fresh_clients(start):
        measured = False
        while time.monotonic() - start + fresh_every <= seconds:
            await asyncio.sleep(fresh_every)
            for target in targets:
                target.fresh.append(await fresh_request(target.port, target.path))
            if not measured and time.monotonic() - start >= seconds / 2:
                for target in targets:
                    target.measured = target.measure()
                measured = True

    async def hold():
        held = []
        for target in targets:
            connections = await _connect_all(target.port, sources, per_address)
            target.made = len(connections)
            held.append((target, connections))
        start = time.monotonic()
        try:
            await asyncio.gather(fresh_clients(start), *(slow_client(target, reader, writer, start)
                                                         for target, connections in held
                                                         for reader, writer in connections))
        finally:
            for _, connections in held:
                _close(connections)

    asyncio.run(hold())
