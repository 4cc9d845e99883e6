// Talks to Quorvane's own server. Every failure becomes an Error whose message
// is a sentence a person can act on.

const UNREACHABLE = "Quorvane is not answering. Make sure it is still running, then try again.";

// A failure a sign-in may get past, or one of the chosen browser's cookie
// store (not found, unreadable): either way another browser, or none, may help.
export function offersSignIn(failure) {
  return failure?.signIn === true || String(failure?.code ?? "").startsWith("cookies-");
}

// `code` names the failure's kind ("network", "invalid-link", ...): the page
// decides on it, and shows the message as the server worded it.
export class ApiError extends Error {
  // `signIn`: a browser's sign-in may get past this failure.
  constructor(message, status, code = "", signIn = false) {
    super(message);
    this.status = status;
    this.code = code;
    this.signIn = signIn;
  }
}

// `signal` aborts the request: the call then rejects with the AbortError itself.
async function call(method, path, body, signal) {
  let response;
  try {
    response = await fetch(path, {
      method,
      headers: body === undefined ? {} : { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      cache: "no-store",
      signal,
    });
  } catch (error) {
    if (signal?.aborted) throw error;
    throw new ApiError(UNREACHABLE, 0);
  }
  let data = null;
  try {
    data = await response.json();
  } catch {
    throw new ApiError(UNREACHABLE, response.status);
  }
  if (!response.ok) {
    const code = data && typeof data.code === "string" ? data.code : "";
    throw new ApiError(data && typeof data.error === "string" ? data.error : UNREACHABLE, response.status, code,
      offersSignIn(data));
  }
  return data;
}

export const api = {
  health: () => call("GET", "/api/health"),
  engine: () => call("GET", "/api/engine"),
  updateEngine: () => call("POST", "/api/engine/update"),
  history: () => call("GET", "/api/history"),
  job: (id) => call("GET", `/api/jobs/${encodeURIComponent(id)}`),
  jobs: () => call("GET", "/api/jobs"),
  cancel: (id) => call("POST", `/api/jobs/${encodeURIComponent(id)}/cancel`, {}),
  removeJob: (id) => call("POST", `/api/jobs/${encodeURIComponent(id)}/remove`, {}),
  clearFinished: () => call("POST", "/api/jobs/clear-finished", {}),
  inspect: (url, signal) => call("POST", "/api/inspect", { url }, signal),
  download: (request) => call("POST", "/api/download", request),
  // { id, title, channel, count, url, entries }: a playlist's card.
  playlist: (url, signal) => call("POST", "/api/playlist", { url }, signal),
  // { url, mode, quality, ids?, again?, folder? } -> { jobIds, skipped, notQueued }.
  downloadPlaylist: (request) => call("POST", "/api/playlist/download", request),
  openFolder: () => call("POST", "/api/open-folder"),
  revealFile: (filename) => call("POST", "/api/reveal-file", { filename }),
  openFile: (filename) => call("POST", "/api/open-file", { filename }),
  // "" goes back to the default folder.
  chooseFolder: (folder) => call("POST", "/api/download-folder", { folder }),
  removeFromHistory: (filename) => call("POST", "/api/history/remove", { filename }),
  clearHistory: () => call("POST", "/api/history/clear"),
  signIn: () => call("GET", "/api/sign-in"),
  // { browser, profile }, or { browser: null } to stop using one.
  chooseSignIn: (choice) => call("POST", "/api/sign-in", choice),
};
