// The download row's bar and its "N KB of M KB" while the real engine fetches
// slow local media in fragments, several at once: the bar keeps to the bytes,
// and the total is the whole job's from the start when the look-up knew the
// sizes, in headless Chromium against the real server.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, chmodSync, mkdirSync, mkdtempSync, readdirSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import {
  MEDIA, SUPPORT, accessibilityViolations, engineGate, heldDetail, openPage, startMedia, startQuorvane, stopAll,
} from "./harness.js";

// Bytes per second of each body: the engine fetches four fragments at once,
// so a stream of about 300 KB takes several seconds however fast the machine.
const RATE = 16000;
// Served as a copy of the DASH presentation (media_server.py's DashCopy names).
const SIZED = "DashCopyP01";

let media;
before(async () => {
  media = await startMedia({ rate: RATE });
});
after(stopAll);

// The bytes of the test media's stream `n` (0: 240p, 1: 360p, 2: sound), as the engine fetches them.
function streamBytes(n) {
  return readdirSync(MEDIA)
    .filter((name) => name === `init-stream${n}.m4s` || name.startsWith(`chunk-stream${n}-`))
    .reduce((sum, name) => sum + statSync(path.join(MEDIA, name)).size, 0);
}

// An engine stand-in whose look-up of SIZED answers with a record that gives
// every format's exact size, as YouTube's do; its download fetches the media.
function sizedEngine() {
  const folder = mkdtempSync(path.join(tmpdir(), "quorvane-sized-engine-"));
  mkdirSync(path.join(folder, "bin"));
  mkdirSync(path.join(folder, "engine_fixtures"));
  copyFileSync(path.join(SUPPORT, "bin", "yt-dlp"), path.join(folder, "bin", "yt-dlp"));
  chmodSync(path.join(folder, "bin", "yt-dlp"), 0o755);
  const picture = (id, width, height, tbr) => ({
    format_id: id, ext: "mp4", protocol: "http_dash_segments", url: `https://rr1---sn.googlevideo.com/videoplayback?itag=${id}`,
    vcodec: height === 240 ? "avc1.640015" : "avc1.640016", acodec: "none", width, height, tbr, filesize: streamBytes(Number(id)),
  });
  const record = {
    id: SIZED, title: "Sized clip", channel: "Test Channel", uploader: "Test Uploader", duration: 4, view_count: 10,
    _type: "video", is_live: false, live_status: "not_live", extractor: "youtube",
    webpage_url: `https://www.youtube.com/watch?v=${SIZED}`, thumbnail: `https://i.ytimg.com/vi/${SIZED}/hqdefault.jpg`,
    formats: [
      { format_id: "2", ext: "m4a", protocol: "http_dash_segments", url: "https://rr1---sn.googlevideo.com/videoplayback?itag=2",
        vcodec: "none", acodec: "mp4a.40.2", abr: 96, filesize: streamBytes(2) },
      picture("0", 426, 240, 300),
      picture("1", 640, 360, 600),
    ],
  };
  writeFileSync(path.join(folder, "engine_fixtures", `${SIZED}.json`), JSON.stringify(record));
  return `${path.join(folder, "bin")}:${path.join(SUPPORT, "bin")}:/usr/local/bin:/usr/bin:/bin`;
}

