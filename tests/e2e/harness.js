// Starts what a browser test needs: local media, the real `quorvane` with the
// engine stand-in first on PATH, and headless Chromium.
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, existsSync, mkdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { chromium } from "playwright-core";

const here = path.dirname(new URL(import.meta.url).pathname);
export const SUPPORT = path.resolve(here, "../support");
export const BINARY = process.env.QUORVANE_BINARY;
export const MEDIA = process.env.QUORVANE_TEST_MEDIA_DIR;
export const OUTPUT = process.env.QUORVANE_TEST_OUTPUT ?? path.resolve(here, "../../test-output");

const children = [];
const gates = [];
// Ends every server this file started; tests call it when they are done.
// SIGTERM lets a server end its own engine children first; no engine is left
// held (a stand-in whose gate folder is gone goes on as well).
export function stopAll() {
  for (const gate of gates) gate.remove();
  for (const child of children) if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
}
process.on("exit", stopAll);

// Starts `program` so that the kernel ends it should this test process die
// without running its exit handler (setpriv sets the parent-death signal,
// then becomes the program under the same pid).
function spawnChild(program, args, options) {
  if (process.platform !== "linux") return spawn(program, args, options);
  return spawn("/usr/bin/setpriv", ["--pdeathsig", "TERM", "--", program, ...args], options);
}

function firstLine(child) {
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.once("line", resolve);
    child.once("exit", (code) => reject(new Error(`exited with ${code} before its first line`)));
  });
}

// `delay`: seconds each answer is held back; `rate`: bytes per second of
// every body (0: as fast as it goes). `held`: downloads start held, their
// bodies trickling (media_server.py's QUORVANE_MEDIA_HOLD) until `release()`,
// so that a test sees them under way however fast the machine; `hold()` holds
// them again.
export async function startMedia({ delay = 0, rate = 0, held = false } = {}) {
  execFileSync(path.join(SUPPORT, "make_test_media.sh"), [MEDIA]);
  const holdFile = path.join(mkdtempSync(path.join(tmpdir(), "quorvane-media-")), "hold");
  const hold = () => writeFileSync(holdFile, "");
  if (held) hold();
  const child = spawnChild("/usr/bin/python3", [path.join(SUPPORT, "media_server.py"), MEDIA], {
    stdio: ["ignore", "pipe", "inherit"],
    env: { ...process.env, QUORVANE_MEDIA_DELAY: String(delay), QUORVANE_MEDIA_RATE: String(rate),
      QUORVANE_MEDIA_HOLD: holdFile },
  });
  children.push(child);
  return { port: Number(await firstLine(child)), child, hold, release: () => rmSync(holdFile, { force: true }) };
}

// The engine stand-in's gate (QUORVANE_ENGINE_EVENT_GATE): the engine holds
// after each stream's end and each post-processing start until the test lets
// that step go, so that the page is sure to show the state the step leads to
// however busy the machine, and no time goes on pauses when it is not.
// `env` goes to startQuorvane. A step is { name, video, line, stream } for the
// n-th stream's end of its engine, or { name, video, line, postprocessor }.
// `waiting()` is the oldest step not handed out before, or null; `next()`
// waits for one; `releaseWhen(shown)` lets go each step handed out so far
// that `shown(step)` (async) says the page shows, and fails a step not shown
// within `timeout` ms; `openAll()` lets every step go, now and later.
export function engineGate({ timeout = 60000 } = {}) {
  const folder = mkdtempSync(path.join(tmpdir(), "quorvane-gate-"));
  const handedOut = new Set();
  const streams = new Map();  // engine process -> its streams ended so far
  const held = [];  // [step, when it was handed out]
  const release = (step) => writeFileSync(path.join(folder, `${step.name}.go`), "");
  const waiting = () => {
    const names = readdirSync(folder).filter((name) => name.endsWith(".step") && !handedOut.has(name.slice(0, -5)));
    if (names.length === 0) return null;
    // Oldest first: two engines' steps in the order they were held.
    const [name] = names.map((file) => [statSync(path.join(folder, file)).mtimeMs, file.slice(0, -5)])
      .sort(([a, x], [b, y]) => a - b || (x < y ? -1 : 1)).map(([, n]) => n);
    handedOut.add(name);
    const line = readFileSync(path.join(folder, `${name}.step`), "utf8");
    const [video, engine] = name.split(".");
    const record = JSON.parse(line.slice(line.indexOf("{")));
    const step = { name, video, line: line.trim() };
    if (record["progress.status"] === "finished") {
      streams.set(engine, (streams.get(engine) ?? 0) + 1);
      step.stream = streams.get(engine);
    } else {
      step.postprocessor = record.postprocessor;
    }
    held.push([step, Date.now()]);
    return step;
  };
  const gate = {
    env: { QUORVANE_ENGINE_EVENT_GATE: folder },
    waiting,
    next: async () => {
      let step = null;
      await until(() => (step = waiting()) !== null, "the engine to hold at a step", { timeout, interval: 20 });
      return step;
    },
    release,
    async releaseWhen(shown) {
      while (waiting() !== null);  // take in every step held now
      for (const [step, since] of [...held]) {
        if (await shown(step)) {
          release(step);
          held.splice(held.findIndex(([s]) => s === step), 1);
        } else if (Date.now() - since > timeout) {
          release(step);
          held.splice(held.findIndex(([s]) => s === step), 1);
          throw new Error(`the page never showed the state after the engine's ${step.line} (${step.video})`);
        }
      }
    },
    openAll: () => writeFileSync(path.join(folder, "open"), ""),
    remove: () => rmSync(folder, { recursive: true, force: true }),
  };
  gates.push(gate);
  return gate;
}

