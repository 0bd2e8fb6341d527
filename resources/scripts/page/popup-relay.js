// The browser's world: passes a refused window's token from the page's world on to the browser.
(() => {
  if (globalThis.__mirlPopupRelay) return;
  globalThis.__mirlPopupRelay = true;
  window.addEventListener('mirl-blocked-popup', (event) => {
    if (typeof event.detail === 'string') globalThis.mirl?.postMessage('mirlBlockedPopup', {token: event.detail});
  }, true);
})();
