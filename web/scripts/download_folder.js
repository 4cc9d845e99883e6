// "Files save to …" and the control that changes where: the system's folder
// chooser in the desktop window, a path field in a browser. The server checks
// the folder and keeps the choice across runs; the page only shows it.
import { api } from "./api.js";
import { element } from "./dom.js";
import { chooseFolderThroughWindow, windowChoosesFolders } from "./desktop_bridge.js";
import { followServer, isUnavailable, setUnavailable } from "./unavailable.js";

export class DownloadFolder {
  // `line`: the paragraph that says where files are saved.
  constructor(line) {
    this.line = line;
    this.folder = "";
    const holder = element("div", "save-folder");
    line.replaceWith(holder);
    this.change = element("button", "quiet-button small-button", "Change…");
    this.change.type = "button";
    this.change.id = "change-folder";
    this.change.setAttribute("aria-label", "Change the download folder");
    this.change.hidden = true;  // until the server has said which folder is in use
    this.change.addEventListener("click", () => {
      if (!isUnavailable(this.change)) this.start();
    });
    // Choosing needs the server, which checks and keeps the folder.
    followServer((answering) => setUnavailable(this.change, "server", !answering));
    this.form = this.pathForm();
    this.message = element("p", "message");
    this.message.id = "folder-message";
    this.message.setAttribute("role", "status");
    this.message.setAttribute("aria-live", "polite");
    holder.append(line, this.change, this.form, this.message);
  }

  // The folder the server saves into now.
  show(folder) {
    this.folder = String(folder ?? "");
    this.line.textContent = `Files save to ${this.folder}`;
    this.change.hidden = false;
  }

  say(text, isError = false) {
    this.message.classList.toggle("error", isError);
    this.message.textContent = text;
  }

  async start() {
    this.say("");
    if (!windowChoosesFolders) return this.openForm();
    this.change.disabled = true;
    try {
      const chosen = await chooseFolderThroughWindow(this.folder);
      if (chosen) await this.choose(chosen);
    } finally {
      this.change.disabled = false;
      this.change.focus();
    }
  }

  // Asks the server to save into `folder` ("" for the default); true when it did.
  async choose(folder) {
    try {
      const answer = await api.chooseFolder(folder);
      this.show(answer.downloadDirectory);
      this.say(`Downloads now go to ${this.folder}`);
      return true;
    } catch (error) {
      this.say(error.message, true);
      return false;
    }
  }

  // The browser's way: a field for the folder's full path.
  pathForm() {
    const form = element("form", "folder-form");
    form.hidden = true;
    form.noValidate = true;
    const label = element("label", "folder-label", "Download folder (its full path)");
    label.htmlFor = "folder-path";
    const input = element("input");
    input.id = "folder-path";
    input.type = "text";
    input.spellcheck = false;
    input.autocomplete = "off";
    input.dir = "auto";
    input.setAttribute("aria-describedby", "folder-message");
    const save = element("button", "quiet-button small-button", "Save");
    save.type = "submit";
    const reset = element("button", "quiet-button small-button", "Use the default folder");
    reset.type = "button";
    const cancel = element("button", "quiet-button small-button", "Cancel");
    cancel.type = "button";
    const buttons = element("div", "folder-buttons");
    buttons.append(save, reset, cancel);
    form.append(label, input, buttons);
    this.input = input;

    const submit = async (folder) => {
      for (const button of buttons.children) button.disabled = true;
      const done = await this.choose(folder);
      for (const button of buttons.children) button.disabled = false;
      if (done) this.closeForm();
      else input.focus();
    };
    form.addEventListener("submit", (event) => {
      event.preventDefault();
      if (!input.value.trim()) {
        this.say("Type the folder's full path, or choose Use the default folder.", true);
        return input.focus();
      }
      submit(input.value.trim());
    });
    reset.addEventListener("click", () => submit(""));
    cancel.addEventListener("click", () => this.closeForm());
    form.addEventListener("keydown", (event) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      event.stopPropagation();
      this.closeForm();
    });
    return form;
  }

  openForm() {
    this.input.value = this.folder;
    this.form.hidden = false;
    this.change.setAttribute("aria-expanded", "true");
    this.input.focus();
    this.input.select();
  }

  closeForm() {
    this.form.hidden = true;
    this.change.setAttribute("aria-expanded", "false");
    this.change.focus();
  }
}
