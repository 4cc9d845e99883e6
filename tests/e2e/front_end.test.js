// The front-end as a person uses it, in headless Chromium against the real
// server, engine (behind its stand-in) and ffmpeg. Every screen state is
// audited for accessibility.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, unlinkSync } from "node:fs";
import path from "node:path";
import {
  accessibilityViolations, openPage, screenshot, scrollsSideways, startMedia, startQuorvane, stopAll,
} from "./harness.js";

let media;
before(async () => {
  media = await startMedia();
});
after(stopAll);

async function inspect(page, link) {
  await page.fill("#link", link);
  await page.press("#link", "Enter");
}

async function cardFor(page, link, title) {
  await inspect(page, link);
  await page.waitForFunction((t) => !document.getElementById("card").hidden &&
    document.getElementById("card-title").textContent === t, title);
}

async function expectAccessible(page, state) {
  assert.deepEqual(await accessibilityViolations(page), [], `accessibility violations in "${state}"`);
}

// Pastes `text` into the field as a person's Ctrl+V would.
function paste(page, text) {
  return page.evaluate((pasted) => {
    const data = new DataTransfer();
    data.setData("text/plain", pasted);
    const input = document.getElementById("link");
    input.focus();
    input.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);
}

const historyNames = (page) => page.evaluate(async () =>
  (await (await fetch("/api/history")).json()).items.map((item) => item.filename));

test("inspect, download a video, follow it to the end and find the file", async () => {
  const server = await startQuorvane(media.port, { QUORVANE_ENGINE_EVENT_PAUSE: "0.3" });
  const { browser, page, problems } = await openPage(server.url);
  try {
    await page.waitForSelector("#history-empty:not([hidden])");
    await assert.doesNotReject(page.waitForFunction(() =>
      document.getElementById("save-location").textContent.startsWith("Files save to ")));
    // Debian's 2023 engine behind the stand-in, no runtime: the page says, quietly, what to do here.
    await page.waitForSelector("#engine-notice:not([hidden])");
    assert.match(await page.textContent("#engine-notice"), /no JavaScript runtime.*run \.\/start\.command again/);
    assert.equal((await page.textContent("#inspect-button")).trim(), "Look up");
    await expectAccessible(page, "empty");
    await screenshot(page, "1-empty-1420x920");

    // A fixture video with a full card: sizes, the duration said in words.
    await cardFor(page, "Look: https://youtu.be/dQw4w9WgXcQ).", "Café Ünïcode — Never Gonna Give You Up (Official Video)");
    assert.equal(await page.locator("#card-meta").evaluate((node) => node.firstChild.textContent + node.childNodes[1].textContent + node.childNodes[2].textContent),
      "Rick Astley · 1.5B views");
    assert.match(await page.textContent("#card-meta"), /, 3 minutes 32 seconds long$/);
    assert.equal(await page.textContent("#card-duration"), "3:32");
    const labels = await page.$$eval("#qualities .quality-label", (nodes) => nodes.map((n) => n.textContent));
    assert.deepEqual(labels, ["1080p", "720p", "480p", "360p", "240p"]);
    assert.equal(await page.textContent("#qualities .quality:first-child .quality-size"), "≈ 83 MB");
    assert.equal(await page.getAttribute("#qualities .quality:first-child", "aria-checked"), "true");
    // The keyboard: End and Home reach the ends of a radio group.
    await page.focus("#qualities .quality:first-child");
    await page.keyboard.press("End");
    assert.equal(await page.getAttribute("#qualities .quality:last-child", "aria-checked"), "true");
    await page.keyboard.press("Home");
    assert.equal(await page.getAttribute("#qualities .quality:first-child", "aria-checked"), "true");
    await page.click("[data-mode=audio]");
    assert.deepEqual(await page.$$eval("#qualities .quality-label", (n) => n.map((x) => x.textContent)),
      ["320 kbps", "256 kbps", "192 kbps", "128 kbps"]);
    await page.click("[data-mode=video]");
    await expectAccessible(page, "card");
    await screenshot(page, "2-card-1420x920");
    await page.setViewportSize({ width: 880, height: 640 });
    await screenshot(page, "2-card-880x640");
    await page.setViewportSize({ width: 1420, height: 920 });

    // The local media at 240p: a double click starts one job, and the row runs until it is saved.
    await cardFor(page, "https://www.youtube.com/watch?v=DashVideo01", "DashVideo01");
    await page.click("#qualities .quality[data-value='240']");
    await page.dblclick("#download-button");
    const row = page.locator("#download-list .download").first();
    await row.waitFor();
    let last = 0;
    let sawProgress = false;
    let sawTitle = false;
    for (let i = 0; i < 600; i++) {
      if ((await row.count()) === 0) break;  // saved: the row has moved into the history
      const value = Number(await row.locator("progress").evaluate((bar) => bar.value).catch(() => last));
      assert.ok(value >= last, `progress went back from ${last} to ${value}`);
      sawTitle ||= /^1 downloading · \d+ % · Quorvane$/.test(await page.title());
      if (value > 0 && value < 100 && !sawProgress) {
        sawProgress = true;
        await expectAccessible(page, "running");
        await screenshot(page, "3-downloading-1420x920");
      }
      last = value;
      await page.waitForTimeout(40);
    }
    assert.ok(sawProgress, "the progress bar never showed a figure between 0 and 100");
    assert.ok(sawTitle, "the page's title never showed the work in progress");
    assert.equal(await page.isHidden("#downloads"), true);  // empty: gone
    assert.equal(await page.title(), "Quorvane");
    assert.equal(await page.textContent("#announcer"), "Saved: DashVideo01");
    const jobs = await page.evaluate(async () => (await (await fetch("/api/jobs")).json()).items.length);
    assert.equal(jobs, 1, "the double click started two downloads");

    // The history has it once, with the platform's word for the file manager.
    const entry = page.locator("#history-list .history-item").first();
    await entry.waitFor();
    assert.equal(await page.locator("#history-list .history-item").count(), 1);
    assert.match(await entry.textContent(), /DashVideo01.*240p.*just now/);
    assert.equal(await entry.locator("button.reveal span:not(.visually-hidden)").textContent(), "Show in folder");
    await expectAccessible(page, "history");
    await screenshot(page, "4-done-1420x920");
    await page.setViewportSize({ width: 880, height: 640 });
    await screenshot(page, "4-done-880x640");
    await entry.locator("button.reveal").click();
    for (let i = 0; i < 100 && server.opened().length === 0; i++) await page.waitForTimeout(30);
    const calls = server.opened();
    assert.equal(calls[0][0], "gdbus");
    assert.match(calls[0][9], /Downloads\/Quorvane\/DashVideo01%20%5BDashVideo01%5D\.mp4'\]$/);

    // A file deleted since: its row says so and stops offering it.
    unlinkSync(path.join(server.home, "Downloads", "Quorvane", "DashVideo01 [DashVideo01].mp4"));
    await entry.locator("button.reveal").click();
    await entry.locator(".history-note").waitFor();
    assert.equal(await entry.locator(".history-note").textContent(), "The finished file could not be found.");
    assert.equal(await entry.locator("button.reveal").count(), 0);
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.child.kill("SIGINT");
  }
});

test("the engine notice names what the engine lacks and the fix on the system Quorvane runs on", async () => {
  const server = await startQuorvane(media.port);
  const { browser, page, problems } = await openPage(server.url);
  const ready = { version: "2026.08.19", upToDate: true, jsRuntime: "deno 2.9.6", challengeSolver: "fetched", platform: "linux" };
  const cases = [
    [ready, null],
    [{ ...ready, challengeSolver: "bundled", platform: "macos" }, null],
    [{ ...ready, upToDate: false, jsRuntime: null, challengeSolver: null },
      "Quorvane's downloader engine has no JavaScript runtime, so YouTube offers it fewer formats: run ./start.command again in Quorvane's folder to add one."],
    [{ ...ready, version: "2025.10.22", upToDate: false, challengeSolver: null, platform: "macos" },
      "Quorvane's downloader engine cannot get YouTube's challenge solver, so YouTube offers it fewer formats: double-click start.command again to update the engine."],
    [{ ...ready, version: "2026.01.02", upToDate: false },
      "Quorvane's downloader engine is out of date, so YouTube may refuse it: run ./start.command again in Quorvane's folder to update it."],
  ];
  try {
    for (const [engine, notice] of cases) {
      await page.route("**/api/engine", (route) => route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(engine) }));
      const answered = page.waitForResponse("**/api/engine");
      await page.reload();
      await answered;
      if (notice === null) {
        await page.evaluate(() => new Promise((settled) => setTimeout(settled, 200)));  // the answer handled
        assert.equal(await page.isHidden("#engine-notice"), true, JSON.stringify(engine));
      } else {
        await page.waitForSelector("#engine-notice:not([hidden])");
        assert.equal(await page.textContent("#engine-notice"), notice);
      }
      await page.unroute("**/api/engine");
    }
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.child.kill("SIGINT");
  }
});

