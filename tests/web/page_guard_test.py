#!/usr/bin/env python3
"""Other web sites against the pad page, in a real headless Chromium, driven
by Selenium, against the real tambrix-server (listening on 127.0.0.1 only):

- a foreign site on the page's own port (a second small HTTP server on
  127.0.0.2, reached as http://evil.example:PORT/) opens WebSockets to the
  pad page's, with no token and a guessed one, and tries to read the page to
  learn the token: the sockets are refused, the page cannot be read, nothing
  is played;
- a rebinding host name (rebind.example pointed at 127.0.0.1) gets a 403
  naming the host, and no pads;
- the pad page itself, opened by address, connects and plays.

Usage: page_guard_test.py PATH-TO-tambrix-server
Exits 77 (skipped) when Chromium, its driver or Selenium is not installed.
"""
import http.server
import os
import shutil
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pad_page_test as page  # noqa: E402  (exits 77 without Selenium)

from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

EVIL_PAGE = """<!DOCTYPE html><html><head><title>evil</title></head><body><script>
window.results = {};
function attempt(name, url) {
  const socket = new WebSocket(url);
  socket.onopen = function () {
    results[name] = 'open';
    socket.send(new Uint8Array([1, 1, 0]));
  };
  socket.onclose = function () { if (!results[name]) results[name] = 'refused'; };
}
attempt('none', 'ws://127.0.0.1:%(socket)d/');
attempt('guess', 'ws://127.0.0.1:%(socket)d/?token=0123456789abcdef0123456789abcdef');
fetch('http://127.0.0.1:%(port)d/').then(function (r) { return r.text(); })
  .then(function (t) { results.read = t.indexOf('tambrix-token') >= 0 ? 'token read' : 'read'; },
        function () { results.read = 'blocked'; });
</script></body></html>"""


def serve_evil(port):
    body = (EVIL_PAGE % {"port": port, "socket": port + 1}).encode()

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.2", port), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def open_browser(browser, driver_path, profile):
    options = webdriver.ChromeOptions()
    options.binary_location = browser
    for flag in ("--headless=new", "--disable-gpu", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-quic",
                 "--host-resolver-rules=MAP evil.example 127.0.0.2, MAP rebind.example 127.0.0.1",
                 "--user-data-dir=" + profile):
        options.add_argument(flag)
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    return webdriver.Chrome(service=Service(driver_path), options=options)


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    browser = page.find_browser()
    driver_path = shutil.which("chromedriver")
    if not browser or not driver_path:
        print("SKIP: chromium and chromedriver are not installed")
        return page.SKIP

    home = tempfile.mkdtemp(prefix="tambrix-guard-")
    profile = tempfile.mkdtemp(prefix="tambrix-chromium-")
    port = page.free_tcp_pair()
    with open(os.path.join(home, "tambrix.ini"), "w") as ini:
        ini.write("[Preset]\npreset=pads\n[Server]\nport=%d\naddress=127.0.0.1\n"
                  "[System]\noutput=nosound\ndeveloper=true\n" % port)
    page.write_tone(os.path.join(home, "pads", "tone.wav"))
    with open(os.path.join(home, "pads", "preset.ini"), "w") as ini:
        ini.write("[Global]\ncolumns=2\nrows=1\n[button1x1]\naction=play\ndata=!tone.wav\n")

    server = page.Server(sys.argv[1], home)
    evil = None
    driver = None
    failures = []

    def check(condition, what):
        if not condition:
            failures.append(what)
            print("FAIL:", what)

    try:
        server.wait_for(lambda line: line.startswith("Listening on port "), "'Listening on port'")
        evil = serve_evil(port)
        driver = open_browser(browser, driver_path, profile)
        wait = WebDriverWait(driver, page.DEADLINE)

        # A foreign site on the page's port, in the musician's own browser.
        driver.get("http://evil.example:%d/" % port)
        results = wait.until(lambda d: d.execute_script(
            "return results.none && results.guess && results.read ? results : null"))
        check(results["none"] == "refused", "a socket without a token: %r" % results["none"])
        check(results["guess"] == "refused", "a socket with a guessed token: %r" % results["guess"])
        check(results["read"] == "blocked", "the foreign site read the pad page: %r" % results["read"])
        refusal = "Pad page: refused a WebSocket from 127.0.0.1: origin 'http://evil.example:%d' is another site" % port
        server.wait_line(refusal)
        server.wait_line(refusal)

        # A host name pointed at this machine by someone else's name server.
        driver.get("http://rebind.example:%d/" % port)
        text = wait.until(lambda d: d.find_element(By.TAG_NAME, "body").text)
        check("Forbidden: host name 'rebind.example' is not one this machine is reached by" in text,
              "the rebinding page was served: %r" % text[:200])
        check(not driver.find_elements(By.CSS_SELECTOR, ".pad"), "pads on the rebinding page")
        server.wait_for(lambda line: line.startswith("Pad page: refused a request from 127.0.0.1: host name "
                                                     "'rebind.example'"), "the rebinding refusal")

        # The pad page itself plays.
        driver.get("http://127.0.0.1:%d/" % port)
        wait.until(lambda d: d.find_element(By.ID, "state").text == "connected")
        pad = wait.until(lambda d: d.find_element(By.CSS_SELECTOR, '.pad[data-button="1"]'))
        page.ActionChains(driver).click_and_hold(pad).pause(0.2).release().perform()
        server.wait_line(page.play_line("1x1"))
        check(not [line for line in server.all if "said 'hello'" in line and "(web page)" in line][1:],
              "more than the pad page's own hello: %r" % [line for line in server.all if "hello" in line])
    except Exception as error:  # any failure is reported with what the server said
        failures.append(repr(error))
        print("FAIL:", error)
        print("\n".join(server.all[-30:]))
    finally:
        if driver:
            driver.quit()
        if evil:
            evil.shutdown()
        server.stop()
        shutil.rmtree(home, ignore_errors=True)
        shutil.rmtree(profile, ignore_errors=True)
    print("%d passed, %d failed" % (0 if failures else 1, 1 if failures else 0))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
