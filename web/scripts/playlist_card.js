// The playlist's card: its title, channel and count, its videos with a check
// box each (all checked), one choice of video or audio and of a quality for
// all of them, a check box for a folder of their own, and "Save 24 videos".
import { element } from "./dom.js";
import { spokenDuration } from "./format.js";
import { radioKeys } from "./card.js";
import { isUnavailable, setUnavailable, followServer } from "./unavailable.js";

// The videos' heights differ: the choice is a cap for each. Above 1080p
// YouTube has only pictures that QuickTime and Photos refuse, hence the default.
const VIDEO_CAPS = [2160, 1440, 1080, 720, 480, 360];
const DEFAULT_CAP = 1080;
const BITRATES = [[320, "Maximum MP3"], [256, "High quality"], [192, "Balanced"], [128, "Smaller file"]];

const capLabel = (height) => (height >= 2160 ? "4K" : `${height}p`);

// "Save 24 videos", "Save 1 video".
export function saveLabel(count) {
  return `Save ${count} ${count === 1 ? "video" : "videos"}`;
}

export class PlaylistCard {
  // `onSave(playlist, { mode, quality, ids, folder })` saves the chosen videos.
  constructor(onSave) {
    this.section = document.getElementById("playlist-card");
    this.title = document.getElementById("playlist-title");
    this.meta = document.getElementById("playlist-meta");
    this.all = document.getElementById("playlist-all");
    this.list = document.getElementById("playlist-list");
    this.modeSwitch = document.getElementById("playlist-mode-switch");
    this.modes = [...this.modeSwitch.querySelectorAll("[role=radio]")];
    this.qualities = document.getElementById("playlist-qualities");
    this.folder = document.getElementById("playlist-folder");
    this.folderNote = document.getElementById("playlist-folder-note");
    this.button = document.getElementById("playlist-save");
    this.buttonLabel = this.button.querySelector("span");
    this.message = document.getElementById("playlist-message");
    this.playlist = null;
    this.mode = "video";
    this.quality = DEFAULT_CAP;

    for (const button of this.modes) button.addEventListener("click", () => this.chooseMode(button.dataset.mode));
    radioKeys(this.modeSwitch, (button) => this.chooseMode(button.dataset.mode));
    radioKeys(this.qualities, (button) => this.chooseQuality(Number(button.dataset.value)));
    this.all.addEventListener("change", () => {
      for (const box of this.boxes()) box.checked = this.all.checked;
      this.count();
    });
    this.list.addEventListener("change", () => this.count());
    this.folder.addEventListener("change", () => this.showFolder());
    this.button.addEventListener("click", () => {
      if (isUnavailable(this.button) || !this.playlist) return;
      const ids = this.chosen();
      if (ids.length === 0) return this.setMessage("Choose at least one video to save.", true);
      this.setMessage("");
      onSave(this.playlist, { mode: this.mode, quality: this.quality, ids, folder: this.folder.checked });
    });
    followServer((answering) => setUnavailable(this.button, "server", !answering));
  }

  // The check boxes of the videos that can be saved.
  boxes() {
    return [...this.list.querySelectorAll("input[type=checkbox]:not(:disabled)")];
  }

  // The ids of the checked videos, in the list's order; a video the list
  // holds twice is saved once.
  chosen() {
    return [...new Set(this.boxes().filter((box) => box.checked).map((box) => box.value))];
  }

  show(playlist) {
    this.playlist = playlist;
    const entries = Array.isArray(playlist.entries) ? playlist.entries : [];
    const count = Number.isInteger(playlist.count) && playlist.count >= entries.length ? playlist.count : entries.length;
    this.title.textContent = String(playlist.title ?? "");
    this.title.title = this.title.textContent;
    const parts = [`${count} ${count === 1 ? "video" : "videos"}`];
    if (entries.length < count) parts.push(`the first ${entries.length} are listed`);
    this.meta.replaceChildren(...(playlist.channel ? [element("bdi", "", playlist.channel), " · "] : []), parts.join(" · "));
    this.list.replaceChildren(...entries.map((entry, at) => this.entryRow(entry, at)));
    this.all.checked = true;
    this.all.disabled = this.boxes().length === 0;
    this.folder.checked = false;
    this.showFolder();
    this.chooseMode("video");
    this.count();
    this.message.textContent = "";
    this.section.hidden = false;
  }

