"""Slow and idle clients and a fresh client's request, held against a real server on loopback that
records what arrives on each connection and when."""

import socket
import threading
import time
import unittest
from unittest import mock

from benchmark import held_connections

ANSWER = b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"


class RecordingServer:
    """Listens on a free loopback port; on each connection it records every piece that arrives with its
    time, answers a whole request head with answer (None: never), closing the connection when the
    answer says so, and closes it once close_after bytes of a head that is not whole have arrived
    (None: never)."""

    def __init__(self, answer=ANSWER, close_after=None):
        self.answer = answer
        self.close_after = close_after
        self.listener = socket.create_server(("127.0.0.1", 0), backlog=1024)
        self.port = self.listener.getsockname()[1]
        self.lock = threading.Lock()
        self.received = {}  # (address, port) of the client: [(piece, time)]
        self.open = set()  # the clients whose connection is open
        self.closing = False
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                connection, client = self.listener.accept()
            except OSError:
                return  # closed
            with self.lock:
                self.received[client] = []
                self.open.add(client)
            threading.Thread(target=self.serve, args=(connection, client), daemon=True).start()

    def serve(self, connection, client):
        try:
            self.exchange(connection, client)
        finally:
            connection.close()
            with self.lock:
                self.open.discard(client)

    def exchange(self, connection, client):
        connection.settimeout(30)
        head = b""
        while not self.closing:
            try:
                piece = connection.recv(4096)
            except OSError:
                return
            if not piece:
                return
            head += piece
            with self.lock:
                self.received[client].append((piece, time.monotonic()))
            if head.endswith(b"\r\n\r\n") and self.answer is not None:
                connection.sendall(self.answer)
                if b"Connection: close" in self.answer:
                    return
                head = b""  # kept for the next request
            if self.close_after is not None and len(head) >= self.close_after:
                return

    def open_from(self, prefix):
        """The open connections from addresses that begin with prefix."""
        with self.lock:
            return sum(client[0].startswith(prefix) for client in self.open)

    def close(self):
        self.closing = True
        self.listener.close()


class FreshRequestTest(unittest.TestCase):
    def test_only_a_whole_200_answer_in_time_counts(self):
        cases = [(ANSWER, True), (b"HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n", False),
                 (None, False)]
        for answer, answered in cases:
            with self.subTest(answer=answer), mock.patch.object(held_connections, "FRESH_TIMEOUT", 0.5):
                server = RecordingServer(answer)
                start = time.monotonic()
                seconds = held_connections.asyncio.run(held_connections.fresh_request(server.port, "/page"))
                server.close()
                self.assertEqual(seconds is not None, answered)
                self.assertLess(time.monotonic() - start, 0.5 + 1)
                if answered:
                    self.assertLess(seconds, 0.5)


class HoldSlowTest(unittest.TestCase):
    INTERVAL = 0.3  # seconds
    HOLD = 2.0

    def hold(self, *servers):
        targets = [held_connections.SlowTarget("server %d" % n, server.port, "/page",
                                               lambda server=server: server.open_from("127.50."))
                   for n, server in enumerate(servers)]
        sources = ["127.50.0.%d" % n for n in range(1, 6)]
        held_connections.hold_slow(targets, sources, 2, self.INTERVAL, self.HOLD, self.HOLD / 3)
        for server in servers:
            server.close()
        return targets

    def test_each_client_sends_the_head_a_byte_an_interval_from_its_address(self):
        kept, closing = RecordingServer(), RecordingServer(close_after=2)
        kept_target, closing_target = self.hold(kept, closing)

        self.assertEqual([kept_target.made, closing_target.made], [10, 10])
        # Measured in the middle of the hold, when the closing server has closed every slow connection.
        self.assertEqual([kept_target.measured, closing_target.measured], [10, 0])
        for server in (kept, closing):
            slow = {client: received for client, received in server.received.items() if client[0].startswith("127.50.")}
            self.assertEqual(sorted(client[0] for client in slow), sorted(["127.50.0.%d" % n for n in range(1, 6)] * 2))
            for received in slow.values():
                self.assertTrue(all(len(piece) == 1 for piece, _ in received))
                sent = b"".join(piece for piece, _ in received)
                self.assertEqual(sent, held_connections.SLOW_HEAD[:len(sent)])
                gaps = [later - earlier for (_, earlier), (_, later) in zip(received, received[1:])]
                self.assertTrue(all(gap >= self.INTERVAL * 0.9 for gap in gaps), gaps)
            server.slow = slow
        self.assertTrue(all(len(received) >= self.HOLD / self.INTERVAL - 2 for received in kept.slow.values()))
        self.assertTrue(all(len(received) == 2 for received in closing.slow.values()))

        self.assertEqual(kept_target.closed_at, [])
        self.assertEqual(len(closing_target.closed_at), 10)
        self.assertTrue(all(self.INTERVAL * 0.9 <= at < self.HOLD for at in closing_target.closed_at),
                        closing_target.closed_at)
        for target in (kept_target, closing_target):
            self.assertEqual(len(target.fresh), 2)
            self.assertTrue(all(seconds is not None for seconds in target.fresh), target.fresh)


class HoldIdleTest(unittest.TestCase):
    SOURCES = ["127.51.0.%d" % n for n in range(1, 21)]

    def test_the_connections_are_open_while_measured_and_closed_after(self):
        server = RecordingServer()
        made, statuses, measured, fresh = held_connections.hold_idle(
            server.port, self.SOURCES, 5, lambda: server.open_from("127.51."), "/page", 2)
        self.assertEqual((made, statuses, measured), (100, {}, 100))
        self.assertEqual(len(fresh), 2)
        self.assertTrue(all(seconds is not None for seconds in fresh), fresh)
        self.assertTrue(all(received == [] for client, received in server.received.items()
                            if client[0].startswith("127.51.")))
        server.close()
        time.sleep(0.5)
        self.assertEqual(server.open_from("127.51."), 0)

    def test_kept_connections_stay_open_after_their_answer(self):
        kept = b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"
        cases = [(kept, {200: 100}, 100), (None, {None: 100}, 100),
                 (b"HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
                  {503: 100}, 0)]
        for answer, statuses, still_open in cases:
            with self.subTest(answer=answer), mock.patch.object(held_connections, "ANSWER_DEADLINE", 1.0), \
                    mock.patch.object(held_connections, "FRESH_TIMEOUT", 0.5):
                server = RecordingServer(answer)
                made, answered, measured, _ = held_connections.hold_idle(
                    server.port, self.SOURCES, 5, lambda: server.open_from("127.51."), "/page", 1, "/first")
                server.close()
                self.assertEqual((made, answered, measured), (100, statuses, still_open))
                heads = [b"".join(piece for piece, _ in received) for client, received in server.received.items()
                         if client[0].startswith("127.51.")]
                self.assertEqual(set(heads), {b"GET /first HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % server.port})


if __name__ == "__main__":
    unittest.main()
