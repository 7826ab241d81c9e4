#!/usr/bin/env python3
"""The pad page's layout in a real headless Chromium against the real
tambrix-server, for the demo kit and grids of 1x1, 3x5, 8x8 and 16x16 pads,
at six screen sizes from a phone held upright to a large desktop screen, with
the log shown and hidden. At every one: no two pads overlap, the centre of
every pad hits that pad, no label spills out of its pad or breaks inside a
word, pads are at least 44 px and close to square, the grid stays in the
viewport or scrolls in its own box, and the header's controls fit the screen.

Usage: pad_layout_test.py PATH-TO-tambrix-server PATH-TO-DEMO-HOME
Exits 77 (skipped) when Chromium, its driver or Selenium is not installed.
"""
import os
import re
import shutil
import sys
import tempfile

import pad_page_test as page  # exits 77 when Selenium is missing
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

SIZES = [(360, 640), (412, 915), (915, 412), (820, 1180), (1440, 900), (2560, 1440)]

# Labels that must wrap between words, break at a hyphen, or end with "…".
LABELS = ["Kick", "hat-closed", "Crash cymbal with a very long name indeed", "Supercalifragilisticexpialidocious",
          "x", "open hi hat", "tom-tom-tom-tom-tom-tom", "Snare rimshot ghost"]

# Everything the layout promises, measured in the page; returns what broke.
CHECK = r"""
const problems = [];
const say = (what) => { if (problems.length < 12) problems.push(what); };
const box = document.getElementById('pads'), grid = document.getElementById('grid');
const log = document.getElementById('log'), header = document.querySelector('header');
const pads = [...document.querySelectorAll('.pad')];
if (pads.length !== arguments[0]) say('pads: ' + pads.length + ' of ' + arguments[0]);
const rects = pads.map(p => p.getBoundingClientRect());
for (let i = 0; i < rects.length; ++i) {
  const a = rects[i];
  if (Math.min(a.width, a.height) < 44 - 0.01) say('pad ' + pads[i].dataset.button + ' is ' + a.width + 'x' + a.height);
  if (Math.max(a.width, a.height) > 1.5 * Math.min(a.width, a.height) + 1) say('pad ' + pads[i].dataset.button + ' not square enough: ' + a.width + 'x' + a.height);
  for (let j = i + 1; j < rects.length; ++j) {
    const b = rects[j];
    if (a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5)
      say('pads ' + pads[i].dataset.button + ' and ' + pads[j].dataset.button + ' overlap');
  }
}
for (const pad of pads) {
  const label = pad.querySelector('.label');
  if (pad.scrollWidth > pad.clientWidth || pad.scrollHeight > pad.clientHeight) say('pad ' + pad.dataset.button + ' overflows');
  if (label.scrollWidth > label.clientWidth || label.scrollHeight > label.clientHeight)
    say('label of ' + pad.dataset.button + ' overflows: ' + label.scrollWidth + 'x' + label.scrollHeight + ' in ' + label.clientWidth + 'x' + label.clientHeight);
  const p = pad.getBoundingClientRect(), l = label.getBoundingClientRect();
  if (l.left < p.left - 0.5 || l.right > p.right + 0.5 || l.top < p.top - 0.5 || l.bottom > p.bottom + 0.5) say('label of ' + pad.dataset.button + ' sticks out');
  const text = label.textContent, full = label.dataset.full;
  if (text !== full && !(text.endsWith('…') && full.startsWith(text.slice(0, -1)))) say('label of ' + pad.dataset.button + ' is ' + text);
  // A word (up to a space or after a hyphen) on two lines has two rectangles.
  const node = label.firstChild;
  if (node) for (const word of text.matchAll(/[^\s-]+-?/g)) {
    const range = document.createRange();
    range.setStart(node, word.index);
    range.setEnd(node, word.index + word[0].length);
    const lines = new Set([...range.getClientRects()].map(r => Math.round(r.top)));
    if (lines.size > 1) say('"' + word[0] + '" of pad ' + pad.dataset.button + ' breaks inside the word');
  }
}
// Every pad's centre hits it, once it is scrolled into its box's view.
for (const pad of pads) {
  pad.scrollIntoView({block: 'nearest', inline: 'nearest'});
  const r = pad.getBoundingClientRect();
  const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
  if (!hit || hit.closest('.pad') !== pad)
    say('the centre of pad ' + pad.dataset.button + ' hits ' + (hit ? (hit.closest('.pad') ? 'pad ' + hit.closest('.pad').dataset.button : hit.tagName + '#' + hit.id) : 'nothing'));
}
box.scrollTo(0, 0);
// The page itself never scrolls: the grid stays in the viewport or scrolls in its box.
const page = document.scrollingElement;
if (page.scrollWidth > innerWidth || page.scrollHeight > innerHeight || page.scrollTop || page.scrollLeft)
  say('the page scrolls: ' + page.scrollWidth + 'x' + page.scrollHeight);
const b = box.getBoundingClientRect(), g = grid.getBoundingClientRect();
if (b.left < 0 || b.top < 0 || b.right > innerWidth + 0.5 || b.bottom > innerHeight + 0.5) say('the pad box leaves the viewport');
if (b.top < header.getBoundingClientRect().bottom - 0.5) say('the pad box is under the header');
// The header's controls, Rec among them, all on the screen and none on another.
const controls = [...header.querySelectorAll('#state, button, select')].filter(c => c.offsetParent);
for (let i = 0; i < controls.length; ++i) {
  const c = controls[i].getBoundingClientRect();
  if (c.left < -0.5 || c.right > innerWidth + 0.5 || c.width < 20) say('#' + controls[i].id + ' is off the screen or squeezed: ' + c.left + '-' + c.right);
  for (let j = i + 1; j < controls.length; ++j) {
    const d = controls[j].getBoundingClientRect();
    if (c.left < d.right - 0.5 && d.left < c.right - 0.5 && c.top < d.bottom - 0.5 && d.top < c.bottom - 0.5)
      say('#' + controls[i].id + ' and #' + controls[j].id + ' overlap');
  }
}
const style = getComputedStyle(box);
const roomX = box.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
const roomY = box.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
if ((g.width > roomX + 0.5 && box.scrollWidth <= box.clientWidth) || (g.height > roomY + 0.5 && box.scrollHeight <= box.clientHeight))
  say('the grid is larger than its box and does not scroll');
if (style.overflow !== 'auto') say('the pad box does not scroll: ' + style.overflow);
// No empty band: the grid fills its box one way (up to the rounding of pads to whole pixels).
const slack = Math.max(arguments[1], arguments[2]) + 2;
if (g.width < roomX - slack && g.height < roomY - slack) say('the grid ' + g.width + 'x' + g.height + ' leaves its box ' + roomX + 'x' + roomY + ' empty');
if (!log.hidden) {
  const l = log.getBoundingClientRect();
  if (l.height < 60 || l.width < 150) say('the log is ' + l.width + 'x' + l.height);
  if (b.left < l.right - 0.5 && l.left < b.right - 0.5 && b.top < l.bottom - 0.5 && l.top < b.bottom - 0.5) say('the log covers the pads');
  if (l.bottom > innerHeight + 0.5 || l.right > innerWidth + 0.5) say('the log leaves the viewport');
}
return problems;
"""

