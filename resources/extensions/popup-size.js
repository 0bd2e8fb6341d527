// Tells the browser the size an extension's pop-up page needs whenever its layout changes, so the
// pop-up grows and shrinks with it. Runs in the browser's world of the pop-up's main frame.
(() => {
  if (window !== window.top) return;
  let reported = '';
  const report = () => {
    const root = document.documentElement;
    const body = document.body;
    if (!root) return;
    // The width the content overflows to; the height the content takes, which also falls.
    const width = Math.max(root.scrollWidth, body ? body.scrollWidth : 0);
    const height = Math.ceil(root.getBoundingClientRect().height);
    const size = width + 'x' + height;
    if (size === reported) return;
    reported = size;
    mirl.postMessage('mirlPopupSize', [width, height]);
  };
  const observer = new ResizeObserver(report);
  const watch = () => {
    observer.observe(document.documentElement);
    if (document.body) observer.observe(document.body);
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', watch, {once: true});
  else watch();
})();
