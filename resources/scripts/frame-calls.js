// Runs in the page's own world of every frame, before any of the page's scripts. Opening a window,
// the alert, confirm and prompt dialogs and asking to show notifications first note which frame
// calls them, through `note`,
// which the browser's part of the web process binds to this frame: the engine tells the browser
// neither, and a page can't make a note for another frame. `apply` is taken before the page can
// change it. `Notification.permission` gives the site's stored choice, which `stored` reads from
// the browser's latest table ("" when the site isn't in it), and otherwise the engine's answer.
(function (global, note, apply, stored) {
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
  if (typeof global.Notification === 'function') {
    noting(global.Notification, 'requestPermission', 'notification');
    // The engine's permission is a plain value that can't be read once replaced: a site the
    // browser's table doesn't list reads "default" then.
    const engine = Object.getOwnPropertyDescriptor(global.Notification, 'permission');
    if (engine && engine.configurable && typeof stored === 'function') {
      const owner = global.Notification;
      const reading = Object.getOwnPropertyDescriptor({
        get permission() {
          const choice = stored();
          if (choice !== '') return choice;
          return typeof engine.get === 'function' ? apply(engine.get, owner, []) : 'default';
        },
      }, 'permission');
      Object.defineProperty(owner, 'permission', {get: reading.get, configurable: true, enumerable: engine.enumerable});
    }
  }
})