test("an audio download converts to MP3, and two downloads at once", async () => {
  const server = await startQuorvane(media.port, { QUORVANE_ENGINE_EVENT_PAUSE: "0.4" });
  const { browser, page, problems } = await openPage(server.url);
  try {
    const details = new Set();
    for (const id of ["DashCopy301", "DashCopy302"]) {
      await cardFor(page, `https://youtu.be/${id}`, id);
      await page.click("[data-mode=audio]");
      await page.click("#qualities .quality[data-value='192']");
      await page.click("#download-button");
      await page.locator("#download-list .download").first().waitFor();
    }
    // A second request for the same video, mode and quality while it runs.
    await page.click("#download-button");
    assert.equal(await page.textContent("#download-message"), "Already downloading");
    for (let i = 0; i < 1500 && (await page.locator("#download-list .download").count()) > 0; i++) {
      for (const text of await page.$$eval("#download-list .download-detail", (n) => n.map((x) => x.textContent))) {
        details.add(text);
      }
      await page.waitForTimeout(30);
    }
    assert.ok(details.has("Converting to MP3"), [...details].join(" | "));
    assert.ok(![...details].includes("Merging the highest-quality streams"));
    await page.waitForFunction(() => document.querySelectorAll("#history-list .history-item").length === 2);
    assert.deepEqual((await historyNames(page)).sort(), ["DashCopy301 [DashCopy301].mp3", "DashCopy302 [DashCopy302].mp3"]);
    assert.match(await page.textContent("#history-list"), /192 kbps/);
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.child.kill("SIGINT");
  }
});

