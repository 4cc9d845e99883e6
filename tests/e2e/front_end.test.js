// The front-end as a person uses it, in headless Chromium against the real
// server, engine (behind its stand-in) and ffmpeg. Every screen state is
// audited for accessibility.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, unlinkSync } from "node:fs";
import path from "node:path";
import {
  accessibilityViolations, answersHandled, apiCalls, callsSettled, engineGate, heldDetail, openPage, screenshot,
  scrollsSideways, startMedia, startQuorvane, stopAll, until, weakEdges,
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

// The audit, plus the edges of fields, quality tiles and progress bars on
// the screen, measured in both colour schemes (axe measures text only).
async function expectAccessible(page, state) {
  // A card that is still fading in has its text at part of its contrast: check where it settles.
  await page.waitForFunction(() => !document.getAnimations().some((animation) =>
    animation.playState === "running" && Number.isFinite(animation.effect?.getComputedTiming().endTime)));
  assert.deepEqual(await accessibilityViolations(page), [], `accessibility violations in "${state}"`);
  const edges = await page.$$eval(".field input, #qualities .quality, #download-list progress", (nodes) =>
    [...new Set(nodes.filter((n) => n.getClientRects().length > 0).map((n) =>
      n.matches(".field input") ? ".field input" : n.matches(".quality") ? "#qualities .quality" : "#download-list progress")),
    ]);
  const dark = await page.evaluate(() => matchMedia("(prefers-color-scheme: dark)").matches);
  for (const scheme of ["dark", "light"]) {
    await page.emulateMedia({ colorScheme: scheme });
    // Colours move to the scheme's over a short transition: measure where they end.
    await page.waitForFunction(() => !document.getAnimations().some((animation) => animation instanceof CSSTransition));
    assert.deepEqual(await weakEdges(page, edges), [], `edges below 3:1 in "${state}" (${scheme})`);
  }
  await page.emulateMedia({ colorScheme: dark ? "dark" : "light" });
}

// Asked of the server beside the page, so that the page's own calls are only its own.
const ask = async (page, where) => (await page.request.get(new URL(where, page.url()).href)).json();
const jobCount = async (page) => (await ask(page, "/api/jobs")).items.length;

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

const historyNames = async (page) => (await ask(page, "/api/history")).items.map((item) => item.filename);

test("inspect, download a video, follow it to the end and find the file", async () => {
  const held = await startMedia();
  const gate = engineGate();
  const server = await startQuorvane(held.port, gate.env);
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
    // The notice's dot is drawn, not read out.
    assert.doesNotMatch(await page.locator("#engine-notice").ariaSnapshot(), /●/);

    // Above 1080p YouTube offers VP9 or AV1 only: those tiles say where the file plays.
    await cardFor(page, "https://youtu.be/HighCodec01", "A 4K film offered in VP9 and AV1 above 1080p");
    const marks = await page.$$eval("#qualities .quality", (tiles) => tiles.map((tile) =>
      `${tile.querySelector(".quality-label").textContent}: ${tile.querySelector(".quality-codec")?.textContent ?? "plays everywhere"}`));
    assert.deepEqual(marks, ["4K: Plays in VLC, not QuickTime", "1440p: Plays in VLC, not QuickTime",
      "1080p: plays everywhere", "720p: plays everywhere", "480p: plays everywhere", "360p: plays everywhere",
      "240p: plays everywhere"]);
    await expectAccessible(page, "card with codec marks");
    await screenshot(page, "2-codec-marks-1420x920");
    await page.setViewportSize({ width: 880, height: 640 });
    await screenshot(page, "2-card-880x640");
    await page.setViewportSize({ width: 1420, height: 920 });

    // The local media at 240p: a double click starts one job, and the row runs until it is saved.
    // The download is held under way until the running row has been seen and audited, and the
    // engine at each step until the row has shown it.
    await cardFor(page, "https://www.youtube.com/watch?v=DashVideo01", "DashVideo01");
    await page.click("#qualities .quality[data-value='240']");
    held.hold();
    await page.dblclick("#download-button");
    const row = page.locator("#download-list .download").first();
    await row.waitFor();
    let last = 0;
    let sawProgress = false;
    let sawTitle = false;
    const videoDetails = new Set();
    for (const end = Date.now() + 180000; Date.now() < end;) {
      if ((await row.count()) === 0) break;  // saved: the row has moved into the history
      // A row that has just gone gives no figures (and is not waited for long).
      const detail = await row.locator(".download-detail").textContent({ timeout: 2000 }).catch(() => "");
      videoDetails.add(detail);
      await gate.releaseWhen(async (step) => detail.endsWith(heldDetail(step, "video")));
      const value = Number(await row.locator("progress").evaluate((bar) => bar.value, null, { timeout: 2000 }).catch(() => last));
      assert.ok(value >= last, `progress went back from ${last} to ${value}`);
      sawTitle ||= /^1 downloading · \d+ % · Quorvane$/.test(await page.title());
      if (value > 0 && value < 100 && !sawProgress) {
        sawProgress = true;
        await expectAccessible(page, "running");
        await screenshot(page, "3-downloading-1420x920");
      }
      if (sawProgress && sawTitle) held.release();
      last = value;
      await page.waitForTimeout(40);
    }
    assert.equal(await row.count(), 0, "the download did not end");
    assert.ok(sawProgress, "the progress bar never showed a figure between 0 and 100");
    assert.ok(![...videoDetails].some((text) => text.includes("highest-quality")), [...videoDetails].join(" | "));
    for (const step of ["Downloading the audio track", "Merging picture and sound", "Finishing and tagging the file"]) {
      assert.ok([...videoDetails].some((text) => text.endsWith(step)), `${step}: ${[...videoDetails].join(" | ")}`);
    }
    assert.ok(sawTitle, "the page's title never showed the work in progress");
    assert.equal(await page.isHidden("#downloads"), true);  // empty: gone
    assert.equal(await page.title(), "Quorvane");
    assert.equal(await page.textContent("#announcer"), "Saved: DashVideo01");
    assert.equal(await jobCount(page), 1, "the double click started two downloads");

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
    await until(() => server.opened().length > 0, "the file manager to be asked");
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
    held.child.kill("SIGTERM");
  }
});

