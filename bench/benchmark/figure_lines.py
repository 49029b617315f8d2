"""The numbers of a figure as the bench prints them: the median of the rounds with their spread
(lowest and highest), rates in thousands, times in their unit."""

import statistics


def median(values):
    return statistics.median(values)


def rate(value):
    return "%.1fk" % (value / 1000) if value >= 1000 else "%.0f" % value


def milliseconds(value):
    return "%.2f ms" % value if value < 10 else "%.1f ms" % value


def rate_with_spread(values):
    return "%s req/s [%s..%s]" % (rate(median(values)), rate(min(values)), rate(max(values)))


def ratio(ours, peer):
    return "%.2f" % (ours / peer) if peer else "n/a"


def figure(name, ours, peer, ratio_text=None):
    """One line of a figure: its name, cubbetd's value, the peer's value and, where the two compare,
    their ratio."""
    return "%-52s cubbetd %s | %s" % (name, ours, peer) + (" | ratio %s" % ratio_text if ratio_text else "")
