#!/usr/bin/python3
"""Drives headless Chromium through chromedriver's WebDriver HTTP protocol on the printer
application's own web pages, as a user at the machine would: "Add Printer" with a device
and a model, the new printer's "Print Test Page", its jobs page, and a printing default of
ours chosen by its words and saved. Standard library only.

  web_interface.py --base http://localhost:PORT --profile DIR --name NAME
                   --device URI --model DRIVER [--chromium PATH] [--chromedriver PATH]

Exits 0 once every step has done what the pages say, 1 (with the page's text) when a step
fails, 2 when chromedriver cannot start a browser.
"""

import argparse
import json
import os
import signal
import socket
import subprocess
import sys
import time
import urllib.error
import urllib.request

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Browser:
    """One WebDriver session: chromedriver and its Chromium in a process group of their own,
    ended together by the group's ID."""

    def __init__(self, chromedriver, chromium, profile):
        self.port = free_port()
        self.log = open(os.path.join(profile, "chromedriver.log"), "w")
        self.driver = subprocess.Popen(
            [chromedriver, "--port=%d" % self.port],
            stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)
        self.session = None
        for _ in range(100):
            try:
                self.call("GET", "/status")
                break
            except OSError:
                time.sleep(0.1)
        flags = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                 "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage", "--window-size=1280,1024",
                 "--user-data-dir=" + os.path.join(profile, "chromium")]
        answer = self.call("POST", "/session", {"capabilities": {"alwaysMatch": {
            "browserName": "chrome",
            "goog:chromeOptions": {"binary": chromium, "args": flags}}}})
        self.session = "/session/" + answer["sessionId"]

    def call(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(
            "http://127.0.0.1:%d%s" % (self.port, path), data=data, method=method,
            headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=60) as response:
                return json.load(response)["value"]
        except urllib.error.HTTPError as error:
            raise RuntimeError("%s %s: %s" % (method, path, error.read().decode()))

    def go(self, url):
        self.call("POST", self.session + "/url", {"url": url})

    def find(self, css, seconds=10):
        """The element `css` selects, waiting up to `seconds` for it; None when it never
        comes (then `find_or_fail` raises)."""
        for _ in range(int(seconds * 10)):
            found = self.call("POST", self.session + "/elements",
                              {"using": "css selector", "value": css})
            if found:
                return found[0][ELEMENT]
            time.sleep(0.1)
        return None

    def find_or_fail(self, css):
        element = self.find(css)
        if element is None:
            raise RuntimeError("nothing on %s matches %s" % (self.url(), css))
        return element

    def click(self, css):
        """Clicks the element `css` selects, scrolled to the middle of the window first (a
        button at a long page's foot may lie under other content)."""
        element = self.find_or_fail(css)
        self.call("POST", self.session + "/execute/sync", {
            "script": "arguments[0].scrollIntoView({block: 'center'});",
            "args": [{ELEMENT: element}]})
        self.call("POST", self.session + "/element/%s/click" % element, {})

    def submit(self, css):
        """Clicks the form button `css` selects and waits until the form's answer has
        replaced the page: going elsewhere before it has come would cancel the request."""
        page = self.find_or_fail("html")
        self.click(css)
        for _ in range(300):
            try:
                self.call("GET", self.session + "/element/%s/name" % page)
            except RuntimeError:
                return  # the old page's element is gone: the answer is showing
            time.sleep(0.1)
        raise RuntimeError("the answer to %s never came" % css)

    def follow(self, css):
        """Goes where the link `css` selects leads."""
        href = self.call("GET", self.session + "/element/%s/property/href" % self.find_or_fail(css))
        self.go(href)

    def type(self, css, text):
        self.call("POST", self.session + "/element/%s/value" % self.find_or_fail(css), {"text": text})

    def url(self):
        return self.call("GET", self.session + "/url")

    def text(self):
        return self.call("POST", self.session + "/execute/sync",
                         {"script": "return document.body.innerText;", "args": []})

    def close(self):
        try:
            if self.session:
                self.call("DELETE", self.session)
        except (OSError, RuntimeError):
            pass
        try:
            os.killpg(self.driver.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            self.driver.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(self.driver.pid, signal.SIGKILL)
            self.driver.wait()
        self.log.close()


def wait_for_text(browser, text, seconds=20):
    for _ in range(int(seconds * 10)):
        if text in browser.text():
            return True
        time.sleep(0.1)
    return False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--base", required=True)
    parser.add_argument("--profile", required=True)
    parser.add_argument("--name", required=True)
    parser.add_argument("--device", required=True)
    parser.add_argument("--model", required=True)
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    parser.add_argument("--chromedriver", default="/usr/bin/chromedriver")
    args = parser.parse_args()

    try:
        browser = Browser(args.chromedriver, args.chromium, args.profile)
    except (OSError, RuntimeError, KeyError) as error:
        print("no browser: %s" % error)
        return 2
    try:
        # The system page links to "Add Printer"; its form lists the devices found and the
        # models.
        browser.go(args.base + "/")
        browser.follow('a[href$="/addprinter"]')
        browser.type('input[name="printer_name"]', args.name)
        browser.click('select[name="device_uri"] option[value^="%s"]' % args.device)
        browser.click('select[name="driver_name"] option[value="%s"]' % args.model)
        browser.submit('input[type="submit"][value="Add Printer"]')
        # The new printer's page, from the system page's list, once the form's answer has
        # come and the list shows it.
        link = 'a[href="/%s/"]' % args.name
        for _ in range(20):
            browser.go(args.base + "/")
            if browser.find(link, seconds=1) is not None:
                break
        browser.follow(link)
        if args.model.replace("-", " ") not in browser.text().lower().replace("-", " "):
            print("the printer's page does not show its model %s:\n%s"
                  % (args.model, browser.text()))
            return 1
        browser.submit('input[type="submit"][value="Print Test Page"]')
        if not wait_for_text(browser, "Test page printed."):
            print("no test page:\n%s" % browser.text())
            return 1
        # The jobs page lists the test page's job as completed.
        browser.go(args.base + "/%s/jobs" % args.name)
        if not wait_for_text(browser, "Completed at"):
            print("the jobs page shows no completed job:\n%s" % browser.text())
            return 1
        # Printing defaults: our options in plain words; a new default kept.
        browser.go(args.base + "/%s/printing" % args.name)
        if "Error diffusion: Floyd-Steinberg" not in browser.text():
            print("the defaults page does not show the options in words:\n%s" % browser.text())
            return 1
        browser.click('select[name="quillet-diffusion"] option[value="f"]')
        browser.submit('input[type="submit"][value="Save Changes"]')
        for _ in range(20):
            browser.go(args.base + "/%s/printing" % args.name)
            chosen = browser.call("POST", browser.session + "/execute/sync", {
                "script": "return document.querySelector('select[name=\"quillet-diffusion\"]').value;",
                "args": []})
            if chosen == "f":
                break
            time.sleep(0.5)
        else:
            print("the new default was not kept:\n%s" % browser.text())
            return 1
        print("test page sent, job listed and a default set from %s" % browser.url())
        return 0
    except (OSError, RuntimeError) as error:
        print("%s\n%s" % (error, browser.text()))
        return 1
    finally:
        browser.close()


if __name__ == "__main__":
    sys.exit(main())