test("the engine notice names what the engine lacks and the fix on the system Quorvane runs on", async () => {
  const server = await startQuorvane(media.port);
  const { browser, page, problems } = await openPage(server.url);
  const ready = { version: "2026.08.19", upToDate: true, jsRuntime: "deno 2.9.6", challengeSolver: "fetched", platform: "linux" };
  const outOfDate = "Quorvane's downloader engine is out of date, so YouTube may refuse it: run ./start.command again in Quorvane's folder to update it.";
  const noNewer = "Quorvane's downloader engine is out of date, and no newer release of it could be fetched, so YouTube may refuse it. Quorvane will try again later.";
  const update = (state, version = null, error = null) => ({ state, version, error });
  // [the engine, the notice or null, whether "Update now" is offered]
  const cases = [
    [ready, null, false],
    [{ ...ready, challengeSolver: "bundled", platform: "macos" }, null, false],
    [{ ...ready, upToDate: false, jsRuntime: null, challengeSolver: null },
      "Quorvane's downloader engine has no JavaScript runtime, so YouTube offers it fewer formats: run ./start.command again in Quorvane's folder to add one.", false],
    [{ ...ready, version: "2025.10.22", upToDate: false, challengeSolver: null, platform: "macos" },
      "Quorvane's downloader engine cannot get YouTube's challenge solver, so YouTube offers it fewer formats: double-click start.command again to update the engine.", false],
    [{ ...ready, version: "2026.01.02", upToDate: false }, outOfDate, false],
    // Out of date by its age, before any check: Quorvane can fetch a newer one itself.
    [{ ...ready, upToDate: false, update: update(null) }, outOfDate, true],
    [{ ...ready, upToDate: false, update: update("checking") }, outOfDate, true],
    // Updates turned off: nothing to ask the server for.
    [{ ...ready, upToDate: false, update: update("off") }, outOfDate, false],
    [{ ...ready, update: update("off") }, null, false],
    // A check that ended without a newer engine says so, and may be asked again.
    [{ ...ready, upToDate: false, update: update("done") }, noNewer, true],
    [{ ...ready, upToDate: false, update: update("failed", null, "Quorvane could not reach the engine's release channel; keeping the installed engine (2026.08.19).") },
      noNewer, true],
    [{ ...ready, update: update("done", "2026.09.01") }, null, false],
  ];
  try {
    for (const [engine, notice, offered] of cases) {
      const what = JSON.stringify(engine);
      await page.route("**/api/engine", (route) => route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(engine) }));
      await page.reload();
      await answersHandled(page, "/api/engine");
      if (notice === null) {
        assert.equal(await page.isHidden("#engine-notice"), true, what);
      } else {
        assert.equal(await page.isVisible("#engine-notice"), true, what);
        assert.equal(await page.textContent("#engine-notice"), notice, what);
      }
      assert.equal(await page.getByRole("button", { name: "Update now" }).isVisible(), offered, what);
      await page.unroute("**/api/engine");
    }
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.child.kill("SIGINT");
  }
});

