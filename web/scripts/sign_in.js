// The browser whose YouTube sign-in the engine uses: shown quietly beside the
// download folder, offered on a failure a sign-in can fix, chosen in a small
// dialog. The server keeps the choice and hands it to the engine; the page
// never sees a cookie.
import { api } from "./api.js";
import { element } from "./dom.js";
import { isMac } from "./platform.js";

// The engine's names for the browsers it can read, and the names people know.
const NAMES = {
  brave: "Brave", chrome: "Chrome", chromium: "Chromium", edge: "Edge", firefox: "Firefox",
  opera: "Opera", safari: "Safari", vivaldi: "Vivaldi", whale: "Whale",
};
// These keep their cookies under a key in the login keychain, which macOS guards with a question.
const CHROMIUM_FAMILY = new Set(["brave", "chrome", "chromium", "edge", "opera", "vivaldi", "whale"]);
// Browsers whose keychain question has been met on this Mac, so the note is not repeated.
const ASKED_KEY = "quorvane.keychainAsked";
// "When you choose Chrome or Brave, macOS will ask …"
const keychainNote = (names) => `When you choose ${names.length > 1 ? `${names.slice(0, -1).join(", ")} or ${names.at(-1)}` : names[0]}, ` +
  "macOS will ask whether Quorvane's engine may use the browser's safe storage. Choose Always Allow so that it does not ask every time.";
const USABLE = "It can use the sign-in of Brave, Chrome, Chromium, Edge, Firefox, Opera, Safari (on a Mac), " +
  "Vivaldi or Whale: sign in to YouTube in one of them, then try again.";

const sameChoice = (a, b) => Boolean(a && b) && a.browser === b.browser && a.profile === b.profile;

export class SignIn {
  // `line`: where the sign-in in use is said; `announce(text)`: the page's live region.
  constructor(line, announce) {
    this.line = line;
    this.announce = announce;
    this.using = null;       // { browser, profile } or null
    this.lastChosen = null;  // the choice before a Stop, listed first next time
    this.browsers = [];
    this.offers = new Set(); // the failures' offers on the page, redrawn when the choice changes
    this.dialog = this.buildDialog();
  }

  // Asks the server which browsers it found and which one is in use.
  async refresh() {
    try {
      const answer = await api.signIn();
      this.browsers = Array.isArray(answer.browsers) ? answer.browsers.filter((b) => b && typeof b.browser === "string") : [];
      this.setUsing(answer.using);
    } catch {
      // Nothing to show: the line stays as it was.
    }
  }

  nameOf(browser) {
    return this.browsers.find((entry) => entry.browser === browser)?.name || NAMES[browser] || browser;
  }

  // "Firefox's sign-in", with the profile when the browser has several.
  describe(choice) {
    const profiles = this.browsers.find((entry) => entry.browser === choice.browser)?.profiles ?? [];
    const profile = profiles.length > 1 ? ` (${choice.profile})` : "";
    return `${this.nameOf(choice.browser)}'s sign-in${profile}`;
  }

  setUsing(using) {
    this.using = using && typeof using.browser === "string" ? { browser: using.browser, profile: String(using.profile ?? "") } : null;
    if (this.using) this.lastChosen = this.using;
    this.drawLine();
    for (const offer of [...this.offers]) {
      if (offer.holder.isConnected) this.drawOffer(offer);
      else this.offers.delete(offer);
    }
  }

  drawLine() {
    if (!this.using) {
      this.line.hidden = true;
      return this.line.replaceChildren();
    }
    const text = `Using ${this.describe(this.using)}`;
    const stop = element("button", "link-button", "Stop");
    stop.type = "button";
    stop.id = "stop-sign-in";
    stop.setAttribute("aria-label", `Stop using ${this.describe(this.using)}`);
    stop.addEventListener("click", () => this.stop(stop));
    this.line.replaceChildren(element("span", "", text), element("span", "", " · "), stop);
    this.line.hidden = false;
  }

