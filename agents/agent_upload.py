"""Sending a finished analysis to the service with the tokens the app handed over."""

import json
import re
import urllib.error
import urllib.parse
import urllib.request

UPLOAD_TIMEOUT_S = 30
_SCOPED_SUFFIX = "/scoped-analysis"
_TRACEPARENT = re.compile(r"^[0-9a-f]{2}-[0-9a-f]{32}-[0-9a-f]{16}-[0-9a-f]{2}$")
# RFC 6265 cookie-octets: a token outside this set could smuggle extra cookies or headers.
_COOKIE_SAFE = re.compile(r"^[\x21\x23-\x2b\x2d-\x3a\x3c-\x5b\x5d-\x7e]+$")


class UploadPlan:
    """Where and how one analysis is sent; `skip_reason` is set when it cannot be sent."""

    def __init__(self, url=None, headers=None, skip_reason=None, secrets=()):
        self.url = url
        self.headers = headers or {}
        self.skip_reason = skip_reason
        self.secrets = tuple(s for s in secrets if s)


def plan_upload(base_url, access_token, scope_token, traceparent):
    """Works out the upload target.

    A scheduled run hands over only a scope token (as access token too, or alone) and a base URL
    that may already end in /scoped-analysis; it posts on the scoped path with the scope_token
    cookie. Otherwise the access token goes as bearer token and access_token cookie.
    """
    base = (base_url or "").strip().rstrip("/")
    if not base:
        return UploadPlan(skip_reason="no service base URL")
    parts = urllib.parse.urlsplit(base)
    if parts.scheme not in ("http", "https") or not parts.netloc:
        return UploadPlan(skip_reason="service base URL is not an http(s) URL")
    access_token = access_token or ""
    scope_token = scope_token or ""
    scoped = bool(scope_token) and (not access_token or access_token == scope_token)
    token = scope_token if scoped else access_token
    if not token:
        return UploadPlan(skip_reason="no token")
    if not _COOKIE_SAFE.match(token):
        return UploadPlan(skip_reason="token has characters not allowed in a header")
    headers = {"Content-Type": "application/json", "Accept": "application/json", "Authorization": f"Bearer {token}"}
    if scoped:
        if not base.endswith(_SCOPED_SUFFIX):
            base += _SCOPED_SUFFIX
        headers["Cookie"] = f"scope_token={scope_token}"
    else:
        headers["Cookie"] = f"access_token={access_token}"
    if traceparent and _TRACEPARENT.match(traceparent):
        headers["traceparent"] = traceparent
    return UploadPlan(url=base + "/device-analysis", headers=headers, secrets=(access_token, scope_token))


class _NoRedirect(urllib.request.HTTPRedirectHandler):
    # A redirect would carry the bearer token and cookies to wherever it points.
    def redirect_request(self, req, fp, code, msg, headers, newurl):
        return None


_opener = urllib.request.build_opener(_NoRedirect)


def _scrub(text, secrets):
    for secret in secrets:
        text = text.replace(secret, "***")
    return text


def _error_detail(body, secrets):
    text = body.decode("utf-8", "replace").strip()
    try:
        parsed = json.loads(text)
    except ValueError:
        parsed = None
    if isinstance(parsed, dict):
        for key in ("message", "error"):
            if parsed.get(key) not in (None, ""):
                text = str(parsed[key])
                break
    return _scrub(" ".join(text.split())[:300], secrets)


def send(plan, payload):
    """POSTs `payload`; returns (ok, short description). Never raises, never reveals a token."""
    if plan.skip_reason:
        return False, f"skipped: {plan.skip_reason}"
    data = json.dumps(payload).encode("utf-8")
    request = urllib.request.Request(plan.url, data=data, headers=plan.headers, method="POST")
    try:
        with _opener.open(request, timeout=UPLOAD_TIMEOUT_S) as reply:
            reply.read()
            return True, f"HTTP {reply.status}"
    except urllib.error.HTTPError as exc:
        detail = _error_detail(exc.read() or b"", plan.secrets)
        return False, f"HTTP {exc.code}" + (f": {detail}" if detail else "")
    except (urllib.error.URLError, OSError, ValueError) as exc:
        reason = getattr(exc, "reason", exc)
        return False, _scrub(f"request failed: {reason}", plan.secrets)