// Downloads `quality` of the video the card shows and reads the row's bar and
// detail every 50 ms until it is saved: each distinct [bar, detail] once.
// `midway(page)` runs once while the bytes are under way. With `gate`, the
// engine holds at each step until the row has shown it.
async function watchDownload(page, link, title, quality, midway, gate = null) {
  await page.fill("#link", link);
  await page.press("#link", "Enter");
  await page.waitForFunction((t) => !document.getElementById("card").hidden &&
    document.getElementById("card-title").textContent === t, title);
  await page.click(`#qualities .quality[data-value='${quality}']`);
  await page.click("#download-button");
  const row = page.locator("#download-list .download").first();
  await row.waitFor();
  const samples = [];
  let saved = false;
  let checked = false;
  for (const end = Date.now() + 240000; Date.now() < end;) {
    const sample = await row.evaluate((node) => [node.querySelector("progress").value,
      node.querySelector(".download-detail").textContent], null, { timeout: 5000 }).catch(() => null);
    if (!sample && (await row.count()) === 0) {
      saved = true;
      break;
    }
    if (sample && (samples.at(-1)?.[1] !== sample[1] || samples.at(-1)?.[0] !== sample[0])) samples.push(sample);
    if (sample && !checked && / KB of \d+ KB/.test(sample[1])) {
      checked = true;
      await midway(page);
    }
    await gate?.releaseWhen(async (step) => sample !== null && sample[1].endsWith(heldDetail(step, "video")));
    await page.waitForTimeout(50);
  }
  const trace = samples.map(([value, detail]) => `${value.toFixed(1)} ${detail}`).join("\n");
  assert.ok(saved, `the download did not end\n${trace}`);
  for (let i = 1; i < samples.length; i++) assert.ok(samples[i][0] >= samples[i - 1][0], `the bar went back\n${trace}`);
  // [bar, KB done, KB expected] of the samples that show both.
  const read = samples.map(([value, detail]) => [value, ...(detail.match(/^(\d+) KB of (\d+) KB/)?.slice(1).map(Number) ?? [])])
    .filter((sample) => sample.length === 3);
  return { samples, read, trace };
}

const auditMidway = async (page) => assert.deepEqual(await accessibilityViolations(page), [], "accessibility violations while under way");

test("with the look-up's sizes the bar keeps to the bytes and the total is the whole job's from the start", async () => {
  const server = await startQuorvane(media.port, { PATH: sizedEngine() });
  const { browser, page, problems } = await openPage(server.url);
  try {
    const job = Math.round((streamBytes(1) + streamBytes(2)) / 1000);
    const { read, trace } = await watchDownload(page, `https://youtu.be/${SIZED}`, "Sized clip", 360, auditMidway);
    assert.ok(read.length >= 4, `too few points under way to tell\n${trace}`);
    for (const [bar, done, total] of read) {
      // The picture's and the sound's sizes from the first record on: no estimate moves it, no "N of N" early.
      assert.equal(total, job, `the total was not the job's\n${trace}`);
      // Within a few points of the bytes (the KB shown are rounded), never well ahead of them.
      assert.ok(bar <= (100 * done) / total + 3, `the bar ran ahead of the bytes\n${trace}`);
    }
    await page.locator("#history-list .history-item").first().waitFor();
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.child.kill("SIGINT");
  }
});

// A total once shown must go when the model no longer knows one: else the
// picture's last record, bringing its bytes up to that total, reads
// "145 KB of 145 KB" before the sound.
test("without the look-up's sizes the total never reads N of N while the sound is still to come", async () => {
  // The engine stand-in holds each stream's end until the row has shown it: the page, polling twice a
  // second, sees the step between the picture and the sound.
  const gate = engineGate();
  const server = await startQuorvane(media.port, gate.env);
  const { browser, page, problems } = await openPage(server.url);
  try {
    const job = Math.round((streamBytes(0) + streamBytes(2)) / 1000);
    const { samples, read, trace } = await watchDownload(page, "https://youtu.be/DashVideo01", "DashVideo01", 240,
      async () => {}, gate);
    assert.ok(read.length >= 4, `too few points under way to tell\n${trace}`);
    // The picture is in, the sound's size unknown: no total that the picture's bytes fill.
    const between = samples.filter(([, detail]) => detail.endsWith("Downloading the audio track"));
    assert.ok(between.length > 0, `the step between the streams was not seen\n${trace}`);
    for (const [, detail] of between) {
      const [done, total] = detail.match(/^(\d+) KB of (\d+) KB/)?.slice(1) ?? [];
      assert.notEqual(done, total ?? "", `"${detail}" with the sound still to come\n${trace}`);
    }
    for (const [, done, total] of read) {
      if (done === total) assert.equal(done, job, `"${done} KB of ${total} KB" with the sound still to come\n${trace}`);
    }
    await page.locator("#history-list .history-item").first().waitFor();
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.child.kill("SIGINT");
  }
});