  // Stops using the sign-in. `from` had the focus: once it is gone, the offer
  // it was part of takes it, or else the link field.
  async stop(from) {
    const offer = from?.closest(".sign-in-offer");
    if (from) from.disabled = true;
    try {
      const answer = await api.chooseSignIn({ browser: null });
      const was = this.using;
      this.setUsing(answer.using);
      if (was) this.announce(`Stopped using ${this.describe(was)}`);
      if (from && !from.isConnected) (offer?.querySelector("button") ?? document.getElementById("link")).focus();
    } catch (error) {
      this.announce(error.message);
    } finally {
      if (from?.isConnected) {
        from.disabled = false;
        from.focus();
      }
    }
  }

  // Offers the sign-in in `holder`, for a failure that one can fix; `retry()`
  // runs the look-up or download again once a browser is chosen. `about`
  // names what is retried, for screen readers ("" when the place says it).
  offer(holder, retry, about = "") {
    const offer = { holder, retry, about };
    this.offers.add(offer);
    this.drawOffer(offer);
  }

  // Takes the offer out of `holder`.
  withdraw(holder) {
    for (const offer of this.offers) if (offer.holder === holder) this.offers.delete(offer);
    holder.replaceChildren();
    holder.hidden = true;
  }

  drawOffer(offer) {
    const focused = offer.holder.contains(document.activeElement) ? document.activeElement.dataset.action : null;
    const suffix = offer.about ? ` to retry ${offer.about}` : "";
    const buttons = [];
    const add = (text, action, label, run) => {
      const button = element("button", "quiet-button small-button sign-in-button", text);
      button.type = "button";
      button.dataset.action = action;
      button.dataset.needsServer = "";  // a row's offer is off while Quorvane does not answer, as its Retry is
      if (label !== text) button.setAttribute("aria-label", label);
      button.addEventListener("click", () => run(button));
      buttons.push(button);
    };
    if (this.using) {
      add("Use another browser", "another", `Use another browser${suffix}`, (button) => this.open(button, offer.retry));
      add("Stop using it", "stop", `Stop using it: ${this.describe(this.using)}`, (button) => this.stop(button));
    } else {
      add("Use my browser's sign-in", "use", `Use my browser's sign-in${suffix}`, (button) => this.open(button, offer.retry));
    }
    offer.holder.replaceChildren(...buttons);
    offer.holder.hidden = false;
    if (focused) (buttons.find((b) => b.dataset.action === focused) ?? buttons[0]).focus();
  }

  // The browsers and profiles to choose from: the one chosen before first,
  // and not the one in use (this failure says it was not enough).
  choices() {
    const list = [];
    for (const entry of this.browsers) {
      const profiles = Array.isArray(entry.profiles) ? entry.profiles.map(String) : [];
      for (const profile of profiles) {
        const choice = { browser: entry.browser, profile, several: profiles.length > 1 };
        if (!sameChoice(choice, this.using)) list.push(choice);
      }
    }
    const before = this.lastChosen;
    if (!before) return list;
    const rank = (choice) => (sameChoice(choice, before) ? 0 : choice.browser === before.browser ? 1 : 2);
    return list.map((choice, index) => ({ choice, index }))
      .sort((a, b) => rank(a.choice) - rank(b.choice) || a.index - b.index).map(({ choice }) => choice);
  }

  buildDialog() {
    const dialog = element("dialog", "sign-in-dialog");
    dialog.id = "sign-in-dialog";
    dialog.setAttribute("aria-labelledby", "sign-in-title");
    dialog.setAttribute("aria-describedby", "sign-in-intro");
    const title = element("h2", "sign-in-title", "Use your browser's sign-in");
    title.id = "sign-in-title";
    const intro = element("p", "sign-in-intro");
    intro.id = "sign-in-intro";
    this.list = element("ul", "sign-in-list");
    this.list.setAttribute("aria-labelledby", "sign-in-title");
    this.note = element("p", "sign-in-note");
    this.note.id = "sign-in-note";
    this.note.hidden = true;
    this.message = element("p", "message error");
    this.message.id = "sign-in-message";
    this.message.setAttribute("role", "alert");
    const cancel = element("button", "quiet-button small-button", "Cancel");
    cancel.type = "button";
    cancel.addEventListener("click", () => dialog.close());
    const buttons = element("div", "sign-in-buttons");
    buttons.append(cancel);
    dialog.append(title, intro, this.list, this.note, this.message, buttons);
    this.intro = intro;

    // Up and Down (Home, End) move between the browsers; Tab reaches them as well.
    this.list.addEventListener("keydown", (event) => {
      const steps = { ArrowDown: 1, ArrowRight: 1, ArrowUp: -1, ArrowLeft: -1 };
      if (!(event.key in steps) && event.key !== "Home" && event.key !== "End") return;
      const options = [...this.list.querySelectorAll("button:not(:disabled)")];
      const current = options.indexOf(document.activeElement);
      if (current < 0) return;
      event.preventDefault();
      const next = event.key === "Home" ? 0 : event.key === "End" ? options.length - 1
        : (current + steps[event.key] + options.length) % options.length;
      options[next].focus();
    });
    // The page's own Escape (stopping a look-up) is not this one.
    dialog.addEventListener("keydown", (event) => {
      if (event.key === "Escape") event.stopPropagation();
    });
    dialog.addEventListener("close", () => {
      const opener = this.opener;
      this.opener = null;
      const lost = !document.activeElement || document.activeElement === document.body || dialog.contains(document.activeElement);
      if (opener?.isConnected) opener.focus();
      else if (lost) document.getElementById("link").focus();
    });
    document.body.append(dialog);
    return dialog;
  }

