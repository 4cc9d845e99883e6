// A playlist's rows in the downloads list: one line over them with the
// playlist's title, its own figure ("7 of 24 saved · 1 failed"), a bar for
// the whole of it, and Cancel all and Retry failed for its rows alone.
import { BulkAction } from "./bulk_action.js";
import { element } from "./dom.js";

let groupsMade = 0;

// Which video of the list, in which mode and quality: a retry is the same one
// again, so that the figure counts each video once.
export function groupKey(playlist, request) {
  return `${playlist.index}|${request.mode}|${request.quality}`;
}

export class DownloadGroup {
  // `rows()` lists the group's rows, `cancel(rows)` and `retry(rows)` act on
  // some of them, `focusAway()` places the focus once the group has gone.
  constructor(playlist, { rows, cancel, retry, usable, focusAway }) {
    const n = ++groupsMade;
    this.id = playlist.id;
    this.title = String(playlist.title || "Playlist");
    this.rows = rows;
    this.focusAway = focusAway;
    this.keys = new Set();  // every video asked for in this group
    this.saved = new Set();  // the ones saved, which have left the rows for the history
    this.toAdd = 0;  // the ones that wait for room in the queue to be added
    this.said = "";

    this.element = element("li", "download-group");
    const head = element("div", "group-head");
    this.heading = element("h3", "group-title", this.title);
    this.heading.id = `group-${n}-title`;
    this.heading.dir = "auto";
    this.heading.tabIndex = -1;  // the focus lands here once the rows it was on have gone
    this.figure = element("p", "group-figure");
    this.figure.id = `group-${n}-figure`;
    this.bar = element("progress", "bar group-bar");
    this.bar.max = 100;
    this.bar.value = 0;
    this.bar.setAttribute("aria-label", `Progress of the playlist ${this.title}`);
    this.bar.setAttribute("aria-describedby", this.figure.id);
    const toHeading = () => this.focusHeading();
    const unfinished = () => this.rows().filter((row) => !row.ended);
    const failed = () => this.rows().filter((row) => row.ended && row.outcome === "error" && row.job.request?.url);
    this.cancelAll = new BulkAction({
      id: `group-${n}-cancel-all`,
      label: "Cancel all",
      affected: unfinished,
      ask: (count) => `Cancel the ${count} downloads of this playlist still under way? What they fetched so far is removed.`,
      confirmLabel: (count) => `Cancel ${count} downloads`,
      keepLabel: "Keep downloading",
      act: (list) => cancel(list),
      after: toHeading,
      usable,
    });
    this.retryFailed = new BulkAction({
      id: `group-${n}-retry-failed`,
      label: "Retry failed",
      affected: failed,
      ask: (count) => `Retry the ${count} failed downloads of this playlist?`,
      confirmLabel: (count) => `Retry ${count} downloads`,
      keepLabel: "Not now",
      act: (list) => retry(list),
      after: toHeading,
      usable,
    });
    this.retryFailed.confirm.classList.remove("danger");
    // The visible words first, then whose: "Cancel all downloads of Road trip".
    this.cancelAll.button.setAttribute("aria-label", `Cancel all downloads of ${this.title}`);
    this.retryFailed.button.setAttribute("aria-label", `Retry failed downloads of ${this.title}`);
    const buttons = element("div", "group-actions");
    buttons.append(this.cancelAll.button, this.retryFailed.button);
    const line = element("div", "progress-line");
    line.append(this.bar);
    const info = element("div", "group-info");
    info.append(this.heading, this.figure, line);
    head.append(info, buttons);
    this.list = element("ul", "download-list group-list");
    this.list.setAttribute("aria-label", `Videos of ${this.title}`);
    this.element.append(head, this.cancelAll.question, this.retryFailed.question, this.list);
  }

  focusHeading() {
    if (this.element.isConnected) this.heading.focus();
    else this.focusAway();
  }

  // Still shown: rows of its own, or videos still to be added.
  alive() {
    return this.rows().length > 0 || this.toAdd > 0;
  }

  // "7 of 24 saved · 1 failed · 4 to be added", and the bar over the whole playlist.
  update() {
    const rows = this.rows();
    const total = Math.max(this.keys.size + this.toAdd, 1);
    const count = (test) => rows.filter(test).length;
    const failed = count((row) => row.outcome === "error");
    const cancelled = count((row) => row.outcome === "cancelled");
    const parts = [`${this.saved.size} of ${this.keys.size + this.toAdd} saved`];
    if (failed) parts.push(`${failed} failed`);
    if (cancelled) parts.push(`${cancelled} cancelled`);
    if (this.toAdd) parts.push(`${this.toAdd} to be added as places free up`);
    const said = parts.join(" · ");
    if (said !== this.said) {
      this.said = said;
      this.figure.textContent = said;
    }
    const under = rows.filter((row) => !row.ended).reduce((sum, row) => sum + row.value, 0);
    this.bar.value = Math.min(100, (this.saved.size * 100 + under) / total);
    // With more to be added, one row under way is enough: its Cancel alone would let the rest in.
    const unfinished = count((row) => !row.ended);
    this.cancelAll.show(this.toAdd && unfinished ? Math.max(unfinished, 2) : unfinished);
    this.retryFailed.show(count((row) => row.ended && row.outcome === "error" && row.job.request?.url));
  }
}
