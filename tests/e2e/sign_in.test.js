// Using the browser's sign-in from the page: the offer on a failure a sign-in
// can fix (a look-up's, a download row's), the chooser by keyboard, the
// choice saved and the look-up or download retried at once, Stop, another
// browser when one is in use, the macOS keychain note. The failures come from
// the real server and the engine's stand-in (BotCheck001 fails YouTube's
// sign-in check, which the server marks as one a sign-in can fix); every
// state shown is audited.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import {
  accessibilityViolations, answersHandled, apiCalls, callsSettled, openPage, screenshot, scrollsSideways, startMedia,
  startQuorvane, stopAll, until,
} from "./harness.js";

let media;
let server;
before(async () => {
  media = await startMedia();
  server = await startQuorvane(media.port);
});
after(stopAll);

const BOT_CHECK = "https://youtu.be/BotCheck001";
const CHROME_AND_FIREFOX = [
  { browser: "chrome", name: "Chrome", profiles: ["Default", "Profile 1"] },
  { browser: "firefox", name: "Firefox", profiles: ["k3x9.default-release"] },
];

// Answers GET and POST /api/sign-in in the page as the server does, keeping
// the choice, with the browsers a case needs (several profiles, none, Safari)
// whatever this machine has; `posted` lists the bodies sent. The last test
// runs against the server's own routes.
function signInStandIn(browsers, using = null) {
  const state = { using, posted: [] };
  state.routes = (page) => page.route(/\/api\/sign-in$/, (route) => {
    const request = route.request();
    if (request.method() === "POST") {
      const body = request.postDataJSON();
      state.posted.push(body);
      state.using = body.browser === null ? null : { browser: body.browser, profile: body.profile };
      return route.fulfill({ json: { using: state.using } });
    }
    return route.fulfill({ json: { using: state.using, browsers } });
  });
  return state;
}

// The page with the stand-ins; `mac`: the page believes it runs on macOS.
async function open(standIn, { mac = false, viewport } = {}) {
  const opened = await openPage(server.url, viewport, {
    init: (onMac) => {
      if (onMac) Object.defineProperty(Navigator.prototype, "platform", { get: () => "MacIntel" });
    },
    initArgument: mac,
    routes: standIn.routes,
  });
  // The order of the page's own calls that matter here, as "METHOD /path".
  opened.calls = [];
  opened.page.on("request", (request) => {
    const where = new URL(request.url()).pathname;
    if (request.method() === "POST" && /^\/api\/(sign-in|inspect|download)$/.test(where)) opened.calls.push(`${request.method()} ${where}`);
  });
  await answersHandled(opened.page, "/api/sign-in");
  return opened;
}

// The audit in both colour schemes, once nothing is fading in.
async function expectAccessible(page, state) {
  await page.waitForFunction(() => !document.getAnimations().some((animation) =>
    animation.playState === "running" && Number.isFinite(animation.effect?.getComputedTiming().endTime)));
  for (const scheme of ["dark", "light"]) {
    await page.emulateMedia({ colorScheme: scheme });
    await page.waitForFunction(() => !document.getAnimations().some((animation) => animation instanceof CSSTransition));
    assert.deepEqual(await accessibilityViolations(page), [], `accessibility violations in "${state}" (${scheme})`);
  }
}

async function lookUp(page, link) {
  await page.fill("#link", link);
  await page.press("#link", "Enter");
}

const focused = (page) => page.evaluate(() => {
  const node = document.activeElement;
  return node?.getAttribute("aria-label") || node?.textContent.trim() || "";
});
const choices = (page) => page.$$eval("#sign-in-dialog .sign-in-choice", (nodes) => nodes.map((n) => n.textContent));
const dialogOpen = (page) => page.evaluate(() => document.getElementById("sign-in-dialog").open);

