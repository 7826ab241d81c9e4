#!/usr/bin/env python3
"""What the pad page shows and sends, in a real headless Chromium against the
real tambrix-server: the log panel hidden and shown (and remembered), velocity
from where a pad is hit (command 6, remembered), MIDI learn, playing pads
told apart from held ones (a loop pressed from UDP lit until a stop pad from
UDP ends it, a one-shot dark when its sound ends), a grid that carries
pitches and MIDI notes, a saved preset.ini on the open page, the Rec button
(from the page and from another controller), a page that lost its server:
greyed, inert (nothing is sent), and afresh when the server is back, and the
no-sound banner of a server whose output cannot open.

What the page sends is read through a hook on the WebSocket's send, installed
before the page's script runs. What the server cannot say here is handed to
the page's socket as if the server had sent it: learnt notes (there is no
MIDI input) and a pad state for an empty pad (which the server never sends),
so the page is tested against their agreed form.

Usage: pad_states_test.py PATH-TO-tambrix-server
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
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

# Records every send (bytes as a list, texts as they are) and the socket.
# Learn requests stay here: the test answers them itself, and the real
# server, which has no MIDI input here, would answer "no MIDI input" first.
HOOK = """
window.sent = [];
window.received = [];
const realSend = WebSocket.prototype.send;
WebSocket.prototype.send = function (data) {
  window.socket = this;
  if (!this.watched) {
    this.watched = true;
    this.addEventListener('message', function (event) {
      try { window.received.push(JSON.parse(event.data).type); } catch (e) { /* not ours */ }
    });
  }
  window.sent.push(typeof data === 'string' ? data : Array.from(new Uint8Array(ArrayBuffer.isView(data) ? data.buffer : data)));
  if (typeof data === 'string' && data.indexOf('"type":"learn"') >= 0) return;
  return realSend.call(this, data);
};
"""

# Pad 3 is empty; pad 5 a loop that only a stop ends (its release leaves
# it), pad 6 its stop pad. The two bass pads are told apart by pitch and note.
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
note=D#5
midinote=38
[button2x2]
action=play
data=!tone.wav
label=bass
loop=on
stoppolicy=3
midinote=
[button3x2]
action=stop
data=2x2
label=Stop
"""

# Every change of a pad's data-playing, with the time it came.
WATCH_PLAYING = """
window.playingLog = [];
new MutationObserver(function (changes) {
  for (const change of changes)
    window.playingLog.push([Number(change.target.dataset.button), change.target.dataset.playing === 'true',
                            performance.now()]);
}).observe(document.getElementById('grid'), {subtree: true, attributes: true, attributeFilter: ['data-playing']});
"""


def write_atomically(path, text):
    """As an editor saves: the new file takes the old one's place at once."""
    with open(path + ".new", "w") as ini:
        ini.write(text)
    os.replace(path + ".new", path)