// The detail of a download row of `mode` ("video" or "audio") while the
// engine holds at `step`: its row's detail ends with it.
export function heldDetail(step, mode) {
  if (step.stream) {
    if (mode === "audio") return "Converting to MP3";
    return step.stream === 1 ? "Downloading the audio track" : "Merging picture and sound";
  }
  if (step.postprocessor === "Merger") return "Merging picture and sound";
  // An audio job repairs its stream as part of the conversion.
  if (mode === "audio" && (step.postprocessor === "ExtractAudio" || step.postprocessor.startsWith("Fixup"))) {
    return "Converting to MP3";
  }
  return "Finishing and tagging the file";
}

// `port` and `home` start it again where an earlier one ran; `history` is
// written as its history file first; `args` are more command-line options.
export async function startQuorvane(mediaPort, extraEnv = {}, { port = 0, home = null, history = null, args = [] } = {}) {
  home ??= mkdtempSync(path.join(tmpdir(), "quorvane-e2e-"));
  if (history) {
    const support = process.platform === "darwin"
      ? path.join(home, "Library", "Application Support", "Quorvane")
      : path.join(home, ".local", "share", "quorvane");
    mkdirSync(support, { recursive: true });
    writeFileSync(path.join(support, "history.json"), JSON.stringify(history));
  }
  const record = path.join(home, "opened.jsonl");
  const child = spawnChild(BINARY, ["--port", String(port), "--no-open", ...args], {
    stdio: ["ignore", "pipe", "inherit"],
    env: {
      HOME: home,
      PATH: `${path.join(SUPPORT, "bin")}:/usr/local/bin:/usr/bin:/bin`,
      QUORVANE_TEST_MEDIA_URL: `http://127.0.0.1:${mediaPort}/{id}`,
      QUORVANE_OPEN_RECORD: record,
      // Engine updates never reach the real release channel from a test.
      QUORVANE_ENGINE_RELEASES: "http://127.0.0.1:9",
      ...extraEnv,
    },
  });
  children.push(child);
  const line = await firstLine(child);
  const url = line.replace("Quorvane is ready at ", "");
  return { url, home, record, child, opened: () => (existsSync(record) ? readFileSync(record, "utf8").trim().split("\n").map((l) => JSON.parse(l)) : []) };
}

// A page whose console errors, page errors and policy violations are collected.
// `init(initArgument)` runs in the page before its own scripts; `routes(page)`
// sets up the test's own `page.route()` answers before the page loads.
export async function openPage(url, viewport = { width: 1420, height: 920 }, { init = null, initArgument, routes = null } = {}) {
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  const problems = [];
  page.on("console", (message) => {
    if (message.type() !== "error") return;
    // An API refusal (400, 404, 502) is an answer the page shows, not a fault of the page.
    const refusal = message.text().startsWith("Failed to load resource: the server responded with a status of");
    if (refusal && new URL(message.location().url).pathname.startsWith("/api/")) return;
    problems.push(`console: ${message.text()}`);
  });
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  await page.addInitScript(() => {
    document.addEventListener("securitypolicyviolation", (event) =>
      console.error(`policy violation: ${event.violatedDirective} ${event.blockedURI}`));
  });
  await page.addInitScript(countApiCalls);
  if (init) await page.addInitScript(init, initArgument);
  // The service's thumbnails, handed out locally: the test machine has no network.
  const picture = readFileSync(path.join(MEDIA, "thumbnail.jpg"));
  await page.route(/^https:\/\/[^/]*\.(ytimg|ggpht)\.com\//, (route) =>
    route.fulfill({ status: 200, contentType: "image/jpeg", body: picture }));
  // The accessibility audit, served from the page's own origin so that its policy allows it.
  const axe = readFileSync(path.join(here, "node_modules", "axe-core", "axe.min.js"));
  await page.route(/\/__axe\.js$/, (route) => route.fulfill({ status: 200, contentType: "text/javascript", body: axe }));
  if (routes) await routes(page);
  await page.goto(url);
  return { browser, page, problems };
}