test("a look-up's sign-in failure: the chooser by keyboard, the choice saved and the look-up tried again", async () => {
  const standIn = signInStandIn(CHROME_AND_FIREFOX);
  const { browser, page, problems, calls } = await open(standIn);
  try {
    assert.equal(await page.isHidden("#sign-in-line"), true, "no sign-in in use: nothing is said");
    await lookUp(page, BOT_CHECK);
    const use = page.locator("#lookup-sign-in").getByRole("button", { name: "Use my browser's sign-in" });
    await use.waitFor();
    assert.match(await page.textContent("#paste-message"), /sign[- ]in/);
    await expectAccessible(page, "look-up offers the sign-in");

    // The focus moves into the chooser, the arrows go round the browsers and
    // their profiles, and Escape closes it without a choice.
    await use.focus();
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.getElementById("sign-in-dialog").open);
    assert.deepEqual(await choices(page), ["Chrome · Default", "Chrome · Profile 1", "Firefox"]);
    assert.equal(await page.getAttribute("#sign-in-dialog", "aria-labelledby"), "sign-in-title");
    const keys = [["", "Chrome · Default"], ["ArrowDown", "Chrome · Profile 1"], ["ArrowDown", "Firefox"],
      ["ArrowDown", "Chrome · Default"], ["ArrowUp", "Firefox"], ["Home", "Chrome · Default"], ["End", "Firefox"],
      ["Tab", "Cancel"], ["Shift+Tab", "Firefox"]];
    for (const [key, expected] of keys) {
      if (key) await page.keyboard.press(key);
      assert.equal(await focused(page), expected, `after ${key || "opening"}`);
    }
    assert.equal(await page.isHidden("#sign-in-note"), true, "no keychain note off macOS");
    await expectAccessible(page, "chooser");
    await screenshot(page, "7-sign-in-chooser-1420x920");
    await page.keyboard.press("Escape");
    assert.equal(await dialogOpen(page), false);
    assert.equal(await focused(page), "Use my browser's sign-in", "the focus returns to the offer");
    assert.deepEqual(standIn.posted, []);
    assert.match(await page.textContent("#paste-message"), /sign[- ]in/, "Escape in the chooser leaves the failure as it was");

    // Enter chooses: the choice is saved, then the look-up runs again at once.
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.getElementById("sign-in-dialog").open);
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await answersHandled(page, "/api/inspect", 2);
    assert.deepEqual(standIn.posted, [{ browser: "chrome", profile: "Profile 1" }]);
    assert.deepEqual(calls, ["POST /api/inspect", "POST /api/sign-in", "POST /api/inspect"]);
    assert.equal(await page.inputValue("#link"), BOT_CHECK);
    assert.equal(await page.textContent("#sign-in-line"), "Using Chrome's sign-in (Profile 1) · Stop");
    assert.equal(await page.getByRole("button", { name: "Stop using Chrome's sign-in (Profile 1)" }).count(), 1);

    // Still refused with that sign-in: another browser, or stop using it.
    const offer = page.locator("#lookup-sign-in");
    await offer.getByRole("button", { name: "Stop using it" }).waitFor();
    assert.deepEqual(await offer.locator("button").allTextContents(), ["Use another browser", "Stop using it"]);
    await expectAccessible(page, "look-up with a sign-in in use");
    await offer.getByRole("button", { name: "Use another browser" }).click();
    await page.waitForFunction(() => document.getElementById("sign-in-dialog").open);
    // The one in use is not offered again; its browser's other profile comes first.
    assert.deepEqual(await choices(page), ["Chrome · Default", "Firefox"]);
    assert.match(await page.textContent("#sign-in-intro"), /^Chrome's sign-in \(Profile 1\) was not enough\./);
    await page.keyboard.press("Escape");
    await offer.getByRole("button", { name: "Stop using it" }).click();
    await until(() => standIn.posted.length === 2, "the stop to be posted");
    assert.deepEqual(standIn.posted[1], { browser: null });
    await page.locator("#sign-in-line").waitFor({ state: "hidden" });
    await offer.getByRole("button", { name: "Use my browser's sign-in" }).waitFor();
    assert.equal(await focused(page), "Use my browser's sign-in", "the focus stays in the offer");
    assert.equal(await page.textContent("#announcer"), "Stopped using Chrome's sign-in (Profile 1)");

    // The one chosen before comes first next time.
    await offer.getByRole("button", { name: "Use my browser's sign-in" }).click();
    await page.waitForFunction(() => document.getElementById("sign-in-dialog").open);
    assert.deepEqual(await choices(page), ["Chrome · Profile 1", "Chrome · Default", "Firefox"]);
    await page.keyboard.press("End");
    await page.keyboard.press("Enter");
    await answersHandled(page, "/api/inspect", 3);
    assert.deepEqual(standIn.posted[2], { browser: "firefox", profile: "k3x9.default-release" });
    await page.waitForFunction(() => document.getElementById("sign-in-line").textContent === "Using Firefox's sign-in · Stop");

    // The line's Stop, by keyboard: the line goes, the focus goes to the link.
    await page.getByRole("button", { name: "Stop using Firefox's sign-in" }).focus();
    await page.keyboard.press("Enter");
    await page.locator("#sign-in-line").waitFor({ state: "hidden" });
    assert.deepEqual(standIn.posted[3], { browser: null });
    assert.equal(await page.evaluate(() => document.activeElement.id), "link");

    // A new look-up takes the old failure's offer away.
    await lookUp(page, "https://youtu.be/dQw4w9WgXcQ");
    await page.waitForFunction(() => !document.getElementById("card").hidden && !document.getElementById("card").classList.contains("pending"));
    assert.equal(await page.isHidden("#lookup-sign-in"), true);
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
  }
});