test("refusals and engine failures are shown as sentences", async () => {
  const server = await startQuorvane(media.port);
  const { browser, page, problems } = await openPage(server.url, { width: 880, height: 640 });
  try {
    await page.click("#inspect-button");
    assert.equal(await page.textContent("#paste-message"), "Paste a YouTube link first.");
    assert.equal(await page.getAttribute("#paste-message", "class"), "message error");

    await inspect(page, "https://example.com/watch?v=x");
    await page.waitForFunction(() => document.getElementById("paste-message").textContent.includes("accepts"));
    assert.equal(await page.textContent("#paste-message"), "Quorvane currently accepts YouTube and youtu.be links only.");
    assert.equal(await page.isHidden("#card"), true);
    await expectAccessible(page, "refusal");
    await screenshot(page, "5-refused-880x640");

    await inspect(page, "https://youtu.be/PrivateVid1");
    await page.waitForFunction(() => document.getElementById("paste-message").textContent.includes("private"));
    assert.equal(await page.textContent("#paste-message"),
      "That video is private and cannot be downloaded without its owner's access.");

    // A look-up that cannot get through: its sentence, and a quiet word that stays until one gets through.
    const offline = "Quorvane could not reach YouTube. Check the internet connection, then try again.";
    await inspect(page, "https://youtu.be/Offline0001");
    await page.waitForFunction((text) => document.getElementById("paste-message").textContent === text, offline);
    assert.equal(await page.textContent("#network-notice:not([hidden])"), "No connection to YouTube");
    await expectAccessible(page, "no connection");
    await screenshot(page, "5-no-connection-880x640");

    // A download that fails shows its sentence in its row, with Retry, and no frozen bar.
    // The local media server answers 404 for the fixture's video: reached, and not there.
    const general = "That video is unavailable in this location or has been removed.";
    await cardFor(page, "https://youtu.be/dQw4w9WgXcQ", "Café Ünïcode — Never Gonna Give You Up (Official Video)");
    assert.equal(await page.isHidden("#network-notice"), true);  // that look-up got through
    await page.click("#download-button");
    const row = page.locator("#download-list .download").first();
    await row.locator(".error-text").waitFor({ timeout: 60000 });
    assert.equal(await row.locator(".error-text").textContent(), general);
    assert.equal(await row.locator(".progress-line").isHidden(), true);
    assert.equal(await page.isHidden("#network-notice"), true);
    assert.equal(await row.getByRole("button", { name: /^Retry download of / }).count(), 1);
    await expectAccessible(page, "failed");
    await screenshot(page, "6-failed-880x640");
    await row.getByRole("button", { name: /^Remove / }).click();
    assert.equal(await page.isHidden("#downloads"), true);
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.child.kill("SIGINT");
  }
});

