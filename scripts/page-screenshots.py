#!/usr/bin/env python3
"""Screenshots of the pad page on the demo kit at six screen sizes, from a
phone held upright to a large desktop screen, for the README and the guide.

Usage: page-screenshots.py [SERVER [DEMO-HOME [OUT-DIR]]]
  defaults: build/src/app/tambrix-server, build/demo/home, docs/screenshots
`make screenshots` runs it after a build. It starts the real server on a copy
of the demo home (on free ports, without sound output, so it runs anywhere)
and shows the page in headless Chromium with Selenium, as the page tests do.
"""
import os
import re
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))

import pad_page_test as page  # noqa: E402  (exits 77 when Selenium is missing)
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

# Name, width, height: the sizes the page tests check.
SETTLE = "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));"

SIZES = [("phone", 360, 640), ("phone-tall", 412, 915), ("phone-sideways", 915, 412),
         ("tablet", 820, 1180), ("laptop", 1440, 900), ("desktop", 2560, 1440)]


def demo_copy(demo, port):
    # Always the same folder, so the paths in the log do not change the pictures from one run to the next.
    home = os.path.join(tempfile.gettempdir(), "tambrix-demo-home")
    shutil.rmtree(home, ignore_errors=True)
    shutil.copytree(demo, home, dirs_exist_ok=True)
    ini = os.path.join(home, "tambrix.ini")
    with open(ini) as file:
        text = file.read()
    for key, value in (("port", port), ("webport", port), ("oscport", 0), ("output", "nosound")):
        text = re.sub(r"(?m)^%s=.*$" % key, "%s=%s" % (key, value), text)
    with open(ini, "w") as file:
        file.write(text)
    return home


def main():
    server_binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "src", "app", "tambrix-server")
    demo = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "build", "demo", "home")
    out = sys.argv[3] if len(sys.argv) > 3 else os.path.join(ROOT, "docs", "screenshots")
    browser, driver_path = page.find_browser(), shutil.which("chromedriver")
    if not browser or not driver_path:
        print("chromium and chromedriver are not installed")
        return page.SKIP
    if not os.path.isfile(os.path.join(demo, "tambrix.ini")):
        print("no demo home at %s: build first (make build)" % demo)
        return 2
    os.makedirs(out, exist_ok=True)
    port = page.free_tcp_pair()
    home = demo_copy(demo, port)
    profile = tempfile.mkdtemp(prefix="tambrix-chromium-")
    server = page.Server(server_binary, home)
    driver = None
    try:
        server.wait_for(lambda line: line.startswith("Listening on port "), "'Listening on port'")
        driver = page.open_browser(browser, driver_path, profile)
        driver.get("http://127.0.0.1:%d/" % port)
        wait = WebDriverWait(driver, page.DEADLINE)
        wait.until(lambda d: d.find_element(By.ID, "state").text == "connected")
        wait.until(lambda d: len(d.find_elements(By.CSS_SELECTOR, ".pad")) == 16)
        wait.until(lambda d: "said 'hello'" in d.find_element(By.ID, "log").get_attribute("textContent"))
        # One page, resized: a phone turned sideways does the same.
        for name, width, height in SIZES:
            page.set_viewport(driver, width, height, touch=width < 1000 or height > width)
            driver.execute_async_script(SETTLE)
            path = os.path.join(out, "pad-page-%s-%dx%d.png" % (name, width, height))
            driver.save_screenshot(path)
            print("wrote", os.path.relpath(path, ROOT))
    finally:
        if driver:
            driver.quit()
        server.stop()
        shutil.rmtree(home, ignore_errors=True)
        shutil.rmtree(profile, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
