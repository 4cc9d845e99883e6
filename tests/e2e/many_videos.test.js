// Many videos in a row, by keyboard, and more than one page on one server:
// the field stays in sight, Ctrl+V pastes from anywhere, the list sums itself
// up under the card, acts on several rows with one question, names its rows,
// follows the server's state, and every page shows the same downloads.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import {
  accessibilityViolations, answersHandled, apiCalls, callsSettled, openPage, screenshot, startMedia, startQuorvane,
  stopAll, until,
} from "./harness.js";

let media;
before(async () => {
  media = await startMedia();
});
after(stopAll);

const ask = async (page, where) => (await page.request.get(new URL(where, page.url()).href)).json();
const focused = (page) => page.evaluate(() => {
  const node = document.activeElement;
  if (!node || node === document.body) return "the page's body";
  return node.id ? `#${node.id}` : node.getAttribute("aria-label") ?? node.textContent.trim();
});
// Whether the whole of the element is inside the window.
const inSight = (page, selector) => page.$eval(selector, (node) => {
  const box = node.getBoundingClientRect();
  return box.height > 0 && box.top >= 0 && box.bottom <= window.innerHeight;
});
const rowNames = (page) => page.$$eval("#download-list .download", (rows) => rows.map((row) => row.getAttribute("aria-label")));

async function cardShown(page, title) {
  await page.waitForFunction((t) => !document.getElementById("card").hidden &&
    !document.getElementById("card").hasAttribute("aria-busy") &&
    document.getElementById("card-title").textContent === t, title, { timeout: 60000 });
}

async function expectAccessible(page, state) {
  await page.waitForFunction(() => !document.getAnimations().some((animation) =>
    animation.playState === "running" && Number.isFinite(animation.effect?.getComputedTiming().endTime)));
  assert.deepEqual(await accessibilityViolations(page), [], `accessibility violations in "${state}"`);
}

// Starts downloads through the API, as another window would; the page adopts them.
function startThroughApi(page, ids, quality = 240) {
  return page.evaluate(async ([list, height]) => {
    const started = [];
    for (const id of list) {
      const response = await fetch("/api/download", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ url: `https://www.youtube.com/watch?v=${id}`, mode: "video", quality: height,
          metadata: { title: id, channel: "", thumbnail: "" } }),
      });
      started.push((await response.json()).jobId);
    }
    return started;
  }, [ids, quality]);
}

