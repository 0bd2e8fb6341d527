// Three independent parts: the hovered link for the link preview, the user's edits of the page,
// and pinch gestures and wheel events the page takes for itself.
(() => {
  const post = (name, body) => globalThis.mirl?.postMessage(name, body);
  const frame = Array.from(crypto.getRandomValues(new Uint32Array(4)), (n) => n.toString(16)).join('-');
  let current = null;
  const linkOf = (target) => (target instanceof Element ? target.closest('a[href],area[href]') : null);
  const send = (address) => post('mirlLinkPreview', {frame, address});
  const clear = () => {
    if (!current) return;
    current = null;
    send('');
  };
  document.addEventListener('pointerover', (event) => {
    if (!event.isTrusted || event.pointerType === 'touch' || document.pointerLockElement) return;
    let link = null;
    for (const target of event.composedPath()) {
      link = linkOf(target);
      if (link) break;
    }
    if (link === current) return;
    current = link;
    send(link ? String(link.href).slice(0, 8192) : '');
  }, true);
  document.addEventListener('pointerout', (event) => {
    if (!event.isTrusted || document.pointerLockElement || !current) return;
    if (event.relatedTarget instanceof Node && current.contains(event.relatedTarget)) return;
    clear();
  }, true);
  document.addEventListener('pointerlockchange', () => {
    if (document.pointerLockElement) clear();
  });
  window.addEventListener('blur', clear);
  window.addEventListener('pagehide', clear);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') clear();
  });
})();
(() => {
  const edited = (event) => {
    if (event.isTrusted) globalThis.mirl?.postMessage('mirlPageRevision', {edited: true});
  };
  document.addEventListener('input', edited, true);
  document.addEventListener('change', edited, true);
})();
(() => {
  const canvasLike = (event) => event.composedPath().some((element) => {
    if (!(element instanceof Element)) return false;
    if (element.tagName === 'CANVAS') return true;
    if (element.tagName.toUpperCase() === 'SVG') {
      const box = element.getBoundingClientRect();
      if (box.width > 160 && box.height > 100) return true;
    }
    if (element.getAttribute('role') === 'application') return true;
    return getComputedStyle(element).touchAction === 'none';
  });
  const wheel = (event, deltaY) => new WheelEvent('wheel', {
    bubbles: true, cancelable: true, composed: true, ctrlKey: true, deltaMode: 0, deltaY,
    clientX: event.clientX, clientY: event.clientY, screenX: event.screenX, screenY: event.screenY,
  });
  let scale = 1;
  let emulating = false;
  window.addEventListener('gesturestart', (event) => {
    scale = 1;
    emulating = false;
    if (event.defaultPrevented || !canvasLike(event)) return;
    const probe = wheel(event, 0);
    event.target.dispatchEvent(probe);
    emulating = probe.defaultPrevented;
    if (emulating) event.preventDefault();
  }, {passive: false});
  window.addEventListener('gesturechange', (event) => {
    const next = event.scale;
    if (!(next > 0) || !Number.isFinite(next)) return;
    const ratio = next / scale;
    scale = next;
    if (event.defaultPrevented || !emulating || Math.abs(ratio - 1) < 0.00001) return;
    const zoom = wheel(event, -Math.log(ratio) * 100);
    event.target.dispatchEvent(zoom);
    if (zoom.defaultPrevented) event.preventDefault();
  }, {passive: false});
  window.addEventListener('gestureend', () => { emulating = false; }, {passive: true});
  let lastClaim = -Infinity;
  window.addEventListener('wheel', (event) => {
    if (!event.isTrusted) return;
    setTimeout(() => {
      const now = performance.now();
      if (!event.defaultPrevented || now - lastClaim < 100) return;
      lastClaim = now;
      globalThis.mirl?.postMessage('mirlPageRevision', {wheelClaimed: true});
    }, 0);
  }, {capture: true, passive: true});
})();
