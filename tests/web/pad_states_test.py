#!/usr/bin/env python3
"""What the pad page shows and sends, in a real headless Chromium against the
real tambrix-server: the log panel hidden and shown (and remembered), velocity
from where a pad is hit (command 6, remembered), MIDI learn, playing pads
told apart from held ones, the no-sound banner, a grid that carries pitches
and MIDI notes, and a page that lost its server: greyed, inert (nothing is
sent), and afresh when the server is back.

What the page sends is read through a hook on the WebSocket's send, installed
before the page's script runs. The server messages for playing pads, sound
output and learnt notes are handed to the page's socket as if the server had
sent them: the page is tested against their agreed form.

Usage: pad_states_test.py PATH-TO-tambrix-server
Exits 77 (skipped) when Chromium, its driver or Selenium is not installed.
"""
import json
import os
import shutil
import socket
import sys
import tempfile

import pad_page_test as page  # exits 77 when Selenium is missing
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

# Records every send (bytes as a list, texts as they are) and the socket.
# Learn requests stay here: the test answers them itself, and the real
# server, which has no MIDI input here, would answer "no MIDI input" first.
HOOK = """
window.sent = [];
const realSend = WebSocket.prototype.send;
WebSocket.prototype.send = function (data) {
  window.socket = this;
  window.sent.push(typeof data === 'string' ? data : Array.from(new Uint8Array(ArrayBuffer.isView(data) ? data.buffer : data)));
  if (typeof data === 'string' && data.indexOf('"type":"learn"') >= 0) return;
  return realSend.call(this, data);
};
"""

