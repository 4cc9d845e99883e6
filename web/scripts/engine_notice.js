// The engine's notice: what the engine lacks and the fix where Quorvane runs,
// an "Update now" that has Quorvane fetch a newer engine itself (unless
// updates are turned off), and a quiet word once a newer one is in place.
import { api } from "./api.js";
import { element } from "./dom.js";

const POLL_MS = 1000;
const UPDATING = "Updating the downloader engine…";
const NO_NEWER = "Quorvane's downloader engine is out of date, and no newer release of it could be fetched, so YouTube may refuse it. Quorvane will try again later.";

// Whether the last check ended without a newer engine: it failed, or the
// channel had nothing newer than the engine in use.
function noNewerFetched(update) {
  return update?.state === "failed" || (update?.state === "done" && !update.version);
}

// The fixes where Quorvane runs, as the server describes it. From the source
// folder the set-up is double-clicked in Finder, or run from a terminal. An
// installed copy has no start.command: it fetches a current engine itself,
// unless its updates are off, and brings its JavaScript runtime with it.
function fixes(engine) {
  if (engine.packaged) {
    const fetches = Boolean(engine.update) && engine.update.state !== "off";
    return {
      runtime: "reinstall Quorvane to add one",
      solver: fetches ? "choose Update now to fetch a current engine" : "reinstall Quorvane to update the engine",
      outdated: fetches ? "choose Update now to fetch a current one" : "reinstall Quorvane to update it",
    };
  }
  const fix = engine.platform === "macos"
    ? "double-click start.command again"
    : "run ./start.command again in Quorvane's folder";
  return { runtime: `${fix} to add one`, solver: `${fix} to update the engine`, outdated: `${fix} to update it` };
}

// A quiet word when the engine cannot keep up with YouTube, naming what it
// lacks and the fix where Quorvane runs, or that no newer engine could be
// had; nothing otherwise.
export function engineAdvice(engine) {
  const fix = fixes(engine);
  if (!engine.jsRuntime) {
    return `Quorvane's downloader engine has no JavaScript runtime, so YouTube offers it fewer formats: ${fix.runtime}.`;
  }
  if (!engine.challengeSolver) {
    return `Quorvane's downloader engine cannot get YouTube's challenge solver, so YouTube offers it fewer formats: ${fix.solver}.`;
  }
  if (!engine.upToDate) {
    if (noNewerFetched(engine.update)) return NO_NEWER;
    return `Quorvane's downloader engine is out of date, so YouTube may refuse it: ${fix.outdated}.`;
  }
  return "";
}

// What the line below the notice says for the update's `state` ("checking",
// "fetching", "done", "failed", "off" or null); failures only once asked for,
// since a check in the background without a network is nobody's concern.
function updateLine(update, asked) {
  if (!update) return "";
  if (update.state === "checking" || update.state === "fetching") return asked ? UPDATING : "";
  if (update.state === "done" && update.version) return `The downloader engine was updated to ${update.version}.`;
  if (update.state === "failed" && asked) return update.error ?? "";
  return "";
}

// Fills the notice from GET /api/engine and follows an update while one runs.
export function showEngineNotice() {
  const notice = document.getElementById("engine-notice");
  const line = element("p", "engine-update");
  line.id = "engine-update";
  line.setAttribute("role", "status");
  line.hidden = true;
  const text = element("span");
  const button = element("button", "quiet-button engine-update-button", "Update now");
  button.type = "button";
  button.hidden = true;
  line.append(text, button);
  notice.after(line);
  let asked = false;
  let timer = 0;

  function show(engine) {
    notice.textContent = engineAdvice(engine);
    notice.hidden = notice.textContent === "";
    const update = engine.update;  // absent from servers that cannot update
    const running = update?.state === "checking" || update?.state === "fetching";
    text.textContent = updateLine(update, asked);
    // A newer engine cannot bring a JavaScript runtime; with updates off the
    // server would start nothing.
    button.hidden = !update || update.state === "off" || notice.hidden || !engine.jsRuntime;
    button.disabled = running;
    line.hidden = text.textContent === "" && button.hidden;
    clearTimeout(timer);
    if (running) timer = setTimeout(refresh, POLL_MS);
  }

  function refresh() {
    api.engine().then(show).catch(() => {});
  }

  button.addEventListener("click", () => {
    asked = true;
    button.disabled = true;
    text.textContent = UPDATING;
    api.updateEngine().then(refresh).catch((error) => {
      text.textContent = error.message;
      button.disabled = false;
    });
  });
  refresh();
}
