// The card's frame while the engine looks a video up: the video's picture at
// once, known from the link's id alone; its title and choices once the
// answer comes, or the failure's sentence in its place.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { accessibilityViolations, openPage, startMedia, startQuorvane, stopAll } from "./harness.js";

let server;
before(async () => {
  const media = await startMedia();
  server = await startQuorvane(media.port);
});
after(stopAll);

// Holds each look-up's answer back until `release()` lets the oldest go.
async function holdLookUps(page) {
  const held = [];
  await page.route("**/api/inspect", (route) => held.push(route));
  return {
    async release() {
      while (held.length === 0) await new Promise((resolve) => setTimeout(resolve, 20));
      await held.shift().continue();
    },
  };
}

async function lookUp(page, link) {
  await page.fill("#link", link);
  await page.press("#link", "Enter");
}

const frameShown = (page) => page.waitForFunction(() => {
  const card = document.getElementById("card");
  return !card.hidden && card.getAttribute("aria-busy") === "true";
});

test("the frame shows the video's picture before the answer, then the card", async () => {
  const { browser, page, problems } = await openPage(server.url);
  try {
    const lookUps = await holdLookUps(page);
    await lookUp(page, "https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=1");
    await frameShown(page);
    const frame = await page.evaluate(() => ({
      picture: document.getElementById("card-thumbnail").src,
      title: document.getElementById("card-title").textContent,
      download: document.getElementById("download-button").checkVisibility(),
      qualities: document.getElementById("qualities").checkVisibility(),
    }));
    assert.deepEqual(frame, {
      picture: "https://i.ytimg.com/vi/dQw4w9WgXcQ/hqdefault.jpg",
      title: "Looking up the video…",
      download: false,
      qualities: false,
    });
    await page.waitForFunction(() => document.getElementById("card-thumbnail").naturalWidth > 0);
    await page.waitForFunction(() => !document.getAnimations().some((animation) =>
      animation.playState === "running" && Number.isFinite(animation.effect?.getComputedTiming().endTime)));
    assert.deepEqual(await accessibilityViolations(page), [], "accessibility violations in the frame");

    await lookUps.release();
    await page.waitForFunction(() => !document.getElementById("card").hasAttribute("aria-busy"));
    assert.match(await page.textContent("#card-title"), /^Café Ünïcode/);
    assert.equal(await page.isVisible("#download-button"), true);
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
  }
});

test("a failed look-up replaces the frame with its sentence", async () => {
  const { browser, page, problems } = await openPage(server.url);
  try {
    const lookUps = await holdLookUps(page);
    await lookUp(page, "https://youtu.be/PrivateVid1");
    await frameShown(page);
    await lookUps.release();
    await page.waitForFunction(() => document.getElementById("paste-message").textContent.includes("private"));
    assert.equal(await page.isHidden("#card"), true);
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
  }
});

test("only a link that names one video by a well-formed id gets a frame", async () => {
  const { browser, page } = await openPage(server.url);
  try {
    const cases = [
      ["https://youtu.be/dQw4w9WgXcQ?t=1", "dQw4w9WgXcQ"],
      ["youtube.com/shorts/a_B-c1D2e3F", "a_B-c1D2e3F"],
      ["https://m.youtube.com/watch?feature=share&v=dQw4w9WgXcQ#t=3", "dQw4w9WgXcQ"],
      ["https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ", "dQw4w9WgXcQ"],
      ["https://www.youtube.com/watch?v=dQw4w9WgXc", ""],
      ["https://www.youtube.com/watch?v=dQw4w9WgXcQQ", ""],
      ["https://youtu.be/dQw4w9WgX%22Q", ""],
      ["https://www.youtube.com/embed/videoseries?list=PL0123456789", ""],
      ["https://www.youtube.com/playlist?list=PL0123456789", ""],
      ["https://example.com/watch?v=dQw4w9WgXcQ", ""],
      ["see https://youtu.be/dQw4w9WgXcQ", ""],
    ];
    const found = await page.evaluate(async (links) => {
      const { videoIdOf } = await import("/scripts/link_field.js");
      return links.map((link) => videoIdOf(link));
    }, cases.map(([link]) => link));
    assert.deepEqual(found, cases.map(([, id]) => id));
  } finally {
    await browser.close();
  }
});