test("an audio download converts to MP3, and two downloads at once", async () => {
  // Both downloads are held under way until the second has been asked for again;
  // then each engine at each step until its row has shown it.
  const held = await startMedia({ held: true });
  const gate = engineGate();
  const server = await startQuorvane(held.port, gate.env);
  const { browser, page, problems } = await openPage(server.url);
  try {
    const details = new Set();
    const steps = new Map();  // title -> its details in the order shown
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
    assert.equal(await page.locator("#download-list .download:not(.error):not(.cancelled)").count(), 2);
    held.release();
    for (const end = Date.now() + 180000; Date.now() < end && (await page.locator("#download-list .download").count()) > 0;) {
      const shown = new Map(await page.$$eval("#download-list .download", (rows) => rows.map((row) =>
        [row.querySelector(".download-title").textContent, row.querySelector(".download-detail").textContent])));
      for (const [title, text] of shown) {
        details.add(text);
        const seen = steps.get(title) ?? [];
        if (seen.at(-1) !== text) seen.push(text);
        steps.set(title, seen);
      }
      // The title is the video's id: each engine's step waits for its own row.
      await gate.releaseWhen(async (step) => (shown.get(step.video) ?? "").endsWith(heldDetail(step, "audio")));
      await page.waitForTimeout(30);
    }
    assert.equal(await page.locator("#download-list .download").count(), 0, "the downloads did not end");
    assert.ok(details.has("Converting to MP3"), [...details].join(" | "));
    assert.ok(![...details].some((text) => text.startsWith("Merging")));
    // The steps in the order they happen: the conversion, then the tags, never the other way round.
    // Each row shows both, as its engine was held at each until it did.
    assert.deepEqual([...steps.keys()].sort(), ["DashCopy301", "DashCopy302"]);
    for (const [title, seen] of steps) {
      const tagging = seen.indexOf("Finishing and tagging the file");
      assert.ok(tagging >= 0 && seen.includes("Converting to MP3"), `${title}: ${seen.join(" | ")}`);
      assert.ok(seen.lastIndexOf("Converting to MP3") < tagging, `${title}: ${seen.join(" | ")}`);
    }
    await page.waitForFunction(() => document.querySelectorAll("#history-list .history-item").length === 2);
    assert.deepEqual((await historyNames(page)).sort(), ["DashCopy301 [DashCopy301].mp3", "DashCopy302 [DashCopy302].mp3"]);
    assert.match(await page.textContent("#history-list"), /192 kbps/);
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.child.kill("SIGINT");
    held.child.kill("SIGTERM");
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
    assert.equal(await page.textContent("#downloads-title"), "Not finished");
    // The sentence can be selected and copied.
    await row.locator(".error-text").click({ clickCount: 3 });
    assert.match(await page.evaluate(() => getSelection().toString()), /^That video is unavailable in this location/);
    await expectAccessible(page, "failed");
    await screenshot(page, "6-failed-880x640");

    // The job list keeps the thumbnail and channel, for rows rebuilt after a reload and their retries.
    const listed = await page.evaluate(async () => (await (await fetch("/api/jobs")).json()).items[0]);
    assert.match(listed.thumbnail, /^https:\/\/i\.ytimg\.com\/vi\/dQw4w9WgXcQ\//);
    assert.equal(listed.channel, "Rick Astley");
    await page.reload();
    await row.locator(".error-text").waitFor();

    // Removed, a row stays gone after a reload: the server forgot the job too.
    await row.getByRole("button", { name: /^Remove / }).click();
    await page.locator("#downloads").waitFor({ state: "hidden" });  // gone once the server agreed
    assert.equal(await jobCount(page), 0);
    await page.reload();
    await answersHandled(page, "/api/jobs");
    assert.equal(await page.isHidden("#downloads"), true);

    // "Clear finished" takes every ended row at once, and they stay gone.
    await cardFor(page, "https://youtu.be/dQw4w9WgXcQ", "Café Ünïcode — Never Gonna Give You Up (Official Video)");
    for (const quality of ["360", "240"]) {
      await page.click(`#qualities .quality[data-value='${quality}']`);
      await page.click("#download-button");
    }
    await page.waitForFunction(() => document.querySelectorAll("#download-list .download.error").length === 2, null,
      { timeout: 60000 });
    const clear = page.getByRole("button", { name: "Clear finished" });
    await expectAccessible(page, "two failed");
    await clear.click();
    await page.locator("#downloads").waitFor({ state: "hidden" });
    await page.reload();
    await answersHandled(page, "/api/jobs");
    assert.equal(await page.isHidden("#downloads"), true);
    assert.equal(await jobCount(page), 0);
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.child.kill("SIGINT");
  }
});

const focusedLabel = (page) => page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? "");

