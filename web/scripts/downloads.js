// The downloads under way: one row each, polled about twice a second until
// the job is done or has failed.
import { ApiError, api } from "./api.js";
import { element, icon, thumbnail } from "./dom.js";
import { isRealFileName } from "./format.js";

const POLL_MS = 500;
const LOST = "This download was interrupted when Quorvane stopped. Start it again to continue where it left off.";
const RECONNECTING = "Waiting for Quorvane to answer…";

export class Downloads {
  constructor(onFinished, reveal) {
    this.section = document.getElementById("downloads");
    this.list = document.getElementById("download-list");
    this.onFinished = onFinished;
    this.reveal = reveal;
  }

  track(jobId, video, mode, qualityLabel) {
    const row = element("li", "download");
    const info = element("div", "download-info");
    const title = element("p", "download-title", video.title);
    title.title = video.title;
    const kind = element("span", "tag", `${mode === "audio" ? "MP3" : "MP4"} · ${qualityLabel}`);
    const bar = element("progress", "bar");
    bar.max = 100;
    bar.value = 0;
    bar.setAttribute("aria-label", `Progress of ${video.title}`);
    const percent = element("span", "percent", "0%");
    const detail = element("p", "download-detail", "Preparing download");
    // Screen readers hear each change of step, not every speed figure.
    const announce = element("span", "visually-hidden");
    announce.setAttribute("aria-live", "polite");
    const line = element("div", "progress-line");
    line.append(bar, percent);
    info.append(title, kind, line, detail, announce);
    row.append(thumbnail(video.thumbnail, "download-thumb", 96, 54), info);
    this.list.prepend(row);
    this.section.hidden = false;
    const still = window.matchMedia("(prefers-reduced-motion: reduce)").matches;
    row.scrollIntoView({ block: "nearest", behavior: still ? "auto" : "smooth" });
    this.poll({ jobId, row, bar, percent, detail, announce, title: video.title, status: "", failures: 0 });
  }

  async poll(item) {
    let record;
    try {
      record = await api.job(item.jobId);
      item.failures = 0;
    } catch (error) {
      if (error instanceof ApiError && error.status === 404) return this.finish(item, "error", LOST);
      item.failures += 1;
      item.detail.textContent = RECONNECTING;
      if (item.failures > 120) return this.finish(item, "error", LOST);  // a minute without an answer
      return setTimeout(() => this.poll(item), POLL_MS * Math.min(4, item.failures));
    }
    const percent = Math.max(0, Math.min(100, Number(record.percent) || 0));
    item.bar.value = percent;
    item.percent.textContent = `${Math.floor(percent)}%`;
    if (record.status === "done") return this.finish(item, "done", record.filename);
    if (record.status === "error") return this.finish(item, "error", record.error);
    item.detail.textContent = record.detail;
    if (record.status !== item.status) {
      item.status = record.status;
      const step = { queued: "waiting to start", downloading: "downloading", processing: "finishing" }[record.status];
      if (step) item.announce.textContent = `${item.title}: ${step}`;
    }
    setTimeout(() => this.poll(item), POLL_MS);
  }

  finish(item, outcome, text) {
    item.row.classList.add(outcome);
    item.detail.replaceChildren();
    item.announce.textContent = outcome === "done" ? `${item.title}: saved` : `${item.title}: ${text}`;
    if (outcome === "done") {
      item.bar.value = 100;
      item.percent.textContent = "100%";
      const name = element("span", "file-name", isRealFileName(text) ? text : "Saved to Downloads / Quorvane");
      item.detail.append(element("span", "done-mark", "Saved"), name);
      if (isRealFileName(text)) item.row.append(revealButton(text, this.reveal));
    } else {
      item.detail.append(element("span", "error-text", text));
    }
    this.onFinished();
  }
}

export function revealButton(filename, reveal) {
  const button = element("button", "quiet-button reveal");
  button.type = "button";
  button.append(icon("reveal", 15), element("span", "", "Show in Finder"));
  button.setAttribute("aria-label", `Show ${filename} in Finder`);
  button.addEventListener("click", () => reveal(filename));
  return button;
}