test("twenty videos in a row by keyboard: the field stays in sight, and Cancel all asks once", async () => {
  // Held: the three running downloads stay under way, the others wait in line.
  const held = await startMedia({ held: true });
  const server = await startQuorvane(held.port);
  const { browser, page, problems } = await openPage(server.url, { width: 1366, height: 768 });
  try {
    await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(server.url).origin });
    const ids = Array.from({ length: 20 }, (_, n) => `DashCopy7${String(n + 1).padStart(2, "0")}`);
    for (const [n, id] of ids.entries()) {
      const what = `video ${n + 1}`;
      await page.evaluate((link) => navigator.clipboard.writeText(link), `https://youtu.be/${id}`);
      // Ctrl+V from where the last Download left the focus: the link goes into the field and is looked up.
      await page.keyboard.press("Control+V");
      assert.equal(await focused(page), "#link", what);
      await cardShown(page, id);
      assert.equal(await page.inputValue("#link"), `https://youtu.be/${id}`, what);
      let tabs = 0;
      while ((await focused(page)) !== "#download-button" && tabs < 10) {
        await page.keyboard.press("Tab");
        tabs += 1;
      }
      assert.equal(await focused(page), "#download-button", `${what}: Download out of reach of Tab`);
      assert.ok(tabs <= 7, `${what}: ${tabs} Tabs from the field to Download`);
      await page.keyboard.press("Enter");
      await page.waitForFunction((count) => document.querySelectorAll("#download-list .download").length === count, n + 1);
      // The focus comes back to Download (disabled while its request ran), not to the new row.
      await page.waitForFunction(() => document.activeElement?.id === "download-button");
      await page.waitForFunction((t) => document.getElementById("downloads-summary").textContent.includes(`Added last: ${t}, `), id);
      for (const selector of ["#link", "#download-button", "#downloads-summary"]) {
        assert.ok(await inSight(page, selector), `${what}: ${selector} left the window (scrollY ${await page.evaluate(() => scrollY)})`);
      }
      if (n === 0) {
        // Without the paste key, the field is a few Shift+Tabs back.
        let back = 0;
        while ((await focused(page)) !== "#link" && back < 12) {
          await page.keyboard.press("Shift+Tab");
          back += 1;
        }
        assert.ok(back <= 7, `${back} Shift+Tabs from Download back to the field`);
        await page.focus("#download-button");
      }
    }
    // Three run, seventeen wait: the summary and each row's name say so.
    await page.waitForFunction(() => document.getElementById("downloads-summary").textContent ===
      "3 downloading · 17 waiting · Added last: DashCopy720, waiting, 17th in line", null, { timeout: 60000 });
    await page.waitForFunction(() => [...document.querySelectorAll("#download-list .download")].slice(0, 3)
      .every((row) => row.getAttribute("aria-label").endsWith(", downloading")), null, { timeout: 60000 });
    assert.deepEqual(await rowNames(page), [
      ...ids.slice(0, 3).map((id) => `${id}, downloading`),
      ...ids.slice(3).map((id, n) => `${id}, waiting, ${n + 1}${["st", "nd", "rd"][n] ?? "th"} in line`),
    ]);
    await expectAccessible(page, "twenty in the list");
    await screenshot(page, "many-1-twenty-1366x768");

    // Cancel all: one question, Keep first; Escape keeps every download.
    assert.equal(await page.isHidden("#retry-failed"), true, "nothing failed yet");
    await page.focus("#cancel-all");
    await page.keyboard.press("Enter");
    assert.equal(await page.textContent("#cancel-all-question-text"), "Cancel all 20 downloads? What they fetched so far is removed.");
    assert.equal(await focused(page), "Keep downloading");
    await expectAccessible(page, "cancel all asked");
    await screenshot(page, "many-2-cancel-all-1366x768");
    await page.keyboard.press("Escape");
    assert.equal(await page.isHidden("#cancel-all-question"), true);
    assert.equal(await focused(page), "#cancel-all");
    const unended = async () => (await ask(page, "/api/jobs")).items.filter((job) => !["done", "error", "cancelled"].includes(job.status)).length;
    assert.equal(await unended(), 20);
    await page.keyboard.press("Enter");
    await page.keyboard.press("Shift+Tab");
    assert.equal(await focused(page), "Cancel 20 downloads");
    const cancels = await page.evaluate(() => Object.entries(window.__apiCalls.sent).filter(([where]) => where.endsWith("/cancel")).length);
    assert.equal(cancels, 0);
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.querySelectorAll("#download-list .download.cancelled").length === 20, null, { timeout: 60000 });
    assert.equal(await unended(), 0);
    // No second question, and the focus is on the list's title, not the page's body.
    assert.equal(await page.isHidden("#cancel-all-question"), true);
    assert.equal(await page.isHidden("#cancel-all"), true);
    assert.equal(await focused(page), "#downloads-title");
    assert.equal(await page.textContent("#downloads-summary"), "20 cancelled · Added last: DashCopy720, cancelled");
    assert.ok((await rowNames(page)).every((name) => name.endsWith(", cancelled")));
    // Cancelled is a choice, not a failure: nothing to retry in a row.
    assert.equal(await page.isHidden("#retry-failed"), true);
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.child.kill("SIGINT");
    held.child.kill("SIGTERM");
  }
});