  // Opens the chooser from `opener`, which gets the focus back when it closes.
  async open(opener, retry) {
    this.opener = opener;
    this.retry = retry;
    this.message.textContent = "";
    await this.refresh();  // a browser installed or signed in to since the page opened
    const choices = this.choices();
    const asked = askedBefore();
    const noteFor = (choice) => isMac && CHROMIUM_FAMILY.has(choice.browser) && !asked.has(choice.browser);
    this.intro.textContent = choices.length === 0
      ? `Quorvane found no ${this.using ? "other " : ""}browser it can use here. ${USABLE}`
      : this.using ? `${this.describe(this.using)} was not enough. Choose another browser where you are signed in to YouTube; Quorvane tries again at once.`
        : "Choose the browser where you are signed in to YouTube; Quorvane tries again at once with its sign-in.";
    const asking = [...new Set(choices.filter(noteFor).map((choice) => this.nameOf(choice.browser)))];
    this.note.textContent = asking.length ? keychainNote(asking) : "";
    this.note.hidden = asking.length === 0;
    this.list.replaceChildren(...choices.map((choice) => {
      const item = element("li");
      const button = element("button", "sign-in-choice");
      button.type = "button";
      button.dataset.browser = choice.browser;
      button.dataset.profile = choice.profile;
      button.append(element("span", "sign-in-browser", this.nameOf(choice.browser)));
      if (choice.several) button.append(element("span", "sign-in-profile", ` · ${choice.profile}`));
      if (noteFor(choice)) button.setAttribute("aria-describedby", "sign-in-note");
      button.addEventListener("click", () => this.choose(choice, button));
      item.append(button);
      return item;
    }));
    this.list.hidden = choices.length === 0;
    if (!this.dialog.open) this.dialog.showModal();
    (this.list.querySelector("button") ?? this.dialog.querySelector(".sign-in-buttons button")).focus();
  }

  async choose(choice, button) {
    for (const option of this.list.querySelectorAll("button")) option.disabled = true;
    this.message.textContent = "";
    try {
      const answer = await api.chooseSignIn({ browser: choice.browser, profile: choice.profile });
      if (CHROMIUM_FAMILY.has(choice.browser)) rememberAsked(choice.browser);
      const retry = this.retry;
      // The retry decides where the focus goes; the offer it came from is replaced.
      this.opener = null;
      this.dialog.close();
      this.setUsing(answer.using);
      this.announce(`Using ${this.describe(this.using ?? choice)}`);
      retry?.();
    } catch (error) {
      for (const option of this.list.querySelectorAll("button")) option.disabled = false;
      this.message.textContent = error.message;
      button.focus();
    }
  }
}

function askedBefore() {
  try {
    return new Set(JSON.parse(localStorage.getItem(ASKED_KEY) ?? "[]"));
  } catch {
    return new Set();
  }
}

function rememberAsked(browser) {
  const asked = askedBefore();
  asked.add(browser);
  try {
    localStorage.setItem(ASKED_KEY, JSON.stringify([...asked]));
  } catch {
    // Storage refused: the note is shown again next time, which does no harm.
  }
}
