// Small helpers for building the page without inline styles or markup strings.

export function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

export function icon(name, size = 16) {
  const image = element("img");
  image.src = `icons/${name}.svg`;
  image.alt = "";
  image.width = size;
  image.height = size;
  return image;
}

// A thumbnail that falls back to a calm placeholder when it cannot load (offline, removed).
export function thumbnail(url, className, width, height) {
  const image = element("img", className);
  image.alt = "";
  image.width = width;
  image.height = height;
  image.decoding = "async";
  image.referrerPolicy = "no-referrer";
  const placeholder = "icons/placeholder.svg";
  image.addEventListener("error", () => {
    if (!image.src.endsWith(placeholder)) image.src = placeholder;
  });
  image.src = url || placeholder;
  return image;
}
