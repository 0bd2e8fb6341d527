// Runs in the page's own world of every frame, before any of the page's scripts. Opening a window,
// the alert, confirm and prompt dialogs and asking to show notifications first note which frame
// calls them, through `note`,
// which the browser's part of the web process binds to this frame: the engine tells the browser
// neither, and a page can't make a note for another frame. `apply` is taken before the page can
// change it.
(function (global, note, apply) {
  const noting = (owner, name, kind) => {
    const original = owner[name];
    if (typeof original !== 'function') return;
    owner[name] = {
      [name](...args) {
        note(kind, true);
        try {
          return apply(original, this, args);
        } finally {
          note(kind, false);
        }
      },
    }[name];
  };
  for (const name of ['open', 'alert', 'confirm', 'prompt']) noting(global, name, name === 'open' ? 'open' : 'dialog');
  if (typeof global.Notification === 'function') noting(global.Notification, 'requestPermission', 'notification');
})
