// A playlist in one paste, in headless Chromium against the real server: its
// card by keyboard, its videos saved as MP3s in one group of the downloads
// list with one honest figure, the group's own Cancel all and Retry failed,
// the rest added as places in the queue free up, the offer under a video's
// card when its link names a playlist too, and a group that a page opened
// later adopts from the job list. The playlists are stand-in records; their
// videos are fetched from local media.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, existsSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import {
  SUPPORT, accessibilityViolations, answersHandled, apiCalls, callsSettled, openPage, screenshot, scrollsSideways, startMedia,
  startQuorvane, stopAll, until,
} from "./harness.js";

let media;
let held;
before(async () => {
  media = await startMedia();
  held = await startMedia({ held: true });
});
after(stopAll);

// Local media serves every "DashCopy…" id as a copy of one short video.
const videoIds = (count, first) => Array.from({ length: count }, (_, n) => `DashCopy${String(first + n).padStart(3, "0")}`);
// A list id as long as YouTube's.
const listId = (tag) => `PLqv${tag}`.padEnd(34, "0");
const videoIdOf = (link) => String(link ?? "").match(/[?&]v=([A-Za-z0-9_-]{11})/)?.[1] ?? "";

// A flat look-up's record of a playlist, shaped as the engine prints it;
// `unavailable`: { at, title, availability } entries among the videos.
function playlistRecord(id, title, ids, unavailable = []) {
  const entries = ids.map((video, n) => ({
    _type: "url", ie_key: "Youtube", id: video, url: `https://www.youtube.com/watch?v=${video}`, title: `Clip ${n + 1}`,
    duration: 65 + n, channel: "Test Channel", availability: null,
    thumbnails: [{ url: `https://i.ytimg.com/vi/${video}/hqdefault.jpg`, height: 360, width: 480 }],
  }));
  for (const { at, id: video, title: name, availability } of unavailable) {
    entries.splice(at, 0, { _type: "url", ie_key: "Youtube", id: video, url: `https://www.youtube.com/watch?v=${video}`,
      title: name, duration: null, channel: null, availability, thumbnails: [] });
  }
  return { _type: "playlist", id, title, channel: "Test Channel", uploader: "Test Channel", playlist_count: entries.length,
    webpage_url: `https://www.youtube.com/playlist?list=${id}`, entries };
}

// An engine stand-in that answers a list's flat look-up (a link with list=,
// asked for without --no-playlist) from `records`, and hands everything else
// to the project's stand-in, which fetches local media.
function playlistEngine(records) {
  const folder = mkdtempSync(path.join(tmpdir(), "quorvane-playlist-engine-"));
  mkdirSync(path.join(folder, "bin"));
  writeFileSync(path.join(folder, "records.json"), JSON.stringify(records));
  const program = path.join(folder, "bin", "yt-dlp");
  writeFileSync(program, `#!/usr/bin/env python3
import json, os, re, subprocess, sys
args = sys.argv[1:]
data = sys.stdin.buffer.read() if args[-1:] == ["-"] else None
said = " ".join(args) + " " + (data or b"").decode("utf-8", "replace")
records = json.load(open(${JSON.stringify(path.join(folder, "records.json"))}, encoding="utf-8"))
found = re.search(r"[?&]list=([A-Za-z0-9_-]+)", said)
if found and found.group(1) in records and "--no-playlist" not in said:
    print(json.dumps(records[found.group(1)]))
    sys.exit(0)
standin = ${JSON.stringify(path.join(SUPPORT, "bin", "yt-dlp"))}
if data is None:
    os.execv(standin, [standin] + args)
sys.exit(subprocess.run([standin] + args, input=data).returncode)
`);
  chmodSync(program, 0o755);
  return { PATH: `${path.join(folder, "bin")}:${path.join(SUPPORT, "bin")}:/usr/local/bin:/usr/bin:/bin` };
}