test("Ctrl+V anywhere outside another text field pastes into the link field", async () => {
  const server = await startQuorvane(media.port);
  const { browser, page, problems } = await openPage(server.url);
  try {
    await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(server.url).origin });
    await answersHandled(page, "/api/history");
    // [where the focus is, whether the link field takes the paste]
    const cases = [
      ["#open-folder", true],
      ["body", true],
      ["#intro-title", true],
      ["#link", true],
      ["#folder-path", false],  // another text field keeps its own paste
    ];
    for (const [n, [where, taken]] of cases.entries()) {
      const link = `https://youtu.be/DashCopy${800 + n}`;
      await page.fill("#link", "");
      if (where === "#folder-path") {
        await page.click("#change-folder");
        await page.fill("#folder-path", "");
      }
      await page.evaluate((selector) => {
        document.activeElement?.blur();
        const node = document.querySelector(selector);
        if (selector !== "body") {
          if (!node.hasAttribute("tabindex") && !node.matches("button, input")) node.tabIndex = -1;
          node.focus();
        }
      }, where);
      await page.evaluate((text) => navigator.clipboard.writeText(text), link);
      await page.keyboard.press("Control+V");
      if (taken) {
        assert.equal(await focused(page), "#link", where);
        assert.equal(await page.inputValue("#link"), link, where);
        await cardShown(page, `DashCopy${800 + n}`);
      } else {
        assert.equal(await page.inputValue("#folder-path"), link, where);
        assert.equal(await page.inputValue("#link"), "", where);
        await page.keyboard.press("Escape");
      }
    }
    // A paste that reaches the page outside a field (the browser's Edit menu) is taken too.
    await page.focus("#open-folder");
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData("text/plain", "https://youtu.be/DashVideo01");
      document.activeElement.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    });
    assert.equal(await page.inputValue("#link"), "https://youtu.be/DashVideo01");
    assert.equal(await focused(page), "#link");
    await cardShown(page, "DashVideo01");
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.child.kill("SIGINT");
  }
});

test("the card's arrival is announced, the focus stays, and a link handed over by the window is looked up", async () => {
  const server = await startQuorvane(media.port);
  // The desktop window's bridge, as the window sets it before the page's scripts.
  const { browser, page, problems } = await openPage(server.url, undefined, { init: () => { window.quorvaneWindow = {}; } });
  try {
    // [link, the card's title, what is said]
    const cases = [
      ["https://youtu.be/dQw4w9WgXcQ", "Café Ünïcode — Never Gonna Give You Up (Official Video)",
        "Café Ünïcode — Never Gonna Give You Up (Official Video) by Rick Astley, 3:32. Choose a quality."],
      ["https://youtu.be/AudioOnly01", "A test video", "A test video by Test Channel, 3:32. Choose a quality."],
      ["https://youtu.be/DashVideo01", "DashVideo01", "DashVideo01 by YouTube. Choose a quality."],
    ];
    for (const [link, title, said] of cases) {
      await page.fill("#link", link);
      await page.press("#link", "Enter");
      await cardShown(page, title);
      assert.equal(await page.textContent("#announcer"), said, link);
      assert.equal(await focused(page), "#link", `${link}: the focus moved`);
    }
    await expectAccessible(page, "card announced");

    // Handed over by the window: into the field, and looked up.
    await page.focus("#open-folder");
    await page.evaluate(() => window.quorvaneWindow.linkGiven("  https://www.youtube.com/watch?v=DashCopy811 "));
    assert.equal(await page.inputValue("#link"), "https://www.youtube.com/watch?v=DashCopy811");
    await cardShown(page, "DashCopy811");
    assert.equal(await page.textContent("#announcer"), "DashCopy811 by YouTube. Choose a quality.");
    // Nothing handed over: nothing changes.
    await page.evaluate(() => window.quorvaneWindow.linkGiven(""));
    assert.equal(await page.inputValue("#link"), "https://www.youtube.com/watch?v=DashCopy811");
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.child.kill("SIGINT");
  }
});