test("cancel and retry by keyboard, the job list after a reload, the saved-before line and download again", async () => {
  const held = await startMedia();
  const server = await startQuorvane(held.port);
  const { browser, page, problems } = await openPage(server.url);
  try {
    await cardFor(page, "https://www.youtube.com/watch?v=DashVideo01", "DashVideo01");
    assert.equal(await page.isHidden("#saved-before"), true);
    await page.click("#qualities .quality[data-value='240']");
    // The first download is held under way until it has been seen running and cancelled.
    held.hold();
    await page.focus("#download-button");
    await page.keyboard.press("Enter");
    const first = page.locator("#download-list .download").first();
    await first.waitFor();
    // The button is disabled while its request runs; the focus then comes back to it, not the page's body,
    // and the next Tab reaches the new row's Cancel.
    await page.waitForFunction(() => document.activeElement?.id === "download-button");
    await page.keyboard.press("Tab");
    assert.match(await focusedLabel(page), /^Cancel download of DashVideo01$/);
    // A running row shows the bytes done and expected.
    await page.waitForFunction(() => / KB of \d+ KB · /.test(document.querySelector("#download-list .download-detail")?.textContent));
    await page.keyboard.press("Enter");
    await page.waitForSelector("#download-list .download.cancelled");
    held.release();
    // Cancel is disabled while its request runs: Retry takes the focus over.
    await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label")?.startsWith("Retry download of "));
    // A cancel the person chose is said plainly, not in error red.
    assert.equal(await first.locator(".note-text").textContent(), "Download cancelled");
    assert.equal(await first.locator(".error-text").count(), 0);
    await expectAccessible(page, "cancelled");
    await page.keyboard.press("Enter");
    // The retry takes the row's place and the focus, and leaves the list for the history once saved.
    await page.waitForFunction(() => document.activeElement?.matches("#download-list .download:not(.cancelled)"));
    await page.locator("#history-list .history-item").first().waitFor({ timeout: 90000 });
    await page.waitForFunction(() => document.getElementById("downloads").hidden);

    // The card of a video in the history says when it was saved, with its file.
    await cardFor(page, "https://youtu.be/DashVideo01", "DashVideo01");
    await page.waitForSelector("#saved-before:not([hidden])");
    const day = new Date().toLocaleDateString("en-GB", { day: "numeric", month: "long" });
    assert.match(await page.textContent("#saved-before"),
      new RegExp(`^You saved this on ${day} as 240pShow in folder: DashVideo01 \\[DashVideo01\\]\\.mp4$`));
    await screenshot(page, "7-saved-before-1420x920");

    // A reload rebuilds the list from the server: the retry replaced the cancelled job, and the
    // saved one is in the history, so no row comes back.
    await page.reload();
    await page.locator("#history-list .history-item").first().waitFor();
    await answersHandled(page, "/api/jobs");
    assert.equal(await page.locator("#download-list .download").count(), 0);
    assert.equal(await page.isHidden("#downloads"), true);

    // "Download again" from the history: the same quality reuses its file, and keeps focus where it was.
    const again = page.locator("#history-list .history-item").first().getByRole("button", { name: /^Download again: / });
    await again.focus();
    await callsSettled(page, "/api/history");
    const refreshes = (await apiCalls(page, "/api/history")).handled;
    await again.press("Enter");
    // Saved: the page has asked for the history again after the download and shown it.
    await answersHandled(page, "/api/history", refreshes + 1, { timeout: 90000 });
    await page.waitForFunction(() => document.querySelectorAll("#download-list .download:not(.cancelled)").length === 0
      && !document.title.includes("downloading"));
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("aria-label")), "Download again: DashVideo01");
    assert.deepEqual(await historyNames(page), ["DashVideo01 [DashVideo01].mp4"]);

    // A double click on "Download again" starts one job, as the card's Download does.
    const jobsBefore = await jobCount(page);
    const requests = (await apiCalls(page, "/api/download")).sent;
    await again.dblclick();
    // Every request the clicks made has been answered and handled, and the job has ended.
    await callsSettled(page, "/api/download");
    await page.waitForFunction(() => document.querySelectorAll("#download-list .download:not(.cancelled)").length === 0
      && !document.title.includes("downloading"), null, { timeout: 90000 });
    assert.equal((await apiCalls(page, "/api/download")).sent, requests + 1, "the double click sent two requests, or none");
    assert.equal(await jobCount(page), jobsBefore + 1, "the double click started two downloads, or none");
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.child.kill("SIGINT");
    held.child.kill("SIGTERM");
  }
});