const focused = (page) => page.evaluate(() => {
  const node = document.activeElement;
  if (!node || node === document.body) return "the page's body";
  return node.id ? `#${node.id}` : node.getAttribute("aria-label") ?? node.textContent.trim();
});
const text = (page, selector) => page.$eval(selector, (node) => node.textContent.trim());
const figures = (page) => page.$$eval("#download-list .group-figure", (nodes) => nodes.map((node) => node.textContent));
const historyFile = (home) => path.join(home, ".local", "share", "quorvane", "history.json");
const historyEntries = (home) => (existsSync(historyFile(home)) ? JSON.parse(readFileSync(historyFile(home), "utf8")) : []);
const entries = (list) => (Array.isArray(list) ? list : list.items ?? []);

async function expectAccessible(page, state) {
  await page.waitForFunction(() => !document.getAnimations().some((animation) =>
    animation.playState === "running" && Number.isFinite(animation.effect?.getComputedTiming().endTime)));
  assert.deepEqual(await accessibilityViolations(page), [], `accessibility violations in "${state}"`);
}

async function pasteLink(page, link) {
  await page.fill("#link", link);
  await page.press("#link", "Enter");
}

async function playlistShown(page, title) {
  await page.waitForFunction((t) => !document.getElementById("playlist-card").hidden &&
    document.getElementById("playlist-title").textContent === t, title, { timeout: 60000 });
}

// The body of each request the page sends to `where` from now on.
function recordRequests(page, where) {
  const bodies = [];
  page.on("request", (request) => {
    if (new URL(request.url()).pathname === where && request.method() === "POST") bodies.push(request.postDataJSON());
  });
  return bodies;
}