test("cancel and retry, the job list after a reload, the saved-before line and download again", async () => {
  const slow = await startMedia({ delay: 0.4 });
  const server = await startQuorvane(slow.port);
  const { browser, page, problems } = await openPage(server.url);
  try {
    await cardFor(page, "https://www.youtube.com/watch?v=DashVideo01", "DashVideo01");
    assert.equal(await page.isHidden("#saved-before"), true);
    await page.click("#qualities .quality[data-value='240']");
    await page.click("#download-button");
    const first = page.locator("#download-list .download").first();
    // A running row shows the bytes done and expected.
    await page.waitForFunction(() => / KB of \d+ KB · /.test(document.querySelector("#download-list .download-detail")?.textContent));
    await first.getByRole("button", { name: /^Cancel download of / }).click();
    await page.waitForSelector("#download-list .download.cancelled");
    assert.match(await first.textContent(), /Download cancelled/);
    await first.getByRole("button", { name: /^Retry download of / }).click();
    // The retry takes the row's place, and leaves the list for the history once saved.
    await page.locator("#history-list .history-item").first().waitFor({ timeout: 90000 });
    await page.waitForFunction(() => document.getElementById("downloads").hidden);

    // The card of a video in the history says when it was saved, with its file.
    await cardFor(page, "https://youtu.be/DashVideo01", "DashVideo01");
    await page.waitForSelector("#saved-before:not([hidden])");
    const day = new Date().toLocaleDateString("en-GB", { day: "numeric", month: "long" });
    assert.match(await page.textContent("#saved-before"),
      new RegExp(`^You saved this on ${day} as 240pShow in folder: DashVideo01 \\[DashVideo01\\]\\.mp4$`));
    await screenshot(page, "7-saved-before-1420x920");

    // A reload rebuilds the list from the server: the cancelled job (the saved one is in the history).
    await page.reload();
    await page.waitForFunction(() => document.querySelectorAll("#download-list .download").length === 1);
    assert.equal(await page.locator("#download-list .download.cancelled").count(), 1);

    // "Download again" from the history: the same quality reuses its file, and keeps focus where it was.
    const again = page.locator("#history-list .history-item").first().getByRole("button", { name: /^Download again: / });
    await again.focus();
    await again.press("Enter");
    await page.waitForFunction(() => document.querySelectorAll("#download-list .download:not(.cancelled)").length === 0
      && !document.title.includes("downloading"), null, { timeout: 90000 });
    await page.waitForTimeout(600);  // the history refreshes after the download
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("aria-label")), "Download again: DashVideo01");
    assert.deepEqual(await historyNames(page), ["DashVideo01 [DashVideo01].mp4"]);
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.child.kill("SIGINT");
    slow.child.kill("SIGTERM");
  }
});

test("long and right-to-left titles at every width, and the light scheme", async () => {
  const long = "A".repeat(30) + " very long title that YouTube allows up to one hundred characters!!!!!!";
  const history = [1, 2].map((n) => ({
    title: `${long}${n}`.slice(0, 100), channel: "قناة الاختبار", thumbnail: "", filename: `Long ${n} [LongTitle0${n}].mp4`,
    mode: "video", quality: 1080, qualityLabel: "1080p", completedAt: Math.floor(Date.now() / 1000) - 3600 * n,
  }));
  const server = await startQuorvane(media.port, {}, { history });
  const { browser, page, problems } = await openPage(server.url);
  try {
    await page.locator("#history-list .history-item").nth(1).waitFor();
    const fixture = JSON.parse(readFileSync(new URL("../support/engine_fixtures/LongTitle01.json", import.meta.url)));
    await cardFor(page, "https://youtu.be/LongTitle01", fixture.title);
    // The channel is isolated from the figures after it; titles take their own direction.
    assert.equal(await page.$eval("#card-meta bdi", (node) => node.textContent), "قناة الاختبار");
    assert.match(await page.textContent("#card-meta"), /^قناة الاختبار · 98\.8K views, /);
    assert.equal(await page.getAttribute("#card-title", "dir"), "auto");
    for (const scheme of ["dark", "light"]) {
      await page.emulateMedia({ colorScheme: scheme });
      for (const [width, height] of [[1420, 920], [880, 640], [390, 844], [360, 740]]) {
        await page.setViewportSize({ width, height });
        assert.equal(await scrollsSideways(page), false, `the page scrolls sideways at ${width} px (${scheme})`);
        if (width !== 360) await screenshot(page, `8-long-titles-${scheme}-${width}x${height}`);
      }
      await expectAccessible(page, `long titles, ${scheme}`);
    }
    // The full title on hover.
    assert.equal(await page.getAttribute("#history-list .history-title >> nth=0", "title"), history[0].title);
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.child.kill("SIGINT");
  }
});

