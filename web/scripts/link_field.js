// The link field and the ways a link reaches it: typing, pasting (which
// replaces what was there), Ctrl+V (Cmd+V on a Mac) anywhere on the page
// outside another text field, the Paste button, a link dropped on the window,
// and a YouTube link found on the clipboard, offered but never used unasked.

import { readClipboardThroughWindow, windowReadsClipboard } from "./desktop_bridge.js";
import { isMac } from "./platform.js";

const YOUTUBE_LINK = /^\s*(https?:\/\/)?([a-z0-9-]+\.)*(youtube\.com|youtu\.be|youtube-nocookie\.com)\/\S+\s*$/i;

const VIDEO_ID = /^[A-Za-z0-9_-]{11}$/;

// The id of the one video a YouTube link names, read as the server reads it
// (youtu.be/ID, watch?v=ID, /shorts/ID, /embed/ID, /live/ID, /v/ID, /e/ID);
// "" for anything else. Only for showing the video's picture early: the
// server's answer decides.
export function videoIdOf(text) {
  const link = text.trim();
  if (link.length > 2048 || !YOUTUBE_LINK.test(link)) return "";
  let rest = link.includes("://") ? link.slice(link.indexOf("://") + 3) : link;
  rest = rest.split("#")[0];
  const authorityEnd = rest.search(/[/?]/) < 0 ? rest.length : rest.search(/[/?]/);
  const host = rest.slice(0, authorityEnd).split("@").pop().split(":")[0].toLowerCase();
  rest = rest.slice(authorityEnd);
  const queryStart = rest.indexOf("?");
  const path = queryStart < 0 ? rest : rest.slice(0, queryStart);
  const query = queryStart < 0 ? "" : rest.slice(queryStart + 1);
  let id = "";
  if (host === "youtu.be" || host === "www.youtu.be") {
    id = path.slice(1).split("/")[0];
  } else if (["", "/", "/watch", "/watch/"].includes(path)) {
    id = query.split("&").find((pair) => pair.startsWith("v="))?.slice(2) ?? "";
  } else {
    const prefix = ["/shorts/", "/embed/", "/live/", "/v/", "/e/"].find((start) => path.startsWith(start));
    if (prefix) id = path.slice(prefix.length).split("/")[0];
  }
  // The player's names for a playlist and a channel's stream are shaped like ids.
  return VIDEO_ID.test(id) && !/^(videoseries|live_stream)$/i.test(id) ? id : "";
}

const TEXT_INPUTS = new Set(["text", "search", "url", "email", "password", "tel", "number"]);

// True for a field that takes typed text (this one among them), which keeps its own paste.
function takesText(node) {
  if (!(node instanceof HTMLElement)) return false;
  if (node.isContentEditable || node instanceof HTMLTextAreaElement) return true;
  return node instanceof HTMLInputElement && TEXT_INPUTS.has(node.type);
}

// A dialog open over the page (the sign-in chooser) keeps the keys to itself.
const dialogOpen = () => document.querySelector("dialog[open]") !== null;

export class LinkField {
  // `lookUp()` looks up the field's link.
  constructor(lookUp) {
    this.input = document.getElementById("link");
    this.clear = document.getElementById("clear-link");
    this.pasteButton = document.getElementById("paste-button");
    this.chip = document.getElementById("clipboard-chip");
    this.lookUp = lookUp;
    this.offered = "";

    // A field that is focused or pasted into is replaced, never appended to.
    this.input.addEventListener("focus", () => this.input.select());
    this.input.addEventListener("paste", (event) => {
      const text = event.clipboardData?.getData("text/plain");
      if (!text) return;
      event.preventDefault();
      this.set(text);
      this.lookUp();
    });
    this.input.addEventListener("input", () => this.showClear());
    this.clear.addEventListener("click", () => {
      this.set("");
      this.input.focus();
    });

    // In the desktop window the window reads the clipboard; elsewhere the browser may.
    this.readClipboard = windowReadsClipboard ? readClipboardThroughWindow
      : navigator.clipboard?.readText ? () => navigator.clipboard.readText() : null;
    if (this.readClipboard) {
      this.pasteButton.hidden = false;
      this.pasteButton.addEventListener("click", () => this.pasteFromClipboard());
    }
    this.chip.addEventListener("click", () => {
      this.chip.hidden = true;
      this.set(this.offered);
      this.lookUp();
    });
    window.addEventListener("focus", () => this.offerClipboard());
    this.acceptDrops();
    this.acceptPastesAnywhere();
  }

