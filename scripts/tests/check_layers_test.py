#!/usr/bin/env python3
"""scripts/check-layers against a small tree with planted includes."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECKER = pathlib.Path(__file__).resolve().parent.parent / "check-layers"

# (file, its include line, whether the checker must name it)
CASES = [
    ("stun/nat_discovery.cpp", '#include "upnp/upnp.h"', True),         # a layer beside it
    ("checkrun/check_run.h", '#include "peerprobe/probe_packets.h"', True),  # a layer above
    ("platform/clock.h", '#include "checkrun/check_run.h"', True),      # the bottom reaching up
    ("hostprobe/internet_check.cpp", "#include <sys/socket.h>", True),  # OS header outside platform/
    ("responders/daemon.cpp", "#include <poll.h>", True),
    ("app/tests/terminal_test.cpp", "#  include <unistd.h>", True),     # test code too
    ("upnp/upnp.cpp", "#include <windows.h>", True),
    ("stun/stun_codec.cpp", "#include <curl/curl.h>", True),            # only platform/ wraps libcurl
    ("app/main_dialog.cpp", "#include <commctrl.h>", True),
    ("app/win32/application.cpp", "#include <winsock2.h>", True),       # sockets: platform/ only
    ("app/win32/testing/dialog_driver.cpp", "#include <io.h>", True),
    ("app/win32/main_dialog.cpp", "#include <commctrl.h>", False),      # the native dialog's own
    ("app/win32/about_dialog.h", "#include <windows.h>", False),
    ("platform/posix/socket.cpp", "#include <sys/socket.h>", False),
    ("platform/win32/socket.cpp", "#include <winsock2.h>", False),
    ("peerprobe/tcp_probe.cpp", '#include "schedprobe/udp_probe.h"', False),
    ("upnp/upnp_worker.cpp", '#include "hostprobe/local_address.h"', False),
    ("stun/stun_codec.cpp", "#include <cstdint>", False),
    ("stun/tests/codec_test.cpp", '#include "responders/udp_test_responder.h"', False),
    ("stun/tests/codec_test.cpp", '#include "upnp/testing/fake_gateway.h"', False),
    ("stun/tests/codec_test.cpp", '#include "upnp/upnp.h"', True),      # only other folders' fakes
    ("lab/probe/lab_probe.cpp", '#include "responders/daemon_support.h"', False),
]


class CheckLayersTest(unittest.TestCase):
    def run_checker(self, files):
        with tempfile.TemporaryDirectory() as root:
            for number, (name, line) in enumerate(files):
                path = pathlib.Path(root, name)
                path.parent.mkdir(parents=True, exist_ok=True)
                with path.open("a") as source:
                    source.write(f"// file {number}\n{line}\n")
            return subprocess.run([sys.executable, str(CHECKER), root],
                                  capture_output=True, text=True)

    def test_each_planted_include(self):
        for name, line, named in CASES:
            with self.subTest(file=name, include=line):
                result = self.run_checker([(name, line)])
                self.assertEqual(result.returncode, 1 if named else 0, result.stdout)
                self.assertEqual(result.stdout.startswith(f"{name}:2: "), named, result.stdout)

    def test_a_clean_tree_passes_and_every_fault_is_listed(self):
        clean = [(name, line) for name, line, named in CASES if not named]
        self.assertEqual(self.run_checker(clean).returncode, 0)
        planted = [(name, line) for name, line, named in CASES if named]
        result = self.run_checker(clean + planted)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(len(result.stdout.splitlines()), len(planted), result.stdout)


if __name__ == "__main__":
    unittest.main()
