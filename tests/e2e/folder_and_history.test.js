// Choosing the download folder, opening finished files and clearing the
// history, in headless Chromium against the real server. Every new state is
// audited for accessibility in both colour schemes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import {
  accessibilityViolations, openPage, screenshot, scrollsSideways, startMedia, startQuorvane, stopAll, until,
} from "./harness.js";

// No download runs here; the media server also makes the thumbnails the page is served.
let NO_MEDIA;
before(async () => {
  NO_MEDIA = (await startMedia()).port;
});
after(stopAll);

async function expectAccessible(page, state) {
  await page.waitForFunction(() => !document.getAnimations().some((animation) =>
    animation.playState === "running" && Number.isFinite(animation.effect?.getComputedTiming().endTime)));
  for (const scheme of ["dark", "light"]) {
    await page.emulateMedia({ colorScheme: scheme });
    await page.waitForFunction(() => !document.getAnimations().some((animation) => animation instanceof CSSTransition));
    assert.deepEqual(await accessibilityViolations(page), [], `accessibility violations in "${state}" (${scheme})`);
  }
  await page.emulateMedia({ colorScheme: "dark" });
}

const focusedId = (page) => page.evaluate(() => document.activeElement?.id ?? "");
const saveLine = (page) => page.textContent("#save-location");

function stop(server) {
  return new Promise((resolve) => {
    server.child.once("exit", resolve);
    server.child.kill("SIGINT");
  });
}

test("the download folder: refused with its sentence, kept after a reload and a restart, back to the default", async () => {
  const server = await startQuorvane(NO_MEDIA);
  const fallback = path.join(server.home, "Downloads", "Quorvane");
  const chosen = path.join(server.home, "Films à voir");
  mkdirSync(chosen);
  writeFileSync(path.join(server.home, "a file.txt"), "x");
  let { browser, page, problems } = await openPage(server.url);
  try {
    await page.waitForSelector("#change-folder:not([hidden])");
    assert.equal(await saveLine(page), `Files save to ${fallback}`);
    assert.equal(await page.getAttribute("#change-folder", "aria-label"), "Change the download folder");
    await expectAccessible(page, "folder line");

    // By keyboard: the field takes the focus, holding the folder in use.
    await page.focus("#change-folder");
    await page.keyboard.press("Enter");
    assert.equal(await focusedId(page), "folder-path");
    assert.equal(await page.inputValue("#folder-path"), fallback);
    await expectAccessible(page, "folder form");

    const refusals = [
      ["Movies/Quorvane", "Give the folder's full path, starting with /."],
      [path.join(server.home, "missing"), "That folder does not exist. Create it first, or choose another folder."],
      [path.join(server.home, "a file.txt"), "That is a file, not a folder. Choose a folder."],
    ];
    for (const [folder, sentence] of refusals) {
      await page.fill("#folder-path", folder);
      await page.press("#folder-path", "Enter");
      await page.waitForFunction((s) => document.getElementById("folder-message").textContent === s, sentence);
      assert.equal(await page.getAttribute("#folder-message", "class"), "message error");
      assert.equal(await focusedId(page), "folder-path");
    }
    // The sentence can be selected and copied, and the field names it.
    assert.equal(await page.$eval("#folder-message", (node) => getComputedStyle(node).userSelect), "text");
    assert.equal(await page.getAttribute("#folder-path", "aria-describedby"), "folder-message");
    await expectAccessible(page, "folder refused");
    await screenshot(page, "folder-refused-1420x920");
    for (const [width, height] of [[390, 844], [360, 740]]) {
      await page.setViewportSize({ width, height });
      assert.equal(await scrollsSideways(page), false, `the folder form scrolls sideways at ${width} px`);
    }
    await screenshot(page, "folder-refused-360x740");
    await page.setViewportSize({ width: 1420, height: 920 });
    assert.equal(await saveLine(page), `Files save to ${fallback}`);

    await page.fill("#folder-path", chosen);
    await page.press("#folder-path", "Enter");
    await page.waitForSelector(".folder-form", { state: "hidden" });
    assert.equal(await saveLine(page), `Files save to ${chosen}`);
    assert.equal(await page.textContent("#folder-message"), `Downloads now go to ${chosen}`);
    assert.equal(await focusedId(page), "change-folder");
    await expectAccessible(page, "folder chosen");

    // Escape leaves the form as it was.
    await page.keyboard.press("Enter");
    await page.fill("#folder-path", "/elsewhere");
    await page.keyboard.press("Escape");
    assert.equal(await page.isHidden(".folder-form"), true);
    assert.equal(await focusedId(page), "change-folder");

    await page.reload();
    await page.waitForFunction((s) => document.getElementById("save-location").textContent === s, `Files save to ${chosen}`);
    assert.deepEqual(problems, []);
    await browser.close();

    // Quorvane started again over the same home keeps the choice.
    await stop(server);
    const again = await startQuorvane(NO_MEDIA, {}, { home: server.home });
    ({ browser, page, problems } = await openPage(again.url));
    await page.waitForFunction((s) => document.getElementById("save-location").textContent === s, `Files save to ${chosen}`);
    await page.click("#change-folder");
    await page.getByRole("button", { name: "Use the default folder" }).click();
    await page.waitForFunction((s) => document.getElementById("save-location").textContent === s, `Files save to ${fallback}`);
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
  }
});

