// The downloads of this run. One request for the server's job list keeps
// every row up to date in place (about twice a second while one runs, every
// few seconds otherwise); a finished row moves into the history, a failed or
// cancelled one keeps its sentence and offers Retry.
import { api } from "./api.js";
import { element, icon, thumbnail } from "./dom.js";
import { formatBytes, qualityLabel } from "./format.js";
import { REVEAL_ICON, REVEAL_LABEL } from "./platform.js";

const ACTIVE_POLL_MS = 500;
const IDLE_POLL_MS = 5000;
const OFFLINE_POLL_MS = 2000;
const LOST = "This download was interrupted when Quorvane stopped. Retry continues where it left off.";
const STEPS = { queued: "waiting to start", downloading: "downloading", processing: "finishing" };

export class Downloads {
  // `retry(request)` starts a download and returns its job id; `onSaved(title)`
  // and `onFailed(title, sentence, code)` follow an ended one; `onServer(answering)` follows the server's state;
  // `onActivity({ running, percent })` follows the work in progress.
  constructor({ retry, onSaved, onFailed, onServer, onActivity, announce }) {
    this.section = document.getElementById("downloads");
    this.list = document.getElementById("download-list");
    this.retry = retry;
    this.onSaved = onSaved;
    this.onFailed = onFailed;
    this.onServer = onServer;
    this.onActivity = onActivity;
    this.announce = announce;
    this.rows = new Map();  // job id -> row
    this.answering = true;
    this.timer = null;
    this.seen = new Set();  // job ids met in the job list
    this.openedAt = Date.now() / 1000;  // failures of jobs older than the page are not news
  }

  // Rows for the jobs the server has: at start, and when it answers again.
  async restore() {
    await this.refresh();
  }

  // A new download the page asked for. `job`: { title, thumbnail, request }.
  track(jobId, job, replacing = null) {
    this.seen.add(jobId);
    if (this.rows.has(jobId)) {  // already adopted from the job list
      if (replacing) {
        replacing.element.remove();
        this.rows.delete(replacing.jobId);
      }
      return;
    }
    const row = this.createRow(jobId, job);
    if (replacing) {
      replacing.element.replaceWith(row.element);
      this.rows.delete(replacing.jobId);
    } else {
      this.list.prepend(row.element);
    }
    this.rows.set(jobId, row);
    this.showSection();
    const still = window.matchMedia("(prefers-reduced-motion: reduce)").matches;
    row.element.scrollIntoView({ block: "nearest", behavior: still ? "auto" : "smooth" });
    this.schedule(0);
  }

  // True while a download of the same link, mode and quality has not ended.
  isRunning(request) {
    for (const row of this.rows.values()) {
      const asked = row.job.request;
      if (!row.ended && asked.url === request.url && asked.mode === request.mode && asked.quality === request.quality) {
        return true;
      }
    }
    return false;
  }

  schedule(delay) {
    clearTimeout(this.timer);
    this.timer = setTimeout(() => this.refresh(), delay);
  }

  // Jobs the page did not start (another window, the API, an earlier page) are adopted too.
  async refresh() {
    let items;
    try {
      const data = await api.jobs();
      items = Array.isArray(data.items) ? data.items.filter((item) => item && typeof item.id === "string") : [];
    } catch {
      if (this.answering) {
        this.answering = false;
        this.onServer(false);
      }
      return this.schedule(OFFLINE_POLL_MS);
    }
    if (!this.answering) {
      this.answering = true;
      this.onServer(true);
    }
    const known = new Map(items.map((item) => [item.id, item]));
    // Oldest first, so that the newest ends on top. Finished ones are in the history already.
    for (const record of items.slice().reverse()) {
      if (this.rows.has(record.id) || this.seen.has(record.id) || record.status === "done") continue;
      this.seen.add(record.id);
      const title = String(record.title || record.url || "YouTube video");
      const row = this.createRow(record.id, {
        title,
        thumbnail: "",
        request: { url: record.url, mode: record.mode, quality: record.quality, metadata: { title: record.title ?? "" } },
      });
      row.createdAt = Number(record.createdAt) || 0;
      this.list.prepend(row.element);
      this.rows.set(record.id, row);
    }

    for (const row of [...this.rows.values()]) {
      if (row.ended) continue;
      const record = known.get(row.jobId);
      if (!record) this.end(row, "error", LOST);  // the server was started again
      else this.update(row, record);
    }
    this.showSection();
    this.reportActivity();
    const active = [...this.rows.values()].some((row) => !row.ended);
    this.schedule(active ? ACTIVE_POLL_MS : IDLE_POLL_MS);
  }

