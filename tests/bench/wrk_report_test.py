"""wrk's report as wrk 4.1 prints it, read into the numbers of a figure."""

import unittest

from benchmark import wrk_run

REPORT = """Running 2s test @ http://127.0.0.1:41000/cubbet/cgi_cubbet.dll/Plaza
  4 threads and 128 connections
  Thread Stats   Avg      Stdev     Max   +/- Stdev
    Latency    {avg}   10.34ms 207.90ms   95.12%
    Req/Sec    12.10k     1.09k   14.01k    69.00%
  Latency Distribution
     50%    1.01ms
     75%    1.52ms
     90%    2.87ms
     99%    {p99}
  96756 requests in 2.00s, 1.18GB read
{extra}Requests/sec:  48378.00
Transfer/sec:    603.10MB
"""


class WrkReportTest(unittest.TestCase):
    def test_rate_failures_and_p99_in_every_unit(self):
        cases = [
            # p99 as printed, the lines between the count and the rate, p99 in ms, not 2xx, socket errors
            ("830.00us", "", 0.83, 0, 0),
            ("7.80ms", "  Non-2xx or 3xx responses: 90000\n", 7.8, 90000, 0),
            ("1.50s", "  Socket errors: connect 3, read 20, write 1, timeout 7\n", 1500.0, 0, 31),
            ("1.00m", "  Socket errors: connect 0, read 2, write 0, timeout 0\n  Non-2xx or 3xx responses: 12\n",
             60000.0, 12, 2),
        ]
        for p99, extra, p99_ms, not_success, socket_errors in cases:
            with self.subTest(p99=p99, extra=extra):
                report = wrk_run.parse(REPORT.format(avg="1.20ms", p99=p99, extra=extra))
                self.assertEqual(report.requests, 96756)
                self.assertAlmostEqual(report.requests_per_second, 48378.0)
                self.assertAlmostEqual(report.p99_ms, p99_ms)
                self.assertEqual(report.not_success, not_success)
                self.assertEqual(report.socket_errors, socket_errors)

    def test_only_successes_count_in_their_rate(self):
        report = wrk_run.parse(REPORT.format(avg="1.20ms", p99="7.80ms",
                                             extra="  Non-2xx or 3xx responses: 72567\n"))
        self.assertAlmostEqual(report.successes_per_second, 48378.0 * (96756 - 72567) / 96756)

    def test_a_report_without_the_latency_distribution_is_refused(self):
        report = REPORT.format(avg="1.20ms", p99="7.80ms", extra="").replace("     99%    7.80ms\n", "")
        with self.assertRaises(ValueError):
            wrk_run.parse(report)


if __name__ == "__main__":
    unittest.main()