test("in the desktop window, Change… asks the window's folder chooser", async () => {
  const server = await startQuorvane(NO_MEDIA);
  const chosen = path.join(server.home, "Chosen");
  mkdirSync(chosen);
  // The window's side of the bridge: it records each message and answers a
  // choice with the next of the given folders.
  const init = (answers) => {
    window.sent = [];
    window.quorvaneWindow = { choosesFolders: true };
    window.webkit = { messageHandlers: { quorvane: { postMessage: (text) => {
      const message = JSON.parse(text);
      window.sent.push(message);
      if (message.kind === "choose-folder") setTimeout(() => window.quorvaneWindow.folderChosen(answers.shift()), 0);
    } } } };
  };
  const { browser, page, problems } = await openPage(server.url, undefined, {
    init, initArgument: ["", path.join(server.home, "missing"), chosen],
  });
  try {
    await page.waitForSelector("#change-folder:not([hidden])");
    const before = await saveLine(page);
    // Nothing chosen: nothing changes, and no path field in the window. Change… is
    // disabled while the window's chooser is open, and enabled again once the answer is handled.
    await page.click("#change-folder");
    await page.waitForFunction(() => window.sent.filter((m) => m.kind === "choose-folder").length === 1 &&
      !document.getElementById("change-folder").disabled);
    assert.equal(await saveLine(page), before);
    assert.equal(await page.isHidden(".folder-form"), true);
    assert.deepEqual(await page.evaluate(() => window.sent.find((m) => m.kind === "choose-folder")),
      { kind: "choose-folder", folder: path.join(server.home, "Downloads", "Quorvane") });

    await page.click("#change-folder");
    await page.waitForFunction(() => document.getElementById("folder-message").textContent !== "");
    assert.equal(await page.textContent("#folder-message"),
      "That folder does not exist. Create it first, or choose another folder.");
    await expectAccessible(page, "window chooser refused");

    await page.click("#change-folder");
    await page.waitForFunction((s) => document.getElementById("save-location").textContent === s, `Files save to ${chosen}`);
    assert.equal(await focusedId(page), "change-folder");
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    await stop(server);
  }
});

test("history: open a file, remove one entry and clear them all by keyboard, the files staying", async () => {
  const home = mkdtempSync(path.join(tmpdir(), "quorvane-e2e-"));
  const downloads = path.join(home, "Downloads", "Quorvane");
  mkdirSync(downloads, { recursive: true });
  const now = Math.floor(Date.now() / 1000);
  const history = ["First [First000001]", "Second [Second00001]", "Third [Third000001]"].map((name, index) => {
    writeFileSync(path.join(downloads, `${name}.mp4`), "x");
    return {
      title: name.split(" ")[0], channel: "Channel", thumbnail: "", filename: `${name}.mp4`, mode: "video",
      quality: 720, qualityLabel: "720p", completedAt: now - index * 60,
    };
  });
  const server = await startQuorvane(NO_MEDIA, {}, { home, history });
  const { browser, page, problems } = await openPage(server.url);
  const names = () => page.evaluate(async () => (await (await fetch("/api/history")).json()).items.map((i) => i.title));
  try {
    const rows = page.locator("#history-list .history-item");
    await rows.nth(2).waitFor();
    const first = rows.first();
    assert.equal(await first.locator("button.open-file span:not(.visually-hidden)").textContent(), "Open");
    assert.equal(await first.locator("button.open-file").textContent(), "Open: First [First000001].mp4");
    await first.locator("button.open-file").click();
    await until(() => server.opened().length > 0, "the file to be opened");
    assert.deepEqual(server.opened()[0], ["xdg-open", path.join(downloads, "First [First000001].mp4")]);
    await expectAccessible(page, "history with open and remove");

    // Remove one by keyboard: the focus goes on to the next row's Remove.
    await page.getByRole("button", { name: "Remove Second from the history" }).focus();
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.querySelectorAll("#history-list .history-item").length === 2);
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("aria-label")), "Remove Third from the history");
    assert.deepEqual(await names(), ["First", "Third"]);
    assert.equal(existsSync(path.join(downloads, "Second [Second00001].mp4")), true);

    // Clear: the question takes the focus on Keep; Escape keeps everything.
    await page.focus("#clear-history");
    await page.keyboard.press("Enter");
    await page.waitForSelector("#clear-question:not([hidden])");
    assert.equal(await page.textContent("#clear-question-text"),
      "Clear all 2 entries from Recent downloads? The files stay where they are.");
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Keep");
    assert.equal(await page.getAttribute("#clear-history", "aria-expanded"), "true");
    await expectAccessible(page, "clear question");
    await screenshot(page, "clear-history-question-1420x920");
    await page.setViewportSize({ width: 360, height: 740 });
    assert.equal(await scrollsSideways(page), false, "the question scrolls sideways at 360 px");
    await screenshot(page, "clear-history-question-360x740");
    await page.setViewportSize({ width: 1420, height: 920 });
    await page.keyboard.press("Escape");
    assert.equal(await page.isHidden("#clear-question"), true);
    assert.equal(await focusedId(page), "clear-history");
    assert.deepEqual(await names(), ["First", "Third"]);

    await page.keyboard.press("Enter");
    await page.keyboard.press("Shift+Tab");
    assert.equal(await focusedId(page), "confirm-clear");
    await page.keyboard.press("Enter");
    await page.waitForSelector("#history-empty:not([hidden])");
    assert.equal(await focusedId(page), "history-title");
    assert.equal(await page.isHidden("#clear-history"), true);
    assert.deepEqual(await names(), []);
    for (const entry of history) assert.equal(existsSync(path.join(downloads, entry.filename)), true);
    await expectAccessible(page, "history cleared");
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    await stop(server);
  }
});