test("a playlist link: its card by keyboard, then 24 MP3s in one group with one honest figure, each in the history", async () => {
  const ids = videoIds(24, 100);
  const list = listId("A");
  const record = playlistRecord(list, "Road trip — mixtape", ids,
    [{ at: 5, id: "PrivateVid1", title: "[Private video]", availability: "private" }]);
  const server = await startQuorvane(held.port, playlistEngine({ [list]: record }));
  const { browser, page, problems } = await openPage(server.url);
  const sent = recordRequests(page, "/api/playlist/download");
  try {
    await pasteLink(page, `https://www.youtube.com/playlist?list=${list}`);
    await playlistShown(page, "Road trip — mixtape");
    assert.equal(await text(page, "#playlist-meta"), "Test Channel · 25 videos");
    assert.equal(await focused(page), "#link", "the focus stays in the field");
    assert.equal(await page.textContent("#announcer"),
      "Road trip — mixtape by Test Channel, a playlist of 25 videos. Choose the ones to save.");
    assert.equal(await page.isHidden("#card"), true, "no video's card for a playlist");
    const boxes = page.locator("#playlist-list input[type=checkbox]");
    assert.equal(await boxes.count(), 25);
    assert.equal(await page.locator("#playlist-list input:checked").count(), 24);
    const privateOne = page.getByRole("checkbox", { name: "6. [Private video], Private video" });
    assert.equal(await privateOne.isDisabled(), true);
    assert.equal(await privateOne.isChecked(), false);
    assert.equal(await page.getByRole("checkbox", { name: "1. Clip 1, 1 minute 5 seconds" }).isChecked(), true);
    assert.equal(await text(page, "#playlist-save"), "Save 24 videos");
    assert.equal(await page.isChecked("#playlist-folder"), false, "the folder is off by default");
    await expectAccessible(page, "playlist card");
    await screenshot(page, "playlist-1-card-1420x920");

    // The check boxes by keyboard: [key on which box, the button's words, all box checked, all box mixed]
    const steps = [
      ["1. Clip 1, 1 minute 5 seconds", "Save 23 videos", false, true],
      ["#playlist-all", "Save 24 videos", true, false],
      ["#playlist-all", "Save 0 videos", false, false],
      ["#playlist-all", "Save 24 videos", true, false],
    ];
    for (const [box, words, all, mixed] of steps) {
      if (box.startsWith("#")) await page.focus(box);
      else await page.getByRole("checkbox", { name: box }).focus();
      await page.keyboard.press("Space");
      assert.equal(await text(page, "#playlist-save"), words, box);
      assert.deepEqual(await page.$eval("#playlist-all", (node) => [node.checked, node.indeterminate]), [all, mixed], box);
    }
    // None chosen: the button says why it does nothing.
    await page.focus("#playlist-all");
    await page.keyboard.press("Space");
    await page.click("#playlist-save");
    assert.equal(await text(page, "#playlist-message"), "Choose at least one video to save.");
    assert.equal(sent.length, 0);
    await page.focus("#playlist-all");
    await page.keyboard.press("Space");
    assert.equal(await text(page, "#playlist-message"), "");

    // One choice for all: audio by the arrow keys, then its smallest bitrate.
    await page.focus("#playlist-mode-switch [aria-checked=true]");
    await page.keyboard.press("ArrowRight");
    assert.equal(await page.getAttribute("#playlist-mode-switch [data-mode=audio]", "aria-checked"), "true");
    await page.focus("#playlist-qualities [aria-checked=true]");
    assert.equal(await text(page, "#playlist-qualities [aria-checked=true] .quality-label"), "320 kbps");
    await page.keyboard.press("End");
    assert.equal(await text(page, "#playlist-qualities [aria-checked=true] .quality-label"), "128 kbps");
    assert.equal(await focused(page), "128 kbpsSmaller file");

    await page.focus("#playlist-save");
    await page.keyboard.press("Enter");
    await answersHandled(page, "/api/playlist/download", 1);
    assert.deepEqual(sent, [{ url: record.webpage_url, mode: "audio", quality: 128, ids }]);
    assert.equal(await text(page, "#playlist-message"), "Saving 24 videos.");

    // One group, holding every row, while the media is held.
    await page.waitForFunction(() => document.querySelectorAll("#download-list .group-list .download").length === 24);
    assert.equal(await page.locator("#download-list > .download").count(), 0, "no row outside the group");
    assert.equal(await page.locator("#download-list > .download-group").count(), 1);
    assert.equal(await text(page, "#download-list .group-title"), "Road trip — mixtape");
    assert.deepEqual(await figures(page), ["0 of 24 saved"]);
    assert.equal(await page.getByRole("button", { name: "Cancel all downloads of Road trip — mixtape" }).isVisible(), true);
    // In both colour schemes, and on a phone's width without scrolling sideways.
    for (const colorScheme of ["light", "dark"]) {
      await page.emulateMedia({ colorScheme });
      await expectAccessible(page, `playlist group, ${colorScheme}`);
    }
    await screenshot(page, "playlist-2-group-1420x920");
    await page.setViewportSize({ width: 360, height: 740 });
    assert.equal(await scrollsSideways(page), false, "sideways at 360 px");
    await screenshot(page, "playlist-3-group-360x740");
    await page.setViewportSize({ width: 1420, height: 920 });

    // Released: the figure only grows, one video at a time as each is saved, and never claims more than were.
    const seen = [];
    held.release();
    await until(async () => {
      const now = (await figures(page))[0];
      if (now !== undefined && now !== seen.at(-1)) seen.push(now);
      return page.isHidden("#downloads");
    }, "every video of the playlist to be saved", { timeout: 240000, interval: 20 });
    const counts = seen.map((figure) => {
      const match = figure.match(/^(\d+) of 24 saved$/);
      assert.ok(match, `an honest figure: "${figure}" (all: ${seen.join(" | ")})`);
      return Number(match[1]);
    });
    assert.deepEqual(counts, [...counts].sort((a, b) => a - b), `the figure never goes back: ${seen.join(" | ")}`);
    const saved = entries(historyEntries(server.home));
    assert.equal(saved.length, 24, "one history entry each");
    for (const entry of saved) {
      assert.equal(entry.mode, "audio", entry.title);
      assert.equal(entry.quality, 128, entry.title);
      assert.match(entry.filename, /\.mp3$/, entry.title);
    }
    assert.deepEqual(saved.map((entry) => videoIdOf(entry.url) || entry.filename.match(/\[([A-Za-z0-9_-]{11})\]/)?.[1]).sort(), ids);
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.child.kill("SIGINT");
    held.hold();
  }
});

