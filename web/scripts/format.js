// Numbers and times written for people.

const compact = new Intl.NumberFormat(undefined, { notation: "compact", maximumFractionDigits: 1 });

// "1.5B views", "98.8K views", "1 view", in the reader's own compact form.
export function formatViews(count) {
  if (typeof count !== "number" || !Number.isFinite(count) || count < 0) return "";
  if (count === 1) return "1 view";
  return `${compact.format(count)} views`;
}

// "3 minutes 32 seconds" for "3:32", as a screen reader should say it.
export function spokenDuration(text) {
  const parts = String(text).split(":").map(Number);
  if (parts.length < 2 || parts.some((part) => !Number.isInteger(part))) return "";
  const [seconds, minutes, hours = 0] = parts.reverse();
  const say = (amount, unit) => (amount ? `${amount} ${unit}${amount === 1 ? "" : "s"}` : "");
  return [say(hours, "hour"), say(minutes, "minute"), say(seconds, "second")].filter(Boolean).join(" ") || "0 seconds";
}

// "31 MB", "1.2 GB": a byte count for a person.
export function formatBytes(bytes) {
  if (typeof bytes !== "number" || !Number.isFinite(bytes) || bytes < 0) return "";
  if (bytes < 1e6) return `${Math.round(bytes / 1e3)} KB`;
  if (bytes < 1e9) return `${Math.round(bytes / 1e6)} MB`;
  return `${(bytes / 1e9).toFixed(1)} GB`;
}

export function timeAgo(epochSeconds, now = Date.now() / 1000) {
  if (typeof epochSeconds !== "number") return "";
  const seconds = Math.max(0, Math.round(now - epochSeconds));
  if (seconds < 45) return "just now";
  const steps = [
    [60, "minute"],
    [3600, "hour"],
    [86400, "day"],
    [604800, "week"],
    [2629800, "month"],
    [31557600, "year"],
  ];
  let chosen = steps[0];
  for (const step of steps) if (seconds >= step[0] * 0.95) chosen = step;
  const amount = Math.max(1, Math.round(seconds / chosen[0]));
  return `${amount} ${chosen[1]}${amount === 1 ? "" : "s"} ago`;
}

// A name that the server can reveal: the fallback text of a download whose
// file was not found holds a "/".
export function isRealFileName(name) {
  return typeof name === "string" && name !== "" && !name.includes("/") && name !== "." && name !== "..";
}

// The label the server gives a quality: "1080p", "4K", "192 kbps".
export function qualityLabel(mode, quality) {
  const value = Number(quality);
  if (mode === "audio") return `${value} kbps`;
  if (value >= 4320) return "8K";
  if (value >= 2160) return "4K";
  if (value >= 1440) return `${value}p`;
  if (value >= 1080) return "1080p";
  if (value >= 720) return "720p";
  return `${value}p`;
}

// "≈ 48 MB" for an expected size in bytes; "" when it is unknown.
export function formatSize(bytes) {
  if (typeof bytes !== "number" || !Number.isFinite(bytes) || bytes <= 0) return "";
  return `≈ ${formatBytes(Math.max(bytes, 1e3))}`;
}

// "14 December" for a time in seconds since the epoch.
export function dayAndMonth(epochSeconds) {
  return new Date(epochSeconds * 1000).toLocaleDateString("en-GB", { day: "numeric", month: "long" });
}

// The 11-character video id a link or a file name ("Title [id].mp4") names, or "".
export function videoIdIn(text) {
  if (typeof text !== "string") return "";
  const match = text.match(/(?:[?&]v=|youtu\.be\/|\/(?:shorts|embed|live|v)\/|\[)([A-Za-z0-9_-]{11})(?![A-Za-z0-9_-])/);
  return match ? match[1] : "";
}

// "1st", "2nd", "3rd", "4th", "11th", "22nd": a place in line.
export function ordinal(place) {
  const tens = place % 100;
  const suffix = tens >= 11 && tens <= 13 ? "th" : { 1: "st", 2: "nd", 3: "rd" }[place % 10] ?? "th";
  return `${place}${suffix}`;
}
