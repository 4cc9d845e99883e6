// The last finished downloads, newest first. Rows are kept and updated in
// place, so that keyboard focus and a screen reader's place survive a refresh.
import { api } from "./api.js";
import { element, thumbnail } from "./dom.js";
import { isRealFileName, timeAgo, videoIdIn } from "./format.js";
import { revealButton } from "./downloads.js";

export class History {
  // `reveal(filename)` shows a file and rejects with a sentence when it cannot;
  // `downloadAgain(item)` starts the entry's download once more.
  constructor(reveal, downloadAgain) {
    this.list = document.getElementById("history-list");
    this.empty = document.getElementById("history-empty");
    this.reveal = reveal;
    this.downloadAgain = downloadAgain;
    this.items = [];
    this.rows = new Map();  // file name -> { element, title, meta, item }
    // Keep "2 minutes ago" true while the page stays open.
    setInterval(() => this.updateTimes(), 30000);
  }

  async refresh() {
    try {
      const data = await api.history();
      this.items = Array.isArray(data.items) ? data.items.filter((item) => item && typeof item === "object") : [];
    } catch {
      return;  // the list stays as it was; the next refresh tries again
    }
    this.render();
  }

  // The newest entry saved from the video `id`, by its link or its file name.
  findVideo(id) {
    if (!id) return null;
    return this.items.find((item) => videoIdIn(item.url) === id || videoIdIn(item.filename) === id) ?? null;
  }

  render() {
    this.empty.hidden = this.items.length > 0;
    const keys = new Set();
    // The history keeps one entry per file: a file saved again updates its row.
    this.items.forEach((item, index) => {
      const key = String(item.filename);
      keys.add(key);
      let row = this.rows.get(key);
      if (!row) {
        row = this.createRow(item);
        this.rows.set(key, row);
      } else if (row.item !== item) {
        row.item = item;
        row.title.textContent = String(item.title ?? "");
        row.title.title = row.title.textContent;
        setMeta(row.meta, item);
      }
      // Only a row out of place moves, and a moved row keeps the focus it had.
      if (this.list.children[index] !== row.element) {
        const focused = row.element.contains(document.activeElement) ? document.activeElement : null;
        this.list.insertBefore(row.element, this.list.children[index] ?? null);
        focused?.focus();
      }
    });
    for (const [key, row] of this.rows) {
      if (keys.has(key)) continue;
      row.element.remove();
      this.rows.delete(key);
    }
  }

  updateTimes() {
    for (const row of this.rows.values()) setMeta(row.meta, row.item);
  }

  createRow(item) {
    const row = { item };
    const element_ = element("li", "history-item");
    const info = element("div", "history-info");
    const title = element("p", "history-title", String(item.title ?? ""));
    title.title = String(item.title ?? "");
    title.dir = "auto";
    const metaLine = element("p", "history-meta");
    setMeta(metaLine, item);
    info.append(title, metaLine);
    const actions = element("div", "history-actions");
    element_.append(thumbnail(item.thumbnail, "history-thumb", 80, 45), info, actions);
    if (typeof item.url === "string" && item.url) {
      const again = element("button", "quiet-button again", "Download again");
      again.type = "button";
      again.setAttribute("aria-label", `Download again: ${String(item.title ?? "this video")}`);
      // Like the card's Download: one request at a time, and the focus stays.
      again.addEventListener("click", async () => {
        const hadFocus = document.activeElement === again;
        again.disabled = true;
        try {
          await this.downloadAgain(row.item);
        } finally {
          again.disabled = false;
          const nowhere = !document.activeElement || document.activeElement === document.body;
          if (hadFocus && nowhere) again.focus();
        }
      });
      actions.append(again);
    }
    if (isRealFileName(item.filename)) {
      const button = revealButton(item.filename, async () => {
        try {
          await this.reveal(item.filename);
        } catch (error) {
          // The file is gone: say so on its own row and stop offering it.
          info.append(element("p", "history-note", error.message));
          const next = actions.querySelector("button:not(.reveal)") ?? document.getElementById("link");
          button.remove();
          next.focus();
        }
      });
      actions.append(button);
    }
    return Object.assign(row, { element: element_, title, meta: metaLine });
  }
}

// "Channel · 1080p · 2 minutes ago", the channel isolated from the rest: a
// right-to-left name cannot reorder the figures after it.
// A long channel name gives way (cut with an ellipsis) to the figures.
function setMeta(target, item) {
  const rest = [item.qualityLabel, timeAgo(item.completedAt)].filter(Boolean).join(" · ");
  const parts = [];
  if (item.channel) {
    const channel = element("bdi", "history-channel", String(item.channel));
    channel.title = String(item.channel);
    parts.push(channel);
  }
  if (rest) parts.push(element("span", "history-figures", parts.length ? ` · ${rest}` : rest));
  target.replaceChildren(...parts);
}
