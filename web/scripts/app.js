// Wires the page: paste a link, look at the card, download, follow, find the file.
import { api } from "./api.js";
import { VideoCard } from "./card.js";
import { Downloads } from "./downloads.js";
import { History } from "./history.js";

const form = document.getElementById("paste-form");
const input = document.getElementById("link");
const inspectButton = document.getElementById("inspect-button");
const pasteMessage = document.getElementById("paste-message");
const saveLocation = document.getElementById("save-location");

async function reveal(filename) {
  try {
    await api.revealFile(filename);
  } catch (error) {
    pasteMessage.textContent = error.message;
  }
}

const history = new History(reveal);
const downloads = new Downloads(() => history.refresh(), reveal);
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

async function startDownload(video, mode, quality) {
  const options = mode === "video" ? video.videoQualities : video.audioQualities;
  const label = options.find((option) => option.value === quality)?.label ?? String(quality);
  card.setMessage("");
  try {
    const { jobId } = await api.download({
      url: video.link,
      mode,
      quality,
      metadata: { id: video.id, title: video.title, channel: video.channel, thumbnail: video.thumbnail },
    });
    downloads.track(jobId, video, mode, label);
  } catch (error) {
    card.setMessage(error.message);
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
input.focus();
