"""The answer that `curl -i` prints, read by the scripted tests: its status, its headers in order and
its body."""


class Reply:
    def __init__(self, raw):
        # A 100 Continue or another interim answer comes before the final one.
        while raw.startswith(b"HTTP/1.1 1"):
            raw = raw.partition(b"\r\n\r\n")[2]
        head, _, self.body = raw.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        self.status = int(lines[0].split()[1])
        self.headers = [tuple(part.strip() for part in line.split(":", 1)) for line in lines[1:]]

    def header(self, name):
        """Every value of the header, in order."""
        return [value for key, value in self.headers if key.lower() == name.lower()]
