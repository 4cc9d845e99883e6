// The downloads of this run. One request for the server's job list keeps
// every row up to date in place (about twice a second while one runs, every
// few seconds otherwise); a finished row moves into the history, a failed or
// cancelled one keeps its sentence and offers Retry. Running rows come first,
// then the ones waiting in line, then the ones that stopped. The section's
// head sums the list up right under the card ("3 downloading · 5 waiting"),
// and offers Cancel all and Retry failed over several rows. The list also
// tells when the history grew, in this window or another. A playlist's rows
// sit together under one line of their own (download_group.js).
import { api, offersSignIn } from "./api.js";
import { BulkAction } from "./bulk_action.js";
import { element, icon, thumbnail } from "./dom.js";
import { DownloadGroup, groupKey } from "./download_group.js";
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
  // `onHistory()` is called when the history has (or may have) new entries:
  // a download saved, here or in another window, and each first look;
  // `onActivity({ running, waiting, percent })` follows the work in progress;
  // `signIn` offers a browser's sign-in on a failure one can fix;
  // `onCancelAll(playlistId)` follows a Cancel all (null: the whole list's),
  // so that no more of it is added.
  constructor({ retry, onSaved, onFailed, onServer, onHistory, onActivity, announce, signIn, onCancelAll }) {
    this.section = document.getElementById("downloads");
    this.heading = document.getElementById("downloads-title");
    this.heading.tabIndex = -1;  // the focus lands here when the rows it was on have gone
    this.staleNote = document.getElementById("downloads-stale");
    this.list = document.getElementById("download-list");
    this.clearButton = document.getElementById("clear-finished");
    this.clearButton.addEventListener("click", () => this.clearFinished());
    this.retry = retry;
    this.onSaved = onSaved;
    this.onFailed = onFailed;
    this.onServer = onServer;
    this.onHistory = onHistory;
    this.onActivity = onActivity;
    this.announce = announce;
    this.signIn = signIn;
    this.onCancelAll = onCancelAll;
    this.rows = new Map();  // job id -> row
    this.groups = new Map();  // playlist id -> its group
    this.answering = true;
    this.timer = null;
    this.seen = new Set();  // job ids met in the job list
    this.looks = 0;  // the looks at the job list asked for so far
    this.looked = false;  // the list has been read since the page opened or the server came back
    this.savedCount = null;  // the list's count of saved downloads at the last look
    this.savedHere = false;  // a row was saved during this look
    this.latest = null;  // the row this page added last, for the summary
    this.summarySaid = "";
    this.openedAt = Date.now() / 1000;  // failures of jobs older than the page are not news
    this.buildHead();
  }

  // The summary beside the section's title (the counts, and the row added
  // last) and the buttons over several rows. The summary sits right under the
  // card, so the new row's state is in sight without moving the page.
  buildHead() {
    const head = this.heading.parentElement;
    this.summary = element("p", "downloads-summary");
    this.summary.id = "downloads-summary";
    this.heading.after(this.summary);
    const unfinished = () => this.ordered().filter((row) => !row.ended);
    const failed = () => this.ordered().filter((row) => row.ended && row.outcome === "error" && row.job.request?.url);
    const toHead = () => this.focusHead();
    this.cancelAll = new BulkAction({
      id: "cancel-all",
      label: "Cancel all",
      affected: unfinished,
      ask: (count) => `Cancel all ${count} downloads? What they fetched so far is removed.`,
      confirmLabel: (count) => `Cancel ${count} downloads`,
      keepLabel: "Keep downloading",
      act: (rows) => {
        this.onCancelAll?.(null);
        return this.cancelRows(rows);
      },
      after: toHead,
      usable: () => this.answering,
    });
    this.retryFailed = new BulkAction({
      id: "retry-failed",
      label: "Retry failed",
      affected: failed,
      ask: (count) => `Retry all ${count} failed downloads?`,
      confirmLabel: (count) => `Retry ${count} downloads`,
      keepLabel: "Not now",
      act: (rows) => this.retryRows(rows),
      after: toHead,
      usable: () => this.answering,
    });
    this.retryFailed.confirm.classList.remove("danger");
    this.clearButton.before(this.cancelAll.button, this.retryFailed.button);
    head.after(this.cancelAll.question, this.retryFailed.question);
  }

  // The section's title takes the focus, or the link field once the section has gone.
  focusHead() {
    if (this.section.hidden) document.getElementById("link").focus();
    else this.heading.focus();
  }

  // Rows for the jobs the server has: at start, and when it answers again.
  async restore() {
    await this.refresh();
  }

  // A new download the page asked for. `job`: { title, thumbnail, request,
  // playlist? }, `playlist` being { id, title, index, url }.
  track(jobId, job, replacing = null) {
    this.seen.add(jobId);
    if (this.rows.has(jobId)) {  // already adopted from the job list
      // The page's own record of its playlist, as it asked for it, stands.
      const adopted = this.rows.get(jobId);
      if (job.playlist && adopted.job.playlist?.id === job.playlist.id) adopted.job.playlist = job.playlist;
      if (replacing) {
        replacing.element.remove();
        this.rows.delete(replacing.jobId);
      }
      return;
    }
    const row = this.createRow(jobId, job);
    if (replacing && replacing.group === row.group) {
      replacing.element.replaceWith(row.element);
      this.rows.delete(replacing.jobId);
    } else {
      if (replacing) {
        replacing.element.remove();
        this.rows.delete(replacing.jobId);
      }
      this.place(row);
    }
    this.rows.set(jobId, row);
    this.latest = row;
    this.arrange();
    this.showSection();
    this.schedule(0);
  }

  // Brings the section's head (its summary) into sight when it is below the
  // window, never so far that `keep` (the link field) leaves the top.
  bringHeadIntoSight(keep) {
    const bottom = this.heading.parentElement.getBoundingClientRect().bottom;
    const room = window.innerHeight - 8;
    const by = Math.min(bottom - room, keep.getBoundingClientRect().top - 8);
    if (bottom > room && by > 0) window.scrollBy({ top: by, behavior: "auto" });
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
    let saved;
    const look = ++this.looks;
    try {
      const data = await api.jobs();
      items = Array.isArray(data.items) ? data.items.filter((item) => item && typeof item.id === "string") : [];
      saved = Number.isInteger(data.saved) ? data.saved : null;
    } catch {
      if (this.answering) {
        this.answering = false;
        this.looked = false;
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
    // The history is read after the first look, so that nothing saved before it is missed;
    // then again whenever a download was saved since, here or elsewhere, even one that has
    // already left the list.
    let historyChanged = !this.looked || (saved !== null && this.savedCount !== null && saved !== this.savedCount);
    if (saved !== null) this.savedCount = saved;
    const known = new Map(items.map((item) => [item.id, item]));
    for (const record of items) {
      if (this.rows.has(record.id) || this.seen.has(record.id)) continue;
      this.seen.add(record.id);
      // A finished one is in the history; one that finished since the last look is news there.
      if (record.status === "done") {
        historyChanged ||= this.looked;
        continue;
      }
      const title = String(record.title || record.url || "YouTube video");
      const thumbnail = typeof record.thumbnail === "string" ? record.thumbnail : "";
      // A retry names only what to save: the server knows the rest from this job.
      const row = this.createRow(record.id, {
        title,
        thumbnail,
        request: { url: record.url, mode: record.mode, quality: record.quality },
        playlist: playlistOf(record),
      });
      this.place(row);
      this.rows.set(record.id, row);
    }
    // A playlist's videos saved before this page looked count in its figure.
    for (const record of items) {
      const playlist = playlistOf(record);
      const group = playlist && this.groups.get(playlist.id);
      if (!group || record.status !== "done") continue;
      const key = groupKey(playlist, record);
      group.keys.add(key);
      group.saved.add(key);
    }

    for (const row of [...this.rows.values()]) {
      const record = known.get(row.jobId);
      // A row added after this look was asked for may be newer than its answer: not lost, not gone.
      if (!record && row.since >= look) continue;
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
    this.looked = true;
    if (historyChanged || this.savedHere) this.onHistory();
    this.savedHere = false;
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
      status: "", waiting: false, ended: false, outcome: "", state: "preparing", value: 0, createdAt: Infinity,
      since: this.looks,  // the last look asked for before the row was added
      group: job.playlist ? this.groupFor(job.playlist) : null,
    };
    row.group?.keys.add(groupKey(job.playlist, request));
    actions.append(this.cancelButton(row));
    this.name(row);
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
    this.name(row, row.waiting ? `waiting, ${ordinal(place)} in line` : STEPS[record.status]);
    if (record.status !== row.status) {
      row.status = record.status;
      if (STEPS[record.status]) this.announce(`${row.job.title}: ${STEPS[record.status]}`);
    }
  }

  // A row is named by its title and its state, for the focus that lands on it.
  name(row, state = row.state) {
    if (state) row.state = state;
    row.element.setAttribute("aria-label", `${row.job.title}, ${row.state}`);
  }

  // A finished download leaves this list for the history, once.
  finishSaved(row) {
    row.ended = true;
    row.group?.saved.add(groupKey(row.job.playlist, row.job.request));
    this.rows.delete(row.jobId);
    if (this.latest === row) this.latest = null;
    const hadFocus = row.element.contains(document.activeElement);
    const inGroup = row.group?.rows().some((other) => other !== row);
    row.element.remove();
    if (hadFocus) (inGroup ? row.group.heading : document.getElementById("history-title")).focus?.();
    this.announce(`Saved: ${row.job.title}`);
    this.savedHere = true;
    this.onSaved(row.job.title);
    this.showSection();
  }

  end(row, outcome, sentence, code = "", signIn = false) {
    row.ended = true;
    row.waiting = false;
    row.outcome = outcome;
    row.element.classList.remove("waiting");
    row.element.classList.add(outcome);
    this.name(row, outcome === "cancelled" ? "cancelled" : "failed");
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
  async retryRow(row, button = null, { focus = true } = {}) {
    if (button) button.disabled = true;
    try {
      // The server keeps a playlist's video in its list, folder and number, whichever page asks.
      const jobId = await this.retry(row.job.request);
      this.track(jobId, row.job, row);
      if (focus) this.focusRow(jobId);
    } catch (error) {
      if (button) button.disabled = !this.answering;
      row.detail.replaceChildren(element("span", "error-text", error.message));
      if (focus) (button ?? row.element).focus();
    }
  }

  // Every failed row again, in the list's order; each new row takes its old one's place.
  async retryRows(rows) {
    for (const row of rows) {
      if (this.rows.get(row.jobId) === row) await this.retryRow(row, null, { focus: false });
    }
  }

  // The waiting rows first, the last in line first, so that none of them
  // starts in the place a cancelled one leaves; then the running ones.
  async cancelRows(rows) {
    const waiting = rows.filter((row) => row.waiting).reverse();
    const running = rows.filter((row) => !row.waiting);
    const cancel = async (row) => {
      if (row.ended) return;
      const button = row.actions.querySelector("button");
      if (button) button.disabled = true;
      try {
        await api.cancel(row.jobId);
      } catch (error) {
        if (button) button.disabled = !this.answering;
        if (error.status !== 409 && error.status !== 404) row.detail.textContent = error.message;  // ended meanwhile
      }
    };
    for (const row of waiting) await cancel(row);
    await Promise.all(running.map(cancel));
    this.schedule(0);
  }

  // The server forgets the job too, so that it stays gone after a reload.
  removeButton(row) {
    const button = actionButton("Remove", `Remove ${row.job.title} from this list`);
    if (!row.lost) button.dataset.needsServer = "";
    button.addEventListener("click", async () => {
      const next = this.focusAfter(row, ".download-actions button:last-child");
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
      next();
    });
    return button;
  }

  // Where the focus goes once `row` has left: the same button of the row
  // after it (`selector`), or of the one before, else the row itself, else the
  // section's title, or the link field once the section has gone.
  // A row of a playlist's group stays within it: the group's line takes the
  // focus once its last row has gone.
  focusAfter(row, selector) {
    const rows = [...(row.element.parentElement ?? this.list).children];
    const at = rows.indexOf(row.element);
    const neighbour = rows[at + 1] ?? rows[at - 1];
    return () => {
      const target = neighbour?.isConnected ? (neighbour.querySelector(selector) ?? neighbour) : null;
      if (target) target.focus();
      else if (row.group?.element.isConnected) row.group.heading.focus();
      else this.focusHead();
    };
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
    this.focusHead();
  }

  // A row that leaves while it holds the focus hands it on, never to the page's body.
  forget(row) {
    const hadFocus = row.element.contains(document.activeElement);
    const next = hadFocus ? this.focusAfter(row, ".download-actions button") : null;
    this.rows.delete(row.jobId);
    if (this.latest === row) this.latest = null;
    row.element.remove();
    this.showSection();
    next?.();
  }

  // While the server does not answer, the rows show their last known state
  // as such: dimmed figures, and no button that needs the server.
  setStale(stale) {
    this.section.classList.toggle("stale", stale);
    this.staleNote.hidden = !stale;
    const focused = document.activeElement;
    for (const button of this.section.querySelectorAll("button[data-needs-server]")) {
      // A disabled button drops the focus: its row (named) or the section's title keeps it.
      if (stale && button === focused) (button.closest(".download") ?? this.heading).focus();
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
  ordered() {
    const group = (row) => (row.ended ? 2 : row.waiting ? 1 : 0);
    return [...this.rows.values()].sort((a, b) => group(a) - group(b) || a.createdAt - b.createdAt);
  }

  // A playlist's group stands where its first row would, its rows in the same order within it.
  arrange() {
    const ordered = this.ordered();
    const top = [];
    for (const row of ordered) {
      const item = row.group ? row.group.element : row.element;
      if (!top.includes(item)) top.push(item);
    }
    for (const group of this.groups.values()) if (!top.includes(group.element) && group.alive()) top.push(group.element);
    placeIn(this.list, top);
    for (const group of this.groups.values()) {
      placeIn(group.list, ordered.filter((row) => row.group === group).map((row) => row.element));
    }
  }

  // The group of `playlist`'s rows, made at its first.
  groupFor(playlist) {
    let group = this.groups.get(playlist.id);
    if (group) return group;
    group = new DownloadGroup(playlist, {
      rows: () => [...this.rows.values()].filter((row) => row.group === group),
      cancel: (rows) => {
        this.onCancelAll?.(playlist.id);
        return this.cancelRows(rows);
      },
      retry: (rows) => this.retryRows(rows),
      usable: () => this.answering,
      focusAway: () => this.focusHead(),
    });
    this.groups.set(playlist.id, group);
    return group;
  }

  // The videos of `playlist` that wait for room in the queue to be added: the group counts them.
  setToAdd(playlist, count) {
    const group = count > 0 ? this.groupFor(playlist) : this.groups.get(playlist.id);
    if (!group) return;
    group.toAdd = count;
    this.arrange();
    this.showSection();
  }

  // A new row goes into its playlist's group, else at the list's end.
  place(row) {
    if (!row.group) return this.list.append(row.element);
    row.group.list.append(row.element);
    if (!row.group.element.isConnected) this.list.append(row.group.element);
  }

  // Groups with nothing left in them go; the others' figures follow their rows.
  updateGroups() {
    for (const group of [...this.groups.values()]) {
      if (group.alive()) {
        group.update();
        continue;
      }
      const hadFocus = group.element.contains(document.activeElement);
      group.element.remove();
      this.groups.delete(group.id);
      if (hadFocus) this.focusHead();
    }
  }

  showSection() {
    const hadFocus = this.section.contains(document.activeElement);
    this.updateGroups();
    this.section.hidden = this.list.children.length === 0;
    const rows = [...this.rows.values()];
    const active = rows.some((row) => !row.ended);
    this.heading.textContent = active ? "Downloading" : "Not finished";
    const clearHadFocus = document.activeElement === this.clearButton;
    this.clearButton.hidden = !rows.some((row) => row.ended);
    this.cancelAll.show(rows.filter((row) => !row.ended).length);
    this.retryFailed.show(rows.filter((row) => row.ended && row.outcome === "error" && row.job.request?.url).length);
    this.showSummary(rows);
    if ((hadFocus && this.section.hidden) || (clearHadFocus && this.clearButton.hidden)) this.focusHead();
  }

  // "3 downloading · 5 waiting · 1 failed · Added last: Title, waiting, 5th in line".
  showSummary(rows) {
    const count = (test) => rows.filter(test).length;
    const running = count((row) => !row.ended && !row.waiting);
    const waiting = count((row) => row.waiting);
    const failed = count((row) => row.outcome === "error");
    const cancelled = count((row) => row.outcome === "cancelled");
    const parts = [];
    if (running) parts.push(`${running} downloading`);
    if (waiting) parts.push(`${waiting} waiting`);
    if (failed) parts.push(`${failed} failed`);
    if (cancelled) parts.push(`${cancelled} cancelled`);
    const latest = this.latest && this.rows.get(this.latest.jobId) === this.latest ? this.latest : null;
    // Written again only when it says something new: the list is read twice a second.
    const said = JSON.stringify([parts, latest?.job.title, latest?.state]);
    if (said === this.summarySaid) return;
    this.summarySaid = said;
    this.summary.replaceChildren(parts.join(" · "));
    if (latest) {
      this.summary.append(parts.length ? " · Added last: " : "Added last: ", element("bdi", "", latest.job.title),
        `, ${latest.state}`);
    }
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

// The playlist a job belongs to, as the job list tells it, or null.
function playlistOf(record) {
  const playlist = record.playlist;
  if (!playlist || typeof playlist.id !== "string" || !playlist.id) return null;
  return {
    id: playlist.id,
    title: String(playlist.title ?? ""),
    index: Number.isInteger(playlist.index) ? playlist.index : 0,
    url: `https://www.youtube.com/playlist?list=${encodeURIComponent(playlist.id)}`,
  };
}

// Puts `elements` in `list` in that order, moving only those out of place;
// a moved one keeps the focus it had.
function placeIn(list, elements) {
  elements.forEach((node, index) => {
    if (list.children[index] === node) return;
    const focused = node.contains(document.activeElement) ? document.activeElement : null;
    list.insertBefore(node, list.children[index] ?? null);
    focused?.focus();
  });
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