test("a download row offers the sign-in only on a failure one can fix; its retry posts only the link, mode and quality", async () => {
  const standIn = signInStandIn(CHROME_AND_FIREFOX);
  const { browser, page, problems, calls } = await open(standIn, { viewport: { width: 480, height: 800 } });
  try {
    // Started beside the page (the look-up of these fails): the page adopts the jobs from its list.
    const cases = [
      { link: BOT_CHECK, offered: true },
      { link: "https://youtu.be/Unavailabl1", offered: false },
      // The chosen browser's cookie store could not be read: another browser, or none, may help.
      { link: "https://youtu.be/CookieStor1", offered: true },
    ];
    for (const { link } of cases) {
      const answer = await page.request.post(new URL("/api/download", server.url).href,
        { data: { url: link, mode: "audio", quality: 128 } });
      assert.equal(answer.ok(), true);
    }
    await page.waitForFunction(() => document.querySelectorAll("#download-list .download.error").length === 3, null,
      { timeout: 60000 });
    for (const { link, offered } of cases) {
      const row = page.locator("#download-list .download", { hasText: link });
      assert.equal(await row.getByRole("button", { name: `Use my browser's sign-in to retry ${link}` }).count(),
        offered ? 1 : 0, link);
      assert.equal(await row.getByRole("button", { name: `Retry download of ${link}` }).count(), 1);
    }
    assert.equal(await scrollsSideways(page), false);
    await expectAccessible(page, "row offers the sign-in (narrow)");

    const row = page.locator("#download-list .download", { hasText: BOT_CHECK });
    await row.getByRole("button", { name: /^Use my browser's sign-in/ }).click();
    await page.waitForFunction(() => document.getElementById("sign-in-dialog").open);
    assert.equal(await scrollsSideways(page), false);
    await expectAccessible(page, "chooser (narrow)");
    const retried = page.waitForRequest((request) => request.method() === "POST" &&
      new URL(request.url()).pathname === "/api/download");
    await page.keyboard.press("Enter");
    const retry = await retried;
    assert.deepEqual(retry.postDataJSON(), { url: BOT_CHECK, mode: "audio", quality: 128 });
    assert.deepEqual(standIn.posted, [{ browser: "chrome", profile: "Default" }]);
    assert.deepEqual(calls, ["POST /api/sign-in", "POST /api/download"]);
    await callsSettled(page, "/api/download");

    // The retry's row takes the old one's place and the focus; failing again,
    // with a sign-in in use, it offers another browser or stopping.
    const again = page.locator("#download-list .download", { hasText: BOT_CHECK });
    await again.getByRole("button", { name: "Stop using it" }).waitFor({ timeout: 60000 });
    assert.equal(await again.count(), 1);
    assert.equal(await again.getByRole("button", { name: `Use another browser to retry ${BOT_CHECK}` }).count(), 1);
    assert.equal(await page.textContent("#sign-in-line"), "Using Chrome's sign-in (Default) · Stop");
    await expectAccessible(page, "row with a sign-in in use (narrow)");
    await screenshot(page, "7-sign-in-row-480x800");
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
  }
});

test("the chooser on macOS and with no browser found; a sign-in in use is shown from the start", async () => {
  const mixed = [
    { browser: "chrome", name: "Chrome", profiles: ["Default"] },
    { browser: "firefox", name: "Firefox", profiles: ["k3x9.default-release"] },
    { browser: "safari", name: "Safari", profiles: ["Default"] },
  ];
  const cases = [
    { what: "macOS, a Chromium browser not used yet", mac: true, browsers: mixed, note: ["Chrome"], names: "Chrome", later: "" },
    { what: "macOS, two Chromium browsers", mac: true, names: "Brave or Chrome", note: ["Brave", "Chrome"], later: "Chrome",
      browsers: [{ browser: "brave", name: "Brave", profiles: ["Default"] }, ...mixed] },
    { what: "Linux", mac: false, browsers: mixed, note: [] },
    { what: "no browser found", mac: true, browsers: [], note: [] },
  ];
  for (const { what, mac, browsers, note, names, later } of cases) {
    const standIn = signInStandIn(browsers);
    const { browser, page, problems } = await open(standIn, { mac });
    try {
      await lookUp(page, BOT_CHECK);
      await page.locator("#lookup-sign-in button").click();
      await page.waitForFunction(() => document.getElementById("sign-in-dialog").open);
      const described = await page.$$eval("#sign-in-dialog .sign-in-choice[aria-describedby=sign-in-note]",
        (nodes) => nodes.map((n) => n.textContent));
      assert.deepEqual(described, note, what);
      assert.equal(await page.isVisible("#sign-in-note"), note.length > 0, what);
      const noteText = (list) => `When you choose ${list}, macOS will ask whether Quorvane's engine may use the ` +
        "browser's safe storage. Choose Always Allow so that it does not ask every time.";
      if (note.length) assert.equal(await page.textContent("#sign-in-note"), noteText(names), what);
      if (browsers.length === 0) {
        assert.match(await page.textContent("#sign-in-intro"),
          /^Quorvane found no browser it can use here\. It can use the sign-in of Brave, Chrome, Chromium, Edge, Firefox, Opera, Safari \(on a Mac\), Vivaldi or Whale/);
        assert.equal(await focused(page), "Cancel", `${what}: the focus is in the chooser`);
      }
      await expectAccessible(page, `chooser: ${what}`);
      if (names === "Chrome") await screenshot(page, "7-sign-in-mac-note-1420x920");
      if (note.length) {
        // Once chosen (the first listed), its question has been met: the note leaves it out.
        await page.keyboard.press("Enter");
        await answersHandled(page, "/api/inspect", 2);
        await page.locator("#lookup-sign-in").getByRole("button", { name: "Use another browser" }).click();
        await page.waitForFunction(() => document.getElementById("sign-in-dialog").open);
        await page.keyboard.press("Escape");
        await page.locator("#lookup-sign-in").getByRole("button", { name: "Stop using it" }).click();
        await until(() => standIn.posted.length === 2, "the stop to be posted");
        await page.locator("#lookup-sign-in").getByRole("button", { name: "Use my browser's sign-in" }).click();
        await page.waitForFunction(() => document.getElementById("sign-in-dialog").open);
        assert.equal(await page.isHidden("#sign-in-note"), later === "", `${what}: asked before`);
        if (later) assert.equal(await page.textContent("#sign-in-note"), noteText(later), `${what}: asked before`);
      }
      assert.deepEqual(problems, [], what);
    } finally {
      await browser.close();
    }
  }

  const standIn = signInStandIn(CHROME_AND_FIREFOX, { browser: "firefox", profile: "k3x9.default-release" });
  const { browser, page, problems } = await open(standIn);
  try {
    await page.waitForFunction(() => document.getElementById("sign-in-line").textContent === "Using Firefox's sign-in · Stop");
    // Beside the download folder.
    assert.equal(await page.evaluate(() => document.getElementById("sign-in-line").previousElementSibling.className), "save-folder");
    await expectAccessible(page, "sign-in in use");
    assert.equal((await apiCalls(page, "/api/sign-in")).sent, 1);
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
  }
});

test("against the server's own routes: its failures offer the sign-in, the choice is kept, Stop forgets it", async () => {
  // A Chromium profile where the engine looks for one on Linux (an empty cookie store: nothing is read).
  const home = mkdtempSync(path.join(tmpdir(), "quorvane-e2e-"));
  mkdirSync(path.join(home, ".config", "chromium", "Default"), { recursive: true });
  writeFileSync(path.join(home, ".config", "chromium", "Default", "Cookies"), "");
  const own = await startQuorvane(media.port, {}, { home });
  const ask = async (page) => (await page.request.get(new URL("/api/sign-in", own.url).href)).json();
  const { browser, page, problems } = await openPage(own.url);
  try {
    await answersHandled(page, "/api/sign-in");
    await lookUp(page, BOT_CHECK);
    await page.locator("#lookup-sign-in").getByRole("button", { name: "Use my browser's sign-in" }).click();
    await page.waitForFunction(() => document.getElementById("sign-in-dialog").open);
    assert.deepEqual(await choices(page), ["Chromium"]);
    await page.keyboard.press("Enter");
    await answersHandled(page, "/api/inspect", 2);
    assert.deepEqual((await ask(page)).using, { browser: "chromium", profile: "Default" });
    await page.waitForFunction(() => document.getElementById("sign-in-line").textContent === "Using Chromium's sign-in · Stop");
    await page.locator("#lookup-sign-in").getByRole("button", { name: "Stop using it" }).waitFor();

    // Kept by the server: a new page says it from the start.
    await page.reload();
    await page.waitForFunction(() => document.getElementById("sign-in-line").textContent === "Using Chromium's sign-in · Stop");
    await expectAccessible(page, "the server's sign-in in use");
    await page.getByRole("button", { name: "Stop using Chromium's sign-in" }).click();
    await page.locator("#sign-in-line").waitFor({ state: "hidden" });
    assert.equal((await ask(page)).using, null);
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
  }
});
