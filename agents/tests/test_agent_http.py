"""The agent's HTTP interface: token check, the information endpoints, bad input, shutdown."""

import http.client
import os
import socket
import subprocess
import sys
import tempfile
import unittest

from agent_fixture import WAIT_S, Agent, StubService, agent_dir, free_port, make_tree


class AgentInterfaceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.agent = Agent().wait_healthy()

    @classmethod
    def tearDownClass(cls):
        cls.agent.stop()

    def test_every_endpoint_rejects_a_missing_or_wrong_token(self):
        token = self.agent.token
        wrong_tokens = {
            "missing": None,
            "empty": "",
            "other": "0" * 64,
            "prefix": token[:-1],
            "longer": token + "0",
            "upper case": token.upper() if token.upper() != token else token + "x",
        }
        endpoints = [("GET", "/health"), ("GET", "/device/info"), ("GET", "/network/info"),
                     ("GET", "/bundle/status"), ("POST", "/analysis"), ("POST", "/scan/cancel"),
                     ("POST", "/shutdown"), ("GET", "/no/such/path")]
        for method, path in endpoints:
            for label, wrong in wrong_tokens.items():
                with self.subTest(method=method, path=path, token=label):
                    reply = self.agent.request(method, path, token=wrong if wrong is not None else False,
                                               body={} if method == "POST" else None)
                    self.assertEqual(reply.status, 401, reply.body)
                    self.assertEqual(reply.json["error"], "unauthorized")
        # The rejected shutdown must not have stopped anything.
        self.assertEqual(self.agent.get("/health").status, 200)

    def test_health_reports_idle_and_a_full_analysis_capability(self):
        reply = self.agent.get("/health")
        self.assertEqual(reply.status, 200)
        health = reply.json
        self.assertEqual(health["status"], "idle")
        self.assertIsNone(health["last_error"])
        caps = health["capabilities"]
        for key in ("desktop_agent", "full_analysis", "file_hashing"):
            with self.subTest(capability=key):
                self.assertIs(caps[key]["available"], True)
        for key in ("yara", "clamav", "threat_intel"):
            with self.subTest(capability=key):
                self.assertIs(caps[key]["available"], False)
                self.assertTrue(caps[key]["reason"])

    def test_device_info_has_every_field_with_its_type(self):
        info = self.agent.get("/device/info").json
        self.assertEqual(info["hostname"], socket.gethostname())
        for key in ("os", "os_version", "architecture", "cpu", "disk_total", "disk_free"):
            with self.subTest(key=key):
                self.assertIsInstance(info[key], str)
                self.assertTrue(info[key])
        for key in ("total_ram_mb", "available_ram_mb"):
            with self.subTest(key=key):
                self.assertIsInstance(info[key], int)
        self.assertGreater(info["total_ram_mb"], 0)
        self.assertLessEqual(info["available_ram_mb"], info["total_ram_mb"])
        self.assertRegex(info["disk_total"], r"^\d+\.\d\d (B|KB|MB|GB|TB)$")

    def test_network_info_separates_loopback_from_local_addresses(self):
        info = self.agent.get("/network/info").json
        self.assertEqual(info["hostname"], socket.gethostname())
        by_name = {i["name"]: i for i in info["interfaces"]}
        self.assertIn("lo", by_name)
        self.assertTrue(by_name["lo"]["is_loopback"])
        self.assertIn("127.0.0.1", by_name["lo"]["addresses"])
        self.assertNotIn("127.0.0.1", info["local_ips"])
        for iface in info["interfaces"]:
            with self.subTest(interface=iface["name"]):
                self.assertIsInstance(iface["addresses"], list)
                self.assertIsInstance(iface["is_loopback"], bool)

    def test_unknown_paths_and_wrong_methods_are_refused(self):
        cases = [("GET", "/nothing", 404), ("POST", "/health", 405), ("GET", "/analysis", 405),
                 ("PUT", "/scan/cancel", 405), ("DELETE", "/shutdown", 405)]
        for method, path, status in cases:
            with self.subTest(method=method, path=path):
                reply = self.agent.request(method, path, body={} if method in ("POST", "PUT") else None)
                self.assertEqual(reply.status, status)
                self.assertTrue(reply.json["message"])
        self.assertEqual(self.agent.get("/health?x=1").status, 200, "a query string does not change the route")

    def test_bad_analysis_requests_get_a_clear_error_and_lose_nothing(self):
        cases = {
            "not json": (b"{scan", "not valid JSON"),
            "empty body": (b"", "must be a JSON object"),
            "array": (b"[]", "must be a JSON object"),
            "scan not an object": (b'{"scan": []}', "'scan' must be an object"),
            "paths not a list": (b'{"scan": {"paths": "/tmp"}}', "'scan.paths' must be a list of strings"),
            "path not a string": (b'{"scan": {"paths": [1]}}', "'scan.paths' must be a list of strings"),
            "NUL in a path": (b'{"scan": {"paths": ["/tmp/\\u0000x"]}}', "NUL"),
            "token not a string": (b'{"access_token": 5}', "'access_token' must be a string"),
            "invalid UTF-8": (b'{"analysis_id": "\xff"}', "not valid JSON"),
        }
        for label, (raw, message) in cases.items():
            with self.subTest(case=label):
                reply = self.agent.post("/analysis", raw=raw)
                self.assertEqual(reply.status, 400, reply.body)
                self.assertIn(message, reply.json["message"])
                self.assertEqual(self.agent.get("/health").json["status"], "idle")
        # Still fully usable afterwards.
        service = StubService()
        self.addCleanup(service.close)
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {"a.txt": b"a"})
            reply = self.agent.post("/analysis", {"scan": {"paths": [root]}, "access_token": "t",
                                                  "api_base_url": service.base})
        self.assertEqual(reply.status, 200)
        self.assertEqual(reply.json["status"], "completed")

    def test_oversized_body_is_refused(self):
        # The agent refuses on the announced length, before reading the body; sending only the
        # headers avoids racing its close with a megabyte still in flight (a broken pipe).
        conn = http.client.HTTPConnection("127.0.0.1", self.agent.port, timeout=WAIT_S)
        try:
            conn.putrequest("POST", "/analysis")
            conn.putheader("X-Agent-Token", self.agent.token)
            conn.putheader("Content-Type", "application/json")
            conn.putheader("Content-Length", str((1 << 20) + 2))
            conn.endheaders()
            self.assertEqual(conn.getresponse().status, 413)
        finally:
            conn.close()

    def test_cancel_without_a_running_analysis_is_not_cancelled(self):
        reply = self.agent.post("/scan/cancel")
        self.assertEqual(reply.status, 200)
        self.assertIs(reply.json["cancelled"], False)


