// Wires the page: paste a link, look at the card, download, follow, find the file.
import { api } from "./api.js";
import { VideoCard } from "./card.js";
import { element } from "./dom.js";
import { onLinkGiven, tellActivity, tellDownloadEnded } from "./desktop_bridge.js";
import { DownloadFolder } from "./download_folder.js";
import { Downloads, revealButton } from "./downloads.js";
import { showEngineNotice } from "./engine_notice.js";
import { dayAndMonth, isRealFileName } from "./format.js";
import { History } from "./history.js";
import { LinkField, videoIdOf } from "./link_field.js";
import { offerNotifications, notifyEnded } from "./notifications.js";
import { PlaylistCard } from "./playlist_card.js";
import { PlaylistSaver } from "./playlist_saver.js";
import { SignIn } from "./sign_in.js";

// The server gives up on a look-up after 90 s; the page waits a little longer for its answer.
const LOOKUP_LIMIT_MS = 95000;
const TIMED_OUT = "YouTube did not answer in time. Try again in a moment.";
const LOOKUP_STOPPED = "Look-up stopped.";

const inspectButton = document.getElementById("inspect-button");
const form = document.getElementById("paste-form");
const pasteMessage = document.getElementById("paste-message");
const saveLocation = new DownloadFolder(document.getElementById("save-location"));
const savedBefore = document.getElementById("saved-before");
const announcer = document.getElementById("announcer");
const lookupSignIn = document.getElementById("lookup-sign-in");
const downloadSignIn = document.getElementById("download-sign-in");
const playlistOffer = document.getElementById("playlist-offer");
const playlistOfferButton = document.getElementById("playlist-offer-button");

// "No connection to YouTube", quietly, from a failure for want of a network
// until a look-up or download gets through again.
function showOffline(offline) {
  document.getElementById("network-notice").hidden = !offline;
}

function announce(text) {
  announcer.textContent = text;
}

// What a screen reader says when the card arrives: "DashVideo01 by Channel,
// 4:05. Choose a quality." The focus stays where the person is.
function arrival(video) {
  const known = video.durationText && video.durationText !== "0:00";
  let text = String(video.title ?? "");
  if (video.channel) text += ` by ${video.channel}`;
  if (known) text += `, ${video.durationText}`;
  if (!/[.!?…]$/.test(text)) text += ".";
  const offers = (video.videoQualities?.length ?? 0) + (video.audioQualities?.length ?? 0) > 0;
  return offers ? `${text} Choose a quality.` : text;
}

function say(text, isError = false) {
  pasteMessage.classList.toggle("error", isError);
  pasteMessage.textContent = text;
}

// Shows a finished file; rejects with the server's sentence (a file deleted since).
function reveal(filename) {
  return api.revealFile(filename);
}

async function requestDownload(request) {
  const { jobId } = await api.download(request);
  return jobId;
}

const signIn = new SignIn(document.getElementById("sign-in-line"), announce);
const history = new History(reveal, downloadAgain);
const downloads = new Downloads({
  signIn,
  retry: requestDownload,
  onSaved: (title) => {
    showOffline(false);
    tellDownloadEnded("saved", title);
    notifyEnded("saved", title);
  },
  onFailed: (title, sentence, code) => {
    if (code === "network") showOffline(true);
    tellDownloadEnded("failed", title);
    notifyEnded("failed", title, sentence);
  },
  onServer: (answering) => {
    document.getElementById("offline-banner").hidden = answering;
    // The last figures are not news: the title says so until the server answers.
    if (!answering) document.title = "Not answering · Quorvane";
    followServer(answering);
  },
  onHistory: () => history.refresh(),
  onCancelAll: (playlistId) => saver.drop(playlistId),
  onActivity: ({ running, waiting, percent }) => {
    saver.follow(running + waiting);
    const parts = [];
    if (running) parts.push(`${running} downloading · ${Math.floor(percent)} %`);
    if (waiting) parts.push(`${waiting} waiting`);
    document.title = [...parts, "Quorvane"].join(" · ");
    tellActivity(running, percent);
  },
  announce,
});
const card = new VideoCard(startDownload);
const playlistCard = new PlaylistCard(savePlaylist);
const saver = new PlaylistSaver(downloads);
const field = new LinkField(inspect);
let lookup = null;  // the look-up under way: { controller, timer, stopped }
let offerLookup = null;  // the look-up of the playlist a video's link names too

