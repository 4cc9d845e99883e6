// Buttons that cannot act for now: a request of theirs on its way, or the
// server not answering. They say so with aria-disabled rather than
// `disabled`, which would drop a focused button's focus to the page's body;
// their click handlers ask `isUnavailable` first.

// Marks `button` unavailable for `reason` ("waiting", "server"), or no longer
// for it; it is available again once no reason is left.
export function setUnavailable(button, reason, unavailable) {
  const reasons = new Set((button.dataset.unavailable ?? "").split(" ").filter(Boolean));
  if (unavailable) reasons.add(reason);
  else reasons.delete(reason);
  if (reasons.size) {
    button.dataset.unavailable = [...reasons].join(" ");
    button.setAttribute("aria-disabled", "true");
  } else {
    delete button.dataset.unavailable;
    button.removeAttribute("aria-disabled");
  }
}

export function isUnavailable(button) {
  return button.getAttribute("aria-disabled") === "true";
}

// Runs `work` with `button` marked as waiting; a click meanwhile does nothing.
export async function whileWaiting(button, work) {
  setUnavailable(button, "waiting", true);
  try {
    return await work();
  } finally {
    setUnavailable(button, "waiting", false);
  }
}

// Whether the server answers, as the page last found (app.js keeps the class).
export function serverAnswering() {
  return !document.documentElement.classList.contains("server-down");
}

// Calls `follow(answering)` now and on each change of the server's state.
export function followServer(follow) {
  follow(serverAnswering());
  document.addEventListener("quorvane:server", (event) => follow(Boolean(event.detail?.answering)));
}
