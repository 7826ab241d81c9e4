#!/usr/bin/env python3
"""The pad page in a real headless Chromium, driven by Selenium, against the
real tambrix-server: pads tapped, held by several fingers, played from the
keyboard and from another controller, a preset switched and the log pane read.

Usage: pad_page_test.py PATH-TO-tambrix-server [SCREENSHOT.png]
       pad_page_test.py --tap URL BUTTON   (only taps one pad of a running server's page)
Exits 77 (skipped) when Chromium, its driver or Selenium is not installed.
"""
import os
import queue
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import wave

SKIP = 77
DEADLINE = 15.0

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.actions import interaction
    from selenium.webdriver.common.actions.action_builder import ActionBuilder
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError:
    print("SKIP: python3-selenium is not installed")
    sys.exit(SKIP)


def find_browser():
    for name in (os.environ.get("TAMBRIX_CHROMIUM"), "chromium", "chromium-browser", "google-chrome"):
        if name and shutil.which(name):
            return shutil.which(name)
    return None


def free_tcp_pair():
    """A TCP port that is free with the one above it, for the page and its WebSocket."""
    for _ in range(50):
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as first:
            first.bind(("0.0.0.0", 0))
            port = first.getsockname()[1]
            if port >= 65535:
                continue
            with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as second:
                try:
                    second.bind(("0.0.0.0", port + 1))
                except OSError:
                    continue
                with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as udp:
                    try:
                        udp.bind(("0.0.0.0", port))
                    except OSError:
                        continue
                return port
    raise RuntimeError("no free pair of ports")