test("long and right-to-left titles at every width, and the light scheme", async () => {
  const long = "A".repeat(30) + " very long title that YouTube allows up to one hundred characters!!!!!!";
  const history = [1, 2].map((n) => ({
    title: `${long}${n}`.slice(0, 100), channel: "قناة الاختبار", thumbnail: "", filename: `Long ${n} [LongTitle0${n}].mp4`,
    mode: "video", quality: 1080, qualityLabel: "1080p", completedAt: Math.floor(Date.now() / 1000) - 3600 * n,
  }));
  // A channel name longer than any row: it gives way, the quality and the date stay.
  history.push({
    title: "Short", channel: "A channel whose name goes on and on ".repeat(6).trim(), thumbnail: "",
    filename: "Short [LongChan001].mp4", mode: "video", quality: 720, qualityLabel: "720p",
    completedAt: Math.floor(Date.now() / 1000) - 3 * 3600,
  });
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
        const meta = await page.$eval("#history-list .history-item:nth-child(3) .history-meta", (line) => {
          const figures = line.querySelector(".history-figures");
          const channel = line.querySelector(".history-channel");
          return {
            figures: figures.textContent,
            shown: figures.getBoundingClientRect().right <= line.getBoundingClientRect().right + 0.5,
            cut: channel.scrollWidth > channel.clientWidth,
          };
        });
        assert.deepEqual(meta, { figures: " · 720p · 3 hours ago", shown: true, cut: true }, `at ${width} px`);
        if (width !== 360) await screenshot(page, `8-long-titles-${scheme}-${width}x${height}`);
      }
      await expectAccessible(page, `long titles, ${scheme}`);
    }
    // With no thumbnail the placeholder lets the row's own calm colour through, in the light scheme too.
    await page.setViewportSize({ width: 1420, height: 920 });
    const placeholder = await page.$eval("#history-list .history-thumb", async (image) => {
      await image.decode();
      const canvas = document.createElement("canvas");
      canvas.width = 160;
      canvas.height = 90;
      const context = canvas.getContext("2d");
      context.drawImage(image, 0, 0, 160, 90);
      const corner = context.getImageData(4, 4, 1, 1).data[3];
      const [r, g, b] = getComputedStyle(image).backgroundColor.match(/\d+/g).map(Number);
      return { src: image.src.split("/").pop(), corner, light: Math.min(r, g, b) > 200 };
    });
    assert.deepEqual(placeholder, { src: "placeholder.svg", corner: 0, light: true });
    // The full title on hover.
    assert.equal(await page.getAttribute("#history-list .history-title >> nth=0", "title"), history[0].title);
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.child.kill("SIGINT");
  }
});

// Holds the page's look-ups of links that `held` matches, before they reach the
// server, until `release()` lets them go; the others go on at once.
async function holdLookUpsOf(page, held) {
  const routes = [];
  await page.route("**/api/inspect", (route) => {
    if (held.test(route.request().postDataJSON()?.url ?? "")) routes.push(route);
    else route.continue();
  });
  return {
    count: () => routes.length,
    // A look-up the page has given up on cannot go on: that is no fault here.
    release: () => Promise.all(routes.splice(0).map((route) => route.continue().catch(() => {}))),
  };
}