// While the server does not answer, the page's controls that need it are
// disabled (the page's other parts follow the event), and a disabled
// control hands the focus to the link field rather than the page's body.
const serverControls = [inspectButton, document.getElementById("open-folder")];
function followServer(answering) {
  document.documentElement.classList.toggle("server-down", !answering);
  for (const control of serverControls) {
    if (!answering && document.activeElement === control) field.focus();
    control.disabled = !answering;
  }
  document.dispatchEvent(new CustomEvent("quorvane:server", { detail: { answering } }));
}

async function inspect() {
  const text = field.value();
  if (!text.trim()) {
    say("Paste a YouTube link first.", true);
    field.focus();
    return;
  }
  // A new look-up replaces the one under way, and the old card goes at once.
  lookup?.controller.abort();
  clearTimeout(lookup?.timer);
  const controller = new AbortController();
  const current = { controller, timer: setTimeout(() => controller.abort(), LOOKUP_LIMIT_MS), stopped: false };
  lookup = current;
  signIn.withdraw(lookupSignIn);
  signIn.withdraw(downloadSignIn);
  card.hide();
  playlistCard.hide();
  withdrawPlaylistOffer();
  savedBefore.hidden = true;
  const videoId = videoIdOf(text);
  if (videoId) card.showPending(videoId);
  form.classList.add("busy");
  say(!videoId && /[?&]list=/.test(text) ? "Looking up the playlist…" : "Looking up the video…");
  try {
    const video = await lookUp(text, controller.signal);
    say("");
    showOffline(false);
    field.lookedUp();
    if (video.entries) {
      playlistCard.show(video);
      announce(playlistArrival(video));
      return;
    }
    card.show(video, text);
    showSavedBefore(video);
    announce(arrival(video));
    if (video.playlist?.url) offerPlaylist(video.playlist.url);
  } catch (error) {
    if (lookup !== current) return;  // replaced by a newer look-up
    card.hide();  // the frame gives way to the sentence
    if (current.stopped) return say(LOOKUP_STOPPED);
    if (controller.signal.aborted) return say(TIMED_OUT, true);
    if (error.code === "network") showOffline(true);
    say(error.message, true);
    // The look-up runs again, from the field, once a browser is chosen.
    if (error.signIn) signIn.offer(lookupSignIn, () => {
      field.focus();
      inspect();
    });
  } finally {
    if (lookup === current) {
      clearTimeout(current.timer);
      lookup = null;
      form.classList.remove("busy");
    }
  }
}

// The card of a video, or of a playlist (it has "entries"): a link to a
// playlist is refused as a video's ("playlist"), then looked up as a list.
// Channels and feeds are refused as lists too: the video's refusal says it.
async function lookUp(text, signal) {
  try {
    return await api.inspect(text, signal);
  } catch (error) {
    if (error.code !== "playlist") throw error;
    try {
      return await api.playlist(text, signal);
    } catch (listError) {
      throw listError.code === "invalid-link" ? error : listError;
    }
  }
}

// "Road trip by Test Channel, 24 videos, all chosen."
function playlistArrival(playlist) {
  const count = Number.isInteger(playlist.count) ? playlist.count : playlist.entries.length;
  let text = `${String(playlist.title ?? "")}`;
  if (playlist.channel) text += ` by ${playlist.channel}`;
  return `${text}, a playlist of ${count} ${count === 1 ? "video" : "videos"}. Choose the ones to save.`;
}

// "Save the whole playlist (24 videos)" under the video's card, once the
// playlist is known; nothing when it cannot be looked up (a mix, say).
async function offerPlaylist(url) {
  const controller = new AbortController();
  offerLookup = controller;
  try {
    const playlist = await api.playlist(url, controller.signal);
    if (offerLookup !== controller || card.section.hidden) return;
    const count = Number.isInteger(playlist.count) ? playlist.count : playlist.entries.length;
    playlistOfferButton.textContent = `Save the whole playlist (${count} ${count === 1 ? "video" : "videos"})`;
    playlistOfferButton.onclick = () => {
      withdrawPlaylistOffer();
      playlistCard.show(playlist);
      playlistCard.focusTitle();
    };
    playlistOffer.hidden = false;
  } catch {
    // The video's card stands on its own: the playlist was only a second choice.
  } finally {
    if (offerLookup === controller) offerLookup = null;
  }
}

function withdrawPlaylistOffer() {
  offerLookup?.abort();
  offerLookup = null;
  const hadFocus = playlistOffer.contains(document.activeElement);
  playlistOffer.hidden = true;
  if (hadFocus) card.focusDownload();
}

