#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The page of the server in headless chromium: a table typed and options changed,
the chart shown must be the one /chart.png gives for them, its table read as the
command reads the same text.

    test_page.py PLOTVANE

Exits 77 (skipped) when chromium, chromedriver or selenium is missing."""
import base64
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import urllib.parse
import urllib.request

SKIP = 77


def start_server(command):
    server = subprocess.Popen([command, "serve", "--listen", "127.0.0.1:0", "-j", "2", "--access-log", "off"],
                              stdout=subprocess.PIPE, text=True)
    line = server.stdout.readline()
    port = int(line.rstrip().rstrip("/").rsplit(":", 1)[1])
    return server, "http://127.0.0.1:%d" % port


def browser(profile):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    for flag in ("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
                 "--window-size=1200,900"):
        options.add_argument(flag)
    # The sandbox needs user namespaces that root in a container does not get.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)


def main():
    command = sys.argv[1]
    try:
        import selenium  # noqa: F401
    except ImportError:
        print("skipped: python3-selenium is missing")
        return SKIP
    if shutil.which("chromium") is None or shutil.which("chromedriver") is None:
        print("skipped: chromium or chromedriver is missing")
        return SKIP
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import Select, WebDriverWait

    server, base = start_server(command)
    profile = tempfile.mkdtemp(prefix="plotvane-chromium-")
    driver = None
    try:
        driver = browser(profile)
        driver.set_script_timeout(20)
        wait = WebDriverWait(driver, 20)
        driver.get(base + "/")
        chart = driver.find_element(By.ID, "chart")
        wait.until(lambda d: chart.get_attribute("data-state") == "shown")

        table = driver.find_element(By.ID, "table")
        table.clear()
        table.send_keys("5,3,2\n8,6,1\n4,9,3\n7,2,6")
        driver.find_element(By.ID, "title").send_keys("Typed in")
        Select(driver.find_element(By.ID, "type")).select_by_value("side")
        Select(driver.find_element(By.ID, "marker")).select_by_value("square")
        driver.find_element(By.ID, "size").send_keys("500x300")
        driver.find_element(By.ID, "grid").send_keys("4")
        driver.find_element(By.ID, "colors").send_keys("red,navy")
        driver.find_element(By.ID, "label-base").send_keys("10")

        expected = {"data": "5,3,2;8,6,1;4,9,3;7,2,6", "title": "Typed in", "type": "side",
                    "marker": "square", "size": "500x300", "grid": "4", "colors": "red,navy",
                    "label-base": "10"}
        url = driver.find_element(By.ID, "url")

        def shown_query(d):
            query = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(url.get_attribute("value")).query))
            return query == expected and chart.get_attribute("data-state") == "shown"
        wait.until(shown_query)
        assert driver.execute_script("return [arguments[0].naturalWidth, arguments[0].naturalHeight]",
                                     chart) == [500, 300]

        # The bytes the page shows, fetched in the page, against the server's chart
        # for a URL built here.
        def shown_bytes():
            return base64.b64decode(driver.execute_async_script("""
                const done = arguments[arguments.length - 1];
                fetch(arguments[0].src).then((r) => r.arrayBuffer()).then((buffer) => {
                  let text = "";
                  for (const byte of new Uint8Array(buffer)) text += String.fromCharCode(byte);
                  done(btoa(text));
                }, (e) => done("failed: " + e));""", chart))
        with urllib.request.urlopen(base + "/chart.png?" + urllib.parse.urlencode(expected), timeout=10) as r:
            direct = r.read()
        got = shown_bytes()
        assert got == direct, "the page shows another picture: %d bytes, not %d: %r" % (len(got), len(direct), got[:80])
        good_url = url.get_attribute("value")

        # A table the server refuses shows its message, no chart beside it, and the
        # URL of the last chart drawn.
        table.send_keys("\nabc,1,2")
        error = driver.find_element(By.ID, "error")
        wait.until(lambda d: error.is_displayed() and "is not a number" in error.text)
        assert not chart.is_displayed() and not chart.get_attribute("src"), "the old chart stays under the message"
        assert url.get_attribute("value") == good_url, "the URL box shows the refused chart's URL"

        # A semicolon table with decimal commas, as the label allows: read as the
        # command reads it (9.5, not 9 and 5), and no URL that would read it otherwise.
        semicolons = "12;9,5;3\n15;11;4\n9;7;5"
        table.clear()
        table.send_keys(semicolons)
        wait.until(lambda d: chart.get_attribute("data-state") == "shown" and not error.is_displayed())
        options = {k: v for k, v in expected.items() if k != "data"}
        request = urllib.request.Request(base + "/chart.png?" + urllib.parse.urlencode(options),
                                         data=semicolons.encode(), headers={"Content-Type": "text/csv"})
        with urllib.request.urlopen(request, timeout=10) as r:
            posted = r.read()
        assert shown_bytes() == posted, "the page reads the semicolon table otherwise than a CSV body"
        assert driver.find_element(By.ID, "url-note").is_displayed()

        # Without JavaScript the page says what it needs.
        with urllib.request.urlopen(base + "/", timeout=10) as r:
            page = r.read().decode()
        assert "<noscript>" in page and "/chart.png?data=" in page

        violations = [entry["message"] for entry in driver.get_log("browser")
                      if "Content Security Policy" in entry["message"]]
        assert not violations, violations
        print("the page shows the server's chart for its options")
        return 0
    finally:
        if driver is not None:
            driver.quit()
        server.send_signal(signal.SIGTERM)
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