  // One video: its place in the list, title and length; one the list marks
  // private, deleted or for members only can be neither chosen nor saved.
  entryRow(entry, at) {
    const item = element("li", "playlist-entry");
    const label = element("label", "playlist-choice");
    const box = element("input");
    box.type = "checkbox";
    box.value = String(entry.id ?? "");
    const unavailable = entry.available === false;
    box.checked = !unavailable;
    box.disabled = unavailable || !box.value;
    const title = element("span", "playlist-entry-title", String(entry.title || entry.id || "Untitled video"));
    title.dir = "auto";
    label.append(box, element("span", "playlist-index", `${at + 1}.`), " ", title);
    // Named in one go, "3. Title, 4 minutes 5 seconds": read from the parts, a screen reader pauses between them.
    let name = `${at + 1}. ${title.textContent}`;
    const known = entry.durationText && entry.durationText !== "0:00";
    if (known) {
      label.append(element("span", "playlist-duration", entry.durationText));
      name += `, ${spokenDuration(entry.durationText)}`;
    }
    if (unavailable) {
      const reason = String(entry.reason || "Not available");
      item.classList.add("unavailable");
      label.append(element("span", "playlist-reason", reason));
      name += `, ${reason}`;
    }
    box.setAttribute("aria-label", name);
    item.append(label);
    return item;
  }

  hide() {
    this.section.hidden = true;
    this.playlist = null;
  }

  // "Save 24 videos" for the checked ones; the box over them all follows, mixed when some are.
  count() {
    const boxes = this.boxes();
    const checked = boxes.filter((box) => box.checked).length;
    this.all.checked = checked > 0 && checked === boxes.length;
    this.all.indeterminate = checked > 0 && checked < boxes.length;
    this.buttonLabel.textContent = saveLabel(this.chosen().length);
    if (checked > 0 && this.message.classList.contains("error")) this.setMessage("");
  }

  showFolder() {
    const name = String(this.playlist?.title ?? "");
    this.folderNote.hidden = !this.folder.checked;
    this.folderNote.textContent = this.folder.checked ? `Into a folder named "${name}", numbered in the list's order.` : "";
  }

  chooseMode(mode) {
    this.mode = mode;
    for (const button of this.modes) {
      const chosen = button.dataset.mode === mode;
      button.setAttribute("aria-checked", String(chosen));
      button.tabIndex = chosen ? 0 : -1;
    }
    const options = mode === "video"
      ? VIDEO_CAPS.map((height) => [height, `Up to ${capLabel(height)}`, height === DEFAULT_CAP ? "Plays everywhere" : ""])
      : BITRATES.map(([kbps, detail]) => [kbps, `${kbps} kbps`, detail]);
    this.qualities.replaceChildren(...options.map(([value, label, detail]) => {
      const button = element("button", "quality");
      button.type = "button";
      button.setAttribute("role", "radio");
      button.dataset.value = String(value);
      button.append(element("span", "quality-label", label));
      if (detail) button.append(element("span", "quality-detail", detail));
      button.addEventListener("click", () => this.chooseQuality(value));
      return button;
    }));
    this.chooseQuality(mode === "video" ? DEFAULT_CAP : BITRATES[0][0]);
  }

  chooseQuality(value) {
    this.quality = value;
    for (const button of this.qualities.children) {
      const chosen = Number(button.dataset.value) === value;
      button.setAttribute("aria-checked", String(chosen));
      button.tabIndex = chosen ? 0 : -1;
    }
  }

  setBusy(busy) {
    setUnavailable(this.button, "waiting", busy);
  }

  // `parts`: text and nodes (a button to save the skipped ones again).
  setMessage(text, isError = false, ...parts) {
    this.message.classList.toggle("error", isError);
    this.message.replaceChildren(text, ...parts);
  }

  focusTitle() {
    this.title.focus();
  }
}
