// Whether the page may be unloaded and restored exactly: a complete document with nothing the
// user is in the middle of. Answers the scroll position, or null.
(() => {
  if (document.readyState !== 'complete' || document.pointerLockElement || document.fullscreenElement) return null;
  const blockers = 'input,textarea,select,[contenteditable],audio,video,iframe,frame,embed,object,canvas';
  let count = 0;
  const roots = [document];
  while (roots.length) {
    const root = roots.pop();
    for (const element of root.querySelectorAll('*')) {
      if (++count > 5000) return null;
      if (element.matches(blockers) || element.localName.includes('-')) return null;
      if (element.shadowRoot) roots.push(element.shadowRoot);
    }
  }
  return {x: window.scrollX, y: window.scrollY};
})()
