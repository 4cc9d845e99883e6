// The downloads of this run: one row each, polled about twice a second until
// the job has ended. A running row can be cancelled, a failed or cancelled
// one tried again, and finished ones cleared from the list.
import { ApiError, api } from "./api.js";
import { element, icon, thumbnail } from "./dom.js";
import { isRealFileName, qualityLabel } from "./format.js";

const POLL_MS = 500;
const LOST = "This download was interrupted when Quorvane stopped. Start it again to continue where it left off.";
const RECONNECTING = "Waiting for Quorvane to answer…";

export class Downloads {
  // `retry(request)` starts a download again and returns its job id.
  constructor({ onFinished, reveal, retry }) {
    this.section = document.getElementById("downloads");
    this.list = document.getElementById("download-list");
    this.clearButton = document.getElementById("clear-finished");
    this.onFinished = onFinished;
    this.reveal = reveal;
    this.retry = retry;
    this.clearButton.addEventListener("click", () => this.clearFinished());
  }

  // `job`: { title, thumbnail, request: { url, mode, quality, metadata } }.
  track(jobId, job, { scroll = true, before = null } = {}) {
    const { request } = job;
    const row = element("li", "download");
    const info = element("div", "download-info");
    const title = element("p", "download-title", job.title);
    title.title = job.title;
    const kind = element("span", "tag", `${request.mode === "audio" ? "MP3" : "MP4"} · ${qualityLabel(request.mode, request.quality)}`);
    const bar = element("progress", "bar");
    bar.max = 100;
    bar.value = 0;
    bar.setAttribute("aria-label", `Progress of ${job.title}`);
    const percent = element("span", "percent", "0%");
    const detail = element("p", "download-detail", "Preparing download");
    // Screen readers hear each change of step, not every speed figure.
    const announce = element("span", "visually-hidden");
    announce.setAttribute("aria-live", "polite");
    const line = element("div", "progress-line");
    line.append(bar, percent);
    info.append(title, kind, line, detail, announce);
    const actions = element("div", "download-actions");
    row.append(thumbnail(job.thumbnail, "download-thumb", 96, 54), info, actions);
    if (before) before.replaceWith(row);
    else this.list.prepend(row);
    this.section.hidden = false;
    if (scroll) {
      const still = window.matchMedia("(prefers-reduced-motion: reduce)").matches;
      row.scrollIntoView({ block: "nearest", behavior: still ? "auto" : "smooth" });
    }
    const item = { jobId, job, row, bar, percent, detail, announce, actions, title: job.title, status: "", failures: 0 };
    actions.append(this.cancelButton(item));
    this.poll(item);
  }

  // Rows for the jobs this run already has, after the page was loaded again.
  async restore() {
    let data;
    try {
      data = await api.jobs();
    } catch {
      return;
    }
    const items = Array.isArray(data.items) ? data.items : [];
    for (const record of items.slice().reverse()) {  // oldest first, so the newest ends on top
      if (!record || typeof record.id !== "string") continue;
      const title = String(record.title || record.url || "YouTube video");
      this.track(record.id, {
        title,
        thumbnail: "",
        request: { url: record.url, mode: record.mode, quality: record.quality, metadata: { title: record.title ?? "" } },
      }, { scroll: false });
    }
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
      if (item.failures > 120) return this.finish(item, "error", LOST);
      return setTimeout(() => this.poll(item), POLL_MS * Math.min(4, item.failures));
    }
    const percent = Math.max(0, Math.min(100, Number(record.percent) || 0));
    item.bar.value = percent;
    item.percent.textContent = `${Math.floor(percent)}%`;
    if (record.status === "done") return this.finish(item, "done", record.filename);
    if (record.status === "error") return this.finish(item, "error", record.error);
    if (record.status === "cancelled") return this.finish(item, "cancelled", record.detail);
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
    item.actions.replaceChildren();
    item.announce.textContent = outcome === "done" ? `${item.title}: saved` : `${item.title}: ${text}`;
    if (outcome === "done") {
      item.bar.value = 100;
      item.percent.textContent = "100%";
      const name = element("span", "file-name", isRealFileName(text) ? text : "Saved to Downloads / Quorvane");
      item.detail.append(element("span", "done-mark", "Saved"), name);
      if (isRealFileName(text)) item.actions.append(revealButton(text, this.reveal));
      this.clearButton.hidden = false;
    } else {
      item.detail.append(element("span", outcome === "error" ? "error-text" : "", text));
      if (item.job.request?.url) item.actions.append(this.retryButton(item));
    }
    this.onFinished();
  }

  cancelButton(item) {
    const button = actionButton("Cancel", `Cancel the download of ${item.title}`);
    button.addEventListener("click", async () => {
      button.disabled = true;
      try {
        await api.cancel(item.jobId);
      } catch (error) {
        button.disabled = false;
        item.detail.textContent = error.message;
      }
    });
    return button;
  }

  retryButton(item) {
    const button = actionButton("Retry", `Try the download of ${item.title} again`);
    button.addEventListener("click", async () => {
      button.disabled = true;
      try {
        const jobId = await this.retry(item.job.request);
        this.track(jobId, item.job, { before: item.row });
      } catch (error) {
        button.disabled = false;
        item.detail.replaceChildren(element("span", "error-text", error.message));
      }
    });
    return button;
  }

  // Finished rows leave this list; the history keeps them.
  clearFinished() {
    for (const row of [...this.list.querySelectorAll(".download.done")]) row.remove();
    this.clearButton.hidden = true;
    this.section.hidden = this.list.children.length === 0;
  }
}

function actionButton(text, label) {
  const button = element("button", "quiet-button", text);
  button.type = "button";
  button.setAttribute("aria-label", label);
  return button;
}

export function revealButton(filename, reveal) {
  const button = element("button", "quiet-button reveal");
  button.type = "button";
  button.append(icon("reveal", 15), element("span", "", "Show in Finder"));
  button.setAttribute("aria-label", `Show ${filename} in Finder`);
  button.addEventListener("click", () => reveal(filename));
  return button;
}