test("two pages on one server show the same downloads, a quick one and its history too", async () => {
  const server = await startQuorvane(media.port);
  const first = await openPage(server.url);
  const second = await openPage(server.url);
  // The second page's looks at the job list, held while the test says so.
  let gate = null;
  let heldLooks = 0;
  await second.page.route("**/api/jobs", async (route) => {
    if (gate) {
      heldLooks += 1;
      await gate.promise;
    }
    await route.continue();
  });
  const historyTitles = (page) => page.$$eval("#history-list .history-title", (nodes) => nodes.map((node) => node.textContent));
  try {
    await answersHandled(second.page, "/api/history");
    // A download that ends before the second page looks again: its history shows it.
    await first.page.fill("#link", "https://youtu.be/DashVideo01");
    await first.page.press("#link", "Enter");
    await cardShown(first.page, "DashVideo01");
    await first.page.click("#qualities .quality[data-value='240']");
    await first.page.click("#download-button");
    await second.page.waitForFunction(() => [...document.querySelectorAll("#history-list .history-title")]
      .some((node) => node.textContent === "DashVideo01"), null, { timeout: 90000 });
    assert.equal(await second.page.locator("#download-list .download").count(), 0);

    // Started, saved and cleared away between two of the second page's looks: the history still grows.
    let release;
    gate = { promise: new Promise((resolve) => { release = resolve; }) };
    await until(() => heldLooks > 0, "the second page's next look to be held");
    await startThroughApi(first.page, ["DashCopy821"]);
    await first.page.waitForFunction(() => [...document.querySelectorAll("#history-list .history-title")]
      .some((node) => node.textContent === "DashCopy821"), null, { timeout: 90000 });
    await first.page.evaluate(() => fetch("/api/jobs/clear-finished", { method: "POST", body: "{}",
      headers: { "Content-Type": "application/json" } }));
    assert.deepEqual((await ask(first.page, "/api/jobs")).items, []);
    assert.deepEqual(await historyTitles(second.page), ["DashVideo01"]);
    const before = (await apiCalls(second.page, "/api/history")).handled;
    gate = null;
    release();
    await answersHandled(second.page, "/api/history", before + 1, { timeout: 30000 });
    await callsSettled(second.page, "/api/history");
    assert.deepEqual(await historyTitles(second.page), ["DashCopy821", "DashVideo01"]);

    // A failed one shows in both, with its sentence; removed in one, it leaves the other.
    await startThroughApi(first.page, ["dQw4w9WgXcQ"]);
    for (const { page } of [first, second]) {
      await page.locator("#download-list .download.error").waitFor({ timeout: 60000 });
    }
    await second.page.locator("#download-list .download").getByRole("button", { name: /^Remove / }).focus();
    await first.page.locator("#download-list .download").getByRole("button", { name: /^Remove / }).click();
    await second.page.locator("#downloads").waitFor({ state: "hidden", timeout: 30000 });
    // The row that held the focus went: the focus goes on to the field, not the page's body.
    assert.equal(await focused(second.page), "#link");
    assert.deepEqual(first.problems, []);
    assert.deepEqual(second.problems, []);
  } finally {
    await first.browser.close();
    await second.browser.close();
    server.child.kill("SIGINT");
  }
});

test("a look at the list answered before a download was asked for does not take it for lost", async () => {
  const held = await startMedia({ held: true });
  const server = await startQuorvane(held.port);
  const { browser, page, problems } = await openPage(server.url);
  // The page's looks at the job list: answered by the server at once, handed to the page once released.
  let gate = null;
  let heldLooks = 0;
  await page.route("**/api/jobs", async (route) => {
    const response = await route.fetch();
    if (gate) {
      heldLooks += 1;
      await gate.promise;
    }
    await route.fulfill({ response });
  });
  try {
    await page.fill("#link", "https://youtu.be/DashVideo01");
    await page.press("#link", "Enter");
    await cardShown(page, "DashVideo01");
    await page.click("#qualities .quality[data-value='240']");
    let release;
    gate = { promise: new Promise((resolve) => { release = resolve; }) };
    await until(() => heldLooks > 0, "a look to be held");
    const looks = (await apiCalls(page, "/api/jobs")).handled;
    await page.click("#download-button");
    await callsSettled(page, "/api/download");
    await page.locator("#download-list .download").waitFor();
    gate = null;
    release();
    // The held answer, which knows nothing of the new job, and the next one.
    await answersHandled(page, "/api/jobs", looks + 2);
    await page.waitForFunction(() => document.querySelector("#download-list .download")?.getAttribute("aria-label") ===
      "DashVideo01, downloading", null, { timeout: 60000 });
    assert.equal(await page.locator("#download-list .download.error").count(), 0);
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.child.kill("SIGINT");
    held.child.kill("SIGTERM");
  }
});

