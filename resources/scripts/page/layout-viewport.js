// Keeps `innerWidth` and `innerHeight` at the layout viewport's size while the page is
// pinch-zoomed, as pages expect.
(() => {
  if (window.__mirlLayoutViewport || !window.visualViewport) return;
  window.__mirlLayoutViewport = true;
  let scale = window.visualViewport.scale;
  const update = () => { scale = window.visualViewport.scale; };
  window.visualViewport.addEventListener('resize', update);
  window.addEventListener('resize', update, true);
  const root = () => (document.compatMode === 'BackCompat' ? document.body : document.documentElement);
  for (const [name, client] of [['innerWidth', 'clientWidth'], ['innerHeight', 'clientHeight']]) {
    const descriptor = Object.getOwnPropertyDescriptor(window, name);
    if (!descriptor || !descriptor.get || !descriptor.configurable) continue;
    const builtIn = descriptor.get;
    let gutter = 0;
    const measure = () => {
      update();
      const element = root();
      if (element && Math.abs(scale - 1) < 0.001) gutter = Math.max(0, builtIn.call(window) - element[client]);
    };
    const observe = () => {
      const element = root();
      if (element) new ResizeObserver(measure).observe(element);
    };
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', observe, {once: true});
    else observe();
    Object.defineProperty(window, name, {
      ...descriptor,
      get() {
        const value = builtIn.call(this);
        if (this !== window || Math.abs(scale - 1) < 0.001) return value;
        const element = root();
        const size = element ? element[client] + gutter : 0;
        return size || value;
      },
    });
  }
})();