test("the next link replaces the last one, and a look-up replaces the one under way", async () => {
  const slow = await startMedia({ delay: 0.3 });
  const server = await startQuorvane(slow.port);
  const { browser, page, problems } = await openPage(server.url, { width: 390, height: 844 });
  try {
    await cardFor(page, "https://youtu.be/dQw4w9WgXcQ", "Café Ünïcode — Never Gonna Give You Up (Official Video)");
    // Pasting into the field replaces its link; the old card goes at once.
    await paste(page, "https://www.youtube.com/watch?v=DashVideo01");
    assert.equal(await page.inputValue("#link"), "https://www.youtube.com/watch?v=DashVideo01");
    assert.equal(await page.isHidden("#card"), true);
    // Enter on a corrected link while the first look-up runs: the second one wins.
    await page.fill("#link", "https://www.youtube.com/watch?v=DashCopy401");
    await page.press("#link", "Enter");
    await page.waitForFunction(() => !document.getElementById("card").hidden);
    assert.equal(await page.textContent("#card-title"), "DashCopy401");
    await page.waitForTimeout(1500);  // the first answer, if it came, changed nothing
    assert.equal(await page.textContent("#card-title"), "DashCopy401");
    await expectAccessible(page, "card at 390 px");
    await screenshot(page, "9-card-390x844");

    // Focusing the field selects its link, so typing replaces it; × clears it.
    await page.click("#intro-title");
    await page.focus("#link");
    assert.equal(await page.evaluate(() => {
      const input = document.getElementById("link");
      return input.selectionStart === 0 && input.selectionEnd === input.value.length;
    }), true);
    await page.click("#clear-link");
    assert.equal(await page.inputValue("#link"), "");
    assert.equal(await page.isHidden("#clear-link"), true);

    // A link dropped on the window (a dragged tab carries a URI list) is looked up.
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData("text/uri-list", "# a comment\r\nhttps://youtu.be/DashCopy402");
      document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true }));
    });
    await page.waitForFunction(() => document.getElementById("card-title").textContent === "DashCopy402");

    // With the clipboard allowed: the Paste button reads it, and a link on it is offered when the page gains focus.
    await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(server.url).origin });
    await page.evaluate(() => navigator.clipboard.writeText("https://youtu.be/DashCopy403"));
    await page.click("#paste-button");
    await page.waitForFunction(() => document.getElementById("card-title").textContent === "DashCopy403");
    await page.evaluate(() => navigator.clipboard.writeText("https://www.youtube.com/watch?v=DashCopy404"));
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await page.waitForSelector("#clipboard-chip:not([hidden])");
    assert.equal(await page.textContent("#clipboard-chip"), "Look up https://www.youtube.com/watch?v=DashCopy404");
    assert.equal(await page.textContent("#card-title"), "DashCopy403");  // offered, not used
    await page.click("#clipboard-chip");
    await page.waitForFunction(() => document.getElementById("card-title").textContent === "DashCopy404");
    assert.equal(await page.isHidden("#clipboard-chip"), true);
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.child.kill("SIGINT");
    slow.child.kill("SIGTERM");
  }
});

test("one banner while Quorvane does not answer, and the rows come back when it does", async () => {
  const slow = await startMedia({ delay: 0.6 });
  const first = await startQuorvane(slow.port);
  const port = Number(new URL(first.url).port);
  const { browser, page, problems } = await openPage(first.url);
  try {
    await cardFor(page, "https://youtu.be/DashVideo01", "DashVideo01");
    await page.click("#download-button");
    await page.locator("#download-list .download").first().waitFor();
    first.child.kill("SIGTERM");
    await page.waitForSelector("#offline-banner:not([hidden])", { timeout: 15000 });
    assert.match(await page.textContent("#offline-banner"), /^Quorvane is not answering\./);
    await expectAccessible(page, "offline");
    await screenshot(page, "10-offline-1420x920");

    const second = await startQuorvane(slow.port, {}, { port, home: first.home });
    try {
      await page.waitForSelector("#offline-banner", { state: "hidden", timeout: 15000 });
      const row = page.locator("#download-list .download").first();
      await row.locator(".error-text").waitFor();
      assert.match(await row.locator(".error-text").textContent(), /interrupted when Quorvane stopped/);
      assert.equal(await row.getByRole("button", { name: /^Retry download of / }).count(), 1);
      // Browser errors while the server was away are the point of this test, not faults of the page.
      assert.deepEqual(problems.filter((p) => !p.includes("ERR_CONNECTION_REFUSED")), []);
    } finally {
      second.child.kill("SIGINT");
    }
  } finally {
    await browser.close();
    slow.child.kill("SIGTERM");
  }
});
