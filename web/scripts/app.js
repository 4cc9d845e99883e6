// Wires the page: paste a link, look at the card, download, follow, find the file.
import { api } from "./api.js";
import { element } from "./dom.js";
import { VideoCard } from "./card.js";
import { Downloads } from "./downloads.js";
import { History } from "./history.js";
import { dayAndMonth, isRealFileName } from "./format.js";
import { revealButton } from "./downloads.js";

const form = document.getElementById("paste-form");
const input = document.getElementById("link");
const inspectButton = document.getElementById("inspect-button");
const pasteMessage = document.getElementById("paste-message");
const saveLocation = document.getElementById("save-location");
const savedBefore = document.getElementById("saved-before");

async function reveal(filename) {
  try {
    await api.revealFile(filename);
  } catch (error) {
    pasteMessage.textContent = error.message;
  }
}

async function requestDownload(request) {
  const { jobId } = await api.download(request);
  return jobId;
}

const history = new History(reveal, downloadAgain);
const downloads = new Downloads({ onFinished: () => history.refresh(), reveal, retry: requestDownload });
const card = new VideoCard(startDownload);
let inspecting = null;

async function inspect() {
  const text = input.value;
  if (!text.trim()) {
    pasteMessage.textContent = "Paste a YouTube link first.";
    input.focus();
    return;
  }
  const attempt = Symbol();
  inspecting = attempt;
  form.classList.add("busy");
  inspectButton.disabled = true;
  pasteMessage.classList.remove("error");
  pasteMessage.textContent = "Looking up the video…";
  try {
    const video = await api.inspect(text);
    if (inspecting !== attempt) return;
    pasteMessage.textContent = "";
    card.show(video, text);
    showSavedBefore(video);
  } catch (error) {
    if (inspecting !== attempt) return;
    card.hide();
    pasteMessage.classList.add("error");
    pasteMessage.textContent = error.message;
  } finally {
    if (inspecting === attempt) {
      form.classList.remove("busy");
      inspectButton.disabled = false;
    }
  }
}

// "You saved this on 14 December as 1080p", when the history has the video.
function showSavedBefore(video) {
  const entry = history.findVideo(video.id);
  savedBefore.hidden = !entry;
  if (!entry) return savedBefore.replaceChildren();
  const text = element("span", "", `You saved this on ${dayAndMonth(entry.completedAt)} as ${entry.qualityLabel}`);
  savedBefore.replaceChildren(text);
  if (isRealFileName(entry.filename)) savedBefore.append(revealButton(entry.filename, reveal));
}

async function startDownload(video, mode, quality) {
  card.setMessage("");
  const request = {
    url: video.link,
    mode,
    quality,
    metadata: { id: video.id, title: video.title, channel: video.channel, thumbnail: video.thumbnail },
  };
  try {
    downloads.track(await requestDownload(request), { title: video.title, thumbnail: video.thumbnail, request });
  } catch (error) {
    card.setMessage(error.message);
  }
}

async function downloadAgain(entry) {
  const request = {
    url: entry.url,
    mode: entry.mode,
    quality: entry.quality,
    metadata: { title: entry.title ?? "", channel: entry.channel ?? "", thumbnail: entry.thumbnail ?? "" },
  };
  try {
    const jobId = await requestDownload(request);
    downloads.track(jobId, { title: String(entry.title ?? ""), thumbnail: entry.thumbnail, request });
  } catch (error) {
    pasteMessage.classList.add("error");
    pasteMessage.textContent = error.message;
  }
}

form.addEventListener("submit", (event) => {
  event.preventDefault();
  inspect();
});

// A pasted link is looked up at once; typing waits for Enter.
input.addEventListener("paste", () => setTimeout(inspect, 0));

document.getElementById("open-folder").addEventListener("click", async () => {
  try {
    await api.openFolder();
  } catch (error) {
    pasteMessage.textContent = error.message;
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
input.focus();
