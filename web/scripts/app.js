// Wires the page: paste a link, look at the card, download, follow, find the file.
import { api } from "./api.js";
import { VideoCard } from "./card.js";
import { element } from "./dom.js";
import { tellActivity, tellDownloadEnded } from "./desktop_bridge.js";
import { Downloads, revealButton } from "./downloads.js";
import { dayAndMonth, isRealFileName } from "./format.js";
import { History } from "./history.js";
import { LinkField } from "./link_field.js";

// The server gives up on a look-up after 90 s; the page waits a little longer for its answer.
const LOOKUP_LIMIT_MS = 95000;
const TIMED_OUT = "YouTube did not answer in time. Try again in a moment.";

const inspectButton = document.getElementById("inspect-button");
const form = document.getElementById("paste-form");
const pasteMessage = document.getElementById("paste-message");
const saveLocation = document.getElementById("save-location");
const savedBefore = document.getElementById("saved-before");
const announcer = document.getElementById("announcer");

// "No connection to YouTube", quietly, from a failure for want of a network
// until a look-up or download gets through again.
function showOffline(offline) {
  document.getElementById("network-notice").hidden = !offline;
}

function announce(text) {
  announcer.textContent = text;
}

function say(text, isError = false) {
  pasteMessage.classList.toggle("error", isError);
  pasteMessage.textContent = text;
}

// Shows a finished file; rejects with the server's sentence (a file deleted since).
function reveal(filename) {
  return api.revealFile(filename);
}

async function requestDownload(request) {
  const { jobId } = await api.download(request);
  return jobId;
}

const history = new History(reveal, downloadAgain);
const downloads = new Downloads({
  retry: requestDownload,
  onSaved: (title) => {
    history.refresh();
    showOffline(false);
    tellDownloadEnded("saved", title);
  },
  onFailed: (title, sentence, code) => {
    if (code === "network") showOffline(true);
    tellDownloadEnded("failed", title);
  },
  onServer: (answering) => {
    document.getElementById("offline-banner").hidden = answering;
    if (answering) history.refresh();
  },
  onActivity: ({ running, percent }) => {
    document.title = running ? `${running} downloading · ${Math.floor(percent)} % · Quorvane` : "Quorvane";
    tellActivity(running, percent);
  },
  announce,
});
const card = new VideoCard(startDownload);
const field = new LinkField(inspect);
let lookup = null;  // the look-up under way: { controller, timer }

async function inspect() {
  const text = field.value();
  if (!text.trim()) {
    say("Paste a YouTube link first.", true);
    field.focus();
    return;
  }
  // A new look-up replaces the one under way, and the old card goes at once.
  lookup?.controller.abort();
  clearTimeout(lookup?.timer);
  const controller = new AbortController();
  const current = { controller, timer: setTimeout(() => controller.abort(), LOOKUP_LIMIT_MS) };
  lookup = current;
  card.hide();
  savedBefore.hidden = true;
  form.classList.add("busy");
  say("Looking up the video…");
  try {
    const video = await api.inspect(text, controller.signal);
    say("");
    showOffline(false);
    card.show(video, text);
    showSavedBefore(video);
    field.lookedUp();
  } catch (error) {
    if (lookup !== current) return;  // replaced by a newer look-up
    if (controller.signal.aborted) return say(TIMED_OUT, true);
    if (error.code === "network") showOffline(true);
    say(error.message, true);
  } finally {
    if (lookup === current) {
      clearTimeout(current.timer);
      lookup = null;
      form.classList.remove("busy");
    }
  }
}

// "You saved this on 14 December as 1080p", when the history has the video.
function showSavedBefore(video) {
  const entry = history.findVideo(video.id);
  savedBefore.hidden = !entry;
  if (!entry) return savedBefore.replaceChildren();
  savedBefore.replaceChildren(
    element("span", "", `You saved this on ${dayAndMonth(entry.completedAt)} as ${entry.qualityLabel}`));
  if (!isRealFileName(entry.filename)) return;
  const button = revealButton(entry.filename, async () => {
    try {
      await reveal(entry.filename);
    } catch (error) {
      button.replaceWith(element("span", "error-text", error.message));
    }
  });
  savedBefore.append(button);
}

async function startDownload(video, mode, quality) {
  // The server titles the file from the card it keeps for the video.
  const request = { url: video.url || video.link, mode, quality };
  if (downloads.isRunning(request)) {
    card.setMessage("Already downloading");
    return;
  }
  card.setMessage("");
  card.setBusy(true);
  try {
    downloads.track(await requestDownload(request), { title: video.title, thumbnail: video.thumbnail, request });
  } catch (error) {
    card.setMessage(error.message);
  } finally {
    card.setBusy(false);
  }
}

async function downloadAgain(entry) {
  const request = {
    url: entry.url,
    mode: entry.mode,
    quality: entry.quality,
    metadata: { title: entry.title ?? "", channel: entry.channel ?? "", thumbnail: entry.thumbnail ?? "" },
  };
  if (downloads.isRunning(request)) return say("Already downloading", true);
  try {
    const jobId = await requestDownload(request);
    downloads.track(jobId, { title: String(entry.title ?? ""), thumbnail: entry.thumbnail, request });
  } catch (error) {
    say(error.message, true);
  }
}

form.addEventListener("submit", (event) => {
  event.preventDefault();
  inspect();
});

document.getElementById("open-folder").addEventListener("click", async () => {
  try {
    await api.openFolder();
  } catch (error) {
    say(error.message, true);
  }
});

api
  .health()
  .then((health) => {
    saveLocation.textContent = `Files save to ${health.downloadDirectory}`;
  })
  .catch(() => {});

// A quiet word when the engine cannot keep up with YouTube; nothing otherwise.
function engineAdvice(engine) {
  if (!engine.upToDate) {
    return "Quorvane's downloader engine is out of date, so YouTube may refuse it: double-click start.command again to update it.";
  }
  if (!engine.jsRuntime) {
    return "Quorvane's downloader engine has no JavaScript runtime, so YouTube offers it fewer formats: double-click start.command again to add one.";
  }
  return "";
}

api
  .engine()
  .then((engine) => {
    const notice = document.getElementById("engine-notice");
    notice.textContent = engineAdvice(engine);
    notice.hidden = notice.textContent === "";
  })
  .catch(() => {});
history.refresh();
downloads.restore();
field.focus();
inspectButton.disabled = false;
