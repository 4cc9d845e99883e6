// The last finished downloads, newest first. Rows are kept and updated in
// place, so that keyboard focus and a screen reader's place survive a refresh.
// Each row opens or shows its file and can leave the list; "Clear history"
// empties the list once confirmed. The files themselves stay on disk.
import { api } from "./api.js";
import { element, icon, thumbnail } from "./dom.js";
import { isRealFileName, timeAgo, videoIdIn } from "./format.js";
import { revealButton } from "./downloads.js";
import { followServer, isUnavailable, serverAnswering, setUnavailable, whileWaiting } from "./unavailable.js";

// The history's buttons that do nothing without the server.
const NEEDS_SERVER = ".again, .open-file, .reveal, .remove-entry, #clear-history, #confirm-clear";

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
    this.section = this.list.closest("section");
    this.clearing = new ClearControl(this.section, () => this.clear());
    followServer((answering) => {
      for (const button of this.section.querySelectorAll(NEEDS_SERVER)) setUnavailable(button, "server", !answering);
    });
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
    this.clearing.show(this.items.length);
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
    // A long title shows whole while the row holds the focus (see app.css); a
    // tap on the title gives it the focus, for a touch screen.
    title.tabIndex = -1;
    const metaLine = element("p", "history-meta");
    setMeta(metaLine, item);
    info.append(title, metaLine);
    const actions = element("div", "history-actions");
    element_.append(thumbnail(item.thumbnail, "history-thumb", 80, 45), info, actions);
    if (typeof item.url === "string" && item.url) {
      const again = element("button", "quiet-button again", "Download again");
      again.type = "button";
      again.setAttribute("aria-label", `Download again: ${String(item.title ?? "this video")}`);
      // Like the card's Download: one request at a time, and the focus stays on it.
      again.addEventListener("click", async () => {
        if (isUnavailable(again)) return;
        await whileWaiting(again, () => this.downloadAgain(row.item));
      });
      actions.append(again);
    }
    if (isRealFileName(item.filename)) {
      const button = revealButton(item.filename, async () => {
        if (isUnavailable(button)) return;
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
      actions.append(this.openButton(item, info, actions), button);
    }
    if (typeof item.filename === "string" && item.filename) actions.append(this.removeButton(row, item, info));
    // A row with no button to reach it by still lets the keyboard read its title.
    if (actions.children.length === 0) title.tabIndex = 0;
    for (const button of actions.querySelectorAll(NEEDS_SERVER)) setUnavailable(button, "server", !serverAnswering());
    return Object.assign(row, { element: element_, title, meta: metaLine });
  }

  // "Open": plays the file with the system's application for it.
  openButton(item, info, actions) {
    const button = element("button", "quiet-button open-file");
    button.type = "button";
    button.append(icon(item.mode === "audio" ? "audio" : "video", 15), element("span", "", "Open"), element("span", "visually-hidden", `: ${item.filename}`));
    button.addEventListener("click", async () => {
      if (isUnavailable(button)) return;
      try {
        await api.openFile(item.filename);
      } catch (error) {
        // Said on its own row, once; a file gone is not offered any more.
        if (!info.querySelector(".history-note")) info.append(element("p", "history-note", error.message));
        if (error.code !== "missing-file") return;
        const next = actions.querySelector("button:not(.open-file)") ?? document.getElementById("link");
        button.remove();
        next.focus();
      }
    });
    return button;
  }

  // Takes the entry off the list (the file stays); the focus goes to the next row.
  removeButton(row, item, info) {
    const button = element("button", "quiet-button remove-entry", "Remove");
    button.type = "button";
    button.setAttribute("aria-label", `Remove ${String(item.title || item.filename)} from the history`);
    button.addEventListener("click", async () => {
      if (isUnavailable(button)) return;
      try {
        await whileWaiting(button, () => api.removeFromHistory(String(row.item.filename)));
      } catch (error) {
        info.append(element("p", "history-note", error.message));
        return button.focus();
      }
      const rows = [...this.list.children];
      const next = rows[rows.indexOf(row.element) + 1] ?? rows[rows.indexOf(row.element) - 1];
      this.items = this.items.filter((other) => other.filename !== row.item.filename);
      this.render();
      (next?.querySelector(".remove-entry") ?? document.getElementById("history-title")).focus();
      this.refresh();
    });
    return button;
  }

  // Empties the list; rejects with the server's sentence.
  async clear() {
    await api.clearHistory();
    this.items = [];
    this.render();
    this.refresh();
  }
}

// "Clear history" beside the section's title, and its question: Keep takes
// the focus first, Escape keeps the list too.
class ClearControl {
  constructor(section, clear) {
    this.button = element("button", "quiet-button small-button", "Clear history");
    this.button.type = "button";
    this.button.id = "clear-history";
    this.button.setAttribute("aria-expanded", "false");
    this.button.hidden = true;
    section.querySelector(".section-head").append(this.button);

    this.question = element("div", "history-confirm");
    this.question.id = "clear-question";
    this.question.setAttribute("role", "group");
    this.question.setAttribute("aria-labelledby", "clear-question-text");
    this.question.hidden = true;
    this.text = element("p", "history-confirm-text");
    this.text.id = "clear-question-text";
    const confirm = element("button", "quiet-button small-button danger", "Clear history");
    confirm.type = "button";
    confirm.id = "confirm-clear";
    const keep = element("button", "quiet-button small-button", "Keep");
    keep.type = "button";
    this.keep = keep;
    this.message = element("p", "message error");
    this.message.setAttribute("role", "status");
    const buttons = element("div", "folder-buttons");
    buttons.append(confirm, keep);
    this.question.append(this.text, buttons, this.message);
    section.querySelector(".section-head").after(this.question);

    this.button.setAttribute("aria-controls", this.question.id);
    this.button.addEventListener("click", () => {
      if (!isUnavailable(this.button)) this.ask();
    });
    keep.addEventListener("click", () => this.close());
    this.question.addEventListener("keydown", (event) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      event.stopPropagation();
      this.close();
    });
    confirm.addEventListener("click", async () => {
      if (isUnavailable(confirm)) return;
      try {
        await whileWaiting(confirm, clear);
        this.close(false);
        document.getElementById("history-title").focus();
      } catch (error) {
        this.message.textContent = error.message;
        confirm.focus();
      }
    });
    this.count = 0;
  }

  show(count) {
    this.count = count;
    this.button.hidden = count === 0;
    if (count === 0 && !this.question.hidden) this.close(false);
  }

  ask() {
    const entries = this.count === 1 ? "the 1 entry" : `all ${this.count} entries`;
    this.text.textContent = `Clear ${entries} from Recent downloads? The files stay where they are.`;
    this.message.textContent = "";
    this.question.hidden = false;
    this.button.setAttribute("aria-expanded", "true");
    this.keep.focus();
  }

  close(focusButton = true) {
    this.question.hidden = true;
    this.button.setAttribute("aria-expanded", "false");
    if (focusButton && !this.button.hidden) this.button.focus();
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