test("the next link replaces the last one, and a look-up replaces the one under way", async () => {
  const server = await startQuorvane(media.port);
  const { browser, page, problems } = await openPage(server.url, { width: 390, height: 844 });
  try {
    // The look-ups to be replaced or stopped are held until then.
    const held = await holdLookUpsOf(page, /DashVideo01|DashCopy405/);
    await cardFor(page, "https://youtu.be/dQw4w9WgXcQ", "Café Ünïcode — Never Gonna Give You Up (Official Video)");
    // Pasting into the field replaces its link; the old card goes at once, for the new video's frame.
    await paste(page, "https://www.youtube.com/watch?v=DashVideo01");
    assert.equal(await page.inputValue("#link"), "https://www.youtube.com/watch?v=DashVideo01");
    assert.equal(await page.getAttribute("#card", "aria-busy"), "true");
    assert.equal(await page.getAttribute("#card-thumbnail", "src"), "https://i.ytimg.com/vi/DashVideo01/hqdefault.jpg");
    // Enter on a corrected link while the first look-up runs: the second one wins.
    await until(() => held.count() === 1, "the first look-up to be held");
    await page.fill("#link", "https://www.youtube.com/watch?v=DashCopy401");
    await page.press("#link", "Enter");
    await page.waitForFunction(() => !document.getElementById("card").hidden &&
      !document.getElementById("card").hasAttribute("aria-busy"));
    assert.equal(await page.textContent("#card-title"), "DashCopy401");
    // The first look-up let go: its answer, if it comes, changes nothing.
    await held.release();
    await callsSettled(page, "/api/inspect");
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

    // Escape stops a look-up under way: the form is as before, and its answer never shows.
    await page.fill("#link", "https://youtu.be/DashCopy405");
    await page.press("#link", "Enter");
    await page.waitForSelector("#paste-form.busy");
    await until(() => held.count() === 1, "the look-up to be held");
    await page.keyboard.press("Escape");
    assert.equal(await page.$eval("#paste-form", (form) => form.classList.contains("busy")), false);
    assert.equal(await page.textContent("#paste-message"), "Look-up stopped.");
    assert.equal(await page.getAttribute("#paste-message", "class"), "message");
    await held.release();
    await callsSettled(page, "/api/inspect");
    assert.equal(await page.isHidden("#card"), true);
    assert.equal(await page.textContent("#paste-message"), "Look-up stopped.");
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.child.kill("SIGINT");
  }
});

