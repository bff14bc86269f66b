// The message line over the map: a message shown for 3 s, or hidden at once.
export function messageLine(element) {
  let timer = 0;
  return {
    flash(text) {
      clearTimeout(timer);
      element.textContent = text;
      element.hidden = false;
      timer = setTimeout(() => (element.hidden = true), 3000);
    },
    hide() {
      clearTimeout(timer);
      element.hidden = true;
    },
  };
}
