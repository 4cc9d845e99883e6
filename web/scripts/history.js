// The last finished downloads, newest first.
import { api } from "./api.js";
import { element, thumbnail } from "./dom.js";
import { isRealFileName, timeAgo } from "./format.js";
import { revealButton } from "./downloads.js";

export class History {
  constructor(reveal) {
    this.list = document.getElementById("history-list");
    this.empty = document.getElementById("history-empty");
    this.reveal = reveal;
    this.items = [];
    // Keep "2 minutes ago" true while the page stays open.
    setInterval(() => this.render(), 30000);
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

  render() {
    this.empty.hidden = this.items.length > 0;
    this.list.replaceChildren(
      ...this.items.map((item) => {
        const row = element("li", "history-item");
        const info = element("div", "history-info");
        const title = element("p", "history-title", String(item.title ?? ""));
        title.title = String(item.title ?? "");
        const meta = [item.channel, item.qualityLabel, timeAgo(item.completedAt)].filter(Boolean).join(" · ");
        info.append(title, element("p", "history-meta", meta));
        row.append(thumbnail(item.thumbnail, "history-thumb", 80, 45), info);
        if (isRealFileName(item.filename)) row.append(revealButton(item.filename, this.reveal));
        return row;
      }),
    );
  }
}
