// The front-end as a person uses it, in headless Chromium against the real
// server, engine (behind its stand-in) and ffmpeg.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startMedia, startQuorvane, openPage, screenshot, stopAll } from "./harness.js";

let media;
before(async () => {
  media = await startMedia();
});
after(stopAll);

async function inspect(page, link) {
  await page.fill("#link", link);
  await page.press("#link", "Enter");
}

test("inspect, download a video, follow it to the end and find the file", async () => {
  const server = await startQuorvane(media.port, { QUORVANE_ENGINE_EVENT_PAUSE: "0.3" });
  const { browser, page, problems } = await openPage(server.url);
  try {
    await page.waitForSelector("#history-empty:not([hidden])");
    await assert.doesNotReject(page.waitForFunction(() =>
      document.getElementById("save-location").textContent.startsWith("Files save to ")));
    // Debian's 2023 engine behind the stand-in: the page says, quietly, what to do.
    await page.waitForSelector("#engine-notice:not([hidden])");
    assert.match(await page.textContent("#engine-notice"), /out of date.*double-click start\.command again/);
    await screenshot(page, "1-empty-1420x920");

    // A fixture video with a full card.
    await inspect(page, "Look: https://youtu.be/dQw4w9WgXcQ).");
    await page.waitForSelector("#card:not([hidden])");
    assert.match(await page.textContent("#card-title"), /Café Ünïcode/);
    assert.equal(await page.textContent("#card-meta"), "Rick Astley · 1.5B views");
    assert.equal(await page.textContent("#card-duration"), "3:32");
    const labels = await page.$$eval("#qualities .quality-label", (nodes) => nodes.map((n) => n.textContent));
    assert.deepEqual(labels, ["1080p", "720p", "480p", "360p", "240p"]);
    assert.equal(await page.getAttribute("#qualities .quality:first-child", "aria-checked"), "true");
    await page.click("[data-mode=audio]");
    assert.deepEqual(await page.$$eval("#qualities .quality-label", (n) => n.map((x) => x.textContent)),
      ["320 kbps", "256 kbps", "192 kbps", "128 kbps"]);
    await page.click("[data-mode=video]");
    await screenshot(page, "2-card-1420x920");
    await page.setViewportSize({ width: 880, height: 640 });
    await screenshot(page, "2-card-880x640");
    await page.setViewportSize({ width: 1420, height: 920 });

    // The local media: download it at 360p.
    await inspect(page, "https://www.youtube.com/watch?v=DashVideo01");
    await page.waitForFunction(() => document.getElementById("card-title").textContent === "DashVideo01");
    await page.click("#qualities .quality[data-value='360']");
    await page.click("#download-button");
    const row = page.locator("#download-list .download").first();
    let last = 0;
    let sawProgress = false;
    for (let i = 0; i < 400; i++) {
      const value = Number(await row.locator("progress").evaluate((bar) => bar.value));
      assert.ok(value >= last, `progress went back from ${last} to ${value}`);
      if (value > 0 && value < 100 && !sawProgress) {
        sawProgress = true;
        await screenshot(page, "3-downloading-1420x920");
      }
      last = value;
      if (await row.evaluate((node) => node.classList.contains("done") || node.classList.contains("error"))) break;
      await page.waitForTimeout(50);
    }
    assert.ok(sawProgress, "the progress bar never showed a figure between 0 and 100");
    assert.equal(await row.evaluate((node) => node.className), "download done");
    assert.match(await row.textContent(), /DashVideo01 \[DashVideo01\]\.mp4/);

    // The history lists it, with "Show in Finder".
    const entry = page.locator("#history-list .history-item").first();
    await entry.waitFor();
    assert.match(await entry.textContent(), /DashVideo01.*360p.*just now/);
    await screenshot(page, "4-done-1420x920");
    await page.setViewportSize({ width: 880, height: 640 });
    await screenshot(page, "4-done-880x640");
    await entry.locator("button.reveal").click();
    await page.waitForFunction(() => true);
    for (let i = 0; i < 100 && server.opened().length === 0; i++) await page.waitForTimeout(30);
    const calls = server.opened();
    assert.equal(calls[0][0], "gdbus");
    assert.match(calls[0][9], /Downloads\/Quorvane\/DashVideo01%20%5BDashVideo01%5D\.mp4'\]$/);
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.child.kill("SIGINT");
  }
});

test("an audio download, and two downloads at once", async () => {
  const server = await startQuorvane(media.port);
  const { browser, page, problems } = await openPage(server.url);
  try {
    for (const id of ["DashCopy301", "DashCopy302"]) {
      await inspect(page, `https://youtu.be/${id}`);
      await page.waitForFunction((title) => document.getElementById("card-title").textContent === title, id);
      await page.click("[data-mode=audio]");
      await page.click("#qualities .quality[data-value='192']");
      await page.click("#download-button");
    }
    await page.waitForFunction(() => document.querySelectorAll("#download-list .download.done").length === 2,
      null, { timeout: 90000 });
    const names = await page.$$eval("#download-list .file-name", (n) => n.map((x) => x.textContent).sort());
    assert.deepEqual(names, ["DashCopy301 [DashCopy301].mp3", "DashCopy302 [DashCopy302].mp3"]);
    await page.waitForFunction(() => document.querySelectorAll("#history-list .history-item").length === 2);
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
    await inspect(page, "https://example.com/watch?v=x");
    await page.waitForFunction(() => document.getElementById("paste-message").textContent.includes("accepts"));
    assert.equal(await page.textContent("#paste-message"), "Quorvane currently accepts YouTube and youtu.be links only.");
    assert.equal(await page.isHidden("#card"), true);
    await screenshot(page, "5-refused-880x640");

    await inspect(page, "https://youtu.be/PrivateVid1");
    await page.waitForFunction(() => document.getElementById("paste-message").textContent.includes("private"));
    assert.equal(await page.textContent("#paste-message"),
      "That video is private and cannot be downloaded without its owner's access.");

    // Media that answers 404: the engine's failure, worded plainly.
    const general = "YouTube did not provide a downloadable file for that selection. Try another quality or link.";
    await inspect(page, "https://youtu.be/Missing0001");
    await page.waitForFunction((text) => document.getElementById("paste-message").textContent === text, general);

    // A download that fails shows its sentence in its row (the fixture's media does not exist).
    await inspect(page, "https://youtu.be/dQw4w9WgXcQ");
    await page.waitForSelector("#card:not([hidden])");
    await page.click("#download-button");
    const row = page.locator("#download-list .download").first();
    await row.locator(".error-text").waitFor({ timeout: 60000 });
    assert.equal(await row.locator(".error-text").textContent(), general);
    await screenshot(page, "6-failed-880x640");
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
    // Sizes on the card, where YouTube gives them.
    await inspect(page, "https://youtu.be/dQw4w9WgXcQ");
    await page.waitForSelector("#card:not([hidden])");
    assert.equal(await page.textContent("#qualities .quality:first-child .quality-size"), "≈ 83 MB");
    assert.equal(await page.isHidden("#saved-before"), true);

    await inspect(page, "https://www.youtube.com/watch?v=DashVideo01");
    await page.waitForFunction(() => document.getElementById("card-title").textContent === "DashVideo01");
    await page.click("#qualities .quality[data-value='240']");
    await page.click("#download-button");
    const first = page.locator("#download-list .download").first();
    await first.getByRole("button", { name: /Cancel the download/ }).click();
    await page.waitForSelector("#download-list .download.cancelled");
    assert.match(await first.textContent(), /Download cancelled/);
    await first.getByRole("button", { name: /Try the download/ }).click();
    await page.waitForSelector("#download-list .download.done", { timeout: 90000 });
    assert.equal(await page.locator("#download-list .download").count(), 1);  // the retry took the row's place

    // The card of a video in the history says when it was saved, with its file.
    await page.locator("#history-list .history-item").first().waitFor();
    await inspect(page, "https://youtu.be/DashVideo01");
    await page.waitForSelector("#saved-before:not([hidden])");
    const day = new Date().toLocaleDateString("en-GB", { day: "numeric", month: "long" });
    assert.match(await page.textContent("#saved-before"), new RegExp(`^You saved this on ${day} as 240pShow in Finder$`));
    await screenshot(page, "7-saved-before-1420x920");

    // A reload rebuilds the list from the server's jobs.
    await page.reload();
    await page.waitForFunction(() => document.querySelectorAll("#download-list .download").length === 2);
    assert.equal(await page.locator("#download-list .download.done").count(), 1);
    assert.equal(await page.locator("#download-list .download.cancelled").count(), 1);

    // "Download again" from the history: the same file, as the same quality reuses it.
    await page.locator("#history-list .history-item").first().getByRole("button", { name: /^Download .* again$/ }).click();
    await page.waitForFunction(() => document.querySelectorAll("#download-list .download.done").length === 2,
      null, { timeout: 90000 });
    assert.match(await page.locator("#download-list .download").first().textContent(), /DashVideo01 \[DashVideo01\]\.mp4/);
    await page.click("#clear-finished");
    assert.equal(await page.locator("#download-list .download").count(), 1);  // the cancelled one stays
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.child.kill("SIGINT");
    slow.child.kill("SIGTERM");
  }
});