# Two frames: the resize has reached the page's layout and the pads are drawn anew.
SETTLE = "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));"


def grid_home(root, name, columns, rows, port):
    home = os.path.join(root, name)
    os.makedirs(home)
    with open(os.path.join(home, "tambrix.ini"), "w") as ini:
        ini.write("[Preset]\npreset=grid\n[Server]\nport=%d\n[System]\noutput=nosound\n" % port)
    page.write_tone(os.path.join(home, "grid", "tone.wav"))
    preset = "[Global]\ncolumns=%d\nrows=%d\n" % (columns, rows)
    for n in range(columns * rows):
        if n % 7 == 3:
            continue  # an empty pad now and then
        preset += "[button%dx%d]\naction=play\ndata=!tone.wav\nlabel=%s\n" % (
            n % columns + 1, n // columns + 1, LABELS[n % len(LABELS)])
    with open(os.path.join(home, "grid", "preset.ini"), "w") as ini:
        ini.write(preset)
    return home


def demo_home(root, demo, port):
    home = os.path.join(root, "demo")
    shutil.copytree(demo, home)
    path = os.path.join(home, "tambrix.ini")
    with open(path) as ini:
        text = ini.read()
    for key, value in (("port", port), ("webport", port), ("oscport", 0), ("output", "nosound")):
        text = re.sub(r"(?m)^%s=.*$" % key, "%s=%s" % (key, value), text)
    with open(path, "w") as ini:
        ini.write(text)
    return home


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    browser, driver_path = page.find_browser(), shutil.which("chromedriver")
    if not browser or not driver_path:
        print("SKIP: chromium and chromedriver are not installed")
        return page.SKIP
    root = tempfile.mkdtemp(prefix="tambrix-layout-")
    profile = tempfile.mkdtemp(prefix="tambrix-chromium-")
    servers, driver, failures = [], None, []
    try:
        grids = []
        for name, columns, rows in (("demo", 4, 4), ("1x1", 1, 1), ("3x5", 3, 5), ("8x8", 8, 8), ("16x16", 16, 16)):
            port = page.free_tcp_pair()
            home = demo_home(root, sys.argv[2], port) if name == "demo" else grid_home(root, name, columns, rows, port)
            servers.append(page.Server(sys.argv[1], home))
            grids.append((name, columns, rows, port))
            # Listening before the next port is picked, or both could pick the same.
            servers[-1].wait_for(lambda line: line.startswith("Listening on port "), "'Listening on port'")
        driver = page.open_browser(browser, driver_path, profile)
        wait = WebDriverWait(driver, page.DEADLINE)
        for name, columns, rows, port in grids:
            page.set_viewport(driver, *SIZES[0])
            driver.get("http://127.0.0.1:%d/" % port)
            wait.until(lambda d: d.find_element(By.ID, "state").text == "connected")
            wait.until(lambda d: len(d.find_elements(By.CSS_SELECTOR, ".pad")) == columns * rows)
            if name != "demo":
                # Once a key was used, the pads of the first rows show their keys: less room for labels.
                ActionChains(driver).key_down("1").key_up("1").perform()
            # Sizes one after the other on the open page: what a phone turned
            # sideways or a window dragged larger does.
            for width, height in SIZES:
                page.set_viewport(driver, width, height)
                for log in ("shown", "hidden"):
                    driver.execute_async_script(SETTLE)
                    problems = driver.execute_script(CHECK, columns * rows, columns, rows)
                    for problem in problems:
                        failures.append("%s at %dx%d, log %s: %s" % (name, width, height, log, problem))
                        print("FAIL:", failures[-1])
                    driver.find_element(By.ID, "log-toggle").click()
            print("%s: checked at %d sizes" % (name, len(SIZES)))
    except Exception as error:  # any failure is reported with what the servers said
        failures.append(repr(error))
        print("FAIL:", error)
        for server in servers:
            print("\n".join(server.all[-10:]))
    finally:
        if driver:
            driver.quit()
        for server in servers:
            server.stop()
        shutil.rmtree(root, ignore_errors=True)
        shutil.rmtree(profile, ignore_errors=True)
    print("%d passed, %d failed" % (0 if failures else 1, 1 if failures else 0))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
