"""Sending the finished analysis to the service: target, authentication, failures, no leaks."""

import json
import sys
import tempfile
import unittest

from agent_fixture import SOURCE_AGENT_DIR, Agent, StubService, make_tree, markers_in_order, wait_until

sys.path.insert(0, SOURCE_AGENT_DIR)
import agent_upload  # noqa: E402

ACCESS = "access-" + "a" * 40
SCOPE = "scope-" + "b" * 40
TRACEPARENT = "00-0af7651916cd43dd8448eb211c80319c-b7ad6b7169203331-01"


class UploadToServiceTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        make_tree(self.tmp.name, {"a.txt": b"alpha", "b/c.txt": b"gamma"})

    def tearDown(self):
        self.tmp.cleanup()

    def _analyse(self, body, env=None):
        agent = Agent(env=env).wait_healthy()
        try:
            full = {"scan": {"paths": [self.tmp.name]}, "analysis_id": "up-1", "device_id": "host-1"}
            full.update(body)
            reply = agent.post("/analysis", full)
            return reply, agent.stdout_text(), agent.stderr_text()
        finally:
            agent.stop()

    def test_the_analysis_reaches_the_service_with_the_given_tokens(self):
        service = StubService()
        self.addCleanup(service.close)
        scoped_base = service.base + "/scoped-analysis"
        cases = {
            "signed-in user": (
                {"access_token": ACCESS, "traceparent": TRACEPARENT, "api_base_url": service.base}, {},
                "/api/v1/device-analysis", f"access_token={ACCESS}", ACCESS),
            "base URL from the environment": (
                {"access_token": ACCESS}, {"OSTREL_API_BASE_URL": service.base + "/"},
                "/api/v1/device-analysis", f"access_token={ACCESS}", ACCESS),
            "scheduled run on the scoped base URL": (
                {"access_token": SCOPE, "scope_token": SCOPE, "api_base_url": scoped_base}, {},
                "/api/v1/scoped-analysis/device-analysis", f"scope_token={SCOPE}", SCOPE),
            "scope token only, plain base URL": (
                {"scope_token": SCOPE, "api_base_url": service.base}, {},
                "/api/v1/scoped-analysis/device-analysis", f"scope_token={SCOPE}", SCOPE),
        }
        for label, (body, env, path, cookie, bearer) in cases.items():
            with self.subTest(case=label):
                service.requests.clear()
                reply, out, err = self._analyse(body, env)
                self.assertEqual(reply.status, 200)
                self.assertEqual(len(service.requests), 1)
                sent = service.requests[0]
                self.assertEqual((sent["method"], sent["path"]), ("POST", path))
                self.assertEqual(sent["headers"]["cookie"], cookie)
                self.assertEqual(sent["headers"]["authorization"], f"Bearer {bearer}")
                self.assertEqual(sent["headers"]["content-type"], "application/json")
                if "traceparent" in body:
                    self.assertEqual(sent["headers"]["traceparent"], TRACEPARENT)
                payload = json.loads(sent["body"])
                self.assertEqual(list(payload), ["analysis_id", "device_id", "result"])
                self.assertEqual(payload["analysis_id"], "up-1")
                self.assertEqual(payload["device_id"], "host-1")
                self.assertEqual(payload["result"], reply.json)
                self.assertEqual(markers_in_order(out, ["analysis done", "request.bundle start", "request.bundle done"]), [])
                self.assertEqual(err, "")
                self.assertNotIn(ACCESS, out)
                self.assertNotIn(SCOPE, out)

    # An analysis the service never got is not a success: the answer says "error" with the
    # reason, and still carries the local result for the details page.
    def test_an_analysis_that_did_not_reach_the_service_is_an_error(self):
        cases = {
            "service error": (StubService(status=500), ACCESS, "HTTP 500: stub says no"),
            "redirect is not followed": (StubService(status=302, location="/elsewhere"), ACCESS, "HTTP 302"),
            "service unreachable": (None, ACCESS, "request failed"),
            "no token to send it with": (None, "", "not sent: no token"),
        }
        for label, (service, token, logged) in cases.items():
            with self.subTest(case=label):
                if service is not None:
                    self.addCleanup(service.close)
                    base = service.base
                else:
                    base = "http://127.0.0.1:9/api/v1"  # discard port: nothing listens
                reply, out, err = self._analyse({"access_token": token, "api_base_url": base})
                self.assertEqual(reply.status, 200)
                result = reply.json
                self.assertEqual(result["status"], "error")
                message = result["collection_errors"][-1]["message"]
                self.assertIn("could not be sent to the service", message)
                self.assertIn(logged, message)
                self.assertEqual(result["scan_result"]["scanned_files"], 2)
                self.assertTrue(err)
                if service is not None:
                    self.assertEqual([r["path"] for r in service.requests], ["/api/v1/device-analysis"])
                for text in (out, err, json.dumps(result)):
                    self.assertNotIn(ACCESS, text)

    def test_a_cancelled_analysis_is_not_sent(self):
        service = StubService()
        self.addCleanup(service.close)
        make_tree(self.tmp.name, {f"many/{i}.txt": b"x" for i in range(100)})
        agent = Agent(env={"FAKE_TRAWLEX_HASH_DELAY_S": "0.5"}).wait_healthy()
        try:
            pending = agent.analyse_async({"scan": {"paths": [self.tmp.name]}, "access_token": ACCESS,
                                           "api_base_url": service.base})
            wait_until(lambda: "file_hash.hash start" in agent.stdout_text(), "hashing to start")
            self.assertIs(agent.post("/scan/cancel").json["cancelled"], True)
            self.assertEqual(pending.result().json["status"], "cancelled")
        finally:
            agent.stop()
        self.assertEqual(service.requests, [])


class UploadPlanTest(unittest.TestCase):
    def test_unusable_targets_are_skipped_with_a_reason(self):
        cases = {
            "no base URL": ("", ACCESS, "", "no service base URL"),
            "blank base URL": ("  ", ACCESS, "", "no service base URL"),
            "file URL": ("file:///etc", ACCESS, "", "not an http(s) URL"),
            "ftp URL": ("ftp://host/api/v1", ACCESS, "", "not an http(s) URL"),
            "no token": ("http://127.0.0.1:1/api/v1", "", "", "no token"),
            "cookie injection": ("http://127.0.0.1:1/api/v1", "t; admin=1", "", "not allowed"),
            "header injection": ("http://127.0.0.1:1/api/v1", "t\r\nX-Evil: 1", "", "not allowed"),
        }
        for label, (base, access, scope, reason) in cases.items():
            with self.subTest(case=label):
                plan = agent_upload.plan_upload(base, access, scope, "")
                self.assertIsNone(plan.url)
                self.assertIn(reason, plan.skip_reason)

    def test_a_malformed_traceparent_is_left_out(self):
        for value in ("", "00-abc-01", TRACEPARENT + "\r\nX-Evil: 1", TRACEPARENT.upper()):
            with self.subTest(traceparent=value):
                plan = agent_upload.plan_upload("http://127.0.0.1:1/api/v1", ACCESS, "", value)
                self.assertNotIn("traceparent", plan.headers)


if __name__ == "__main__":
    unittest.main()