def write_tone(path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(44100)
        out.writeframes(b"".join(struct.pack("<h", 8000 if (i // 50) % 2 else -8000) for i in range(4410)))


class Server:
    """tambrix-server as a child, its lines (without stamps) read by a thread."""

    def __init__(self, binary, home, environment=None):
        """environment: variables to set for the server beside the test's own."""
        self.process = subprocess.Popen([binary, home], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL,
                                        env=dict(os.environ, **environment) if environment else None)
        self.lines = queue.Queue()
        self.all = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.process.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            if len(line) > 11 and line[0] == "[" and line[9:11] == "] ":
                line = line[11:]
            self.all.append(line)
            self.lines.put(line)

    def wait_for(self, predicate, what):
        until = time.monotonic() + DEADLINE
        while time.monotonic() < until:
            try:
                line = self.lines.get(timeout=0.1)
            except queue.Empty:
                continue
            if predicate(line):
                return line
        raise AssertionError("the server never wrote %s; it wrote:\n%s" % (what, "\n".join(self.all[-40:])))

    def wait_line(self, text):
        return self.wait_for(lambda line: line == text, repr(text))

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()


def play_line(suffix, data="!tone.wav"):
    return ("sbuttons.play: action=play button=%s data=%s volume=1 panning=0 backwards=false channelmode=free"
            % (suffix, data))


def stop_line(suffix):
    return "sbuttons.stop: button=%s stoppolicy=0 loop=off" % suffix


def open_browser(browser, driver_path, profile):
    options = webdriver.ChromeOptions()
    options.binary_location = browser
    for flag in ("--headless=new", "--disable-gpu", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-quic",
                 "--window-size=412,915", "--user-data-dir=" + profile):
        options.add_argument(flag)
    # Chromium refuses to start as root without it; nobody else needs it.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=Service(driver_path), options=options)
    driver.set_window_size(412, 915)
    return driver


def set_viewport(driver, width, height, touch=False):
    """The page's own size, exactly: a window's size also counts the browser's frame."""
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": touch})
    driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": touch, "maxTouchPoints": 5})


def tap(browser, driver_path, url, button):
    """Opens the page, waits until it is connected and taps one pad."""
    profile = tempfile.mkdtemp(prefix="tambrix-chromium-")
    driver = open_browser(browser, driver_path, profile)
    try:
        driver.get(url)
        wait = WebDriverWait(driver, DEADLINE)
        wait.until(lambda d: d.find_element(By.ID, "state").text == "connected")
        pad = wait.until(lambda d: d.find_element(By.CSS_SELECTOR, '.pad[data-button="%d"]' % button))
        ActionChains(driver).click_and_hold(pad).pause(0.3).release().perform()
        print("tapped pad", button)
        return 0
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    browser = find_browser()
    driver_path = shutil.which("chromedriver")
    if not browser or not driver_path:
        print("SKIP: chromium and chromedriver are not installed")
        return SKIP
    if sys.argv[1] == "--tap":
        return tap(browser, driver_path, sys.argv[2], int(sys.argv[3]))

    home = tempfile.mkdtemp(prefix="tambrix-page-")
    profile = tempfile.mkdtemp(prefix="tambrix-chromium-")
    port = free_tcp_pair()
    with open(os.path.join(home, "tambrix.ini"), "w") as ini:
        ini.write("[Preset]\npreset=pads\n[Server]\nport=%d\npresetsync=true\n"
                  "[System]\noutput=nosound\ndeveloper=true\n" % port)
    write_tone(os.path.join(home, "pads", "tone.wav"))
    write_tone(os.path.join(home, "small", "tone.wav"))
    pads = "[Global]\ncolumns=5\nrows=7\n"
    for suffix in ("1x1", "2x1", "3x1", "1x2"):
        pads += "[button%s]\naction=play\ndata=!tone.wav\n" % suffix
    pads += "[button1x1]\nlabel=Kick\n"
    with open(os.path.join(home, "pads", "preset.ini"), "w") as ini:
        ini.write(pads.replace("[button1x1]\naction=play\ndata=!tone.wav\n", "")
                  .replace("[button1x1]\nlabel=Kick\n", "[button1x1]\naction=play\ndata=!tone.wav\nlabel=Kick\n"))
    with open(os.path.join(home, "small", "preset.ini"), "w") as ini:
        ini.write("[Global]\ncolumns=2\nrows=2\n[button2x2]\naction=play\ndata=!tone.wav\nlabel=Four\n")

    server = Server(sys.argv[1], home)
    driver = None
    failures = []
    try:
        server.wait_for(lambda line: line.startswith("Listening on port "), "'Listening on port'")
        driver = open_browser(browser, driver_path, profile)
        wait = WebDriverWait(driver, DEADLINE)

        def check(condition, what):
            if not condition:
                failures.append(what)
                print("FAIL:", what)

        def pad(button):
            return driver.find_element(By.CSS_SELECTOR, '.pad[data-button="%d"]' % button)

        def pressed(button):
            return pad(button).get_attribute("aria-pressed") == "true"

        def wait_pressed(button, state):
            wait.until(lambda d: pressed(button) == state)

        driver.get("http://127.0.0.1:%d/" % port)
        wait.until(lambda d: d.find_element(By.ID, "state").text == "connected")
        wait.until(lambda d: len(d.find_elements(By.CSS_SELECTOR, ".pad")) == 35)
        server.wait_for(lambda line: line.endswith(" (web page) said 'hello'!"), "the page's hello")

        # The grid: numbers, labels, empty pads, size on a phone, dark.
        labels = [p.text for p in driver.find_elements(By.CSS_SELECTOR, ".pad")][:7]
        check(labels == ["Kick", "tone", "tone", "", "", "tone", ""], "labels %r" % labels)
        check("empty" in pad(4).get_attribute("class") and "empty" not in pad(6).get_attribute("class"),
              "empty pads are marked")
        sizes = driver.execute_script(
            "return [...document.querySelectorAll('.pad')].map(p => p.getBoundingClientRect())"
            ".map(r => Math.min(r.width, r.height));")
        check(min(sizes) >= 40, "pads at least 40 px at 412 x 915: smallest %r" % min(sizes))
        background = driver.execute_script("return getComputedStyle(document.body).backgroundColor")
        rgb = [int(v) for v in background[background.index("(") + 1:background.index(")")].split(",")[:3]]
        check(sum(rgb) < 150, "a dark page, not %s" % background)
        check(Select(driver.find_element(By.ID, "preset")).first_selected_option.text == "pads", "current preset selected")
        check([o.text for o in Select(driver.find_element(By.ID, "preset")).options] == ["pads", "small"],
              "the picker lists the presets")

        # A mouse holds a pad until it goes up.
        ActionChains(driver).click_and_hold(pad(2)).perform()
        server.wait_line(play_line("2x1"))
        wait_pressed(2, True)
        ActionChains(driver).release().perform()
        server.wait_line(stop_line("2x1"))
        wait_pressed(2, False)

        # Two fingers hold two pads at once: both sound before either is
        # lifted, and each lift releases its own pad.
        actions = ActionBuilder(driver)
        first = actions.add_pointer_input(interaction.POINTER_TOUCH, "first")
        second = actions.add_pointer_input(interaction.POINTER_TOUCH, "second")
        first.create_pointer_move(origin=pad(1))
        second.create_pointer_move(origin=pad(3))
        first.create_pointer_down()
        second.create_pause(0)
        second.create_pointer_down()
        first.create_pause(0)
        first.create_pause(0.5)
        second.create_pause(0.5)
        first.create_pointer_up(0)
        second.create_pause(0)
        first.create_pause(0.3)
        second.create_pause(0.3)
        second.create_pointer_up(0)
        actions.perform()
        events = [server.wait_for(lambda l: l.startswith("sbuttons."), "a press or release") for _ in range(4)]
        check(events == [play_line("1x1"), play_line("3x1"), stop_line("1x1"), stop_line("3x1")],
              "two fingers: %r" % events)
        wait_pressed(1, False)
        wait_pressed(3, False)

        # Keys: 1 is the first pad of the top row, q the first of the second.
        ActionChains(driver).key_down("q").perform()
        server.wait_line(play_line("1x2"))
        wait_pressed(6, True)
        ActionChains(driver).key_up("q").perform()
        server.wait_line(stop_line("1x2"))
        wait_pressed(6, False)

        # Another controller's press shows on the page.
        phone = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        phone.sendto(bytes([1, 3, 0]), ("127.0.0.1", port))
        wait_pressed(3, True)
        phone.sendto(bytes([2, 3, 0]), ("127.0.0.1", port))
        wait_pressed(3, False)

        # The log pane shows the server's lines as they are written.
        wait.until(lambda d: stop_line("3x1") in d.find_element(By.ID, "log").text)
        log_text = driver.find_element(By.ID, "log").text
        check("Tambrix server is running!" in log_text, "the log pane has the start-up")

        # A preset switch: the server restarts, the page reconnects and shows the new grid.
        Select(driver.find_element(By.ID, "preset")).select_by_visible_text("small")
        server.wait_line("Recieved preset change request: small")
        server.wait_line("Restarting...")
        server.wait_line("Loading preset 'small'")
        wait.until(lambda d: len(d.find_elements(By.CSS_SELECTOR, ".pad")) == 4)
        wait.until(lambda d: d.find_element(By.ID, "state").text == "connected")
        wait.until(lambda d: Select(d.find_element(By.ID, "preset")).first_selected_option.text == "small")
        check(pad(4).text == "Four", "the new grid's label")
        wait.until(lambda d: "Loading preset 'small'" in d.find_element(By.ID, "log").text)
        ActionChains(driver).click_and_hold(pad(4)).release().perform()
        server.wait_line(play_line("2x2"))
        server.wait_line(stop_line("2x2"))

        if len(sys.argv) > 2:
            driver.save_screenshot(sys.argv[2])
    except Exception as error:  # any failure is reported with what the server said
        failures.append(repr(error))
        print("FAIL:", error)
    finally:
        if driver:
            driver.quit()
        server.stop()
        shutil.rmtree(home, ignore_errors=True)
        shutil.rmtree(profile, ignore_errors=True)
    print("%d passed, %d failed" % (0 if failures else 1, 1 if failures else 0))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
