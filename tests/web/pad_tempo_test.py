#!/usr/bin/env python3
"""The tempo and the waiting pads on the pad page, in a real headless Chromium
against the real tambrix-server (Link off, so the tempo is the server's own
timeline's): the tempo in the top bar at a phone's and a desktop's size, the
tempo bar that changes it (typed, a step down and up, a value out of range
kept on the page), what a server's refusal and a Link session look like, a
quantised pad that waits for its bar, and a page without its server.

What the page sends is read through the hook of pad_states_test.py; what the
server cannot say here (a Link session with peers, a refusal) is handed to
the page's socket as if the server had sent it.

Usage: pad_tempo_test.py PATH-TO-tambrix-server
Exits 77 (skipped) when Chromium, its driver or Selenium is not installed.
"""
import json
import os
import shutil
import socket
import sys
import tempfile
import time

import pad_page_test as page  # exits 77 when Selenium is missing
import pad_states_test as states
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

# At 20 beats a minute a bar of 4 beats lasts 12 s: pad 1 waits that long at
# most, pad 2 starts at once.
PRESET = """[Global]
columns=2
rows=1
[button1x1]
action=play
data=!tone.wav
label=Bar
quantize=bar
[button2x1]
action=play
data=!tone.wav
label=Now
"""


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    browser, driver_path = page.find_browser(), shutil.which("chromedriver")
    if not browser or not driver_path:
        print("SKIP: chromium and chromedriver are not installed")
        return page.SKIP
    home = tempfile.mkdtemp(prefix="tambrix-tempo-")
    profile = tempfile.mkdtemp(prefix="tambrix-chromium-")
    port = page.free_tcp_pair()
    ini_text = states.main_settings(port) + "[Link]\ntempo=20\n"
    with open(os.path.join(home, "tambrix.ini"), "w") as ini:
        ini.write(ini_text)
    page.write_tone(os.path.join(home, "pads", "tone.wav"))
    with open(os.path.join(home, "pads", "preset.ini"), "w") as ini:
        ini.write(PRESET)

    server = page.Server(sys.argv[1], home)
    driver = None
    failures = []
    try:
        server.wait_for(lambda line: line.startswith("Listening on port "), "'Listening on port'")
        driver = page.open_browser(browser, driver_path, profile)
        driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": states.HOOK})
        wait = WebDriverWait(driver, page.DEADLINE)

        def check(condition, what):
            if not condition:
                failures.append(what)
                print("FAIL:", what)

        def element(name):
            return driver.find_element(By.ID, name)

        def pad(button):
            return driver.find_element(By.CSS_SELECTOR, '.pad[data-button="%d"]' % button)

        def sent():
            return driver.execute_script("const s = window.sent; window.sent = []; return s;")

        def from_server(message):
            driver.execute_script("window.socket.dispatchEvent(new MessageEvent('message', {data: arguments[0]}))",
                                  json.dumps(message))

        def tempo_sent(value):
            return json.dumps({"type": "tempo", "tempo": value}, separators=(",", ":"))

        def shown():
            return element("tempo-value").get_attribute("textContent")

        def load():
            driver.get("http://127.0.0.1:%d/" % port)
            wait.until(lambda d: element("state").text == "connected")
            wait.until(lambda d: len(d.find_elements(By.CSS_SELECTOR, ".pad")) == 2)
            wait.until(lambda d: d.execute_script("return !!window.socket"))
            wait.until(lambda d: shown() == "20")
            sent()

        def fits(what):
            """The header's controls on the screen, none over another, the tempo bar below them."""
            controls = driver.execute_script("""
                return [...document.querySelectorAll('header #state, header button, header select')]
                  .filter(c => c.offsetParent).map(c => [c.id, c.getBoundingClientRect().toJSON()]);""")
            width = driver.execute_script("return innerWidth")
            for i, (name, box) in enumerate(controls):
                check(box["left"] >= -0.5 and box["right"] <= width + 0.5 and box["width"] >= 20,
                      "%s: #%s is off the screen or squeezed" % (what, name))
                for other, box2 in controls[i + 1:]:
                    check(not (box["left"] < box2["right"] - 0.5 and box2["left"] < box["right"] - 0.5
                               and box["top"] < box2["bottom"] - 0.5 and box2["top"] < box["bottom"] - 0.5),
                          "%s: #%s and #%s overlap" % (what, name, other))
            bar = element("tempo-bar")
            if bar.is_displayed():
                header = driver.execute_script("return document.querySelector('header').getBoundingClientRect().bottom")
                box = bar.rect
                check(box["y"] >= header - 0.5 and box["x"] + box["width"] <= width + 0.5,
                      "%s: the tempo bar is beside or under the header" % what)
                pads = element("pads").rect
                check(pads["y"] >= box["y"] + box["height"] - 0.5, "%s: the pads are under the tempo bar" % what)

        page.set_viewport(driver, 360, 640, touch=True)
        load()
        tempo = element("tempo")
        check(tempo.is_enabled() and element("tempo-peers").text == "", "the tempo shows, no peers without Link")
        check("Link is off" in (tempo.get_attribute("title") or ""), "the title says Link is off")
        fits("a phone")

        # The tempo bar: the tempo typed and sent with Enter; the pads'
        # keys are not played while typing.
        tempo.click()
        wait.until(lambda d: element("tempo-bar").is_displayed())
        check(tempo.get_attribute("aria-expanded") == "true", "the button says the bar is open")
        field = element("tempo-input")
        check(field.get_attribute("value") == "20", "the field holds the tempo: %r" % field.get_attribute("value"))
        check("Link is off" in element("tempo-status").text, "the bar says Link is off")
        fits("a phone with the tempo bar")
        field.clear()
        field.send_keys("133.5", Keys.ENTER)
        wait.until(lambda d: shown() == "133.5")
        check(sent() == [tempo_sent(133.5)], "the typed tempo is sent, and nothing else")
        server.wait_line("Tempo 133.50 until the server ends, for pads with quantize (tambrix.ini is left as it is)")
        element("tempo-up").click()
        wait.until(lambda d: shown() == "135")
        element("tempo-down").click()
        wait.until(lambda d: shown() == "134")
        check(sent() == [tempo_sent(135), tempo_sent(134)], "a step goes from the whole beat")
        for bad in ("5", "1000", ""):
            field.clear()
            if bad:
                field.send_keys(bad)
            element("tempo-set").click()
            check(sent() == [], "%r is not sent" % bad)
            check(element("tempo-status").get_attribute("data-error") == "true"
                  and "20 to 999" in element("tempo-status").text, "%r is refused on the page" % bad)
        check(shown() == "134", "a refused tempo changes nothing")
        with open(os.path.join(home, "tambrix.ini")) as ini:
            check(ini.read() == ini_text, "tambrix.ini is not written")

        # What the server says of a refusal and of a Link session.
        from_server({"type": "tempo", "tempo": 134, "peers": 0, "link": False, "error": "a tempo is a number"})
        check("Not changed: a tempo is a number" in element("tempo-status").text, "the server's refusal shows")
        from_server({"type": "tempo", "tempo": 128.25, "peers": 2, "link": True})
        check(shown() == "128.25" and element("tempo-peers").text == "\u00b72", "Link: the tempo and 2 peers")
        check(element("tempo-short").text == "128" and not element("tempo-value").is_displayed(),
              "a phone shows it to the beat: %r" % element("tempo").text)
        check(element("tempo-status").text == "Link: 2 peers follow", "the bar names the peers: %r"
              % element("tempo-status").text)
        fits("a phone in a Link session")
        page.set_viewport(driver, 1280, 800)
        fits("a desktop")
        check(element("tempo-value").text == "128.25", "a desktop shows it whole")
        element("tempo-input").clear()
        element("tempo-input").send_keys("20", Keys.ENTER)
        wait.until(lambda d: shown() == "20")
        ActionChains(driver).send_keys(Keys.ESCAPE).perform()
        wait.until(lambda d: not element("tempo-bar").is_displayed())
        sent()

        # A press of the pad with quantize=bar waits on the page for the
        # server's word of the bar; the other pad starts at once. Not in the
        # first moment of the run, which is the grace of its first bar.
        time.sleep(0.1)
        ActionChains(driver).click_and_hold(pad(1)).release().perform()
        wait.until(lambda d: pad(1).get_attribute("data-waiting") == "true")
        server.wait_for(lambda line: line.startswith(page.play_line("1x1") + " start="), "a quantised start")
        ActionChains(driver).click_and_hold(pad(2)).release().perform()
        server.wait_line(page.play_line("2x1"))
        time.sleep(0.2)
        check(pad(2).get_attribute("data-waiting") is None, "a pad that starts at once does not wait")
        # A wait ends by itself when the sound starts.
        # Long enough that a loaded machine still looks while it waits; the
        # mark and its look are read in one go for the same reason.
        from_server({"type": "waiting", "button": 2, "ms": 2000})
        waiting, outline = driver.execute_script(
            "return [arguments[0].getAttribute('data-waiting'), getComputedStyle(arguments[0]).outlineStyle]", pad(2))
        check(waiting == "true", "a waiting pad is marked")
        check(outline == "dashed", "and looks it: %r" % outline)
        wait.until(lambda d: pad(2).get_attribute("data-waiting") is None)

        # Without the server, no tempo to show or change.
        server.stop()
        wait.until(lambda d: element("offline").is_displayed())
        check(not element("tempo").is_enabled() and shown() == "\u2013", "offline: no tempo")
        check(pad(1).get_attribute("data-waiting") is None, "offline: nothing waits")
        check(not element("tempo-bar").is_displayed(), "offline: the tempo bar is closed")
    except Exception as error:  # any failure is reported with what the server said
        failures.append(repr(error))
        print("FAIL:", error)
        print("\n".join(server.all[-20:]))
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
