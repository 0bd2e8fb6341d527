// Tells the browser whether the page kept a browser shortcut (Ctrl with a, d, s, f, l or r) for
// itself, once the key's dispatch has finished.
(() => {
  if (globalThis.__mirlShortcuts) return;
  globalThis.__mirlShortcuts = true;
  const keys = new Set(['a', 'd', 's', 'f', 'l', 'r']);
  window.addEventListener('keydown', (event) => {
    const key = String(event.key).toLowerCase();
    if (!event.isTrusted || event.repeat || !event.ctrlKey || event.metaKey || event.altKey || event.shiftKey ||
        !keys.has(key))
      return;
    setTimeout(() => globalThis.mirl?.postMessage('mirlShortcut', {key, claimed: event.defaultPrevented}), 0);
  }, true);
})();
