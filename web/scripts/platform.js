// The words of the system Quorvane runs on: its file manager is Finder on macOS.
export const isMac = /Mac/i.test(navigator.platform || navigator.userAgent || "");

export const REVEAL_LABEL = isMac ? "Show in Finder" : "Show in folder";
export const REVEAL_ICON = isMac ? "reveal" : "folder";
