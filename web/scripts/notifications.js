// A system notification when a download ends while the page's tab is
// hidden. Asked for once, after the first download started, never before:
// a person then knows what it is for. The desktop window notifies by itself,
// so inside it the page neither asks nor notifies.

const ASKED_KEY = "quorvane.notificationsAsked";

function inDesktopWindow() {
  return Boolean(window.webkit?.messageHandlers?.quorvane);
}

function available() {
  return "Notification" in window && !inDesktopWindow();
}

function alreadyAsked() {
  try {
    return localStorage.getItem(ASKED_KEY) === "yes";
  } catch {
    return false;  // storage refused: ask, at worst once per page
  }
}

let askedHere = false;

// Called when a download has started.
export function offerNotifications() {
  if (!available() || Notification.permission !== "default" || askedHere || alreadyAsked()) return;
  askedHere = true;
  try {
    localStorage.setItem(ASKED_KEY, "yes");
  } catch {
    // Not kept: the page asks again after a reload, never twice in one.
  }
  Notification.requestPermission().catch(() => {});
}

// `kind`: "saved" or "failed".
export function notifyEnded(kind, title, sentence = "") {
  if (!available() || !document.hidden || Notification.permission !== "granted") return;
  const heading = kind === "saved" ? "Download finished" : "Download failed";
  try {
    new Notification(heading, { body: sentence ? `${title}\n${sentence}` : title, icon: "icons/logo.svg", tag: `${kind}:${title}` });
  } catch {
    // Some browsers allow notifications from service workers only: the page shows the end itself.
  }
}
