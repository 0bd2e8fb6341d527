// Runs in the page's own world of every frame, before any of the page's scripts. Opening a window
// and the alert, confirm and prompt dialogs first note which frame calls them, through `note`,
// which the browser's part of the web process binds to this frame: the engine tells the browser
// neither, and a page can't make a note for another frame. `apply` is taken before the page can
// change it.
(function (global, note, apply) {
  for (const name of ['open', 'alert', 'confirm', 'prompt']) {
    const original = global[name];
    if (typeof original !== 'function') continue;
    const kind = name === 'open' ? 'open' : 'dialog';
    global[name] = {
      [name](...args) {
        note(kind, true);
        try {
          return apply(original, this, args);
        } finally {
          note(kind, false);
        }
      },
    }[name];
  }
})
