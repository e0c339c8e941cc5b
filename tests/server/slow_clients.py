"""Clients that are slow to send, for the server's tests and its load benchmark: connections that
send the start of a request and then one more header line every half second, never ending it,
and idle ones that send nothing at all."""
import socket
import threading
import time

TIMEOUT = 60


class SlowClients:
    """n trickling connections and `idle` idle ones to host:port."""

    def __init__(self, host, port, n, idle=0):
        self.sockets = []
        for _ in range(n):
            c = socket.create_connection((host, port), timeout=TIMEOUT)
            c.sendall(b"POST /api/solve HTTP/1.1\r\nHost: %s:%d\r\n" % (host.encode(), port))
            self.sockets.append(c)
        self.idle = [socket.create_connection((host, port), timeout=TIMEOUT)
                     for _ in range(idle)]
        self.started = time.monotonic()
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.trickle, daemon=True)
        self.thread.start()

    def trickle(self):
        for k in range(60):  # 30 s at the most
            if self.done.wait(0.5):
                return
            for c in self.sockets:
                try:
                    c.sendall(b"X-Trickle-%d: %d\r\n" % (k, k))
                except OSError:
                    pass  # closed by the server

    def answers(self):
        """What each trickling connection got before the server closed it."""
        got = []
        for c in self.sockets:
            data = b""
            while True:
                try:
                    more = c.recv(65536)
                except ConnectionResetError:
                    break
                if not more:
                    break
                data += more
            got.append(data)
        return got

    def close(self):
        self.done.set()
        self.thread.join()
        for c in self.sockets + self.idle:
            c.close()
