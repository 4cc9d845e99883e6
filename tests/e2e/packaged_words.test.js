// An installed Quorvane has no start.command to point at: the engine notice
// says what such a copy does instead, and the server says which copy it is.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { accessibilityViolations, answersHandled, openPage, startMedia, startQuorvane, stopAll } from "./harness.js";

let media;
before(async () => {
  media = await startMedia();
});
after(stopAll);

test("the engine notice of an installed copy never names start.command", async () => {
  const server = await startQuorvane(media.port);
  const { browser, page, problems } = await openPage(server.url);
  const update = (state, version = null, error = null) => ({ state, version, error });
  const ready = { version: "2026.08.19", upToDate: true, jsRuntime: "deno 2.9.6", challengeSolver: "fetched",
    platform: "linux", packaged: true, update: update(null) };
  const noNewer = "Quorvane's downloader engine is out of date, and no newer release of it could be fetched, so YouTube may refuse it. Quorvane will try again later.";
  // [the engine, the notice or null, whether "Update now" is offered]
  const cases = [
    [ready, null, false],
    [{ ...ready, upToDate: false, jsRuntime: null, challengeSolver: null },
      "Quorvane's downloader engine has no JavaScript runtime, so YouTube offers it fewer formats: reinstall Quorvane to add one.", false],
    [{ ...ready, upToDate: false, challengeSolver: null },
      "Quorvane's downloader engine cannot get YouTube's challenge solver, so YouTube offers it fewer formats: choose Update now to fetch a current engine.", true],
    [{ ...ready, upToDate: false, challengeSolver: null, platform: "macos", update: update("off") },
      "Quorvane's downloader engine cannot get YouTube's challenge solver, so YouTube offers it fewer formats: reinstall Quorvane to update the engine.", false],
    [{ ...ready, upToDate: false },
      "Quorvane's downloader engine is out of date, so YouTube may refuse it: choose Update now to fetch a current one.", true],
    [{ ...ready, upToDate: false, update: update("checking") },
      "Quorvane's downloader engine is out of date, so YouTube may refuse it: choose Update now to fetch a current one.", true],
    [{ ...ready, upToDate: false, platform: "macos", update: update("off") },
      "Quorvane's downloader engine is out of date, so YouTube may refuse it: reinstall Quorvane to update it.", false],
    [{ ...ready, upToDate: false, update: update("done") }, noNewer, true],
  ];
  try {
    // The source folder's own server says it is not installed.
    const own = await (await fetch(`${server.url}/api/engine`)).json();
    assert.equal(own.packaged, false);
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
        assert.deepEqual(await accessibilityViolations(page), [], `accessibility violations with ${what}`);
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