test("the group's Retry failed keeps its figure, a video saved before is skipped unless asked again, and into its folder", async () => {
  const ids = ["DashCopyB01", "Forbidden01", "DashCopyB02", "dQw4w9WgXcQ"];
  const list = listId("B");
  const record = playlistRecord(list, "Mixed bag", ids);
  const server = await startQuorvane(media.port, playlistEngine({ [list]: record }));
  const { browser, page, problems } = await openPage(server.url);
  const sent = recordRequests(page, "/api/playlist/download");
  const retried = recordRequests(page, "/api/download");
  try {
    await pasteLink(page, `https://www.youtube.com/playlist?list=${list}`);
    await playlistShown(page, "Mixed bag");
    await page.check("#playlist-folder");
    assert.equal(await text(page, "#playlist-folder-note"), 'Into a folder named "Mixed bag", numbered in the list\'s order.');
    await page.click("#playlist-qualities [data-value='360']");
    await page.click("#playlist-save");
    await page.waitForFunction(() => document.querySelector("#download-list .group-figure")?.textContent === "2 of 4 saved · 2 failed",
      null, { timeout: 120000 });
    assert.deepEqual(sent[0], { url: record.webpage_url, mode: "video", quality: 360, ids, folder: true });
    await expectAccessible(page, "group with failed rows");

    // Retry failed, asked once for the group's two: each names only what to save (the server keeps
    // its list, folder and number), and the figure is still of 4.
    await page.getByRole("button", { name: "Retry failed downloads of Mixed bag" }).click();
    assert.equal(await page.textContent("[id$=-retry-failed-question-text]"), "Retry the 2 failed downloads of this playlist?");
    assert.equal(await focused(page), "Not now");
    await page.getByRole("button", { name: "Retry 2 downloads" }).click();
    await answersHandled(page, "/api/download", 2);
    assert.deepEqual(retried.map((body) => body.url).sort(),
      ["https://www.youtube.com/watch?v=Forbidden01", "https://www.youtube.com/watch?v=dQw4w9WgXcQ"]);
    for (const body of retried) assert.deepEqual({ ...body, url: "" }, { url: "", mode: "video", quality: 360 });
    assert.equal(sent.length, 1, "no list asked for again");
    await page.waitForFunction(() => document.querySelectorAll("#download-list .group-list .download.error").length === 2,
      null, { timeout: 60000 });
    assert.deepEqual(await figures(page), ["2 of 4 saved · 2 failed"]);
    assert.notEqual(await focused(page), "the page's body");
    const { downloadDirectory } = await (await page.request.get(new URL("/api/health", server.url).href)).json();
    const files = readdirSync(path.join(downloadDirectory, "Mixed bag")).sort();
    assert.deepEqual(files.map((name) => name.slice(0, 5)), ["01 - ", "03 - "], files.join(", "));

    // Saved before in this mode and quality: skipped, with an offer to save them again.
    await page.click("#playlist-save");
    await answersHandled(page, "/api/playlist/download", 2);
    await page.getByRole("button", { name: "Save them again" }).waitFor();
    assert.match(await text(page, "#playlist-message"), /2 skipped: /);
    await page.getByRole("button", { name: "Save them again" }).click();
    await answersHandled(page, "/api/playlist/download", 3);
    assert.deepEqual(sent.at(-1), { url: record.webpage_url, mode: "video", quality: 360, ids: ["DashCopyB01", "DashCopyB02"],
      again: true, folder: true });
    assert.match(await text(page, "#playlist-message"), /^Saving 2 videos\./);
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.child.kill("SIGINT");
  }
});

