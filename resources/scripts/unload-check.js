// Whether the page may be unloaded and restored exactly: a complete document with nothing the
// user is in the middle of. Answers the scroll position, or null.
(() => {
  if (document.readyState !== 'complete' || document.pointerLockElement || document.fullscreenElement) return null;
  // Form controls and forms, editable content (an element marked not editable is plain text),
  // media, embedded frames and plug-ins, canvases.
  const blockers = 'input,textarea,select,form,[contenteditable]:not([contenteditable="false"]),' +
      'audio,video,iframe,frame,object,embed,canvas';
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