test("while Quorvane does not answer its controls are disabled, the focus stays off the body, and failed rows retry with one question", async () => {
  const held = await startMedia({ held: true });
  const firstServer = await startQuorvane(held.port);
  const firstEnded = new Promise((resolve) => firstServer.child.once("exit", resolve));
  const port = Number(new URL(firstServer.url).port);
  const { browser, page, problems } = await openPage(firstServer.url, undefined, {
    init: () => {
      window.serverEvents = [];
      document.addEventListener("quorvane:server", (event) => window.serverEvents.push(event.detail.answering));
    },
  });
  const needsServer = "#inspect-button, #open-folder, #cancel-all, #clear-finished, #download-list button";
  const disabled = () => page.$$eval(needsServer, (nodes) => nodes.filter((node) => node.getClientRects().length > 0)
    .map((node) => `${node.id || node.getAttribute("aria-label")}: ${node.disabled ? "disabled" : "enabled"}`));
  try {
    await startThroughApi(page, ["DashCopy901", "DashCopy902", "dQw4w9WgXcQ"]);
    await page.locator("#download-list .download.error").waitFor({ timeout: 60000 });
    await page.waitForFunction(() => [...document.querySelectorAll("#download-list .download")]
      .filter((row) => row.getAttribute("aria-label").endsWith(", downloading")).length === 2, null, { timeout: 60000 });
    assert.deepEqual((await rowNames(page)).sort(), ["DashCopy901, downloading", "DashCopy902, downloading", "dQw4w9WgXcQ, failed"]);

    // Removed by keyboard: the focus goes on to the row before it, never to the body.
    await page.getByRole("button", { name: "Remove dQw4w9WgXcQ from this list" }).focus();
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.querySelectorAll("#download-list .download").length === 2);
    assert.match(await focused(page), /^Cancel download of DashCopy90[12]$/);

    // Stopped with the focus on Cancel: every control that needs it is disabled, and the row keeps the focus.
    await page.getByRole("button", { name: "Cancel download of DashCopy902" }).focus();
    firstServer.child.kill("SIGTERM");
    await page.waitForFunction(() => document.documentElement.classList.contains("server-down"), null, { timeout: 30000 });
    assert.deepEqual(await disabled(), ["open-folder: disabled", "inspect-button: disabled", "cancel-all: disabled",
      "Cancel download of DashCopy901: disabled", "Cancel download of DashCopy902: disabled"]);
    assert.equal(await focused(page), "DashCopy902, downloading");
    assert.deepEqual(await page.evaluate(() => window.serverEvents), [false]);
    await expectAccessible(page, "not answering");
    await screenshot(page, "many-3-not-answering-1420x920");

    await firstEnded;
    const secondServer = await startQuorvane(held.port, {}, { port, home: firstServer.home });
    try {
      await page.waitForFunction(() => !document.documentElement.classList.contains("server-down"), null, { timeout: 30000 });
      assert.deepEqual(await page.evaluate(() => window.serverEvents), [false, true]);
      await page.waitForFunction(() => document.querySelectorAll("#download-list .download.error").length === 2, null,
        { timeout: 30000 });
      assert.deepEqual(await disabled(), ["open-folder: enabled", "inspect-button: enabled", "clear-finished: enabled",
        ...["DashCopy901", "DashCopy902"].flatMap((id) => [`Retry download of ${id}: enabled`, `Remove ${id} from this list: enabled`])]);
      assert.deepEqual((await rowNames(page)).sort(), ["DashCopy901, failed", "DashCopy902, failed"]);

      // Retry failed: asked once for both, then both run again and are saved.
      held.release();
      await page.focus("#retry-failed");
      await page.keyboard.press("Enter");
      assert.equal(await page.textContent("#retry-failed-question-text"), "Retry all 2 failed downloads?");
      assert.equal(await focused(page), "Not now");
      await expectAccessible(page, "retry failed asked");
      const downloads = (await apiCalls(page, "/api/download")).sent;
      await page.getByRole("button", { name: "Retry 2 downloads" }).click();
      await callsSettled(page, "/api/download");
      assert.equal((await apiCalls(page, "/api/download")).sent, downloads + 2);
      assert.equal(await page.isHidden("#retry-failed-question"), true);
      assert.notEqual(await focused(page), "the page's body");
      await page.waitForFunction(() => document.querySelectorAll("#history-list .history-item").length === 2, null,
        { timeout: 120000 });
      await page.waitForFunction(() => document.getElementById("downloads").hidden, null, { timeout: 60000 })
        .catch(async (error) => assert.fail(`${error.message}; rows left: ${(await rowNames(page)).join(" | ")}`));
      assert.equal(await focused(page), "#link");
      assert.deepEqual(problems.filter((p) => !p.includes("ERR_CONNECTION_REFUSED")), []);
    } finally {
      secondServer.child.kill("SIGINT");
    }
  } finally {
    await browser.close();
    held.child.kill("SIGTERM");
  }
});