test("more than the queue holds: the rest are added as places free up, after a reload too, and the group's Cancel all stops them", async () => {
  const ids = videoIds(110, 300);
  const list = listId("C");
  const record = playlistRecord(list, "Long list", ids);
  const server = await startQuorvane(held.port, playlistEngine({ [list]: record }), { args: ["--max-downloads", "1"] });
  const { browser, page, problems } = await openPage(server.url);
  const sent = recordRequests(page, "/api/playlist/download");
  const answers = [];
  page.on("response", async (response) => {
    if (new URL(response.url()).pathname === "/api/playlist/download") answers.push(await response.json());
  });
  try {
    await pasteLink(page, `https://www.youtube.com/playlist?list=${list}`);
    await playlistShown(page, "Long list");
    await page.click("#playlist-save");
    await until(() => answers.length === 1, "the playlist's download to be answered");
    const [first] = answers;
    assert.ok(first.notQueued > 0, `the queue's bound: ${JSON.stringify({ ...first, jobIds: first.jobIds.length })}`);
    assert.equal(first.jobIds.length + first.notQueued, 110);
    const waiting = first.notQueued;
    await page.waitForFunction((n) => document.querySelectorAll("#download-list .group-list .download").length === n,
      first.jobIds.length, { timeout: 60000 });
    assert.deepEqual(await figures(page), [`0 of 110 saved · ${waiting} to be added as places free up`]);
    assert.match(await text(page, "#playlist-message"), new RegExp(`^Saving ${first.jobIds.length} videos\\. ${waiting} more are added`));

    // Opened again, the page still knows what waits: it asks at once, and there is still no room.
    await page.reload();
    await until(() => answers.length === 2, "the rest to be asked for at the page's first look", { timeout: 60000 });
    assert.deepEqual(sent[1], { url: record.webpage_url, mode: "video", quality: 1080, ids: ids.slice(-waiting) });
    assert.deepEqual([answers[1].jobIds.length, answers[1].notQueued], [0, waiting]);
    await page.waitForFunction((f) => document.querySelector("#download-list .group-figure")?.textContent === f,
      `0 of 110 saved · ${waiting} to be added as places free up`, { timeout: 60000 });

    // One cancelled frees a place: the page asks for the rest, in the list's order.
    await page.getByRole("button", { name: "Cancel download of Clip 1", exact: true }).click();
    await until(() => answers.length === 3, "the rest to be asked for again", { timeout: 60000 });
    assert.deepEqual(sent[2], sent[1]);
    const added = answers[2].jobIds.length;
    assert.ok(added >= 1, JSON.stringify(answers[2]));
    const left = waiting - added;
    await page.waitForFunction((f) => document.querySelector("#download-list .group-figure")?.textContent === f,
      `0 of 110 saved · 1 cancelled${left ? ` · ${left} to be added as places free up` : ""}`, { timeout: 60000 });
    await expectAccessible(page, "more than the queue holds");

    // The group's Cancel all: one question, every row of it cancelled, and none of the rest added any more.
    await page.getByRole("button", { name: "Cancel all downloads of Long list" }).click();
    assert.match(await page.textContent("[id$=-cancel-all-question-text]"), /^Cancel the \d+ downloads of this playlist still under way\?/);
    await page.getByRole("button", { name: /^Cancel \d+ downloads$/ }).click();
    await page.waitForFunction(() => [...document.querySelectorAll("#download-list .group-list .download")]
      .every((row) => row.classList.contains("cancelled")), null, { timeout: 120000 });
    const total = 110 - left;
    assert.deepEqual(await figures(page), [`0 of ${total} saved · ${total} cancelled`]);
    // Every row's end was seen, each one a place freed: none of them asked for the rest.
    assert.equal((await apiCalls(page, "/api/playlist/download")).sent, 2, "nothing more is added once the group was cancelled");
    assert.notEqual(await focused(page), "the page's body");
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.child.kill("SIGINT");
  }
});

