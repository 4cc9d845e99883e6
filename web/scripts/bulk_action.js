// A button that acts on several rows of the downloads list at once ("Cancel
// all", "Retry failed"), and its question: asked once, in the page, when
// more than one row is affected (the Mac window may show no window.confirm).
// Keep takes the focus first; Escape keeps the rows too.
import { element } from "./dom.js";

export class BulkAction {
  // `affected()` lists the rows it would act on now; `ask(count)` words the
  // question, `confirmLabel(count)` its button; `act(rows)` does the work
  // and settles once it is done; `after()` places the focus once it is, or
  // once the button and its question have gone with the rows; `usable()`:
  // whether the server answers.
  constructor({ id, label, affected, ask, confirmLabel, keepLabel, act, after, usable }) {
    this.affected = affected;
    this.usable = usable;
    this.ask = ask;
    this.confirmLabel = confirmLabel;
    this.act = act;
    this.after = after;
    this.button = element("button", "quiet-button small-button", label);
    this.button.type = "button";
    this.button.id = id;
    this.button.dataset.needsServer = "";
    this.button.hidden = true;
    this.button.setAttribute("aria-expanded", "false");

    this.question = element("div", "bulk-question");
    this.question.id = `${id}-question`;
    this.question.setAttribute("role", "group");
    this.question.setAttribute("aria-labelledby", `${id}-question-text`);
    this.question.hidden = true;
    this.text = element("p", "bulk-question-text");
    this.text.id = `${id}-question-text`;
    this.confirm = element("button", "quiet-button small-button danger");
    this.confirm.type = "button";
    this.confirm.dataset.needsServer = "";
    this.keep = element("button", "quiet-button small-button", keepLabel);
    this.keep.type = "button";
    const buttons = element("div", "folder-buttons");
    buttons.append(this.confirm, this.keep);
    this.question.append(this.text, buttons);
    this.button.setAttribute("aria-controls", this.question.id);

    this.button.addEventListener("click", () => this.start());
    this.keep.addEventListener("click", () => this.close(true));
    this.confirm.addEventListener("click", () => this.run(this.affected()));
    this.question.addEventListener("keydown", (event) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      event.stopPropagation();
      this.close(true);
    });
  }

  // Offered while it would act on two rows or more; one row has its own button.
  show(count) {
    const focused = document.activeElement;
    this.button.hidden = count < 2;
    if (count === 0 && !this.question.hidden) this.close(false);
    // The focus was on what has just gone: it goes where the work would have left it.
    const gone = (this.button.hidden && this.button.contains(focused)) || (this.question.hidden && this.question.contains(focused));
    if (gone) this.after();
  }

  start() {
    const rows = this.affected();
    if (rows.length === 0) return;
    if (rows.length === 1) return this.run(rows);
    this.text.textContent = this.ask(rows.length);
    this.confirm.textContent = this.confirmLabel(rows.length);
    this.question.hidden = false;
    this.button.setAttribute("aria-expanded", "true");
    this.keep.focus();
  }

  async run(rows) {
    this.button.disabled = true;
    this.confirm.disabled = true;
    try {
      await this.act(rows);
    } finally {
      this.button.disabled = !this.usable();
      this.confirm.disabled = !this.usable();
      // Unless the person has gone on elsewhere meanwhile.
      const focused = document.activeElement;
      const here = !focused || focused === document.body || this.button.contains(focused) || this.question.contains(focused);
      this.close(false);
      if (here) this.after();
    }
  }

  close(focusButton) {
    this.question.hidden = true;
    this.button.setAttribute("aria-expanded", "false");
    if (!focusButton) return;
    if (this.button.hidden) this.after();
    else this.button.focus();
  }
}
