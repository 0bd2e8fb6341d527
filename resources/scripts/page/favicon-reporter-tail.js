  ;
  let timer = null;
  let last = null;
  const report = () => {
    clearTimeout(timer);
    timer = null;
    const links = query();
    if (!links.length) return;
    const text = JSON.stringify([location.href, links]);
    if (text === last) return;
    last = text;
    globalThis.mirl?.postMessage('mirlFavicon', {url: location.href, links});
  };
  const schedule = () => {
    if (timer === null) timer = setTimeout(report, 30);
  };
  const headWatch = new MutationObserver(schedule);
  let watched = null;
  const attach = () => {
    const head = document.head;
    if (!head || head === watched) return;
    headWatch.disconnect();
    watched = head;
    headWatch.observe(head, {childList: true, subtree: true, attributes: true,
                             attributeFilter: ['href', 'rel', 'sizes', 'media']});
    schedule();
  };
  const rootWatch = new MutationObserver(() => {
    attach();
    if (watched) rootWatch.disconnect();
  });
  rootWatch.observe(document, {childList: true, subtree: true});
  attach();
  document.addEventListener('DOMContentLoaded', () => {
    attach();
    schedule();
  }, {once: true});
  globalThis.mirlReportFavicon = report;
})();