def main_settings(port, output="nosound"):
    return "[Preset]\npreset=pads\n[Server]\nport=%d\n[System]\noutput=%s\ndeveloper=true\n" % (port, output)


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
        ini.write(main_settings(port))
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

        def playing(button):
            return pad(button).get_attribute("data-playing") == "true"

        phone = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)

        def udp(*data):
            phone.sendto(bytes(data), ("127.0.0.1", port))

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

        # The grid as the server reads it: the two bass pads told apart by
        # pitch and MIDI note, the label still the pad's text; a pad with
        # neither shows nothing.
        check(pad(4).get_attribute("data-meta") == "D#5 \u266a38" and pad(4).text == "bass",
              "pitch and note: %r, %r" % (pad(4).get_attribute("data-meta"), pad(4).text))
        check(pad(5).get_attribute("data-meta") is None, "no pitch, no note, nothing shown")

        # Held and playing look different; an empty pad never lights. The
        # loop is pressed (and let go) by another controller, over UDP.
        ActionChains(driver).click_and_hold(pad(1)).perform()
        wait.until(lambda d: pad(1).get_attribute("aria-pressed") == "true")
        udp(1, 5, 0)
        udp(2, 5, 0)
        wait.until(lambda d: playing(5))
        # Past the flash of its start, and several times the loop's length.
        time.sleep(0.5)
        check(playing(5), "the loop stays lit while it rings")
        from_server({"type": "playing", "button": 3, "playing": True})
        idle, held, lit = background(4), background(1), background(5)
        check(len({idle, held, lit}) == 3, "idle, held and playing look alike: %s %s %s" % (idle, held, lit))
        check(pad(3).get_attribute("data-playing") is None and "empty" in pad(3).get_attribute("class"),
              "the empty pad does not play")
        empty_look = background(3)
        ActionChains(driver).release().perform()
        udp(1, 3, 0)
        wait.until(lambda d: pad(3).get_attribute("aria-pressed") == "true")
        check(background(3) == empty_look, "an empty pad held elsewhere stays dark")
        udp(2, 3, 0)
        # The stop pad, from another controller, ends the loop on the page.
        udp(1, 6, 0)
        udp(2, 6, 0)
        wait.until(lambda d: not playing(5))
        check(not playing(6), "the stop pad itself never plays")

        # A one-shot hit from UDP is lit for about its sound's length (0.1 s
        # at D#5, the page's view of it ending at the server's 25 ms look).
        driver.execute_script(WATCH_PLAYING)
        udp(1, 4, 0)
        udp(2, 4, 0)
        wait.until(lambda d: [on for button, on, _ in d.execute_script("return window.playingLog")
                              if button == 4] == [True, False])
        changes = [when for button, _, when in driver.execute_script("return window.playingLog") if button == 4]
        check(40 <= changes[1] - changes[0] <= 1000,
              "the one-shot's lit state ends with its sound: lit %.0f ms" % (changes[1] - changes[0]))
        sent()

        # A server with sound shows no banner.
        check(not driver.find_element(By.ID, "no-sound").is_displayed(), "no banner while there is sound")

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

        # A save of preset.ini reaches the open page: new labels, no reload.
        driver.execute_script("window.sameDocument = true")
        write_atomically(preset_path, PRESET.replace("label=Snare", "label=Snare two"))
        wait.until(lambda d: pad(2).text == "Snare two")
        check(driver.execute_script("return window.sameDocument === true"), "the page was not reloaded")

        # Rec: the page asks, the server records, the button follows; a take
        # started and ended by another controller shows the same.
        record = driver.find_element(By.ID, "record")
        check(record.get_attribute("aria-pressed") == "false" and record.is_enabled(), "Rec is ready, off")
        record.click()
        check(sent() == [[7, 1]], "Rec sends the start")
        started = server.wait_for(lambda line: line.startswith("Recording to "), "'Recording to'")
        take = started[len("Recording to "):]
        wait.until(lambda d: record.get_attribute("aria-pressed") == "true")
        check(take in (record.get_attribute("title") or ""), "Rec names the take: %r" % record.get_attribute("title"))
        wait.until(lambda d: started in d.find_element(By.ID, "log").text)
        record.click()
        check(sent() == [[7, 0]], "Rec again sends the end")
        ended = server.wait_for(lambda line: line.startswith("Recording ended: "), "'Recording ended'")
        check(ended.startswith("Recording ended: " + take + " ("), "the take that ended: %r" % ended)
        wait.until(lambda d: record.get_attribute("aria-pressed") == "false")
        check(os.path.isfile(take) and os.path.getsize(take) > 0, "the take is a file: %s" % take)
        udp(7, 1)
        server.wait_for(lambda line: line.startswith("Recording to "), "'Recording to' from UDP")
        wait.until(lambda d: record.get_attribute("aria-pressed") == "true")
        udp(7, 0)
        server.wait_for(lambda line: line.startswith("Recording ended: "), "'Recording ended' from UDP")
        wait.until(lambda d: record.get_attribute("aria-pressed") == "false")
        sent()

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
        udp(1, 4, 0)
        wait.until(lambda d: pad(4).get_attribute("aria-pressed") == "true")
        udp(2, 4, 0)

        # A server whose output cannot open (a JACK server that is not there):
        # the page says so plainly, and stops saying it when there is sound.
        banner = driver.find_element(By.ID, "no-sound")
        check(not banner.is_displayed(), "no banner while there is sound")
        server.stop()
        with open(os.path.join(home, "tambrix.ini"), "w") as ini:
            ini.write(main_settings(port, "jack"))
        server = page.Server(sys.argv[1], home, {"JACK_DEFAULT_SERVER": "tambrix-no-server-%d" % os.getpid(),
                                                 "JACK_NO_START_SERVER": "1"})
        server.wait_for(lambda line: line.startswith("No sound: "), "'No sound: ...'")
        wait.until(lambda d: banner.is_displayed())
        check("No sound output" in banner.text, "the no-sound banner says so: %r" % banner.text)
        server.stop()
        wait.until(lambda d: d.find_element(By.ID, "offline").is_displayed())
        driver.execute_script("window.received = []")
        with open(os.path.join(home, "tambrix.ini"), "w") as ini:
            ini.write(main_settings(port))
        server = page.Server(sys.argv[1], home)
        server.wait_for(lambda line: line.startswith("Listening on port "), "'Listening on port'")
        # The last of what a page is told on connecting: all of it has come.
        wait.until(lambda d: "recording" in d.execute_script("return window.received"))
        check(not banner.is_displayed(), "the no-sound banner goes when there is sound")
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
