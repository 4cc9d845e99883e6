// How the page reads after a long day of use: history rows at the window's
// narrow widths, the card's Video/Audio choice, buttons that wait for a
// request or for the server, in headless Chromium against the real server.
// Every new state is audited for accessibility at three widths in both schemes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { accessibilityViolations, apiCalls, openPage, screenshot, scrollsSideways, startMedia, startQuorvane, stopAll, until } from "./harness.js";

let media;
before(async () => {
  media = await startMedia();
});
after(stopAll);

const WIDTHS = [[880, 640], [720, 640], [360, 740]];
const SCHEMES = ["dark", "light"];

// A title as long as YouTube allows, one longer than any it gives (a history
// file may hold anything), and a channel whose name cannot fit a narrow row.
const YOUTUBE_LONGEST = "A very long video title that YouTube allows up to one hundred characters, and this one uses all of i";
const LONGER = `${"Far longer than any title YouTube gives, ".repeat(12)}the end`;
const CHANNEL = "Some channel with a rather long name indeed";

// A history of three entries whose files are on disk, so that every row has
// all four buttons; the first has the longest title.
function historyHome() {
  const home = mkdtempSync(path.join(tmpdir(), "quorvane-e2e-"));
  const downloads = path.join(home, "Downloads", "Quorvane");
  mkdirSync(downloads, { recursive: true });
  const now = Math.floor(Date.now() / 1000);
  const titles = [LONGER, YOUTUBE_LONGEST, "Short"];
  const history = titles.map((title, index) => {
    const id = `LookRow000${index}`;
    const filename = `Row ${index} [${id}].mp4`;
    writeFileSync(path.join(downloads, filename), "x");
    return {
      title, channel: CHANNEL, thumbnail: "", filename, mode: "video", quality: 720, qualityLabel: "720p",
      completedAt: now - (index + 1) * 3600, url: `https://www.youtube.com/watch?v=${id}`,
    };
  });
  return { home, history };
}

async function settled(page) {
  await page.waitForFunction(() => !document.getAnimations().some((animation) =>
    animation.playState === "running" && Number.isFinite(animation.effect?.getComputedTiming().endTime)));
  await page.waitForFunction(() => !document.getAnimations().some((animation) => animation instanceof CSSTransition));
}

// The audit at each of the three widths in both schemes; `prepare(page)`
// puts the page back in the state after each change of size.
async function expectAccessible(page, state, prepare = async () => {}) {
  for (const scheme of SCHEMES) {
    await page.emulateMedia({ colorScheme: scheme });
    for (const [width, height] of WIDTHS) {
      await page.setViewportSize({ width, height });
      await prepare(page);
      await settled(page);
      assert.deepEqual(await accessibilityViolations(page), [], `accessibility violations in "${state}" at ${width} px (${scheme})`);
    }
  }
  await page.emulateMedia({ colorScheme: "dark" });
}

// A row's title and buttons as laid out: how many lines the title shows,
// whether it shows whole, and any button over the title or out of the row.
function rowLayout(page, index) {
  return page.$eval(`#history-list .history-item:nth-child(${index + 1})`, (row) => {
    const title = row.querySelector(".history-title");
    const channel = row.querySelector(".history-channel");
    const info = row.querySelector(".history-info").getBoundingClientRect();
    const box = row.getBoundingClientRect();
    const lineHeight = parseFloat(getComputedStyle(title).lineHeight);
    const overlaps = [];
    for (const button of row.querySelectorAll(".history-actions button")) {
      const r = button.getBoundingClientRect();
      const name = button.textContent.trim().split(":")[0];
      const apart = r.right <= info.left + 0.5 || r.left >= info.right - 0.5 || r.bottom <= info.top + 0.5 || r.top >= info.bottom - 0.5;
      if (!apart) overlaps.push(`${name} over the title`);
      if (r.left < box.left - 0.5 || r.right > box.right + 0.5 || r.bottom > box.bottom + 0.5) overlaps.push(`${name} out of the row`);
    }
    return {
      lines: Math.round(title.getBoundingClientRect().height / lineHeight),
      whole: title.scrollHeight <= title.clientHeight + 1,
      channelWhole: channel.scrollWidth <= channel.clientWidth + 1,
      width: info.width,
      overlaps,
    };
  });
}