  // The paste key outside a text field moves the focus into this one first,
  // so that the browser's own paste lands here (WebKit sends no paste event
  // to a button); a paste that still reaches the page elsewhere (the Edit
  // menu) is taken here too.
  acceptPastesAnywhere() {
    document.addEventListener("keydown", (event) => {
      const paste = (isMac ? event.metaKey && !event.ctrlKey : event.ctrlKey && !event.metaKey) && !event.altKey &&
        (event.code === "KeyV" || event.key?.toLowerCase() === "v");
      if (!paste || event.defaultPrevented || takesText(document.activeElement) || dialogOpen()) return;
      this.input.focus();
    });
    document.addEventListener("paste", (event) => {
      if (event.defaultPrevented || takesText(event.target) || takesText(document.activeElement) || dialogOpen()) return;
      const text = event.clipboardData?.getData("text/plain");
      if (!text?.trim()) return;
      event.preventDefault();
      this.set(text);
      this.input.focus();
      this.lookUp();
    });
  }

  value() {
    return this.input.value;
  }

  focus() {
    this.input.focus();
  }

  set(text) {
    this.input.value = text.trim();
    this.showClear();
  }

  // After a look-up the link stays selected: the next paste replaces it.
  lookedUp() {
    this.chip.hidden = true;
    if (document.activeElement === this.input) this.input.select();
  }

  showClear() {
    this.clear.hidden = this.input.value === "";
  }

  async pasteFromClipboard() {
    try {
      const text = await this.readClipboard();
      if (!text.trim()) return;
      this.set(text);
      this.lookUp();
    } catch {
      this.input.focus();  // no permission: the person pastes with the keyboard
    }
  }

  // Offers a YouTube link from the clipboard, only when the page may read it
  // without asking.
  async offerClipboard() {
    try {
      const permission = await navigator.permissions?.query({ name: "clipboard-read" });
      if (permission?.state !== "granted") return;
      const text = (await navigator.clipboard.readText()).trim();
      if (!YOUTUBE_LINK.test(text) || text === this.input.value.trim() || text.length > 2048) return;
      this.offered = text;
      this.chip.textContent = `Look up ${text}`;
      this.chip.hidden = false;
    } catch {
      // Nothing to offer.
    }
  }

  acceptDrops() {
    const form = document.getElementById("paste-form");
    const carriesText = (event) => [...(event.dataTransfer?.types ?? [])].some((type) => type === "text/uri-list" || type === "text/plain");
    document.addEventListener("dragover", (event) => {
      if (!carriesText(event)) return;
      event.preventDefault();
      form.classList.add("drop-target");
    });
    document.addEventListener("dragleave", (event) => {
      if (event.relatedTarget === null) form.classList.remove("drop-target");
    });
    document.addEventListener("drop", (event) => {
      form.classList.remove("drop-target");
      if (!carriesText(event)) return;
      event.preventDefault();
      // A dragged browser tab carries its address as a URI list; "#" lines are comments.
      const list = event.dataTransfer.getData("text/uri-list").split(/\r?\n/).find((line) => line && !line.startsWith("#"));
      const text = list || event.dataTransfer.getData("text/plain");
      if (!text?.trim()) return;
      this.set(text);
      this.lookUp();
    });
  }
}
