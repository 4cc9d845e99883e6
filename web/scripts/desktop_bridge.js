// Messages to the desktop window around the page, when there is one: it
// shows finished and failed downloads as system notifications while it is
// not in front, and the number running and their progress in its title (and
// on the Dock). It also reads the clipboard for the Paste button, which its
// web view may refuse the page, and shows the system's folder chooser. In a
// browser: nothing.

const MAX_TITLE = 200;

function tell(message) {
  const handler = window.webkit?.messageHandlers?.quorvane;
  if (!handler) return;
  try {
    handler.postMessage(JSON.stringify(message));
  } catch {
    // The window went away: nothing to tell.
  }
}

// `kind`: "saved" or "failed".
export function tellDownloadEnded(kind, title) {
  const text = Array.from(String(title || "YouTube video").replace(/[\u0000-\u001f\u007f]/g, " ")).slice(0, MAX_TITLE).join("");
  tell({ kind, title: text });
}

let lastActivity = "";
export function tellActivity(running, percent) {
  const message = { kind: "activity", running: Math.min(running, 999), percent: Math.max(0, Math.min(100, Math.floor(percent) || 0)) };
  const text = JSON.stringify(message);
  if (text === lastActivity) return;
  lastActivity = text;
  tell(message);
}

// True when the window reads the clipboard for the page.
export const windowReadsClipboard = Boolean(window.quorvaneWindow?.readsClipboard);

// The clipboard's text, read by the window: it answers by calling
// window.quorvaneWindow.pasted(text).
export function readClipboardThroughWindow() {
  return new Promise((resolve) => {
    window.quorvaneWindow.pasted = (text) => {
      window.quorvaneWindow.pasted = null;
      resolve(String(text ?? ""));
    };
    tell({ kind: "paste" });
  });
}

// True when the window shows the system's folder chooser for the page.
export const windowChoosesFolders = Boolean(window.quorvaneWindow?.choosesFolders);

// The folder the person picks in the window's chooser, opened at `current`;
// "" when they pick none. The window answers by calling
// window.quorvaneWindow.folderChosen(path).
export function chooseFolderThroughWindow(current) {
  return new Promise((resolve) => {
    window.quorvaneWindow.folderChosen = (folder) => {
      window.quorvaneWindow.folderChosen = null;
      resolve(String(folder ?? ""));
    };
    // The window takes only a full path it can use; otherwise it opens where the system likes.
    const usable = typeof current === "string" && current.startsWith("/") && current.length <= 1024 && !/[\u0000-\u001f\u007f]/.test(current);
    tell(usable ? { kind: "choose-folder", folder: current } : { kind: "choose-folder" });
  });
}

// A link handed over by another start of the app (quorvane-app LINK): the
// window calls window.quorvaneWindow.linkGiven(text) once the page has
// loaded, which may be before this page's scripts have run. Until the page
// listens, links wait in window.quorvaneWindow.givenLinks (the window's own
// bridge may hold them there already), the last one last. In a browser: nothing.
const MAX_WAITING_LINKS = 8;

function holdLink(text) {
  const waiting = (window.quorvaneWindow.givenLinks ??= []);
  waiting.push(String(text ?? ""));
  if (waiting.length > MAX_WAITING_LINKS) waiting.shift();
}

if (window.quorvaneWindow && !window.quorvaneWindow.linkGiven) window.quorvaneWindow.linkGiven = holdLink;

export function onLinkGiven(handler) {
  if (!window.quorvaneWindow) return;
  window.quorvaneWindow.linkGiven = (text) => handler(String(text ?? ""));
  const waiting = window.quorvaneWindow.givenLinks ?? [];
  for (const text of waiting.splice(0).slice(-MAX_WAITING_LINKS)) handler(String(text ?? ""));
}
