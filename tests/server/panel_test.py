#!/usr/bin/env python3
"""The web panel in headless Chromium, against tessaroute-server and the simulator on loopback.

Loads the panel, sees the eight outputs with their routes, taps a route and sees it confirmed,
and sees a change made by another client arrive. Without Chromium it says so and is skipped
(exit 77), except under CI. argv: server sim [screenshot.png]
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

SKIP = 77


def skip_or_fail(why):
    if os.environ.get("CI"):
        print("FAIL: " + why + " (CI needs it)")
        sys.exit(1)
    print("SKIPPED: " + why)
    sys.exit(SKIP)


def main():
    server_path, sim_path = sys.argv[1], sys.argv[2]
    shot = sys.argv[3] if len(sys.argv) > 3 else None
    chromium = shutil.which("chromium")
    driver = shutil.which("chromedriver")
    if not chromium or not driver:
        skip_or_fail("chromium and chromium-driver are not installed")
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        from selenium.webdriver.common.by import By
        from selenium.webdriver.support.ui import WebDriverWait
    except ImportError:
        skip_or_fail("python3-selenium is not installed")

    work = tempfile.mkdtemp()
    # A loopback address of this run's own, so that runs side by side do not meet on port 8000.
    address = "127.%d.%d.%d" % (70 + (os.getpid() >> 16) % 50, (os.getpid() >> 8) & 255, os.getpid() & 255)
    env = dict(os.environ, XDG_CONFIG_HOME=work, TESSAROUTE_BROADCAST="127.255.255.255")
    procs = []
    browser = None
    try:
        sim = subprocess.Popen([sim_path, "--tcp", address + ":8000"], stdout=subprocess.PIPE, env=env)
        procs.append(sim)
        sim.stdout.readline()
        server = subprocess.Popen([server_path, "--tcp", address, "--listen", "127.0.0.1:0"],
                                  stdout=subprocess.PIPE, env=env)
        procs.append(server)
        line = server.stdout.readline().decode().strip()
        port = int(line.rsplit(":", 1)[1])
        base = "http://127.0.0.1:%d" % port

        def get(path):
            with urllib.request.urlopen(base + path, timeout=10) as r:
                return json.load(r)

        deadline = time.time() + 20
        while time.time() < deadline:
            routes = get("/api/v1/matrices/1/routes")
            if all(r["input"] is not None for r in routes):
                break
            time.sleep(0.2)

        options = webdriver.ChromeOptions()
        options.binary_location = chromium
        for arg in ("--headless=new", "--no-sandbox", "--no-first-run", "--disable-background-networking",
                    "--disable-gpu", "--disable-dev-shm-usage", "--user-data-dir=" + os.path.join(work, "profile"),
                    "--window-size=1000,900"):
            options.add_argument(arg)
        browser = webdriver.Chrome(service=Service(driver), options=options)
        wait = WebDriverWait(browser, 20)
        browser.get(base + "/")
        wait.until(lambda b: b.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "true")
        outputs = browser.find_elements(By.CSS_SELECTOR, "[data-output]")
        assert len(outputs) == 8, "outputs shown: %d" % len(outputs)
        assert [o.get_attribute("data-output") for o in outputs] == list("ABCDEFGH")

        # A tap on input 3 of output B: confirmed by the matrix, then shown.
        b = browser.find_element(By.CSS_SELECTOR, '[data-output="B"]')
        b.find_elements(By.CSS_SELECTOR, ".inputs button")[2].click()
        wait.until(lambda _: b.get_attribute("data-input") == "3")
        assert get("/api/v1/matrices/1/routes")[1]["input"] == 3

        # Another client's change arrives over the events.
        request = urllib.request.Request(base + "/api/v1/matrices/1/routes/C", data=b'{"input":6}', method="PUT",
                                         headers={"Content-Type": "application/json"})
        urllib.request.urlopen(request, timeout=20).read()
        c = browser.find_element(By.CSS_SELECTOR, '[data-output="C"]')
        wait.until(lambda _: c.get_attribute("data-input") == "6")

        # A phone's width: every output still there, nothing wider than the screen.
        browser.set_window_size(360, 800)
        width = browser.execute_script("return document.documentElement.scrollWidth")
        assert width <= 360, "the panel is %d px wide on a 360 px screen" % width
        if shot:
            browser.set_window_size(1000, 900)
            browser.save_screenshot(shot)
        print("panel: eight outputs, a tap confirmed, another client's change shown")
    finally:
        if browser:
            browser.quit()
        for p in reversed(procs):
            p.send_signal(signal.SIGTERM)
            p.wait(5)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