test("a video's link that names a playlist too offers the whole playlist; a mix is refused in words of its own", async () => {
  const list = listId("D");
  // The list holds its first video twice: four entries, three videos to save.
  const record = playlistRecord(list, "Three clips", ["DashCopyD01", "DashCopyD02", "DashCopyD03", "DashCopyD01"]);
  const server = await startQuorvane(media.port, playlistEngine({ [list]: record }));
  const { browser, page, problems } = await openPage(server.url);
  try {
    const notOne = "Paste a link to one video rather than a playlist.";
    const mix = "That link is to a mix, which YouTube never ends. Paste a link to a playlist or to one video.";
    // [link, the video's card shown, the offer's words ("" for none), the field's sentence]
    const cases = [
      [`https://www.youtube.com/watch?v=DashCopyD01&list=${list}`, "DashCopyD01", "Save the whole playlist (4 videos)", ""],
      ["https://www.youtube.com/watch?v=DashCopyD02", "DashCopyD02", "", ""],
      ["https://www.youtube.com/watch?v=DashCopyD03&list=RDDashCopyD03", "DashCopyD03", "", ""],
      ["https://www.youtube.com/playlist?list=RDDashCopyD03", "", "", mix],
      ["https://www.youtube.com/@SomeChannel/videos", "", "", notOne],
    ];
    for (const [link, video, offer, refusal] of cases) {
      await pasteLink(page, link);
      if (video) {
        await page.waitForFunction((t) => !document.getElementById("card").hidden && !document.getElementById("card").hasAttribute("aria-busy") &&
          document.getElementById("card-title").textContent === t, video, { timeout: 60000 });
        await callsSettled(page, "/api/playlist");
        assert.equal(await page.isVisible("#playlist-offer"), Boolean(offer), link);
        if (offer) assert.equal(await text(page, "#playlist-offer-button"), offer, link);
        assert.equal(await page.isHidden("#playlist-card"), true, link);
      } else {
        await page.waitForFunction(() => document.getElementById("paste-message").classList.contains("error"), null, { timeout: 60000 });
        assert.equal(await text(page, "#paste-message"), refusal, link);
        assert.equal(await page.isHidden("#card"), true, link);
        assert.equal(await page.isHidden("#playlist-card"), true, link);
      }
    }

    // The offer taken by keyboard: the playlist's card under the video's, its title holding the focus.
    await pasteLink(page, `https://www.youtube.com/watch?v=DashCopyD01&list=${list}`);
    await page.locator("#playlist-offer-button").waitFor({ timeout: 60000 });
    await expectAccessible(page, "playlist offered");
    await page.focus("#playlist-offer-button");
    await page.keyboard.press("Enter");
    await playlistShown(page, "Three clips");
    assert.equal(await focused(page), "#playlist-title");
    assert.equal(await page.isVisible("#card"), true, "the video's card stays");
    assert.equal(await page.isHidden("#playlist-offer"), true);
    assert.equal(await text(page, "#playlist-save"), "Save 3 videos");
    await expectAccessible(page, "offer taken");
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.child.kill("SIGINT");
  }
});

test("a playlist saved from another window: a page opened later groups its rows and counts the ones already saved", async () => {
  const ids = ["DashCopyE01", "Forbidden01", "DashCopyE02"];
  const list = listId("E");
  const record = playlistRecord(list, "Saved elsewhere", ids);
  const server = await startQuorvane(media.port, playlistEngine({ [list]: record }));
  const post = async (where, body) => (await fetch(new URL(where, server.url), { method: "POST",
    headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) })).json();
  await post("/api/playlist", { url: record.webpage_url });
  const { jobIds } = await post("/api/playlist/download", { url: record.webpage_url, mode: "audio", quality: 192 });
  assert.equal(jobIds.length, 3);
  await until(async () => {
    const { items } = await (await fetch(new URL("/api/jobs", server.url))).json();
    return items.filter((item) => jobIds.includes(item.id)).every((item) => ["done", "error"].includes(item.status));
  }, "the three to end", { timeout: 120000, interval: 200 });
  const { browser, page, problems } = await openPage(server.url);
  const sent = recordRequests(page, "/api/playlist/download");
  const retried = recordRequests(page, "/api/download");
  try {
    await page.locator("#download-list .download-group .download.error").waitFor({ timeout: 30000 });
    assert.equal(await text(page, "#download-list .group-title"), "Saved elsewhere");
    assert.deepEqual(await figures(page), ["2 of 3 saved · 1 failed"]);
    // Its Retry names only what to save: the server keeps it in its list, and the new row stays in the group.
    await page.getByRole("button", { name: "Retry download of Clip 2" }).click();
    await answersHandled(page, "/api/download", 1);
    assert.deepEqual(retried, [{ url: "https://www.youtube.com/watch?v=Forbidden01", mode: "audio", quality: 192 }]);
    assert.deepEqual(sent, []);
    await page.waitForFunction(() => document.querySelectorAll("#download-list .group-list .download").length === 1);
    assert.equal(await page.locator("#download-list > .download").count(), 0);
    await page.locator("#download-list .download-group .download.error").waitFor({ timeout: 60000 });
    assert.deepEqual(await figures(page), ["2 of 3 saved · 1 failed"]);
    await expectAccessible(page, "adopted group");
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.child.kill("SIGINT");
  }
});
