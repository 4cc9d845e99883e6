// Messages to the desktop window around the page, when there is one: it
// shows finished and failed downloads as system notifications while it is
// not in front, and the number running on the Dock. In a browser: nothing.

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

let lastRunning = -1;
export function tellActivity(running) {
  if (running === lastRunning) return;
  lastRunning = running;
  tell({ kind: "activity", running: Math.min(running, 999) });
}
