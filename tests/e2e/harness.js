// Starts what a browser test needs: local media, the real `quorvane` with the
// engine stand-in first on PATH, and headless Chromium.
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, existsSync, mkdirSync, writeFileSync } from "node:fs";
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
// Ends every server this file started; tests call it when they are done.
// SIGTERM lets a server end its own engine children first.
export function stopAll() {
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

// `delay`: seconds each answer is held back, for downloads that must still be running.
export async function startMedia({ delay = 0 } = {}) {
  execFileSync(path.join(SUPPORT, "make_test_media.sh"), [MEDIA]);
  const child = spawnChild("/usr/bin/python3", [path.join(SUPPORT, "media_server.py"), MEDIA], {
    stdio: ["ignore", "pipe", "inherit"],
    env: { ...process.env, QUORVANE_MEDIA_DELAY: String(delay) },
  });
  children.push(child);
  return { port: Number(await firstLine(child)), child };
}

// `port` and `home` start it again where an earlier one ran; `history` is
// written as its history file first.
export async function startQuorvane(mediaPort, extraEnv = {}, { port = 0, home = null, history = null } = {}) {
  home ??= mkdtempSync(path.join(tmpdir(), "quorvane-e2e-"));
  if (history) {
    const support = path.join(home, "Library", "Application Support", "Quorvane");
    mkdirSync(support, { recursive: true });
    writeFileSync(path.join(support, "history.json"), JSON.stringify(history));
  }
  const record = path.join(home, "opened.jsonl");
  const child = spawnChild(BINARY, ["--port", String(port), "--no-open"], {
    stdio: ["ignore", "pipe", "inherit"],
    env: {
      HOME: home,
      PATH: `${path.join(SUPPORT, "bin")}:/usr/local/bin:/usr/bin:/bin`,
      QUORVANE_TEST_MEDIA_URL: `http://127.0.0.1:${mediaPort}/{id}`,
      QUORVANE_OPEN_RECORD: record,
      ...extraEnv,
    },
  });
  children.push(child);
  const line = await firstLine(child);
  const url = line.replace("Quorvane is ready at ", "");
  return { url, home, record, child, opened: () => (existsSync(record) ? readFileSync(record, "utf8").trim().split("\n").map((l) => JSON.parse(l)) : []) };
}

// A page whose console errors, page errors and policy violations are collected.
export async function openPage(url, viewport = { width: 1420, height: 920 }) {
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
  // The service's thumbnails, handed out locally: the test machine has no network.
  const picture = readFileSync(path.join(MEDIA, "thumbnail.jpg"));
  await page.route(/^https:\/\/[^/]*\.(ytimg|ggpht)\.com\//, (route) =>
    route.fulfill({ status: 200, contentType: "image/jpeg", body: picture }));
  // The accessibility audit, served from the page's own origin so that its policy allows it.
  const axe = readFileSync(path.join(here, "node_modules", "axe-core", "axe.min.js"));
  await page.route(/\/__axe\.js$/, (route) => route.fulfill({ status: 200, contentType: "text/javascript", body: axe }));
  await page.goto(url);
  return { browser, page, problems };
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

// True when the page scrolls sideways.
export function scrollsSideways(page) {
  return page.evaluate(() => document.documentElement.scrollWidth > document.documentElement.clientWidth);
}

export async function screenshot(page, name) {
  mkdirSync(OUTPUT, { recursive: true });
  await page.screenshot({ path: path.join(OUTPUT, `${name}.png`), fullPage: false });
}