test("one banner in sight while Quorvane does not answer, rows out of date, and back when it answers", async () => {
  // The download is held under way: Quorvane stops in the middle of it.
  const slow = await startMedia({ held: true });
  const first = await startQuorvane(slow.port);
  const firstEnded = new Promise((resolve) => first.child.once("exit", resolve));
  const port = Number(new URL(first.url).port);
  // Low enough that the page scrolls to the new row.
  const { browser, page, problems } = await openPage(first.url, { width: 1420, height: 480 });
  try {
    await cardFor(page, "https://youtu.be/DashVideo01", "DashVideo01");
    await page.click("#download-button");
    const row = page.locator("#download-list .download").first();
    await row.waitFor();
    await page.waitForFunction(() => document.title.includes("downloading"));
    first.child.kill("SIGTERM");
    await page.waitForSelector("#offline-banner:not([hidden])", { timeout: 15000 });
    assert.match(await page.textContent("#offline-banner"), /^Quorvane is not answering\./);
    assert.doesNotMatch(await page.locator("#offline-banner").ariaSnapshot(), /●/);
    // Scrolled down to the row, the banner is still at the top of the window.
    await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    assert.ok(await page.evaluate(() => window.scrollY) > 0, "the page does not scroll at this size");
    assert.equal(await page.$eval("#offline-banner", (banner) => banner.getBoundingClientRect().top), 0);
    // The row shows its last figures as out of date, Cancel is not offered, and the title says why.
    assert.equal(await page.isVisible("#downloads-stale"), true);
    assert.equal(await row.getByRole("button", { name: /^Cancel download of / }).isDisabled(), true);
    assert.equal(await page.title(), "Not answering · Quorvane");
    await expectAccessible(page, "offline");
    await screenshot(page, "10-offline-1420x480");

    await firstEnded;  // its port and files are free
    const second = await startQuorvane(slow.port, {}, { port, home: first.home });
    try {
      await page.waitForSelector("#offline-banner", { state: "hidden", timeout: 15000 });
      await row.locator(".error-text").waitFor();
      assert.equal(await row.locator(".error-text").textContent(),
        "Quorvane stopped before this download finished. Retry to continue where it left off.");
      assert.equal(await row.getByRole("button", { name: /^Retry download of / }).isEnabled(), true);
      assert.equal(await page.isHidden("#downloads-stale"), true);
      assert.equal(await page.title(), "Quorvane");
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

test("progress follows the bytes of an irregular engine: never back, no early floor, readable speed", async () => {
  // Slow bodies: the real engine fetches several fragments at once and reports
  // byte counts that go down and estimates that jump, as on YouTube.
  const slow = await startMedia({ rate: 6000 });
  const server = await startQuorvane(slow.port);
  const { browser, page, problems } = await openPage(server.url);
  try {
    await cardFor(page, "https://youtu.be/DashVideo01", "DashVideo01");
    await page.click("#qualities .quality[data-value='240']");
    await page.click("#download-button");
    const row = page.locator("#download-list .download").first();
    await row.waitFor();
    const samples = [];
    let saved = false;
    for (const end = Date.now() + 240000; Date.now() < end;) {
      const sample = await row.evaluate((node) => [node.querySelector("progress").value,
        node.querySelector(".download-detail").textContent], null, { timeout: 5000 }).catch(() => null);
      if (!sample && (await row.count()) === 0) {
        saved = true;
        break;
      }
      if (sample && (samples.at(-1)?.[1] !== sample[1] || samples.at(-1)?.[0] !== sample[0])) samples.push(sample);
      await page.waitForTimeout(50);
    }
    const trace = samples.map(([value, detail]) => `${value.toFixed(1)} ${detail}`).join("\n");
    assert.ok(saved, `the download did not end\n${trace}`);
    const bytes = (detail) => detail.match(/^(\d+) KB of (\d+) KB · /)?.slice(1).map(Number) ?? null;
    let sawSpeed = false;
    const totals = [];
    for (let i = 1; i < samples.length; i++) {
      const [before, after] = [samples[i - 1], samples[i]];
      assert.ok(after[0] >= before[0], `the bar went back\n${trace}`);
      const [doneBefore, doneAfter] = [bytes(before[1]), bytes(after[1])];
      // More bytes always move the bar: no early estimate holds it still while the bytes catch up.
      if (doneBefore && doneAfter && doneAfter[0] > doneBefore[0]) assert.ok(after[0] > before[0], `the bar stood still\n${trace}`);
      if (doneAfter && totals.at(-1) !== doneAfter[1]) totals.push(doneAfter[1]);
    }
    for (const [, detail] of samples) {
      assert.doesNotMatch(detail, /\ds remaining|0s /, trace);
      const speed = detail.match(/ · ([\d.]+ [KM]B\/s)(?: · (.*))?$/);
      if (!speed) continue;
      sawSpeed = true;
      assert.match(speed[1], /^(\d\.\d KB\/s|\d{2,3} KB\/s|\d+\.\d MB\/s)$/, trace);
      if (speed[2]) assert.match(speed[2], /^(less than a minute|about \d+ min|about \d+ h( \d+ min)?|more than a day) left$/, trace);
    }
    assert.ok(sawSpeed, `no speed was shown\n${trace}`);
    // The expected total never flips back to a figure it had left.
    assert.equal(new Set(totals).size, totals.length, `the total flipped: ${totals.join(", ")}\n${trace}`);
    await page.locator("#history-list .history-item").first().waitFor();
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.child.kill("SIGINT");
    slow.child.kill("SIGTERM");
  }
});

test("the queue: running downloads first, the waiting ones with their place in line", async () => {
  // Held: the running downloads stay under way to the end of the test.
  const slow = await startMedia({ held: true });
  const server = await startQuorvane(slow.port, {}, { args: ["--max-downloads", "2"] });
  const { browser, page, problems } = await openPage(server.url);
  try {
    // Five downloads asked for in turn (another window, say): the page adopts them.
    const ids = await page.evaluate(async () => {
      const started = [];
      for (let n = 1; n <= 5; n++) {
        const response = await fetch("/api/download", {
          method: "POST",
          headers: { "Content-Type": "application/json" },
          body: JSON.stringify({ url: `https://www.youtube.com/watch?v=DashCopy60${n}`, mode: "video", quality: 240,
            metadata: { title: `Clip ${n}`, channel: "", thumbnail: "" } }),
        });
        started.push((await response.json()).jobId);
      }
      return started;
    });
    const rows = () => page.$$eval("#download-list .download", (nodes) => nodes.map((node) =>
      `${node.querySelector(".download-title").textContent}: ${node.matches(".waiting, .cancelled")
        ? node.querySelector(".download-detail").textContent : "running"}` +
      (node.querySelector(".progress-line").getClientRects().length ? " (bar)" : "")));
    await page.waitForFunction(() => document.querySelectorAll("#download-list .download.waiting").length === 3);
    assert.deepEqual(await rows(), ["Clip 1: running (bar)", "Clip 2: running (bar)",
      "Clip 3: Waiting · 1st in line", "Clip 4: Waiting · 2nd in line", "Clip 5: Waiting · 3rd in line"]);
    // The title counts and averages the running ones only.
    assert.match(await page.title(), /^2 downloading · \d+ % · 3 waiting · Quorvane$/);
    await expectAccessible(page, "queue");
    await screenshot(page, "11-queue-1420x920");

    // One cancelled: the first in line starts, the others move up, the cancelled row goes last.
    await page.evaluate((id) => fetch(`/api/jobs/${id}/cancel`, { method: "POST", body: "{}",
      headers: { "Content-Type": "application/json" } }), ids[0]);
    await page.waitForFunction(() => document.querySelectorAll("#download-list .download.waiting").length === 2);
    await page.waitForSelector("#download-list .download.cancelled");
    assert.deepEqual(await rows(), ["Clip 2: running (bar)", "Clip 3: running (bar)",
      "Clip 4: Waiting · 1st in line", "Clip 5: Waiting · 2nd in line", "Clip 1: Download cancelled"]);
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.child.kill("SIGINT");
    slow.child.kill("SIGTERM");
  }
});

// Stands in for the browser's notifications and the tab's visibility;
// `desktop` adds the window bridge of the desktop app.
function notificationStandIn(desktop) {
  window.notes = [];
  window.asked = 0;
  window.tabHidden = false;
  Object.defineProperty(document, "hidden", { get: () => window.tabHidden, configurable: true });
  window.Notification = class {
    static permission = "default";
    static requestPermission() {
      window.asked += 1;
      window.Notification.permission = "granted";
      return Promise.resolve("granted");
    }
    constructor(title, options) {
      window.notes.push(`${title}: ${options.body}`);
    }
  };
  if (desktop) window.webkit = { messageHandlers: { quorvane: { postMessage() {} } } };
}

test("a notification when a download ends in a hidden tab, asked for once after the first download", async () => {
  const server = await startQuorvane(media.port);
  const state = (page) => page.evaluate(() => ({ asked: window.asked, notes: window.notes }));
  const download = async (page, mode, quality) => {
    const saved = await page.locator("#history-list .history-item").count();
    await page.click(`[data-mode=${mode}]`);
    await page.click(`#qualities .quality[data-value='${quality}']`);
    await page.click("#download-button");
    await page.waitForFunction((n) => document.querySelectorAll("#history-list .history-item").length > n, saved,
      { timeout: 90000 });
  };
  for (const desktop of [false, true]) {
    const { browser, page, problems } = await openPage(server.url, undefined, { init: notificationStandIn, initArgument: desktop });
    try {
      await cardFor(page, "https://youtu.be/DashVideo01", "DashVideo01");
      assert.deepEqual(await state(page), { asked: 0, notes: [] }, "asked before any download");
      // Ends while the tab is hidden: told, in a browser; the desktop window tells by itself.
      await page.evaluate(() => { window.tabHidden = true; });
      await download(page, "video", desktop ? 360 : 240);
      assert.deepEqual(await state(page), desktop ? { asked: 0, notes: [] }
        : { asked: 1, notes: ["Download finished: DashVideo01"] });
      // In sight: nothing; and never asked twice.
      await page.evaluate(() => { window.tabHidden = false; });
      await download(page, "audio", desktop ? 256 : 128);
      assert.deepEqual(await state(page), desktop ? { asked: 0, notes: [] }
        : { asked: 1, notes: ["Download finished: DashVideo01"] });
      assert.deepEqual(problems, []);
    } finally {
      await browser.close();
    }
  }
  server.child.kill("SIGINT");
});