test("history rows at 880, 720 and 360 px: the title readable, the buttons clear of it, the whole title by keyboard", async () => {
  const { home, history } = historyHome();
  const server = await startQuorvane(media.port, {}, { home, history });
  const { browser, page, problems } = await openPage(server.url);
  try {
    await page.locator("#history-list .history-item").nth(2).waitFor();
    // Nothing in the history holds the focus: titles are laid out as they rest.
    await page.focus("#link");
    for (const scheme of SCHEMES) {
      await page.emulateMedia({ colorScheme: scheme });
      for (const [width, height] of [[1420, 920], ...WIDTHS]) {
        await page.setViewportSize({ width, height });
        const where = `at ${width} px (${scheme})`;
        assert.equal(await scrollsSideways(page), false, `the page scrolls sideways ${where}`);
        const longest = await rowLayout(page, 0);
        const youtube = await rowLayout(page, 1);
        assert.deepEqual(longest.overlaps, [], where);
        assert.deepEqual(youtube.overlaps, [], where);
        // Any title YouTube gives shows whole; a longer one shows two lines or more.
        assert.equal(youtube.whole, true, `a 100-character title is cut ${where}`);
        assert.ok(longest.lines >= 2, `a long title shows ${longest.lines} line(s) ${where}`);
        // The title has most of the row to itself, not a sliver beside the buttons.
        const row = await page.$eval("#history-list .history-item", (node) => node.clientWidth);
        assert.ok(youtube.width >= row * 0.5, `the title has ${youtube.width} of ${row} px ${where}`);
        await page.locator("#history-list").scrollIntoViewIfNeeded();
        await screenshot(page, `long-day-history-${scheme}-${width}x${height}`);
      }
    }
    await page.emulateMedia({ colorScheme: "dark" });

    // By keyboard: Tab from "Clear history" reaches the first row's first
    // button, and the row then shows its title and channel whole.
    for (const [width, height] of WIDTHS) {
      await page.setViewportSize({ width, height });
      await page.focus("#clear-history");
      assert.equal((await rowLayout(page, 0)).whole, false, `the longest title is whole at ${width} px before the focus: nothing to show`);
      await page.keyboard.press("Tab");
      assert.match(await page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? ""), /^Download again: Far longer/);
      const focused = await rowLayout(page, 0);
      assert.deepEqual({ whole: focused.whole, channelWhole: focused.channelWhole, overlaps: focused.overlaps },
        { whole: true, channelWhole: true, overlaps: [] }, `the focused row at ${width} px`);
      await screenshot(page, `long-day-history-focused-${width}x${height}`);
    }
    await expectAccessible(page, "a history row with the focus", async () => {
      await page.focus("#history-list .history-item:first-child .again");
    });

    // A tap (here a click) on the title shows it whole too, and leaves the files as they are.
    await page.setViewportSize({ width: 360, height: 740 });
    await page.focus("#link");
    await page.click("#history-list .history-item:first-child .history-title");
    assert.equal((await rowLayout(page, 0)).whole, true, "a tap on the title does not show it whole");
    assert.deepEqual(server.opened(), []);
    // The tooltip stays for a pointer.
    assert.equal(await page.getAttribute("#history-list .history-item:first-child .history-title", "title"), LONGER);
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.child.kill("SIGINT");
  }
});

// The contrast of the chosen segment with the other, from their computed
// colours: their fills, and the chosen one's edge against the other's fill,
// each laid over the switch's own background.
function segmentContrast(page) {
  return page.evaluate(() => {
    const rgb = (text) => {
      const [r, g, b, a = 1] = text.match(/[\d.]+/g).map(Number);
      return { r, g, b, a };
    };
    const over = (top, bottom) => ({
      r: top.r * top.a + bottom.r * (1 - top.a), g: top.g * top.a + bottom.g * (1 - top.a),
      b: top.b * top.a + bottom.b * (1 - top.a), a: 1,
    });
    const luminance = ({ r, g, b }) => {
      const linear = (v) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
      return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
    };
    const ratio = (x, y) => {
      const [a, b] = [luminance(x), luminance(y)].sort((p, q) => q - p);
      return (a + 0.05) / (b + 0.05);
    };
    const switchStyle = getComputedStyle(document.getElementById("mode-switch"));
    const base = over(rgb(switchStyle.backgroundColor), rgb(getComputedStyle(document.querySelector(".card")).backgroundColor));
    const chosen = getComputedStyle(document.querySelector('#mode-switch [aria-checked="true"]'));
    const other = getComputedStyle(document.querySelector('#mode-switch [aria-checked="false"]'));
    const chosenFill = over(rgb(chosen.backgroundColor), base);
    const otherFill = over(rgb(other.backgroundColor), base);
    const edge = parseFloat(chosen.borderTopWidth) > 0 ? over(rgb(chosen.borderTopColor), base) : chosenFill;
    return { fill: ratio(chosenFill, otherFill), edge: ratio(edge, otherFill) };
  });
}

