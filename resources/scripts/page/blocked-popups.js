// Runs in the page's own world, where `window.open` lives. A window the browser refused is kept
// under a random token so that the user can open it later; the token goes to the browser's own
// world as an event, which relays it (the page's world can't reach the browser).
(() => {
  if (window.__mirlOpenBlockedPopup) return;
  const nativeOpen = window.open;
  const pending = new Map();
  Object.defineProperty(window, '__mirlOpenBlockedPopup', {
    value(token) {
      const args = pending.get(token);
      if (!args) return false;
      pending.delete(token);
      return Reflect.apply(nativeOpen, window, args) !== null;
    },
    writable: false,
    enumerable: false,
    configurable: false,
  });
  // The user asks for the pop-up: the browser's world names the token; a window that opens marks
  // the event.
  window.addEventListener('mirl-open-blocked-popup', (event) => {
    if (typeof event.detail === 'string' && window.__mirlOpenBlockedPopup(event.detail)) event.preventDefault();
  }, true);
  window.open = function open(url, target, features) {
    const result = Reflect.apply(nativeOpen, this, arguments);
    if (result === null) {
      try {
        const bytes = crypto.getRandomValues(new Uint8Array(16));
        const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
        const token = [hex.slice(0, 8), hex.slice(8, 12), hex.slice(12, 16), hex.slice(16, 20), hex.slice(20)]
          .join('-');
        pending.set(token, Array.from(arguments));
        while (pending.size > 8) pending.delete(pending.keys().next().value);
        window.dispatchEvent(new CustomEvent('mirl-blocked-popup', {detail: token}));
      } catch (_) {
      }
    }
    return result;
  };
})();