PRESET = """[Global]
columns=3
rows=2
[button1x1]
action=play
data=!tone.wav
label=Kick
[button2x1]
action=play
data=!tone.wav
label=Snare
[button1x2]
action=play
data=!tone.wav
label=bass
[button2x2]
action=play
data=!tone.wav
label=bass
"""


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    browser, driver_path = page.find_browser(), shutil.which("chromedriver")
    if not browser or not driver_path:
        print("SKIP: chromium and chromedriver are not installed")
        return page.SKIP
    home = tempfile.mkdtemp(prefix="tambrix-states-")
    profile = tempfile.mkdtemp(prefix="tambrix-chromium-")
    port = page.free_tcp_pair()
    with open(os.path.join(home, "tambrix.ini"), "w") as ini:
        ini.write("[Preset]\npreset=pads\n[Server]\nport=%d\n[System]\noutput=nosound\ndeveloper=true\n" % port)
    page.write_tone(os.path.join(home, "pads", "tone.wav"))
    preset_path = os.path.join(home, "pads", "preset.ini")
    with open(preset_path, "w") as ini:
        ini.write(PRESET)

    server = page.Server(sys.argv[1], home)
    driver = None
    failures = []
    try:
        server.wait_for(lambda line: line.startswith("Listening on port "), "'Listening on port'")
        driver = page.open_browser(browser, driver_path, profile)
        driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": HOOK})
        wait = WebDriverWait(driver, page.DEADLINE)

        def check(condition, what):
            if not condition:
                failures.append(what)
                print("FAIL:", what)

        def pad(button):
            return driver.find_element(By.CSS_SELECTOR, '.pad[data-button="%d"]' % button)

        def sent():
            return driver.execute_script("const s = window.sent; window.sent = []; return s;")

        def from_server(message):
            driver.execute_script("window.socket.dispatchEvent(new MessageEvent('message', {data: arguments[0]}))",
                                  json.dumps(message))

        def background(button):
            return driver.execute_script("return getComputedStyle(arguments[0]).backgroundColor", pad(button))

        def load():
            driver.get("http://127.0.0.1:%d/" % port)
            wait.until(lambda d: d.find_element(By.ID, "state").text == "connected")
            wait.until(lambda d: len(d.find_elements(By.CSS_SELECTOR, ".pad")) == 6)
            wait.until(lambda d: d.execute_script("return !!window.socket"))
            sent()

        def hit(button, where):
            """A mouse press at a height of the pad (0 the top edge, 1 the bottom), held briefly."""
            element = pad(button)
            height = element.size["height"]
            ActionChains(driver).move_to_element_with_offset(element, 0, int((where - 0.5) * (height - 2))) \
                .click_and_hold().pause(0.1).release().perform()

        page.set_viewport(driver, 412, 915)
        load()

        # The log panel: hidden and shown again, the choice kept over a reload.
        toggle = driver.find_element(By.ID, "log-toggle")
        toggle.click()
        check(not driver.find_element(By.ID, "log").is_displayed(), "the log hides")
        check(toggle.get_attribute("aria-expanded") == "false", "the toggle says the log is hidden")
        load()
        check(not driver.find_element(By.ID, "log").is_displayed(), "the log stays hidden after a reload")
        driver.find_element(By.ID, "log-toggle").click()
        load()
        check(driver.find_element(By.ID, "log").is_displayed(), "the log is shown again after a reload")

        # Velocity: off, a press is today's command 1; on, command 6 with the
        # velocity of where the pad is hit; keys press plainly (127).
        hit(1, 0.5)
        check(sent() == [[1, 1, 0], [2, 1, 0]], "velocity off: a plain press and release")
        server.wait_line(page.play_line("1x1"))
        driver.find_element(By.ID, "velocity").click()
        load()
        check(driver.find_element(By.ID, "velocity").get_attribute("aria-pressed") == "true", "velocity stays on")
        for where, low, high in ((0.0, 120, 127), (0.5, 66, 81), (1.0, 20, 27)):
            hit(2, where)
            bytes_sent = sent()
            check(len(bytes_sent) == 2 and bytes_sent[0][:3] == [6, 2, 0] and low <= bytes_sent[0][3] <= high
                  and bytes_sent[1] == [2, 2, 0], "a hit at %.1f of the height sends %r" % (where, bytes_sent))
        server.wait_line(page.stop_line("2x1"))
        ActionChains(driver).key_down("q").key_up("q").perform()
        check(sent() == [[1, 4, 0], [2, 4, 0]], "a key presses plainly with velocity on")
        driver.find_element(By.ID, "velocity").click()

        # Held and playing look different; an empty pad never lights.
        ActionChains(driver).click_and_hold(pad(1)).perform()
        wait.until(lambda d: pad(1).get_attribute("aria-pressed") == "true")
        from_server({"type": "playing", "button": 2, "playing": True})
        from_server({"type": "playing", "button": 3, "playing": True})
        check(pad(2).get_attribute("data-playing") == "true", "a playing pad is marked")
        idle, held, playing = background(5), background(1), background(2)
        check(len({idle, held, playing}) == 3, "idle, held and playing look alike: %s %s %s" % (idle, held, playing))
        check(pad(3).get_attribute("data-playing") is None and "empty" in pad(3).get_attribute("class"),
              "the empty pad does not play")
        empty_look = background(3)
        ActionChains(driver).release().perform()
        from_server({"type": "pad", "button": 3, "pressed": True})
        check(background(3) == empty_look, "an empty pad held elsewhere stays dark")
        from_server({"type": "playing", "button": 2, "playing": False})
        check(pad(2).get_attribute("data-playing") is None, "the lit state ends with the sound")
        sent()

        # No sound output: a banner while the server says so.
        banner = driver.find_element(By.ID, "no-sound")
        check(not banner.is_displayed(), "no banner while nothing was said")
        from_server({"type": "sound", "output": False})
        check(banner.is_displayed() and "No sound output" in banner.text, "the no-sound banner shows")
        from_server({"type": "sound", "output": True})
        check(not banner.is_displayed(), "the no-sound banner goes when there is sound")

        # Learn: the next pad touched is named to the server, not played.
        learn = driver.find_element(By.ID, "learn")
        learn.click()
        hit(2, 0.5)
        check(sent() == [json.dumps({"type": "learn", "button": 2}, separators=(",", ":"))],
              "learn sends the pad, nothing else")
        status = driver.find_element(By.ID, "learn-status")
        check("hit a pad on your MIDI controller" in status.text, "learn asks for the MIDI pad: %r" % status.text)
        from_server({"type": "learned", "button": 2, "note": 40})
        check("40" in status.text and "40" in (pad(2).get_attribute("data-meta") or ""),
              "the learnt note shows: %r, %r" % (status.text, pad(2).get_attribute("data-meta")))
        check(learn.get_attribute("aria-pressed") == "false", "learn ends with the note")
        learn.click()
        hit(1, 0.5)
        learn.click()
        check(sent() == ['{"type":"learn","button":1}', '{"type":"learn","button":0}'], "learn is cancelled")
        learn.click()
        hit(1, 0.5)
        from_server({"type": "learned", "button": 1, "error": "no MIDI input"})
        check("no MIDI input" in status.text, "a learn that failed says why: %r" % status.text)
        sent()

        # A grid with pitches and MIDI notes tells the two bass pads apart,
        # and the label stays the pad's text.
        from_server({"type": "grid", "across": 2, "down": 1, "rows": [[
            {"button": 1, "label": "bass", "empty": False, "pitch": "D#5", "note": 38},
            {"button": 2, "label": "bass", "empty": False}]]})
        check(pad(1).get_attribute("data-meta") == "D#5 \u266a38" and pad(1).text == "bass",
              "pitch and note: %r, %r" % (pad(1).get_attribute("data-meta"), pad(1).text))
        check(pad(2).get_attribute("data-meta") is None, "no pitch, nothing shown")

        # The server goes: the page says so, greys its pads and sends nothing.
        load()
        server.stop()
        wait.until(lambda d: d.find_element(By.ID, "offline").is_displayed())
        check(all(p.get_attribute("aria-disabled") == "true" for p in driver.find_elements(By.CSS_SELECTOR, ".pad")),
              "pads are disabled while offline")
        ActionChains(driver).click_and_hold(pad(1)).perform()
        check(pad(1).get_attribute("aria-pressed") == "false", "an offline tap does not look played")
        ActionChains(driver).release().key_down("1").key_up("1").perform()
        check([m for m in sent() if m != [3]] == [], "an offline page sends nothing")
        with open(preset_path, "w") as ini:
            ini.write(PRESET.replace("label=Kick", "label=Kick two"))
        server = page.Server(sys.argv[1], home)
        server.wait_for(lambda line: line.startswith("Listening on port "), "'Listening on port'")
        wait.until(lambda d: not d.find_element(By.ID, "offline").is_displayed())
        wait.until(lambda d: pad(1).text == "Kick two")
        check(pad(1).get_attribute("aria-disabled") is None, "pads are enabled again")
        server.wait_for(lambda line: line.endswith(" (web page) said 'hello'!"), "the page's hello")
        ActionChains(driver).click_and_hold(pad(2)).release().perform()
        first = server.wait_for(lambda line: line.startswith("sbuttons."), "a press")
        check(first == page.play_line("2x1"), "the first press the server hears is the one after: %r" % first)
        # Still the same server that another controller plays: the page shows it.
        phone = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        phone.sendto(bytes([1, 5, 0]), ("127.0.0.1", port))
        wait.until(lambda d: pad(5).get_attribute("aria-pressed") == "true")
        phone.sendto(bytes([2, 5, 0]), ("127.0.0.1", port))
        phone.close()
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
