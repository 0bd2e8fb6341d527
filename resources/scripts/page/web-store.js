// Makes the extension store's listing pages install into mirl: the store's own install and remove
// buttons give way to one that asks the browser, which answers with the listing's state through
// `mirlStoreState`; the store's banners and dialogs that send the user to another browser are
// hidden. A function of the store's origin.
(storeOrigin) => {
  const store = new URL(storeOrigin);
  const storePort = store.port === '' ? '443' : store.port;
  if (location.protocol !== 'https:' || location.hostname !== store.hostname ||
      (location.port === '' ? '443' : location.port) !== storePort)
    return;
  if (globalThis.__mirlStore) return;
  globalThis.__mirlStore = true;

  let installed = false;
  let busy = false;
  let scheduled = false;
  let frame = 0;
  let timer = 0;
  let listing = '';

  const listingOfPage = () => {
    for (const segment of location.pathname.split('/'))
      if (/^[a-p]{32}$/.test(segment)) return segment;
    return '';
  };
  const post = (action, id) => globalThis.mirl?.postMessage('mirlStore', {action, id});

  const requestState = () => {
    installed = false;
    busy = false;
    listing = listingOfPage();
    post('state', listing);
  };

  const storeLabels = new Set(['add to chrome', 'remove from chrome', 'add to desktop', 'add to mirl',
    'remove from mirl']);
  const cleanText = (element) =>
    (element.textContent || '').replace(/[\u200B-\u200F\uFEFF]/g, '').replace(/\s+/g, ' ').trim();
  const hide = (element) => {
    element.style.setProperty('display', 'none', 'important');
    element.setAttribute('data-mirl-chrome-promo', 'hidden');
  };
  const ownButton = (element) => element.querySelector('[data-mirl-install]') !== null;

  const replaceStoreButtons = () => {
    for (const element of document.querySelectorAll('button, [role="button"]')) {
      if (element.hasAttribute('data-mirl-install')) continue;
      if (!storeLabels.has((element.textContent || '').trim().toLowerCase())) continue;
      const button = document.createElement('button');
      button.type = 'button';
      button.setAttribute('data-mirl-install', 'true');
      button.addEventListener('click', (event) => {
        if (!event.isTrusted || busy) return;
        busy = true;
        refresh();
        post('install', listing);
      });
      element.replaceWith(button);
    }
  };

  const labelOwnButtons = () => {
    const label = busy ? 'please wait…' : installed ? 'remove from mirl' : 'add to mirl';
    for (const button of document.querySelectorAll('[data-mirl-install]')) {
      const spinner = button.querySelector('[data-mirl-spinner]');
      if (button.textContent !== label || (spinner !== null) !== busy) {
        button.replaceChildren();
        if (busy) {
          const turning = document.createElement('span');
          turning.setAttribute('data-mirl-spinner', '');
          turning.setAttribute('aria-hidden', 'true');
          button.append(turning);
        }
        button.append(document.createTextNode(label));
      }
      button.disabled = busy;
      button.setAttribute('aria-label', label);
      button.setAttribute('aria-busy', String(busy));
    }
  };

  const switchDialog =
    /^switch to chrome\?\s*google recommends using chrome when using extensions and themes\.?/i;
  const hideSwitchDialogs = () => {
    for (const element of document.querySelectorAll('[role="dialog"], aside, section, div')) {
      if (element.getAttribute('data-mirl-chrome-promo') === 'hidden') continue;
      const text = (element.textContent || '').replace(/\s+/g, ' ').trim();
      if (text.length < 400 && switchDialog.test(text) && element.querySelector('button')) hide(element);
    }
  };

  const promotion = /\b(install|switch|download|get|try)\b.*\bchrome\b|\bchrome\b.*\b(install|extensions|themes)\b/i;
  const hideLinkBanners = () => {
    for (const link of document.querySelectorAll('a[href]')) {
      let address;
      try {
        address = new URL(link.href);
      } catch (error) {
        continue;
      }
      if (address.hostname !== 'google.com' && address.hostname !== 'www.google.com') continue;
      if (address.pathname !== '/chrome' && !address.pathname.startsWith('/chrome/')) continue;
      let reached = link;
      for (let level = 0; level < 8; ++level) {
        const parent = reached.parentElement;
        if (!parent || ['BODY', 'HTML', 'MAIN'].includes(parent.tagName) || parent.querySelector('h1') ||
            ownButton(parent) || cleanText(parent).length > 650)
          break;
        reached = parent;
        const role = reached.getAttribute('role');
        if (reached.tagName === 'ASIDE' || role === 'alert' || role === 'dialog') break;
      }
      if (promotion.test(cleanText(reached))) hide(reached);
    }
  };

  const promotionCopy =
    /^switch to chrome to install extensions and themes[.!]?( (install|switch to|get|download) chrome)?$/i;
  const hidePromotionCopy = () => {
    for (const element of document.querySelectorAll('span, p, div, aside, [role="alert"]')) {
      if (element.closest('[data-mirl-chrome-promo="hidden"]')) continue;
      if (!promotionCopy.test(cleanText(element))) continue;
      let reached = element;
      for (;;) {
        const parent = reached.parentElement;
        if (!parent || ['BODY', 'HTML', 'MAIN'].includes(parent.tagName) || parent.querySelector('h1') ||
            ownButton(parent) || !promotionCopy.test(cleanText(parent)))
          break;
        reached = parent;
      }
      hide(reached);
    }
  };

  const refresh = () => {
    scheduled = false;
    if (listingOfPage() !== listing) requestState();
    replaceStoreButtons();
    labelOwnButtons();
    hideSwitchDialogs();
    hideLinkBanners();
    hidePromotionCopy();
  };

  // One refresh per animation frame or 200 ms, whichever comes first.
  const schedule = () => {
    if (scheduled) return;
    scheduled = true;
    const run = () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
      refresh();
    };
    frame = requestAnimationFrame(run);
    timer = setTimeout(run, 200);
  };

  globalThis.mirlStoreState = (state) => {
    if (listingOfPage() !== listing) requestState();
    if (state && state.id && state.id !== listing) return;
    installed = !!(state && state.installed);
    busy = !!(state && state.busy);
    refresh();
  };

  const style = document.createElement('style');
  style.textContent = `
[data-mirl-chrome-promo="hidden"] { display: none !important; }
[data-mirl-install] {
  display: inline-flex !important; align-items: center !important; justify-content: center !important;
  gap: 10px !important; min-height: 40px !important; padding: 10px 22px !important;
  border: 1px solid transparent !important; border-radius: 24px !important; background: #29261f !important;
  color: #fff6e7 !important; font: 500 14px/20px system-ui, sans-serif !important; opacity: 1 !important;
  cursor: pointer !important; white-space: nowrap !important;
}
[data-mirl-install]::before, [data-mirl-install]::after { content: none !important; }
[data-mirl-install]:hover { background: #454036 !important; }
[data-mirl-install]:focus-visible { outline: 3px solid #887c63 !important; outline-offset: 3px !important; }
[data-mirl-install]:disabled { cursor: wait !important; }
[data-mirl-spinner] {
  display: block !important; width: 14px !important; height: 14px !important; box-sizing: border-box !important;
  border: 2px solid #fff6e74d !important; border-top-color: #fff6e7 !important; border-radius: 50% !important;
  animation: mirl-install-spin 0.75s linear infinite !important;
}
@keyframes mirl-install-spin { to { transform: rotate(360deg); } }
@media (prefers-reduced-motion: reduce) { [data-mirl-spinner] { animation: none !important; } }
`;
  (document.head || document.documentElement).append(style);

  new MutationObserver(schedule).observe(document.documentElement, {childList: true, subtree: true});
  addEventListener('popstate', schedule);
  setInterval(() => {
    if (listingOfPage() !== listing) schedule();
  }, 300);
  requestState();
  refresh();
}
