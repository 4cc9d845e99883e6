// The downloads of this run. One request for the server's job list keeps
// every row up to date in place (about twice a second while one runs, every
// few seconds otherwise); a finished row moves into the history, a failed or
// cancelled one keeps its sentence and offers Retry. Running rows come first,
// then the ones waiting in line, then the ones that stopped.
import { api, offersSignIn } from "./api.js";
import { element, icon, thumbnail } from "./dom.js";
import { formatBytes, ordinal, qualityLabel } from "./format.js";
import { REVEAL_ICON, REVEAL_LABEL } from "./platform.js";

const ACTIVE_POLL_MS = 500;
const IDLE_POLL_MS = 5000;
const OFFLINE_POLL_MS = 2000;
// The server lists what it was doing as interrupted with these words; this
// is for a row it does not list at all (its list of jobs was lost too).
const LOST = "Quorvane stopped before this download finished. Retry to continue where it left off.";
const STEPS = { queued: "waiting to start", downloading: "downloading", processing: "finishing" };

export class Downloads {
  // `retry(request)` starts a download and returns its job id; `onSaved(title)`
  // and `onFailed(title, sentence, code)` follow an ended one; `onServer(answering)` follows the server's state;
  // `onActivity({ running, waiting, percent })` follows the work in progress;
  // `signIn` offers a browser's sign-in on a failure one can fix.
  constructor({ retry, onSaved, onFailed, onServer, onActivity, announce, signIn }) {
    this.section = document.getElementById("downloads");
    this.heading = document.getElementById("downloads-title");
    this.staleNote = document.getElementById("downloads-stale");
    this.list = document.getElementById("download-list");
    this.clearButton = document.getElementById("clear-finished");
    this.clearButton.addEventListener("click", () => this.clearFinished());
    this.retry = retry;
    this.onSaved = onSaved;
    this.onFailed = onFailed;
    this.onServer = onServer;
    this.onActivity = onActivity;
    this.announce = announce;
    this.signIn = signIn;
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
      this.list.append(row.element);
    }
    this.rows.set(jobId, row);
    this.arrange();
    this.showSection();
    const still = window.matchMedia("(prefers-reduced-motion: reduce)").matches;
    row.element.scrollIntoView({ block: "nearest", behavior: still ? "auto" : "smooth" });
    this.schedule(0);
  }

  // Puts keyboard focus on the job's row, so that the next Tab reaches its
  // buttons; false when the row is gone (already saved).
  focusRow(jobId) {
    const row = this.rows.get(jobId);
    if (!row) return false;
    row.element.focus();
    return true;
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
        this.setStale(true);
        this.onServer(false);
      }
      return this.schedule(OFFLINE_POLL_MS);
    }
    if (!this.answering) {
      this.answering = true;
      this.setStale(false);
      this.onServer(true);
    }
    const known = new Map(items.map((item) => [item.id, item]));
    // Finished ones are in the history already.
    for (const record of items) {
      if (this.rows.has(record.id) || this.seen.has(record.id) || record.status === "done") continue;
      this.seen.add(record.id);
      const title = String(record.title || record.url || "YouTube video");
      const thumbnail = typeof record.thumbnail === "string" ? record.thumbnail : "";
      // A retry names only what to save: the server knows the rest from this job.
      const row = this.createRow(record.id, {
        title,
        thumbnail,
        request: { url: record.url, mode: record.mode, quality: record.quality },
      });
      this.list.append(row.element);
      this.rows.set(record.id, row);
    }

    for (const row of [...this.rows.values()]) {
      const record = known.get(row.jobId);
      if (row.ended) {
        // Removed in another window, or replaced by its retry: gone here too.
        if (!record && !row.lost) this.forget(row);
        continue;
      }
      if (!record) {  // the server was started again
        row.lost = true;
        this.end(row, "error", LOST);
      } else {
        this.update(row, record, Number.isInteger(record.placeInLine) ? record.placeInLine : undefined);
      }
    }
    this.arrange();
    this.showSection();
    this.reportActivity();
    const active = [...this.rows.values()].some((row) => !row.ended);
    this.schedule(active ? ACTIVE_POLL_MS : IDLE_POLL_MS);
  }

  createRow(jobId, job) {
    const { request } = job;
    const element_ = element("li", "download");
    element_.tabIndex = -1;  // focus lands here after Download and Retry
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
    const row = {
      jobId, job, element: element_, bar, percent, detail, actions,
      status: "", waiting: false, ended: false, value: 0, createdAt: Infinity,
    };
    actions.append(this.cancelButton(row));
    return row;
  }

  // `place`: the job's place in line while it waits for a free place.
  update(row, record, place) {
    row.createdAt = Number(record.createdAt) || row.createdAt;
    // The server never lowers a job's figure; neither does the row, whatever the order of answers.
    row.value = Math.max(row.value, Math.min(100, Number(record.percent) || 0));
    row.bar.value = row.value;
    row.percent.textContent = `${Math.floor(row.value)}%`;
    if (record.status === "done") return this.finishSaved(row);
    if (record.status === "error") {
      return this.end(row, "error", String(record.error ?? ""), String(record.code ?? ""), offersSignIn(record));
    }
    if (record.status === "cancelled") return this.end(row, "cancelled", String(record.detail ?? "Download cancelled"));
    row.waiting = place !== undefined;
    row.element.classList.toggle("waiting", row.waiting);
    row.detail.textContent = row.waiting ? `Waiting · ${ordinal(place)} in line` : describe(record);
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

  end(row, outcome, sentence, code = "", signIn = false) {
    row.ended = true;
    row.waiting = false;
    row.element.classList.remove("waiting");
    row.element.classList.add(outcome);
    // A cancel is the person's own choice: said plainly, not as a fault.
    row.detail.replaceChildren(element("span", outcome === "cancelled" ? "note-text" : "error-text", sentence));
    // The Cancel button loses focus while its request runs (it is disabled):
    // Retry takes it over, unless the person has gone on elsewhere.
    const nowhere = !document.activeElement || document.activeElement === document.body;
    const hadFocus = row.actions.contains(document.activeElement) || (row.cancelling && nowhere);
    row.actions.replaceChildren();
    if (row.job.request?.url) row.actions.append(this.retryButton(row));
    row.actions.append(this.removeButton(row));
    if (signIn && row.job.request?.url && this.signIn) {
      const offer = element("div", "sign-in-offer");
      row.actions.insertBefore(offer, row.actions.lastChild);  // between Retry and Remove
      this.signIn.offer(offer, () => this.retryRow(row), row.job.title);
    }
    if (hadFocus) row.actions.firstChild.focus();
    this.announce(`${row.job.title}: ${sentence}`);
    if (outcome === "error" && row.createdAt >= this.openedAt) this.onFailed(row.job.title, sentence, code);
  }

  cancelButton(row) {
    const button = actionButton("Cancel", `Cancel download of ${row.job.title}`);
    button.dataset.needsServer = "";
    button.addEventListener("click", async () => {
      row.cancelling = true;
      button.disabled = true;
      try {
        await api.cancel(row.jobId);
        this.schedule(0);
      } catch (error) {
        row.cancelling = false;
        button.disabled = !this.answering;
        row.detail.textContent = error.message;
        button.focus();
      }
    });
    return button;
  }

  retryButton(row) {
    const button = actionButton("Retry", `Retry download of ${row.job.title}`);
    button.dataset.needsServer = "";
    button.disabled = !this.answering;
    button.addEventListener("click", () => this.retryRow(row, button));
    return button;
  }

  // Starts the row's download again (as it was asked: link, mode, quality);
  // the new job's row takes its place and the focus.
  async retryRow(row, button = null) {
    if (button) button.disabled = true;
    try {
      const jobId = await this.retry(row.job.request);
      this.track(jobId, row.job, row);
      this.focusRow(jobId);
    } catch (error) {
      if (button) button.disabled = !this.answering;
      row.detail.replaceChildren(element("span", "error-text", error.message));
      (button ?? row.element).focus();
    }
  }

  // The server forgets the job too, so that it stays gone after a reload.
  removeButton(row) {
    const button = actionButton("Remove", `Remove ${row.job.title} from this list`);
    button.addEventListener("click", async () => {
      if (!row.lost) {
        button.disabled = true;
        try {
          await api.removeJob(row.jobId);
        } catch (error) {
          if (error.status !== 404) {  // 404: already gone
            button.disabled = false;
            row.detail.replaceChildren(element("span", "error-text", error.message));
            button.focus();
            return;
          }
        }
      }
      this.forget(row);
      document.getElementById("link").focus();
    });
    return button;
  }

  // Every row that has ended leaves the list, here and on the server.
  async clearFinished() {
    this.clearButton.disabled = true;
    try {
      await api.clearFinished();
    } catch (error) {
      this.clearButton.disabled = false;
      this.announce(error.message);
      return;
    }
    this.clearButton.disabled = false;
    for (const row of [...this.rows.values()]) if (row.ended) this.forget(row);
    document.getElementById("link").focus();
  }

  forget(row) {
    this.rows.delete(row.jobId);
    row.element.remove();
    this.showSection();
  }

  // While the server does not answer, the rows show their last known state
  // as such: dimmed figures, and no button that needs the server.
  setStale(stale) {
    this.section.classList.toggle("stale", stale);
    this.staleNote.hidden = !stale;
    for (const button of this.section.querySelectorAll("button[data-needs-server]")) {
      if (stale) {
        button.dataset.wasEnabled = String(!button.disabled);
        button.disabled = true;
      } else if (button.dataset.wasEnabled !== undefined) {
        button.disabled = button.dataset.wasEnabled !== "true";
        delete button.dataset.wasEnabled;
      }
    }
  }

  // Running rows first, then waiting ones in their order in line, then the
  // ones that stopped; each group oldest first. Only rows out of place move,
  // and a moved row keeps the focus it had.
  arrange() {
    const group = (row) => (row.ended ? 2 : row.waiting ? 1 : 0);
    const order = [...this.rows.values()].sort((a, b) => group(a) - group(b) || a.createdAt - b.createdAt);
    order.forEach((row, index) => {
      if (this.list.children[index] === row.element) return;
      const focused = row.element.contains(document.activeElement) ? document.activeElement : null;
      this.list.insertBefore(row.element, this.list.children[index] ?? null);
      focused?.focus();
    });
  }

  showSection() {
    this.section.hidden = this.list.children.length === 0;
    const rows = [...this.rows.values()];
    const active = rows.some((row) => !row.ended);
    this.heading.textContent = active ? "Downloading" : "Not finished";
    this.clearButton.hidden = !rows.some((row) => row.ended);
  }

  // The figure of the page's title: running jobs only, waiting ones apart.
  reportActivity() {
    const unfinished = [...this.rows.values()].filter((row) => !row.ended);
    const running = unfinished.filter((row) => !row.waiting);
    const percent = running.length ? running.reduce((sum, row) => sum + row.value, 0) / running.length : 0;
    this.onActivity({ running: running.length, waiting: unfinished.length - running.length, percent });
  }
}

// The row's line under the bar: bytes when known, then the server's detail.
function describe(record) {
  const detail = String(record.detail ?? "");
  const done = record.downloadedBytes;
  const total = record.totalBytes;
  if (record.status !== "downloading" || typeof done !== "number" || done <= 0) return detail;
  const bytes = typeof total === "number" && total >= done ? `${formatBytes(done)} of ${formatBytes(total)}` : formatBytes(done);
  return `${bytes} · ${detail}`;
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
