#!/usr/bin/env python3
"""MIDI learn from the pad page in a real headless Chromium, the browser's
half of a test whose other half (tests/midi/MidiLearnPageTest.cpp) runs the
server on JACK and plays the MIDI controller.

Opens the page, presses Learn, touches the pad, prints "READY" once the page
waits for the MIDI pad, then waits until the page shows the learnt note and
prints the status line and the pad's small print.

Usage: pad_learn_test.py URL BUTTON
Exits 77 (skipped) when Chromium, its driver or Selenium is not installed.
"""
import shutil
import sys
import tempfile

import pad_page_test as page  # exits 77 when Selenium is missing
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    url, button = sys.argv[1], int(sys.argv[2])
    browser, driver_path = page.find_browser(), shutil.which("chromedriver")
    if not browser or not driver_path:
        print("SKIP: chromium and chromedriver are not installed")
        return page.SKIP
    profile = tempfile.mkdtemp(prefix="tambrix-chromium-")
    driver = page.open_browser(browser, driver_path, profile)
    try:
        driver.get(url)
        wait = WebDriverWait(driver, page.DEADLINE)
        wait.until(lambda d: d.find_element(By.ID, "state").text == "connected")
        pad = wait.until(lambda d: d.find_element(By.CSS_SELECTOR, '.pad[data-button="%d"]' % button))
        learn = wait.until(lambda d: d.find_element(By.ID, "learn"))
        wait.until(lambda d: learn.is_enabled())
        learn.click()
        ActionChains(driver).click_and_hold(pad).pause(0.1).release().perform()
        status = driver.find_element(By.ID, "learn-status")
        wait.until(lambda d: "hit a pad on your MIDI controller" in status.text)
        print("READY", flush=True)
        wait.until(lambda d: "plays on MIDI note" in status.text or "not learnt" in status.text)
        print("STATUS", status.text)
        pad = driver.find_element(By.CSS_SELECTOR, '.pad[data-button="%d"]' % button)
        print("META", pad.get_attribute("data-meta"), flush=True)
        return 0
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