// Counts, per path, the calls the page makes with fetch: `sent`, and `handled`
// once the answer (or the failure) has reached the code that asked. That code
// goes on in microtasks, which all run before the timer that counts it, so a
// test can wait for the page's state after an answer instead of sleeping.
function countApiCalls() {
  const counts = { sent: {}, handled: {} };
  window.__apiCalls = counts;
  const original = window.fetch;
  window.fetch = function (input, options) {
    const where = new URL(input instanceof Request ? input.url : String(input), location.href).pathname;
    counts.sent[where] = (counts.sent[where] ?? 0) + 1;
    const handled = () => setTimeout(() => { counts.handled[where] = (counts.handled[where] ?? 0) + 1; }, 0);
    return original.call(this, input, options).then((response) => {
      const json = response.json;
      response.json = function () {
        const body = json.call(this);
        body.then(handled, handled);
        return body;
      };
      return response;
    }, (error) => {
      handled();
      throw error;
    });
  };
}

// `{ sent, handled }`: the page's calls to `where` (a path) so far.
export function apiCalls(page, where) {
  return page.evaluate((p) => ({ sent: window.__apiCalls.sent[p] ?? 0, handled: window.__apiCalls.handled[p] ?? 0 }), where);
}

// Waits until the page has handled `count` answers from `where` since it was loaded.
export function answersHandled(page, where, count = 1, { timeout = 30000 } = {}) {
  return page.waitForFunction(([p, n]) => (window.__apiCalls.handled[p] ?? 0) >= n, [where, count], { timeout });
}

// Waits until every call the page made to `where` has been answered and handled.
export function callsSettled(page, where, { timeout = 30000 } = {}) {
  return page.waitForFunction((p) => (window.__apiCalls.handled[p] ?? 0) === (window.__apiCalls.sent[p] ?? 0), where, { timeout });
}

// Polls `condition` (async, on the test's side) until it holds; fails after `timeout` ms.
export async function until(condition, what, { timeout = 30000, interval = 50 } = {}) {
  const end = Date.now() + timeout;
  while (!(await condition())) {
    if (Date.now() > end) throw new Error(`timed out after ${timeout} ms waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, interval));
  }
}

// The page's accessibility violations (WCAG 2.2 A and AA and best practice),
// as "rule: target" lines; none is the goal.
export async function accessibilityViolations(page) {
  if (!(await page.evaluate(() => "axe" in window))) await page.addScriptTag({ url: "/__axe.js" });
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ["violations"] });
    return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
  });
  return violations;
}

// The contrast of each element's border against the colours on either side
// of it (the first ancestor with a background outside, its own background
// inside), as "selector: ratio" for those below 3:1, the least WCAG 1.4.11
// asks of a component's edge; axe checks text only.
export function weakEdges(page, selectors) {
  return page.evaluate((list) => {
    const rgb = (text) => {
      const [r, g, b, a = 1] = text.match(/[\d.]+/g).map(Number);
      return { r, g, b, a };
    };
    const luminance = ({ r, g, b }) => {
      const linear = (v) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
      return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
    };
    // `top` laid over `bottom`, as a translucent background is drawn.
    const over = (top, bottom) => ({
      r: top.r * top.a + bottom.r * (1 - top.a),
      g: top.g * top.a + bottom.g * (1 - top.a),
      b: top.b * top.a + bottom.b * (1 - top.a),
      a: 1,
    });
    // The colour drawn behind `node`: its ancestors' backgrounds, laid over each other.
    const behind = (node) => {
      const layers = [];
      for (let parent = node.parentElement; parent; parent = parent.parentElement) {
        const colour = rgb(getComputedStyle(parent).backgroundColor);
        if (colour.a > 0) layers.push(colour);
        if (colour.a >= 1) break;
      }
      return layers.reduceRight((bottom, top) => over(top, bottom), { r: 255, g: 255, b: 255, a: 1 });
    };
    const weak = [];
    for (const selector of list) {
      const nodes = document.querySelectorAll(selector);
      if (nodes.length === 0) weak.push(`${selector}: not on the page`);
      for (const node of nodes) {
        const style = getComputedStyle(node);
        if (parseFloat(style.borderTopWidth) === 0) {
          weak.push(`${selector}: no border`);
          continue;
        }
        const outside = behind(node);
        const edge = luminance(over(rgb(style.borderTopColor), outside));
        const sides = [outside, over(rgb(style.backgroundColor), outside)];
        const ratio = Math.min(...sides.map((side) => {
          const [a, b] = [edge, luminance(side)].sort((x, y) => y - x);
          return (a + 0.05) / (b + 0.05);
        }));
        if (ratio < 3) weak.push(`${selector} "${node.textContent.trim().slice(0, 20)}": ${ratio.toFixed(2)} (${style.borderTopColor})`);
      }
    }
    return weak;
  }, selectors);
}

// True when the page scrolls sideways.
export function scrollsSideways(page) {
  return page.evaluate(() => document.documentElement.scrollWidth > document.documentElement.clientWidth);
}

export async function screenshot(page, name) {
  mkdirSync(OUTPUT, { recursive: true });
  await page.screenshot({ path: path.join(OUTPUT, `${name}.png`), fullPage: false });
}
