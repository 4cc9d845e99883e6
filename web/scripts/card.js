// The video's card: thumbnail, title, channel, duration, views, the choice of
// video or audio and of a quality, and the Download button.
import { element } from "./dom.js";
import { formatSize, formatViews, spokenDuration } from "./format.js";
import { followServer, isUnavailable, setUnavailable } from "./unavailable.js";

export class VideoCard {
  constructor(onDownload) {
    this.section = document.getElementById("card");
    this.thumbnail = document.getElementById("card-thumbnail");
    this.duration = document.getElementById("card-duration");
    this.title = document.getElementById("card-title");
    this.meta = document.getElementById("card-meta");
    this.modes = [...document.querySelectorAll("#mode-switch [role=radio]")];
    this.qualities = document.getElementById("qualities");
    this.note = document.getElementById("quality-note");
    this.button = document.getElementById("download-button");
    this.message = document.getElementById("download-message");
    // What a card offers once its video is known; a frame shows none of it.
    this.choices = [document.getElementById("mode-switch"), this.qualities, this.note, this.button, this.message];
    this.video = null;
    this.mode = "video";
    this.quality = null;

    this.thumbnail.addEventListener("error", () => {
      if (!this.thumbnail.src.endsWith("icons/placeholder.svg")) this.thumbnail.src = "icons/placeholder.svg";
    });
    for (const button of this.modes) {
      button.addEventListener("click", () => this.chooseMode(button.dataset.mode));
    }
    radioKeys(document.getElementById("mode-switch"), (button) => this.chooseMode(button.dataset.mode));
    radioKeys(this.qualities, (button) => this.chooseQuality(Number(button.dataset.value)));
    this.button.addEventListener("click", () => {
      if (isUnavailable(this.button)) return;
      if (this.video && this.quality !== null) onDownload(this.video, this.mode, this.quality);
    });
    followServer((answering) => setUnavailable(this.button, "server", !answering));
  }

  // The card's frame while the video is looked up: its picture, known from
  // the id alone, and no title or choices until the answer brings them.
  showPending(videoId) {
    this.video = null;
    this.setPending(true);
    this.thumbnail.src = `https://i.ytimg.com/vi/${videoId}/hqdefault.jpg`;
    this.duration.hidden = true;
    this.title.textContent = "Looking up the video…";
    this.title.removeAttribute("title");
    this.meta.replaceChildren();
    this.section.hidden = false;
  }

  setPending(pending) {
    this.section.classList.toggle("pending", pending);
    if (pending) this.section.setAttribute("aria-busy", "true");
    else this.section.removeAttribute("aria-busy");
    for (const part of this.choices) part.hidden = pending;
  }

  show(video, link) {
    this.setPending(false);
    this.video = { ...video, link };
    this.thumbnail.src = video.thumbnail || "icons/placeholder.svg";
    // "0:00" means the length is unknown: a real video is never that short.
    const known = video.durationText && video.durationText !== "0:00";
    this.duration.textContent = known ? video.durationText : "";
    this.duration.hidden = !known;
    this.title.textContent = video.title;
    this.title.title = video.title;
    // The channel may be written right to left: isolated, it cannot pull the figures along.
    const channel = element("bdi", "", video.channel);
    const views = formatViews(video.viewCount);
    this.meta.replaceChildren(channel, ...(views ? [" · ", views] : []));
    if (known) this.meta.append(element("span", "visually-hidden", `, ${spokenDuration(video.durationText)} long`));
    this.message.textContent = "";
    const hasVideo = video.videoQualities.length > 0;
    this.modes[0].disabled = !hasVideo;
    this.chooseMode(hasVideo ? "video" : "audio");
    this.section.hidden = false;
  }

  hide() {
    this.section.hidden = true;
    this.setPending(false);
    this.video = null;
  }

  // While a download request is on its way the button cannot send another;
  // it keeps the focus meanwhile.
  setBusy(busy) {
    setUnavailable(this.button, "waiting", busy);
  }

  focusDownload() {
    this.button.focus();
  }

  chooseMode(mode) {
    if (!this.video) return;
    const options = mode === "video" ? this.video.videoQualities : this.video.audioQualities;
    if (mode === "video" && options.length === 0) return;
    this.mode = mode;
    for (const button of this.modes) {
      const chosen = button.dataset.mode === mode;
      button.setAttribute("aria-checked", String(chosen));
      button.tabIndex = chosen ? 0 : -1;
    }
    this.note.textContent =
      this.video.videoQualities.length === 0 ? "This video offers no picture to save; audio is available." : "";
    this.qualities.replaceChildren(
      ...options.map((option) => {
        const button = element("button", "quality");
        button.type = "button";
        button.setAttribute("role", "radio");
        button.dataset.value = String(option.value);
        button.append(element("span", "quality-label", option.label), element("span", "quality-detail", option.detail));
        const size = formatSize(option.size);
        if (size) button.append(element("span", "quality-size", size));
        // Above 1080p YouTube has only VP9 or AV1 pictures, which QuickTime and Photos refuse.
        if (option.playsEverywhere === false) button.append(element("span", "quality-codec", "Plays in VLC, not QuickTime"));
        button.addEventListener("click", () => this.chooseQuality(option.value));
        return button;
      }),
    );
    // The best quality comes first, for video and audio alike.
    this.chooseQuality(options.length ? options[0].value : null);
  }

  chooseQuality(value) {
    this.quality = value;
    for (const button of this.qualities.children) {
      const chosen = Number(button.dataset.value) === value;
      button.setAttribute("aria-checked", String(chosen));
      button.tabIndex = chosen ? 0 : -1;
    }
    this.button.disabled = value === null;
  }

  setMessage(text) {
    this.message.textContent = text;
  }
}

// Arrow keys move the choice within a radio group, Home and End to its ends,
// as a person expects.
export function radioKeys(group, choose) {
  group.addEventListener("keydown", (event) => {
    const steps = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 };
    if (!(event.key in steps) && event.key !== "Home" && event.key !== "End") return;
    const buttons = [...group.querySelectorAll("[role=radio]:not(:disabled)")];
    const current = buttons.indexOf(document.activeElement);
    if (current < 0) return;
    event.preventDefault();
    let next;
    if (event.key === "Home") next = buttons[0];
    else if (event.key === "End") next = buttons[buttons.length - 1];
    else next = buttons[(current + steps[event.key] + buttons.length) % buttons.length];
    choose(next);
    next.focus();
  });
}