test("the chosen Video or Audio stands 3:1 apart from the other, in both schemes", async () => {
  const server = await startQuorvane(media.port);
  const { browser, page, problems } = await openPage(server.url);
  try {
    await page.fill("#link", "https://youtu.be/AllHeights1");
    await page.press("#link", "Enter");
    await page.waitForSelector("#card:not([hidden]):not(.pending)");
    for (const mode of ["video", "audio"]) {
      await page.click(`#mode-switch [data-mode="${mode}"]`);
      assert.equal(await page.getAttribute(`#mode-switch [data-mode="${mode}"]`, "aria-checked"), "true");
      for (const scheme of SCHEMES) {
        await page.emulateMedia({ colorScheme: scheme });
        await settled(page);
        const { fill, edge } = await segmentContrast(page);
        assert.ok(Math.max(fill, edge) >= 3,
          `${mode} chosen (${scheme}): fill ${fill.toFixed(2)}:1, edge ${edge.toFixed(2)}:1 against the other`);
      }
    }
    await expectAccessible(page, "the card, audio chosen");
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.child.kill("SIGINT");
  }
});

// Holds the page's requests to `where` before they reach the server until
// `release(route)` answers each; `count()` tells how many were sent.
async function holdRequests(page, where) {
  const held = [];
  await page.route(`**${where}`, (route) => held.push(route));
  return { count: () => held.length, routes: held };
}

const focusedLabel = (page) => page.evaluate(() => {
  const node = document.activeElement;
  return node === document.body || !node ? "(the page's body)" : node.getAttribute("aria-label") ?? node.textContent.trim();
});

test("a button keeps the focus while its request waits, and a second press sends nothing", async () => {
  const refusal = (route) => route.fulfill({ status: 400, contentType: "application/json",
    body: JSON.stringify({ error: "That quality is not on offer.", code: "invalid-request" }) });
  const cases = [
    {
      name: "the card's Download", where: "/api/download", button: "#download-button",
      open: async (page) => {
        await page.fill("#link", "https://youtu.be/AllHeights1");
        await page.press("#link", "Enter");
        await page.waitForSelector("#card:not([hidden]):not(.pending)");
        await page.focus("#download-button");
      },
      release: refusal,
      after: async (page, label) => {
        await page.waitForFunction(() => document.getElementById("download-message").textContent === "That quality is not on offer.");
        assert.equal(await focusedLabel(page), label);
      },
    },
    {
      name: "Download again", where: "/api/download", button: "#history-list .history-item:first-child .again",
      // The server's refusal, so that no download runs: the row's button is back, the sentence said.
      release: refusal,
      after: async (page, label) => {
        await page.waitForFunction(() => document.getElementById("paste-message").textContent === "That quality is not on offer.");
        assert.equal(await focusedLabel(page), label);
      },
    },
    {
      name: "Remove", where: "/api/history/remove", button: "#history-list .history-item:first-child .remove-entry",
      release: (route) => route.continue(),
      after: async (page) => {
        await page.waitForFunction(() => document.querySelectorAll("#history-list .history-item").length === 2);
        assert.match(await focusedLabel(page), /^Remove A very long video title/);
        assert.doesNotMatch(await focusedLabel(page), /body/);
      },
    },
    {
      name: "Clear history", where: "/api/history/clear", button: "#confirm-clear",
      open: async (page) => {
        await page.focus("#clear-history");
        await page.keyboard.press("Enter");
        await page.focus("#confirm-clear");
      },
      release: (route) => route.continue(),
      after: async (page) => {
        await page.waitForSelector("#history-empty:not([hidden])");
        assert.equal(await page.evaluate(() => document.activeElement?.id), "history-title");
      },
    },
  ];
  for (const c of cases) {
    const { home, history } = historyHome();
    const server = await startQuorvane(media.port, {}, { home, history });
    const { browser, page, problems } = await openPage(server.url);
    try {
      await page.locator("#history-list .history-item").nth(2).waitFor();
      const held = await holdRequests(page, c.where);
      if (c.open) await c.open(page);
      else await page.focus(c.button);
      const label = await focusedLabel(page);
      await page.keyboard.press("Enter");
      await until(() => held.count() === 1, `the ${c.name} request to be sent`);
      // Waiting: the focus is where it was, the button says it cannot act.
      assert.equal(await focusedLabel(page), label, c.name);
      assert.equal(await page.getAttribute(c.button, "aria-disabled"), "true", c.name);
      // Not `disabled`: WebKit's window then drops the focus to the page's body.
      assert.equal(await page.$eval(c.button, (button) => button.disabled), false, c.name);
      await expectAccessible(page, `${c.name} waiting`, async () => page.focus(c.button));
      await page.keyboard.press("Enter");
      // A click too (forced: a button that says it is disabled is one the driver will not click).
      await page.click(c.button, { force: true });
      assert.equal(held.count(), 1, `a second press of ${c.name} sent another request`);
      assert.equal(await focusedLabel(page), label, c.name);
      await c.release(held.routes[0]);
      await c.after(page, label);
      if (await page.$(c.button)) assert.equal(await page.getAttribute(c.button, "aria-disabled"), null, c.name);
      assert.deepEqual(problems, [], c.name);
    } finally {
      await browser.close();
      server.child.kill("SIGINT");
    }
  }
});

