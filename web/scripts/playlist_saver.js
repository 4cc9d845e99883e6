// Saves a playlist's chosen videos: one request for them all, one row each in
// the downloads list's group of the playlist. The queue holds so many: what
// does not fit waits here, and is asked for again each time a place frees up.
// It is kept in the browser's storage, so that a page opened again (or after
// Quorvane started again) goes on adding it.
import { api } from "./api.js";

const WAITING_KEY = "quorvane.playlistWaiting";

export class PlaylistSaver {
  // `downloads`: the list the new rows join.
  constructor(downloads) {
    this.downloads = downloads;
    this.pending = restore();  // { playlist, choice, ids }: what waits for room, oldest first
    this.adding = false;
    this.level = null;  // unfinished downloads at the last look
    for (const batch of this.pending) this.showToAdd(batch.playlist);
    // Another page of this server added some, or all.
    window.addEventListener("storage", (event) => {
      if (event.key !== WAITING_KEY || this.adding) return;
      const before = this.pending;
      this.pending = restore();
      for (const batch of [...before, ...this.pending]) this.showToAdd(batch.playlist);
    });
  }

  // Written whenever what waits changes; a page that cannot store it still adds it while open.
  store() {
    try {
      if (this.pending.length === 0) localStorage.removeItem(WAITING_KEY);
      else localStorage.setItem(WAITING_KEY, JSON.stringify(this.pending.map(compact)));
    } catch {
      // Storage full or refused: nothing is lost while this page stays open.
    }
  }

  // Saves `choice.ids` of `playlist` (`choice`: { mode, quality, ids, folder,
  // again }). Answers { queued, skipped: [{ id, reason }], waiting }; rejects
  // with the server's sentence.
  async save(playlist, choice) {
    const answer = await api.downloadPlaylist(requestOf(playlist, choice));
    const result = this.adopt(playlist, choice, answer);
    // The videos this request asked for are no longer waiting in an earlier batch.
    const asked = new Set(choice.ids);
    for (const batch of this.pending) {
      if (batch.playlist.id === playlist.id && batch.choice.mode === choice.mode && batch.choice.quality === choice.quality) {
        batch.ids = batch.ids.filter((id) => !asked.has(id));
      }
    }
    this.pending = this.pending.filter((batch) => batch.ids.length > 0);
    if (result.waiting.length) this.pending.push({ playlist, choice, ids: result.waiting });
    this.store();
    this.showToAdd(playlist);
    return { ...result, waiting: result.waiting.length };
  }

  // The rows of the jobs queued, which the server queues in the list's order,
  // skipped ones apart; the ones after them wait.
  adopt(playlist, choice, answer) {
    const jobIds = Array.isArray(answer?.jobIds) ? answer.jobIds.filter((id) => typeof id === "string") : [];
    const skipped = Array.isArray(answer?.skipped) ? answer.skipped.filter((s) => s && typeof s.id === "string") : [];
    const notQueued = Number.isInteger(answer?.notQueued) && answer.notQueued > 0 ? answer.notQueued : 0;
    const skippedIds = new Set(skipped.map((s) => s.id));
    const left = choice.ids.filter((id) => !skippedIds.has(id));
    // A video the list holds twice is saved at its first place, as the server numbers it.
    const entries = new Map();
    (playlist.entries ?? []).forEach((entry, at) => {
      if (!entries.has(entry.id)) entries.set(entry.id, { entry, index: entry.index ?? at + 1 });
    });
    jobIds.forEach((jobId, at) => {
      const videoId = left[at];
      const known = entries.get(videoId);
      const url = known?.entry.url || `https://www.youtube.com/watch?v=${videoId}`;
      this.downloads.track(jobId, {
        title: String(known?.entry.title || videoId || "YouTube video"),
        thumbnail: known?.entry.thumbnail ?? "",
        request: { url, mode: choice.mode, quality: choice.quality },
        playlist: { id: playlist.id, title: String(playlist.title ?? ""), index: known?.index ?? at + 1, url: playlist.url },
      });
    });
    return { queued: jobIds.length, skipped, waiting: notQueued ? left.slice(-notQueued) : [] };
  }

  // Follows the downloads list's work: each time it has fewer unfinished
  // downloads than at the last look, a place has freed up; at the first
  // look, what an earlier page left waiting is tried at once.
  follow(unfinished) {
    const freed = this.level === null || unfinished < this.level;
    this.level = unfinished;
    if (freed && this.pending.length && !this.adding) this.addWaiting();
  }

  async addWaiting() {
    const batch = this.pending[0];
    this.adding = true;
    try {
      const answer = await api.downloadPlaylist(requestOf(batch.playlist, { ...batch.choice, ids: batch.ids }));
      const { waiting } = this.adopt(batch.playlist, { ...batch.choice, ids: batch.ids }, answer);
      batch.ids = waiting;
      // Its Cancel all was chosen while this was on its way: what it added is cancelled too.
      if (batch.dropped) {
        for (const jobId of answer.jobIds ?? []) api.cancel(jobId).catch(() => {});  // ended already, or the server away
      }
    } catch {
      // Still no room, or the server away: the next place that frees up tries again.
    } finally {
      this.adding = false;
    }
    if (batch.ids.length === 0) this.pending = this.pending.filter((other) => other !== batch);
    this.store();
    this.showToAdd(batch.playlist);
  }

  // No more of `playlistId` (null: of any) is added: its Cancel all was chosen.
  drop(playlistId) {
    const dropped = this.pending.filter((batch) => playlistId === null || batch.playlist.id === playlistId);
    for (const batch of dropped) batch.dropped = true;
    this.pending = this.pending.filter((batch) => !dropped.includes(batch));
    this.store();
    for (const batch of dropped) this.showToAdd(batch.playlist);
  }

  showToAdd(playlist) {
    const count = this.pending.filter((batch) => batch.playlist.id === playlist.id).reduce((sum, b) => sum + b.ids.length, 0);
    this.downloads.setToAdd({ id: playlist.id, title: playlist.title }, count);
  }
}

// A batch as stored: only the entries still to be added, each with its place in the list.
function compact({ playlist, choice, ids }) {
  const waiting = new Set(ids);
  const entries = (playlist.entries ?? []).map((entry, at) => ({ id: entry.id, title: entry.title, thumbnail: entry.thumbnail,
    url: entry.url, index: entry.index ?? at + 1 })).filter((entry) => waiting.has(entry.id));
  const { mode, quality, folder = false } = choice;
  return { playlist: { id: playlist.id, title: playlist.title, url: playlist.url, entries }, choice: { mode, quality, folder }, ids };
}

// What an earlier page left waiting; nothing when the storage holds something else.
function restore() {
  try {
    const stored = JSON.parse(localStorage.getItem(WAITING_KEY) ?? "[]");
    if (!Array.isArray(stored)) return [];
    return stored.filter((batch) => typeof batch?.playlist?.id === "string" && typeof batch.playlist.url === "string" &&
      Array.isArray(batch.ids) && batch.ids.length > 0 && batch.ids.every((id) => typeof id === "string") &&
      ["video", "audio"].includes(batch.choice?.mode) && Number.isInteger(batch.choice?.quality));
  } catch {
    return [];  // unreadable: as if nothing waited
  }
}

function requestOf(playlist, { mode, quality, ids, folder, again }) {
  const request = { url: playlist.url, mode, quality, ids };
  if (folder) request.folder = true;
  if (again) request.again = true;
  return request;
}