  createRow(jobId, job) {
    const { request } = job;
    const element_ = element("li", "download");
    const info = element("div", "download-info");
    const title = element("p", "download-title", job.title);
    title.title = job.title;
    title.dir = "auto";
    const kind = element("span", "tag", `${request.mode === "audio" ? "MP3" : "MP4"} · ${qualityLabel(request.mode, request.quality)}`);
    const bar = element("progress", "bar");
    bar.max = 100;
    bar.value = 0;
    bar.setAttribute("aria-label", `Progress of ${job.title}`);
    const percent = element("span", "percent", "0%");
    percent.setAttribute("aria-hidden", "true");
    const detail = element("p", "download-detail", "Preparing download");
    const line = element("div", "progress-line");
    line.append(bar, percent);
    info.append(title, kind, line, detail);
    const actions = element("div", "download-actions");
    element_.append(thumbnail(job.thumbnail, "download-thumb", 96, 54), info, actions);
    const row = { jobId, job, element: element_, bar, percent, detail, actions, status: "", ended: false, value: 0 };
    actions.append(this.cancelButton(row));
    return row;
  }

  update(row, record) {
    const percent = Math.max(0, Math.min(100, Number(record.percent) || 0));
    row.value = percent;
    row.bar.value = percent;
    row.percent.textContent = `${Math.floor(percent)}%`;
    if (record.status === "done") return this.finishSaved(row);
    if (record.status === "error") return this.end(row, "error", String(record.error ?? ""), String(record.code ?? ""));
    if (record.status === "cancelled") return this.end(row, "cancelled", String(record.detail ?? "Download cancelled"));
    row.detail.textContent = describe(record);
    if (record.status !== row.status) {
      row.status = record.status;
      if (STEPS[record.status]) this.announce(`${row.job.title}: ${STEPS[record.status]}`);
    }
  }

  // A finished download leaves this list for the history, once.
  finishSaved(row) {
    row.ended = true;
    this.rows.delete(row.jobId);
    const hadFocus = row.element.contains(document.activeElement);
    row.element.remove();
    if (hadFocus) document.getElementById("history-title").focus?.();
    this.announce(`Saved: ${row.job.title}`);
    this.onSaved(row.job.title);
    this.showSection();
  }

  end(row, outcome, sentence, code = "") {
    row.ended = true;
    row.element.classList.add(outcome);
    row.detail.replaceChildren(element("span", "error-text", sentence));
    const hadFocus = row.actions.contains(document.activeElement);
    row.actions.replaceChildren();
    if (row.job.request?.url) row.actions.append(this.retryButton(row));
    row.actions.append(this.removeButton(row));
    if (hadFocus) row.actions.firstChild.focus();
    this.announce(`${row.job.title}: ${sentence}`);
    if (outcome === "error" && (row.createdAt ?? Infinity) >= this.openedAt) this.onFailed(row.job.title, sentence, code);
  }

  cancelButton(row) {
    const button = actionButton("Cancel", `Cancel download of ${row.job.title}`);
    button.addEventListener("click", async () => {
      button.disabled = true;
      try {
        await api.cancel(row.jobId);
        this.schedule(0);
      } catch (error) {
        button.disabled = false;
        row.detail.textContent = error.message;
      }
    });
    return button;
  }

  retryButton(row) {
    const button = actionButton("Retry", `Retry download of ${row.job.title}`);
    button.addEventListener("click", async () => {
      button.disabled = true;
      try {
        const jobId = await this.retry(row.job.request);
        this.track(jobId, row.job, row);
        this.rows.get(jobId)?.actions.firstChild?.focus();
      } catch (error) {
        button.disabled = false;
        row.detail.replaceChildren(element("span", "error-text", error.message));
      }
    });
    return button;
  }

  removeButton(row) {
    const button = actionButton("Remove", `Remove ${row.job.title} from this list`);
    button.addEventListener("click", () => {
      this.rows.delete(row.jobId);
      row.element.remove();
      this.showSection();
      document.getElementById("link").focus();
    });
    return button;
  }

  showSection() {
    this.section.hidden = this.list.children.length === 0;
  }

  reportActivity() {
    const running = [...this.rows.values()].filter((row) => !row.ended);
    const percent = running.length ? running.reduce((sum, row) => sum + row.value, 0) / running.length : 0;
    this.onActivity({ running: running.length, percent });
  }
}

// The row's line under the bar: bytes when known, then the server's detail.
function describe(record) {
  const detail = String(record.detail ?? "");
  const done = record.downloadedBytes;
  const total = record.totalBytes;
  if (record.status === "downloading" && typeof done === "number" && typeof total === "number" && total > 0) {
    return `${formatBytes(done)} of ${formatBytes(total)} · ${detail}`;
  }
  return detail;
}

function actionButton(text, label) {
  const button = element("button", "quiet-button", text);
  button.type = "button";
  button.setAttribute("aria-label", label);
  return button;
}

// "Show in Finder" (or "Show in folder"), named for its file to screen readers.
export function revealButton(filename, reveal) {
  const button = element("button", "quiet-button reveal");
  button.type = "button";
  button.append(icon(REVEAL_ICON, 15), element("span", "", REVEAL_LABEL), element("span", "visually-hidden", `: ${filename}`));
  button.addEventListener("click", () => reveal(filename, button));
  return button;
}