// Saves the chosen videos of the playlist's card, and says what became of them.
async function savePlaylist(playlist, choice) {
  playlistCard.setBusy(true);
  try {
    const { queued, skipped, waiting } = await saver.save(playlist, choice);
    const parts = [];
    if (queued) parts.push(`Saving ${queued} ${queued === 1 ? "video" : "videos"}.`);
    if (waiting) parts.push(`${waiting} more ${waiting === 1 ? "is" : "are"} added as places in the queue free up.`);
    if (skipped.length) {
      const reasons = [...new Set(skipped.map((s) => String(s.reason || "already saved")))];
      parts.push(`${skipped.length} skipped: ${reasons.join("; ")}.`.replace(/\.\.$/, "."));
    }
    const again = element("button", "link-button", "Save them again");
    again.type = "button";
    again.addEventListener("click", () => savePlaylist(playlist, { ...choice, ids: skipped.map((s) => s.id), again: true }));
    const offerAgain = skipped.length > 0 && !choice.again;
    playlistCard.setMessage(parts.join(" ") + (offerAgain ? " " : ""), false, ...(offerAgain ? [again] : []));
    if (queued) offerNotifications();
  } catch (error) {
    playlistCard.setMessage(error.message, true);
  } finally {
    playlistCard.setBusy(false);
  }
}

// Escape stops the look-up under way; the form is as it was before it.
function stopLookup() {
  if (!lookup) return false;
  lookup.stopped = true;
  lookup.controller.abort();
  return true;
}

// "You saved this on 14 December as 1080p", when the history has the video.
function showSavedBefore(video) {
  const entry = history.findVideo(video.id);
  savedBefore.hidden = !entry;
  if (!entry) return savedBefore.replaceChildren();
  savedBefore.replaceChildren(
    element("span", "", `You saved this on ${dayAndMonth(entry.completedAt)} as ${entry.qualityLabel}`));
  if (!isRealFileName(entry.filename)) return;
  const button = revealButton(entry.filename, async () => {
    try {
      await reveal(entry.filename);
    } catch (error) {
      button.replaceWith(element("span", "error-text", error.message));
    }
  });
  savedBefore.append(button);
}

async function startDownload(video, mode, quality) {
  // The server titles the file from the card it keeps for the video.
  const request = { url: video.url || video.link, mode, quality };
  if (downloads.isRunning(request)) {
    card.setMessage("Already downloading");
    return;
  }
  card.setMessage("");
  signIn.withdraw(downloadSignIn);
  // The page stays on the card and the field, for the next link: the new
  // row shows in the list's summary under the card.
  const scrolledAt = window.scrollY;
  card.setBusy(true);
  let jobId = null;
  try {
    jobId = await requestDownload(request);
    downloads.track(jobId, { title: video.title, thumbnail: video.thumbnail, request });
    offerNotifications();
  } catch (error) {
    card.setMessage(error.message);
    if (error.signIn) signIn.offer(downloadSignIn, () => startDownload(video, mode, quality));
  } finally {
    card.setBusy(false);
  }
  // The button lost the focus while it was disabled: it takes it back,
  // unless the person has gone on elsewhere meanwhile.
  const nowhere = !document.activeElement || document.activeElement === document.body;
  if (nowhere) card.focusDownload();
  // The summary is brought into sight only for a person who has not moved since.
  if (jobId && window.scrollY === scrolledAt && (nowhere || document.activeElement === document.getElementById("download-button"))) {
    downloads.bringHeadIntoSight(document.getElementById("paste-form"));
  }
}

async function downloadAgain(entry) {
  // The server titles it from its own history, as the card's Download is.
  const request = { url: entry.url, mode: entry.mode, quality: entry.quality };
  if (downloads.isRunning(request)) return say("Already downloading", true);
  try {
    const jobId = await requestDownload(request);
    downloads.track(jobId, { title: String(entry.title ?? ""), thumbnail: entry.thumbnail, request });
    offerNotifications();
  } catch (error) {
    say(error.message, true);
  }
}

form.addEventListener("submit", (event) => {
  event.preventDefault();
  inspect();
});

document.addEventListener("keydown", (event) => {
  if (event.key === "Escape" && stopLookup()) event.preventDefault();
});

document.getElementById("open-folder").addEventListener("click", async () => {
  try {
    await api.openFolder();
  } catch (error) {
    say(error.message, true);
  }
});

api
  .health()
  .then((health) => {
    saveLocation.show(health.downloadDirectory);
  })
  .catch(() => {});

showEngineNotice();
signIn.refresh();
// The history is read after the first look at the job list (onHistory), so
// that a download saved in between is not missed.
downloads.restore();
field.focus();
inspectButton.disabled = false;

// A link handed over by the window (another start of the app with a link) is
// looked up as a paste would be.
onLinkGiven((text) => {
  if (!text.trim()) return;
  field.set(text);
  field.focus();
  inspect();
});
