// Numbers and times written for people.

export function formatViews(count) {
  if (typeof count !== "number" || !Number.isFinite(count) || count < 0) return "";
  if (count === 1) return "1 view";
  const units = [
    [1e9, "B"],
    [1e6, "M"],
    [1e3, "K"],
  ];
  for (const [size, suffix] of units) {
    if (count >= size) {
      const value = count / size;
      const text = value >= 100 ? Math.floor(value).toString() : (Math.floor(value * 10) / 10).toString();
      return `${text}${suffix} views`;
    }
  }
  return `${count} views`;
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
