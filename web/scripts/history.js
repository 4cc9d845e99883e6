// The last finished downloads, newest first.
import { api } from "./api.js";
import { element, thumbnail } from "./dom.js";
import { isRealFileName, timeAgo, videoIdIn } from "./format.js";
import { revealButton } from "./downloads.js";

export class History {
  // `downloadAgain(item)` starts the entry's download once more.
  constructor(reveal, downloadAgain) {
    this.list = document.getElementById("history-list");
    this.empty = document.getElementById("history-empty");
    this.reveal = reveal;
    this.downloadAgain = downloadAgain;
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

  // The newest entry saved from the video `id`, by its link or its file name.
  findVideo(id) {
    if (!id) return null;
    return this.items.find((item) => videoIdIn(item.url) === id || videoIdIn(item.filename) === id) ?? null;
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
        if (typeof item.url === "string" && item.url) {
          const again = element("button", "quiet-button again", "Download again");
          again.type = "button";
          again.setAttribute("aria-label", `Download ${String(item.title ?? "this video")} again`);
          again.addEventListener("click", () => this.downloadAgain(item));
          row.append(again);
        }
        if (isRealFileName(item.filename)) row.append(revealButton(item.filename, this.reveal));
        return row;
      }),
    );
  }
}