// The buttons that do nothing without the server.
const NEEDS_SERVER = ["#download-button", "#history-list .again", "#history-list .open-file", "#history-list .reveal",
  "#history-list .remove-entry", "#clear-history", "#change-folder"];

// Each selector's buttons that are not marked unavailable, or are when `down` is false.
function wrongly(page, down) {
  return page.evaluate(([selectors, expected]) => selectors.flatMap((selector) =>
    [...document.querySelectorAll(selector)].filter((b) => (b.getAttribute("aria-disabled") === "true") !== expected)
      .map(() => selector)), [NEEDS_SERVER, down]);
}

function tellServer(page, answering) {
  return page.evaluate((on) => {
    document.documentElement.classList.toggle("server-down", !on);
    document.dispatchEvent(new CustomEvent("quorvane:server", { detail: { answering: on } }));
  }, answering);
}

test("while the server does not answer, the buttons that need it say so and do nothing, the focus staying", async () => {
  const { home, history } = historyHome();
  const server = await startQuorvane(media.port, {}, { home, history });
  // The page starts as if the server had already been found not to answer:
  // rows made then are born unavailable.
  const { browser, page, problems } = await openPage(server.url, undefined,
    // The page's modules run once the document is parsed, just after it turns "interactive".
    { init: () => document.addEventListener("readystatechange", () => {
      if (document.readyState === "interactive") document.documentElement.classList.add("server-down");
    }) });
  try {
    await page.locator("#history-list .history-item").nth(2).waitFor();
    await page.fill("#link", "https://youtu.be/AllHeights1");
    await page.press("#link", "Enter");
    await page.waitForSelector("#card:not([hidden]):not(.pending)");
    assert.deepEqual(await wrongly(page, true), [], "available while the server is down, from the start");
    await tellServer(page, true);
    assert.deepEqual(await wrongly(page, false), [], "still unavailable once the server answers");

    // The server stops answering while a button has the focus: it keeps it.
    await page.focus("#history-list .history-item:first-child .remove-entry");
    const label = await focusedLabel(page);
    await tellServer(page, false);
    assert.deepEqual(await wrongly(page, true), []);
    assert.equal(await focusedLabel(page), label);
    await screenshot(page, "long-day-server-down-1420x920");
    await expectAccessible(page, "the server not answering", async () =>
      page.focus("#history-list .history-item:first-child .remove-entry"));

    // Pressed meanwhile, none of them sends a request.
    const paths = ["/api/download", "/api/history/remove", "/api/open-file", "/api/reveal-file"];
    const before = await Promise.all(paths.map((p) => apiCalls(page, p)));
    for (const selector of ["#download-button", ...NEEDS_SERVER.slice(1, 5).map((s) => `${s} >> nth=0`)]) {
      await page.focus(selector);
      await page.keyboard.press("Enter");
    }
    await page.focus("#clear-history");
    await page.keyboard.press("Enter");
    assert.equal(await page.isHidden("#clear-question"), true, "Clear history asked its question");
    // Each press has run its handler by now; a request it sent would be counted.
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
    assert.deepEqual((await Promise.all(paths.map((p) => apiCalls(page, p)))).map((c) => c.sent), before.map((c) => c.sent));
    assert.deepEqual(server.opened(), []);

    await tellServer(page, true);
    assert.deepEqual(await wrongly(page, false), []);
    await page.focus("#history-list .history-item:first-child .open-file");
    await page.keyboard.press("Enter");
    await until(() => server.opened().length === 1, "the file to be opened once the server answers");
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.child.kill("SIGINT");
  }
});

// The page's own word on the server's state: a server that has really stopped
// leaves the same buttons unavailable, the focused one keeping the focus.
test("a server that really stops: the buttons that need it say so", async () => {
  const { home, history } = historyHome();
  const server = await startQuorvane(media.port, {}, { home, history });
  const { browser, page, problems } = await openPage(server.url);
  try {
    await page.locator("#history-list .history-item").nth(2).waitFor();
    await page.focus("#history-list .history-item:first-child .again");
    await new Promise((resolve) => {
      server.child.once("exit", resolve);
      server.child.kill("SIGINT");
    });
    await page.waitForFunction(() => document.documentElement.classList.contains("server-down"), null, { timeout: 60000 });
    assert.deepEqual(await wrongly(page, true), []);
    assert.match(await focusedLabel(page), /^Download again: /);
    assert.deepEqual(problems.filter((p) => !p.includes("Failed to load resource") && !p.includes("ERR_CONNECTION_REFUSED")), []);
  } finally {
    await browser.close();
  }
});