class AgentProcessTest(unittest.TestCase):
    def test_refuses_to_start_without_a_token(self):
        for label, value in {"unset": None, "blank": "  "}.items():
            with self.subTest(token=label):
                env = dict(os.environ)
                env.pop("OSTREL_AGENT_TOKEN", None)
                if value is not None:
                    env["OSTREL_AGENT_TOKEN"] = value
                done = subprocess.run([sys.executable, "agent_main.py", "--port", str(free_port())],
                                      cwd=agent_dir(), env=env, capture_output=True, text=True, timeout=WAIT_S)
                self.assertEqual(done.returncode, 2)
                self.assertIn("OSTREL_AGENT_TOKEN", done.stderr)

    def test_rejects_a_bad_port(self):
        for port in ("0", "70000", "x"):
            with self.subTest(port=port):
                done = subprocess.run([sys.executable, "agent_main.py", "--port", port], cwd=agent_dir(),
                                      env=dict(os.environ, OSTREL_AGENT_TOKEN="t"), capture_output=True,
                                      text=True, timeout=WAIT_S)
                self.assertNotEqual(done.returncode, 0)
                self.assertIn("port", done.stderr)

    def test_listens_on_loopback_only(self):
        agent = Agent().wait_healthy()
        try:
            self.assertEqual(_listening_addresses(agent.port), ["127.0.0.1"])
        finally:
            agent.stop()

    def test_shutdown_ends_the_process_cleanly(self):
        agent = Agent().wait_healthy()
        try:
            reply = agent.post("/shutdown")
            self.assertEqual(reply.status, 200)
            self.assertEqual(agent.proc.wait(WAIT_S), 0)
            self.assertEqual(agent.stderr_text(), "", "a clean stop writes no error")
        finally:
            agent.stop()

    def test_a_second_agent_on_a_taken_port_fails_with_a_message(self):
        first = Agent().wait_healthy()
        try:
            done = subprocess.run([sys.executable, "agent_main.py", "--port", str(first.port)], cwd=agent_dir(),
                                  env=dict(os.environ, OSTREL_AGENT_TOKEN="t"), capture_output=True, text=True,
                                  timeout=WAIT_S)
            self.assertEqual(done.returncode, 1)
            self.assertIn(f"cannot listen on 127.0.0.1:{first.port}", done.stderr)
        finally:
            first.stop()


def _listening_addresses(port):
    """Addresses with a listening TCP socket on port, from the kernel's tables."""
    found = []
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                rows = f.read().splitlines()[1:]
        except OSError:
            continue
        for row in rows:
            fields = row.split()
            address, _, hex_port = fields[1].partition(":")
            if int(hex_port, 16) == port and fields[3] == "0A":
                raw = bytes.fromhex(address)
                if len(raw) == 4:
                    found.append(socket.inet_ntop(socket.AF_INET, raw[::-1]))
                else:
                    words = b"".join(raw[i:i + 4][::-1] for i in range(0, 16, 4))
                    found.append(socket.inet_ntop(socket.AF_INET6, words))
    return found


if __name__ == "__main__":
    unittest.main()
